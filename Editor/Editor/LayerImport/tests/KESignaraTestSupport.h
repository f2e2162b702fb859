// Test support for the layer import: a patch library of the layer prototypes a conversion uses, a reader
// run over a command list, and lookups of what a run made.

#pragma once

#include "LayerImport/KESignaraReader.h"

#include "Operations/tests/KEOperationsTestSupport.h"

#include "letterset_test_fonts.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace kesignaratest {

using namespace keoperationstest;
using json = nlohmann::json;

// The ports of each layer prototype by tag.
inline const std::map<std::string, std::vector<std::uint64_t>>& prototypeTags() {
    static const std::map<std::string, std::vector<std::uint64_t>> tags = {
        {"builtin.layer.layer", {1, 2, 3, 4, 7, 14, 160, 161, 162, 163}},
        {"builtin.layer.rectangle", {1, 2, 3, 4, 6, 7, 14, 160, 161, 162, 163}},
        {"builtin.layer.roundRect", {1, 2, 3, 4, 6, 7, 14, 18, 20, 25, 160, 161, 162, 163}},
        {"builtin.layer.ellipse", {1, 2, 3, 4, 6, 7, 14, 18, 20, 160, 161, 162, 163}},
        {"builtin.layer.shape", {10, 11, 18, 20, 160, 161, 162, 163}},
        {"builtin.layer.text", {1, 2, 3, 4, 7, 11, 12, 14, 16, 17, 160, 161, 162, 163, 180, 181, 182}},
        {"builtin.layer.gradient", {121, 122, 123, 124, 125}},
        {"builtin.layer.fill", {1, 6, 7}},
        {"builtin.layer.image", {1, 2, 3, 4, 7, 9, 14, 26, 160, 161, 162, 163}},
    };
    return tags;
}

// A library with every layer prototype; the Position of a group defaults to (7, 7) so that a test can see
// that a port kept its default. `without` leaves one prototype out.
inline std::shared_ptr<FakePatchLibrary> layerLibrary(const std::string& without = {}) {
    auto library = std::make_shared<FakePatchLibrary>();
    std::uint64_t identifier = 1000;
    for (const auto& [prototype, tags] : prototypeTags()) {
        if (prototype == without) {
            continue;
        }
        KEPortList inputs;
        KEValuesMap values;
        for (const std::uint64_t tag : tags) {
            inputs.push_back(tagged(++identifier, tag));
            if (prototype == "builtin.layer.layer" && tag == 2) {
                values[identifier] = KEValue::valueWithFloatVec2({7.0, 7.0});
            }
        }
        library->add(makePatch({.identifier = ++identifier, .prototype = prototype, .type = KEPatchType::Layer,
                                .name = prototype, .inputs = inputs}),
                     values);
    }
    return library;
}

inline std::map<std::string, KEPatchAndValuesModelRef> prototypesOf(const KEPatchLibraryQueries& library) {
    std::map<std::string, KEPatchAndValuesModelRef> prototypes;
    for (const std::string& name : KESignaraReader::prototypeNames()) {
        if (KEPatchAndValuesModelRef prototype = library.defaultPrototypeWithKey(name)) {
            prototypes.emplace(name, prototype);
        }
    }
    return prototypes;
}

inline KEInsertionModelRef emptyCurrentModel() {
    return startingModel(makePatch({.identifier = 1,
                                    .name = "root",
                                    .layerHierarchy = layer(0),
                                    .editorData = editorDataWith(0)}));
}

struct RunOptions {
    double density = 1.0;
    bool anchorCenter = false;
    KEPoint position{};
    std::string withoutPrototype{};
    KESize screen{375.0, 667.0};
};

// A command list of one initialize command and the layer records as "newLayer" commands.
inline json commandsWithLayers(const json& layers, double density = 1.0, const json& images = json::array()) {
    json commands = json::array({{{"operation", "initializeSignara"}, {"data", {{"version", "10"}, {"density", density}}}}});
    for (const json& image : images) {
        commands.push_back({{"operation", "addImage"}, {"data", image}});
    }
    for (const json& record : layers) {
        commands.push_back({{"operation", "newLayer"}, {"data", record}});
    }
    return commands;
}

inline KESignaraReaderResult runCommands(const json& commands, const RunOptions& options = {}) {
    kelvo::letterset::testing::useTestFonts();
    const auto library = layerLibrary(options.withoutPrototype);
    KESignaraReader reader(emptyCurrentModel(), prototypesOf(*library), options.screen, options.anchorCenter,
                           options.position);
    return reader.process(commands);
}

inline KESignaraReaderResult runLayers(const json& layers, const RunOptions& options = {}) {
    return runCommands(commandsWithLayers(layers, options.density), options);
}

// The new patch of that name in the result.
inline KEPatchModelRef patchNamed(const KESignaraReaderResult& result, const std::string& name) {
    if (!result.model || !result.model->patch()) {
        return nullptr;
    }
    for (const KEPatchModelRef& patch : result.model->patch()->subpatches()) {
        if (patch->name() == name) {
            return patch;
        }
    }
    return nullptr;
}

inline KEValueRef valueAt(const KESignaraReaderResult& result, const std::string& name, std::uint64_t tag) {
    const KEPatchModelRef patch = patchNamed(result, name);
    return patch ? keSignaraValueForTag(*patch, result.model->values(), tag) : nullptr;
}

inline std::vector<double> componentsAt(const KESignaraReaderResult& result, const std::string& name,
                                        std::uint64_t tag) {
    const KEValueRef value = valueAt(result, name, tag);
    if (!value) {
        return {};
    }
    switch (value->type()) {
    case KEValueType::Vec2:
        return {value->floatVec2Value().x, value->floatVec2Value().y};
    case KEValueType::Vec3:
        return {value->floatVec3Value().x, value->floatVec3Value().y, value->floatVec3Value().z};
    case KEValueType::Vec4: {
        const KEFloatVec4 v = value->floatVec4Value();
        return {v.x, v.y, v.z, v.w};
    }
    case KEValueType::Integer:
        return {static_cast<double>(value->integerValue())};
    default:
        return {value->floatValue()};
    }
}

inline std::vector<std::string> warningTexts(const KESignaraReaderResult& result) {
    std::vector<std::string> texts;
    if (result.warnings) {
        for (const KEError& warning : *result.warnings) {
            texts.push_back(warning.message);
        }
    }
    return texts;
}

inline json frame(double x, double y, double width, double height) {
    return {{"x", x}, {"y", y}, {"width", width}, {"height", height}};
}

inline json color(double r, double g, double b, double a) {
    return {{"r", r}, {"g", g}, {"b", b}, {"a", a}};
}

// An artboard at the origin holding the records: it keeps the records where they are (artboards are not
// shifted to the paste position) and does not resize.
inline json artboard(const json& layers, std::optional<double> density = std::nullopt) {
    json record = {{"type", "artboard"}, {"name", "Board"}, {"frame", frame(0, 0, 2000, 2000)}, {"layers", layers}};
    if (density) {
        record["density"] = *density;
    }
    return record;
}

} // namespace kesignaratest
