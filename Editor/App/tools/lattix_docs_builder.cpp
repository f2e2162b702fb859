// lattix-docs-builder DESCRIPTIONS OUTPUT-FOLDER [SHORTCUTS-PAGE]: writes one documentation page per builtin
// patch kind of the patch description file (group name -> prototype -> {name, desc: Markdown, note}), and an
// index of them by group, into OUTPUT-FOLDER. Each page is titled with the patch's name and lists the inputs
// and outputs the patch shows, as the engine's own record of the kind has them. With SHORTCUTS-PAGE, the
// marker "<!-- patch hotkeys -->" in that page becomes the table of the kinds' hotkeys, so the page lists
// the keys the engine gives. Run at build time; the pages install with the program's documentation.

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

// Replaces the marker in the page with a table of the hotkeys the kinds carry, by key.
bool fillHotkeys(const fs::path& path, const std::map<std::string, const kelvo::engine::Patch*>& records) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    constexpr std::string_view marker = "<!-- patch hotkeys -->";
    const std::size_t at = text.find(marker);
    if (at == std::string::npos) {
        return false;
    }
    std::map<std::string, std::vector<std::string>> kinds; // key -> the names of the kinds it inserts
    for (const auto& [prototype, record] : records) {
        using kelvo::engine::Unstructured;
        const auto info = record->editorData.find("libraryInfo");
        const Unstructured::Map* library = info != record->editorData.end() ? info->second.mapPtr() : nullptr;
        if (library == nullptr) {
            continue;
        }
        const auto hotkeys = library->find("hotkeys");
        if (hotkeys == library->end() || hotkeys->second.arrayPtr() == nullptr) {
            continue;
        }
        for (const Unstructured& key : *hotkeys->second.arrayPtr()) {
            if (const std::string* text = key.stringPtr()) {
                kinds[*text].push_back(record->name.empty() ? prototype : record->name);
            }
        }
    }
    std::string table = "<table>\n<tr><th>Key</th><th>Inserts</th></tr>\n";
    for (const auto& [key, names] : kinds) {
        std::string joined;
        for (const std::string& name : names) {
            joined += (joined.empty() ? "" : ", ") + escaped(name);
        }
        table += "<tr><td><kbd>" + escaped(key) + "</kbd></td><td>" + joined + "</td></tr>\n";
    }
    table += "</table>";
    text.replace(at, marker.size(), table);
    return write(path, text);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: lattix-docs-builder DESCRIPTIONS OUTPUT-FOLDER [SHORTCUTS-PAGE]\n");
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
                if (prototype.starts_with("fake_")) {
                    continue; // a layer picker's entry for another kind, which has the page
                }
                const std::string description =
                    entry.second["desc"] ? entry.second["desc"].as<std::string>() : std::string();
                const std::string file = fileNameOf(prototype);
                const auto record = records.find(prototype);
                const bool known = record != records.end() && !record->second->name.empty();
                // A kind the engine does not register (a library patch, or one left unregistered) is named
                // by its description; one named nowhere is no patch the program brings, and gets no page.
                std::string name;
                if (known) {
                    name = record->second->name;
                } else if (entry.second["name"]) {
                    name = entry.second["name"].as<std::string>();
                } else {
                    continue;
                }
                std::string body = "<h1>" + escaped(name) + "</h1>\n<p class=\"group\">" +
                                   escaped(groupName) + " &middot; <code>" + escaped(prototype) +
                                   "</code></p>\n" + markdownHTML(description);
                if (entry.second["note"]) {
                    body += "<p class=\"note\">" + inlineHTML(entry.second["note"].as<std::string>()) + "</p>\n";
                }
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
        if (argc == 4 && !fillHotkeys(argv[3], records)) {
            std::fprintf(stderr, "lattix-docs-builder: could not fill in the hotkeys of %s\n", argv[3]);
            return 1;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "lattix-docs-builder: %s\n", error.what());
        return 1;
    }
    return 0;
}
