// lattix-docs-builder DESCRIPTIONS OUTPUT-FOLDER: writes one documentation page per builtin patch kind of the
// patch description file (group name -> prototype -> {desc: Markdown}), and an index of them by group, into
// OUTPUT-FOLDER. Each page is titled with the patch's name and lists the inputs and outputs the patch shows,
// as the engine's own record of the kind has them. Run at build time; the pages install with the program's
// documentation.

#include "Engine/builtin_registration.h"
#include "Engine/evaluator/builtin_registry.h"
#include "Engine/id_generator.h"

#include "Base/type_names.h"

#include <yaml-cpp/yaml.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// The little Markdown the descriptions use: paragraphs, **strong** and `code`.
std::string inlineHTML(std::string_view text) {
    std::string out;
    bool strong = false;
    bool code = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!code && text.substr(i, 2) == "**") {
            out += strong ? "</strong>" : "<strong>";
            strong = !strong;
            ++i;
        } else if (text[i] == '`') {
            out += code ? "</code>" : "<code>";
            code = !code;
        } else {
            out += escaped(text.substr(i, 1));
        }
    }
    if (strong) {
        out += "</strong>";
    }
    if (code) {
        out += "</code>";
    }
    return out;
}

std::string markdownHTML(const std::string& text) {
    std::string out;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find("\n\n", start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string paragraph = text.substr(start, end - start);
        if (paragraph.find_first_not_of(" \n") != std::string::npos) {
            out += "<p>" + inlineHTML(paragraph) + "</p>\n";
        }
        start = end + 2;
    }
    return out;
}

std::string page(const std::string& title, const std::string& body) {
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + escaped(title) +
           "</title>\n<link rel=\"stylesheet\" href=\"../style.css\">\n</head>\n<body>\n"
           "<nav><a href=\"../index.html\">Documentation</a> &rsaquo; <a href=\"index.html\">Builtin patches</a>"
           "</nav>\n" +
           body + "</body>\n</html>\n";
}

// A prototype as a file name: letters, digits, dots, dashes and underscores only.
std::string fileNameOf(const std::string& prototype) {
    std::string name;
    for (char c : prototype) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '-' || c == '_';
        name += plain ? c : '_';
    }
    return name + ".html";
}

// The ports a node of the patch shows, by name; hidden ones are left out.
std::string portList(const char* heading, const kelvo::engine::Array<kelvo::engine::Port>& ports) {
    std::string items;
    for (const kelvo::engine::Port& port : ports) {
        const auto hidden = port.editorData.find("hidden");
        if (hidden != port.editorData.end() && hidden->second.asInteger() != 0) {
            continue;
        }
        // A port without a name of its own is called after its type, as a new port of that type is.
        const std::string name =
            port.name.empty() ? kelvo::engine::portNameForTypeInfo(port.typeInfo, false) : port.name;
        items += "<li>" + escaped(name) + "</li>\n";
    }
    return "<h2>" + std::string(heading) + "</h2>\n" +
           (items.empty() ? std::string("<p>None.</p>\n") : "<ul>\n" + items + "</ul>\n");
}

bool write(const fs::path& file, const std::string& contents) {
    std::ofstream out(file, std::ios::binary);
    out << contents;
    return static_cast<bool>(out);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: lattix-docs-builder DESCRIPTIONS OUTPUT-FOLDER\n");
        return 2;
    }
    const fs::path output = argv[2];
    try {
        const YAML::Node groups = YAML::LoadFile(argv[1]);
        kelvo::engine::BuiltinRegistry registry;
        kelvo::engine::UuidIdGenerator identifiers;
        kelvo::engine::registerBuiltinKinds(registry, identifiers);
        // The first record of a kind names it; its variants by type share the name and the ports' names.
        std::map<std::string, const kelvo::engine::Patch*> records;
        for (const kelvo::engine::Patch& record : registry.prototypePatches()) {
            records.emplace(record.prototype, &record);
        }
        fs::create_directories(output);
        std::string index = "<h1>Builtin patches</h1>\n<p>Every patch the program brings, by group.</p>\n";
        for (const auto& group : groups) {
            const std::string groupName = group.first.as<std::string>();
            index += "<h2>" + escaped(groupName) + "</h2>\n<ul>\n";
            for (const auto& entry : group.second) {
                const std::string prototype = entry.first.as<std::string>();
                const std::string description =
                    entry.second["desc"] ? entry.second["desc"].as<std::string>() : std::string();
                const std::string file = fileNameOf(prototype);
                const auto record = records.find(prototype);
                const bool known = record != records.end() && !record->second->name.empty();
                const std::string name = known ? record->second->name : prototype;
                std::string body = "<h1>" + escaped(name) + "</h1>\n<p class=\"group\">" +
                                   escaped(groupName) + " &middot; <code>" + escaped(prototype) +
                                   "</code></p>\n" + markdownHTML(description);
                if (known) {
                    body += portList("Inputs", record->second->inputs) +
                            portList("Outputs", record->second->outputs);
                }
                if (!write(output / file, page(name, body))) {
                    std::fprintf(stderr, "lattix-docs-builder: could not write %s\n", (output / file).c_str());
                    return 1;
                }
                index += "<li><a href=\"" + file + "\">" + escaped(name) + "</a> " +
                         inlineHTML(description.substr(0, description.find('\n'))) + "</li>\n";
            }
            index += "</ul>\n";
        }
        if (!write(output / "index.html", page("Builtin patches", index))) {
            std::fprintf(stderr, "lattix-docs-builder: could not write the index\n");
            return 1;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "lattix-docs-builder: %s\n", error.what());
        return 1;
    }
    return 0;
}
