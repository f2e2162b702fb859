#include "LayerImport/KESignaraReader.h"

#include "LayerImport/KESignaraSerialization.h"

#include "Model/KEEditorFocus.h"
#include "Model/KEPortModel.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iterator>
#include <limits>

namespace {

constexpr const char* kMinimumVersion = "10";
constexpr const char* kMaximumVersion = "11";
// More layer patches than this in one paste are worth a warning.
constexpr std::size_t kExcessiveLayerCount = 100;

// Numeric string comparison: runs of digits compare by their value, everything else character by
// character; a text that is a prefix of the other is the smaller.
int compareNumeric(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const bool digitA = std::isdigit(static_cast<unsigned char>(a[i])) != 0;
        const bool digitB = std::isdigit(static_cast<unsigned char>(b[j])) != 0;
        if (digitA && digitB) {
            std::size_t endA = i;
            std::size_t endB = j;
            while (endA < a.size() && std::isdigit(static_cast<unsigned char>(a[endA]))) {
                ++endA;
            }
            while (endB < b.size() && std::isdigit(static_cast<unsigned char>(b[endB]))) {
                ++endB;
            }
            std::string_view runA = a.substr(i, endA - i);
            std::string_view runB = b.substr(j, endB - j);
            runA.remove_prefix(std::min(runA.find_first_not_of('0'), runA.size()));
            runB.remove_prefix(std::min(runB.find_first_not_of('0'), runB.size()));
            if (runA.size() != runB.size()) {
                return runA.size() < runB.size() ? -1 : 1;
            }
            if (const int order = runA.compare(runB); order != 0) {
                return order < 0 ? -1 : 1;
            }
            i = endA;
            j = endB;
            continue;
        }
        if (a[i] != b[j]) {
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
        }
        ++i;
        ++j;
    }
    if (i == a.size() && j == b.size()) {
        return 0;
    }
    return i == a.size() ? -1 : 1;
}

// A number of a record read as a 32-bit float, or none.
std::optional<double> floatOf(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) {
        return std::nullopt;
    }
    const auto found = object.find(key);
    if (found == object.end()) {
        return std::nullopt;
    }
    const KESignaraValue value{*found, nullptr};
    return KESignaraNumber(&value);
}

std::string commandOperation(const nlohmann::json& command) {
    const auto operation = command.is_object() ? command.find("operation") : command.end();
    if (!command.is_object() || operation == command.end()) {
        return "(null)";
    }
    return operation->is_string() ? operation->get<std::string>() : operation->dump();
}

} // namespace

KELayerHierarchyModelRef keSignaraLayerHierarchyWithSublayers(std::uint64_t identifier,
                                                              KELayerHierarchyList sublayers) {
    return KELayerHierarchyModel::modelWithIdentifier(identifier, std::move(sublayers), KELayerHierarchyList{});
}

const std::vector<std::string>& KESignaraReader::prototypeNames() {
    static const std::vector<std::string> names = {
        "builtin.layer.layer",   "builtin.layer.rectangle", "builtin.layer.roundRect",
        "builtin.layer.ellipse", "builtin.layer.shape",     "builtin.layer.text",
        "builtin.layer.gradient", "builtin.layer.fill",     "builtin.layer.image",
    };
    return names;
}

std::string KESignaraReader::densityStringForScreenScale(double scale) {
    if (scale >= 3.0) {
        return "3";
    }
    if (scale >= 2.0) {
        return "2";
    }
    if (scale >= 1.5) {
        return "1.5";
    }
    return "1";
}

void KESignaraReader::processSignara(std::optional<nlohmann::json> commands,
                                     KEInsertionModelRef currentInsertionModel,
                                     const KEPatchLibraryQueries& patchLibrary, KESize screenSize,
                                     bool anchorCenterRootLayers, KEPoint insertionPosition,
                                     bool useInsertionPosition, kelvo::dispatch::Queue& queue,
                                     KESignaraReaderCallback callback) {
    if (!commands) {
        callback(KESignaraReaderResult::failure(KESignaraError::noSignaraData()));
        return;
    }
    if (!currentInsertionModel || !currentInsertionModel->patch()) {
        callback(KESignaraReaderResult::failure(KESignaraError::initFailed()));
        return;
    }
    std::map<std::string, KEPatchAndValuesModelRef> prototypes;
    for (const std::string& name : prototypeNames()) {
        if (KEPatchAndValuesModelRef prototype = patchLibrary.defaultPrototypeWithKey(name)) {
            prototypes.emplace(name, std::move(prototype));
        }
    }
    KEPoint position{};
    if (useInsertionPosition) {
        position = anchorCenterRootLayers
                       ? insertionPosition
                       : KEPoint{insertionPosition.x + screenSize.width * 0.5,
                                 insertionPosition.y + screenSize.height * 0.5};
    }
    auto reader = std::make_shared<KESignaraReader>(std::move(currentInsertionModel), std::move(prototypes),
                                                    screenSize, anchorCenterRootLayers, position);
    queue.async([reader, commands = std::move(*commands), callback = std::move(callback)] {
        callback(reader->process(commands));
    });
}

std::optional<std::uint64_t> KESignaraPNGPixelCount(const KEData& bytes) {
    // The signature, then the header chunk: its length (13), "IHDR", the width and the height.
    static constexpr std::uint8_t kStart[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n',
                                              0,    0,   0,   13,  'I',  'H',  'D',  'R'};
    if (bytes.size() < sizeof kStart + 8 ||
        !std::equal(std::begin(kStart), std::end(kStart), bytes.begin())) {
        return std::nullopt;
    }
    const auto side = [&](std::size_t at) {
        return std::uint64_t{bytes[at]} << 24 | std::uint64_t{bytes[at + 1]} << 16 |
               std::uint64_t{bytes[at + 2]} << 8 | std::uint64_t{bytes[at + 3]};
    };
    const std::uint64_t width = side(sizeof kStart);
    const std::uint64_t height = side(sizeof kStart + 4);
    // A PNG's sides are below 2^31; larger ones make no image any decoder reads.
    constexpr std::uint64_t kMaxSide = (std::uint64_t{1} << 31) - 1;
    if (width > kMaxSide || height > kMaxSide) {
        return std::nullopt;
    }
    return width * height;
}

KESignaraReader::KESignaraReader(KEInsertionModelRef currentInsertionModel,
                                 std::map<std::string, KEPatchAndValuesModelRef> prototypes, KESize screenSize,
                                 bool anchorCenterRootLayers, KEPoint insertionPosition)
    : currentInsertionModel_(std::move(currentInsertionModel)), prototypes_(std::move(prototypes)),
      screenSize_(screenSize), anchorCenterRootLayers_(anchorCenterRootLayers),
      insertionPosition_(insertionPosition) {}

KESignaraReaderResult KESignaraReader::process(const nlohmann::json& commands) {
    const auto fail = [](KEError error) { return KESignaraReaderResult::failure(std::move(error)); };
    if (!commands.is_array()) {
        return fail(KESignaraError::noSignaraData());
    }
    // Commands by operation, in their order; a command without data carries an empty record.
    std::vector<nlohmann::json> layers;
    std::vector<nlohmann::json> images;
    std::vector<nlohmann::json> initializers;
    for (const nlohmann::json& command : commands) {
        const std::string operation = commandOperation(command);
        const auto data = command.is_object() ? command.find("data") : command.end();
        nlohmann::json record = command.is_object() && data != command.end() ? *data : nlohmann::json::object();
        if (operation == "newLayer") {
            layers.push_back(std::move(record));
        } else if (operation == "addImage") {
            images.push_back(std::move(record));
        } else if (operation == "initializeSignara") {
            initializers.push_back(std::move(record));
        } else {
            return fail(KESignaraError::unsupportedCommand(operation));
        }
    }

    // A density that is not a positive number would make every coordinate infinite or negative: 1 instead.
    double density = 1.0;
    if (!initializers.empty()) {
        const std::optional<double> given = floatOf(initializers.front(), "density");
        if (given && std::isfinite(*given) && *given > 0.0) {
            density = *given;
        }
    }
    const double scaleFactor = 1.0 / density;

    const nlohmann::json* version = nullptr;
    if (!initializers.empty() && initializers.front().is_object()) {
        const auto found = initializers.front().find("version");
        version = found == initializers.front().end() ? nullptr : &*found;
    }
    if (!version || version->is_null()) {
        return fail(KESignaraError::versionMissing());
    }
    const std::string versionText = KESignaraDecimalText(*version);
    if (compareNumeric(versionText, kMinimumVersion) < 0) {
        return fail(KESignaraError::versionBelowMinimum(versionText, kMinimumVersion));
    }
    if (compareNumeric(versionText, kMaximumVersion) > 0) {
        return fail(KESignaraError::versionAboveMaximum(versionText, kMaximumVersion));
    }

    KESignaraWarnings warnings;
    KEError imageError;
    std::optional<std::map<std::string, KEProspectiveResourceRef>> resources = addImages(images, density, imageError);
    if (!resources) {
        return fail(imageError);
    }
    resources_ = std::move(*resources);

    const nlohmann::json roots = shiftRootLayers(std::move(layers), scaleFactor);
    Run run;
    run.warnings = &warnings;
    KERect containing = KERect::null();
    std::optional<KEError> error;
    std::optional<KELayerHierarchyList> nodes =
        addLayers(roots, run, scaleFactor, KERect{{0.0, 0.0}, screenSize_}, containing, error);
    if (error || !nodes) {
        return fail(error.value_or(KESignaraError::initFailed()));
    }
    const KELayerHierarchyModelRef root = keSignaraLayerHierarchyWithSublayers(0, std::move(*nodes));
    if (anchorCenterRootLayers_) {
        anchorCenterRootLayers(*root, run);
    }
    const std::size_t patchCount = run.patches.size();
    const KEPatchModelRef container =
        KEPatchModel::modelWithIdentifier(0, 0, {}, KEPatchType::Patch, std::nullopt, {}, {}, std::move(run.patches),
                                          root, {}, nullptr);
    const KEEditorFocusRef& focus = currentInsertionModel_->focus();
    const KEPatchModelRef merged = container->modelByMergingIntoParent(*currentInsertionModel_->patch(), focus.get());
    const KEInsertionModelRef model =
        KEInsertionModel::modelWithPatch(merged, run.values, focus, std::nullopt, nullptr);
    bool invalidMasking = false;
    KEInsertionModelRef masked = insertionModelWithMasks(model, run.masks, invalidMasking);
    if (invalidMasking) {
        warnings.push_back(KESignaraWarning::invalidMask());
    }
    if (patchCount > kExcessiveLayerCount) {
        warnings.push_back(KESignaraWarning::excessiveLayerCount(patchCount));
    }
    KESignaraReaderResult result;
    result.model = std::move(masked);
    for (const auto& entry : resources_) {
        result.resources.push_back(entry.second);
    }
    if (!warnings.empty()) {
        result.warnings = std::move(warnings);
    }
    return result;
}

std::optional<std::map<std::string, KEProspectiveResourceRef>>
KESignaraReader::addImages(const std::vector<nlohmann::json>& images, double density, KEError& error) {
    std::map<std::string, KEProspectiveResourceRef> resources;
    // Each image counts less than 2^62, so a sum kept at or below the cap cannot overflow.
    constexpr std::uint64_t kPixelCountCap = std::uint64_t{1} << 62;
    std::uint64_t pixels = 0;
    for (std::size_t index = 0; index < images.size(); ++index) {
        const nlohmann::json& image = images[index];
        std::string key = std::to_string(index);
        if (image.is_object()) {
            const auto id = image.find("id");
            if (id != image.end() && (id->is_string() || id->is_number())) {
                key = KESignaraDecimalText(*id);
            }
        }
        KEProspectiveResourceRef resource = addImage(image, density, error);
        if (!resource) {
            return std::nullopt;
        }
        // Counted from the headers before anything is decoded. Bytes that are no PNG count nothing here:
        // their decoding fails, and the import with it.
        pixels = std::min(pixels + KESignaraPNGPixelCount(*resource->data()).value_or(0), kPixelCountCap);
        resources.insert_or_assign(std::move(key), std::move(resource));
    }
    if (pixels > kKESignaraMaxImagePixels) {
        error = KESignaraError::imagesTooLarge(pixels, kKESignaraMaxImagePixels);
        return std::nullopt;
    }
    return resources;
}

KEProspectiveResourceRef KESignaraReader::addImage(const nlohmann::json& image, double density, KEError& error) {
    const auto data = image.is_object() ? image.find("data") : image.end();
    if (!image.is_object() || data == image.end() || data->is_null()) {
        error = KESignaraError::imageDataMissing();
        return nullptr;
    }
    if (!data->is_string()) {
        error = KESignaraError::imageDecodingFailed();
        return nullptr;
    }
    std::string_view text = data->get_ref<const std::string&>();
    constexpr std::string_view prefix = "data:image/png;base64,";
    if (text.substr(0, prefix.size()) == prefix) {
        text.remove_prefix(prefix.size());
    }
    std::optional<KEData> bytes = KESignaraSerialization::decodeBase64(text);
    if (!bytes) {
        error = KESignaraError::imageDecodingFailed();
        return nullptr;
    }
    const std::optional<double> originScale = floatOf(image, "density");
    std::string name = "Image";
    if (const auto given = image.find("name"); given != image.end() && (given->is_string() || given->is_number())) {
        name = KESignaraDecimalText(*given);
    }
    return KEProspectiveResource::resourceWithData(std::make_shared<const KEData>(std::move(*bytes)), name + ".png",
                                                   originScale.value_or(density));
}

std::vector<nlohmann::json> KESignaraReader::shiftRootLayers(std::vector<nlohmann::json> layers,
                                                             double scaleFactor) const {
    const auto isArtboard = [](const nlohmann::json& record) {
        const auto type = record.is_object() ? record.find("type") : record.end();
        return record.is_object() && type != record.end() && *type == "artboard";
    };
    const auto frameOf = [](const nlohmann::json& record) -> const nlohmann::json* {
        const auto frame = record.is_object() ? record.find("frame") : record.end();
        return record.is_object() && frame != record.end() && frame->is_object() ? &*frame : nullptr;
    };
    double minX = std::numeric_limits<double>::max();
    double minY = std::numeric_limits<double>::max();
    bool any = false;
    for (const nlohmann::json& record : layers) {
        if (!record.is_object() || isArtboard(record)) {
            continue;
        }
        any = true;
        const nlohmann::json* frame = frameOf(record);
        minX = std::min(minX, frame ? floatOf(*frame, "x").value_or(0.0) : 0.0);
        minY = std::min(minY, frame ? floatOf(*frame, "y").value_or(0.0) : 0.0);
    }
    if (!any) {
        return layers;
    }
    const double targetX = insertionPosition_.x / scaleFactor;
    const double targetY = insertionPosition_.y / scaleFactor;
    for (nlohmann::json& record : layers) {
        if (!record.is_object() || isArtboard(record) || !frameOf(record)) {
            continue;
        }
        nlohmann::json& frame = record["frame"];
        frame["x"] = floatOf(frame, "x").value_or(0.0) - minX + targetX;
        frame["y"] = floatOf(frame, "y").value_or(0.0) - minY + targetY;
    }
    return layers;
}

void KESignaraReader::anchorCenterRootLayers(const KELayerHierarchyModel& root, Run& run) const {
    for (const KELayerHierarchyModelRef& node : root.sublayers()) {
        for (const KEPatchModelRef& patch : run.patches) {
            if (patch->identifier() != node->identifier()) {
                continue;
            }
            if (const KEPortModelRef anchor = patch->findInputPortWithTag(KESignaraTag::Anchor)) {
                run.values[anchor->identifier()] = KEValue::valueWithFloatVec2({0.5, 0.5});
            }
            break;
        }
    }
}

KEInsertionModelRef KESignaraReader::insertionModelWithMasks(const KEInsertionModelRef& model,
                                                             const KESignaraMasks& masks, bool& hadInvalidMasking) {
    KEValuesMap values = model->values();
    KEInsertionModelRef current = model;
    for (const auto& [mask, masked] : masks) {
        const KEInsertionModelRef next = masked.empty() ? nullptr : current->maskLayerID(mask, masked);
        if (!next) {
            hadInvalidMasking = true;
            continue;
        }
        current = next;
        // A mask draws with an opaque colour, whatever alpha the record gave it.
        const KEPatchModelRef patch = current->patch() ? current->patch()->findPatchWithIdentifier(mask) : nullptr;
        const KEPortModelRef color = patch ? patch->findInputPortWithTag(KESignaraTag::Color) : nullptr;
        if (color) {
            const auto found = values.find(color->identifier());
            const KEFloatVec4 rgba = found != values.end() && found->second ? found->second->floatVec4Value()
                                                                            : KEFloatVec4{1.0, 1.0, 1.0, 1.0};
            values[color->identifier()] = KEValue::valueWithFloatVec4({rgba.x, rgba.y, rgba.z, 1.0});
        }
    }
    return current->insertionModelWithValues(std::move(values));
}
