// System bundle folders for the system window's tests and screenshot program: "info.json", a large icon
// in "icons" and one library patch document per component in "patches", written through the document
// containers like the ones the builder writes.

#pragma once

#include "Docstore/KDocument.h"

#include <QColor>
#include <QImage>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kesystemtest {

struct Component {
    std::uint64_t identifier;
    std::string name;
    std::string platform; // the "platform" library entry; empty for none
    bool layer = false;   // a rectangle layer instead of a group
};

// A library patch graph: the component `name` (prototype "local.kit.<name>"), a group with one Add inside or
// a rectangle layer, with the platform in its library information.
inline std::string componentGraph(const Component& component) {
    const std::string id = std::to_string(component.identifier);
    std::string editorData;
    if (!component.platform.empty()) {
        editorData = "    editorData:\n      libraryInfo:\n        platform: \"" + component.platform + "\"\n";
    }
    std::string graph = "_version: 112\n_compatibilityVersion: 111\nroot:\n  patch:\n    id: " + id +
                        "\n    name: \"" + component.name + "\"\n    prototype: local.kit." + component.name + "\n";
    if (component.layer) {
        // A blue card, 200 by 120 points, with every input a rectangle layer has.
        const auto layerPort = [&](int tag, const char* type, const char* value, const char* subtype = nullptr) {
            const std::string tagText = std::to_string(tag);
            return "      - port:\n          id: " + id + "0" + tagText + "\n          tag: " + tagText +
                   "\n          typeInfo:\n            type: " + type +
                   (subtype != nullptr ? std::string("\n            subtype: ") + subtype : std::string()) +
                   "\n          value:\n            type: " + type + "\n            value: " + value + "\n";
        };
        return graph + "    builtin: 7000\n" + editorData + "    inports:\n" + layerPort(1, "boolean", "true") +
               layerPort(2, "vec3", "[0.0, 0.0, 0.0]") + layerPort(14, "vec2", "[0.5, 0.5]") +
               layerPort(3, "vec2", "[200.0, 120.0]") + layerPort(6, "vec4", "[0.16, 0.47, 0.86, 1.0]") +
               layerPort(7, "float", "1") + layerPort(13, "float", "1") + layerPort(4, "vec3", "[0.0, 0.0, 0.0]") +
               layerPort(5, "vec3", "[0.5, 0.5, 0.0]") + layerPort(160, "vec4", "[0.0, 0.0, 0.0, 1.0]", "4") +
               layerPort(161, "float", "16") + layerPort(163, "float", "1") +
               layerPort(162, "vec2", "[0.0, 0.0]", "1");
    }
    const auto port = [&](const char* suffix) {
        return "            - port:\n                id: " + id + suffix +
               "\n                typeInfo:\n                  type: float\n";
    };
    return graph + "    builtin: 0\n" + editorData + "    subpatches:\n      - patch:\n          id: " + id +
           "1\n          name: Add\n          prototype: builtin.math.add\n          builtin: 1000\n" +
           "          inports:\n" + port("2") + port("3") + "          outports:\n" + port("4");
}

inline bool writeComponentDocument(const std::filesystem::path& url, const Component& component) {
    std::error_code error;
    std::filesystem::create_directories(url.parent_path(), error);
    const std::string graph = componentGraph(component);
    KDocumentSaveArguments arguments;
    arguments.serialized["graph"] = KDocumentBytes(graph.begin(), graph.end());
    arguments.fileType = KDocumentTypeZipComposition;
    const std::unique_ptr<KDocument> document = KDocument::makeWithSerialized(std::move(arguments));
    return document && document->writeToURL(url).ok();
}

// Writes the bundle `folder`: "info.json" as given (none when empty), the large icon at 1x and 2x and the
// components' documents. False when a document could not be written.
inline bool writeSystemBundle(const std::filesystem::path& folder, const std::string& infoJSON,
                              const std::vector<Component>& components) {
    std::filesystem::create_directories(folder / "icons");
    std::filesystem::create_directories(folder / "patches");
    if (!infoJSON.empty()) {
        std::ofstream(folder / "info.json", std::ios::binary) << infoJSON;
    }
    QImage icon(128, 128, QImage::Format_ARGB32);
    icon.fill(QColor(40, 120, 220));
    for (int y = 32; y < 96; ++y) {
        for (int x = 32; x < 96; ++x) {
            icon.setPixelColor(x, y, QColor(250, 250, 250));
        }
    }
    icon.save(QString::fromStdString((folder / "icons" / "icon-large@2x.png").string()), "PNG");
    icon.scaled(64, 64).save(QString::fromStdString((folder / "icons" / "icon-large.png").string()), "PNG");
    for (const Component& component : components) {
        if (!writeComponentDocument(folder / "patches" / ("local.kit." + component.name + ".lattix"), component)) {
            return false;
        }
    }
    return true;
}

inline std::string kitInfoJSON() {
    return R"({"name":"Kit","description":"Buttons and cards for every platform.","author":"Ann Example",)"
           R"("version":"1.2","system":"local.kit","icons":{"-large@1x":"icon-large.png","-large@2x":"icon-large@2x.png"}})";
}

inline std::vector<Component> kitComponents() {
    return {{1001, "Toggle", "iOS"}, {1002, "Stepper", "android"}, {1003, "Card", "Desktop", true}};
}

} // namespace kesystemtest
