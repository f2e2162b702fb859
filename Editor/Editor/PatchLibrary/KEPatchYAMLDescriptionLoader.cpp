#include "PatchLibrary/KEPatchYAMLDescriptionLoader.h"

#include "Outcome/KELog.h"

#include <yaml-cpp/yaml.h>

#include <fstream>
#include <iterator>

using kelvo::engine::Unstructured;

namespace {

// The shipped file is a few tens of kilobytes; anything this large is not a description file.
constexpr std::uintmax_t kMaxDescriptionFileBytes = 16u << 20;
// Entries are shallow; deeper nodes become undefined rather than recursing on.
constexpr int kMaxDepth = 32;

Unstructured yamlToUnstructured(const YAML::Node& node, int depth);

std::pair<std::string, Unstructured> convertPair(const std::pair<YAML::Node, YAML::Node>& pair, int depth) {
    // A key that is not a scalar throws YAML::BadConversion, caught by the reader.
    return {pair.first.as<std::string>(), yamlToUnstructured(pair.second, depth + 1)};
}

Unstructured yamlToUnstructured(const YAML::Node& node, int depth) {
    if (depth > kMaxDepth) {
        return Unstructured();
    }
    switch (node.Type()) {
    case YAML::NodeType::Scalar:
        return Unstructured(node.Scalar());
    case YAML::NodeType::Sequence: {
        Unstructured::Array array;
        array.reserve(node.size());
        for (const YAML::Node& element : node) {
            array.push_back(yamlToUnstructured(element, depth + 1));
        }
        return Unstructured(std::move(array));
    }
    case YAML::NodeType::Map: {
        Unstructured::Map map;
        for (const auto& pair : node) {
            auto [key, value] = convertPair({pair.first, pair.second}, depth);
            map.insert_or_assign(std::move(key), std::move(value));
        }
        return Unstructured(std::move(map));
    }
    case YAML::NodeType::Undefined:
    case YAML::NodeType::Null:
        break;
    }
    return Unstructured();
}

} // namespace

KEPatchDescriptions KEPatchYAMLDescriptionLoader::descriptionsFromText(std::string_view text,
                                                                       std::string_view origin) {
    KEPatchDescriptions descriptions;
    Unstructured root;
    try {
        root = yamlToUnstructured(YAML::Load(std::string(text)), 0);
    } catch (const std::exception& error) {
        KELog("Could not read the patch descriptions " + std::string(origin) + ": " + error.what());
        return descriptions;
    }
    if (root.type() == Unstructured::Type::UNDEFINED) {
        return descriptions; // an empty file
    }
    const Unstructured::Map* groups = root.mapPtr();
    if (groups == nullptr) {
        KELog("The patch descriptions " + std::string(origin) + " are not a mapping of groups.");
        return descriptions;
    }
    for (const auto& [group, entries] : *groups) {
        const Unstructured::Map* map = entries.mapPtr();
        if (map == nullptr) {
            if (entries.type() != Unstructured::Type::UNDEFINED) {
                KELog("The patch description group " + group + " of " + std::string(origin) +
                      " is not a mapping.");
            }
            continue;
        }
        for (const auto& [key, entry] : *map) {
            descriptions.insert_or_assign(key, entry);
        }
    }
    return descriptions;
}

KEPatchDescriptions
KEPatchYAMLDescriptionLoader::descriptionsFromFileURL(const std::filesystem::path& fileURL) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(fileURL, error);
    if (error || size > kMaxDescriptionFileBytes) {
        KELog("Could not read the patch descriptions " + fileURL.string() + ": " +
              (error ? error.message() : std::string("the file is too large")));
        return {};
    }
    std::ifstream file(fileURL, std::ios::binary);
    if (!file) {
        KELog("Could not open the patch descriptions " + fileURL.string() + ".");
        return {};
    }
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return descriptionsFromText(text, fileURL.string());
}

KEPatchDescriptions KEPatchYAMLDescriptionLoader::shippedDescriptions() {
    return descriptionsFromText(KEShippedPatchDescriptionsText(), "patches.yaml");
}
