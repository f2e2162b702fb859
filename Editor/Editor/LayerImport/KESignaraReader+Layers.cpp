// The layer tree of a Signara conversion: the list and record operations, the patch factory and the
// adder of every layer kind.

#include "LayerImport/KESignaraReader.h"

#include "Model/KEPortModel.h"

#include <unordered_set>

namespace {

using Config = KESignaraSetPortConfig;
constexpr std::uint64_t kText = KESignaraPortConfigModeText;

Config required(std::uint64_t property, std::uint64_t mode = KESignaraPortConfigModeDefault,
                KESignaraPortObject object = {}) {
    return Config{property, true, mode, std::move(object)};
}

Config optional(std::uint64_t property, std::uint64_t mode = KESignaraPortConfigModeDefault,
                KESignaraPortObject object = {}) {
    return Config{property, false, mode, std::move(object)};
}

KEFloatVec2 vec2At(const KEPatchModel& patch, const KEValuesMap& values, std::uint64_t tag) {
    const KEValueRef value = keSignaraValueForTag(patch, values, tag);
    return value ? value->floatVec2Value() : KEFloatVec2{};
}

// The layer's outer frame written for its parent (its shadow and border taken from `effects`), and its node.
KELayerHierarchyModelRef placed(const KEPatchModel& layer, const KEValuesMap& values, const KERect& parentFrame,
                                KERect& containingFrame, const KEPatchModel* effects = nullptr,
                                KELayerHierarchyList sublayers = {}) {
    keSignaraComputeContainingFrame(layer, values, parentFrame, containingFrame, effects);
    return keSignaraLayerHierarchyWithSublayers(layer.identifier(), std::move(sublayers));
}

// A centred border reaches half its thickness beyond the frame: the record's frame moves out by that much.
// The thickness, 0 without a border.
double moveOutByHalfBorder(KESignaraDictionary& record) {
    const double thickness = KESignaraNumber(record.valueForKeyPath("border.thickness")).value_or(0.0);
    if (thickness > 0.0) {
        keSignaraDataAdjustPositionByPoint(record, {-thickness / 2.0, -thickness / 2.0});
    }
    return thickness;
}

std::string typeText(KESignaraDictionary& record) {
    const std::optional<std::string> type = KESignaraString(record.valueWithoutMarkingAsAccessed("type"));
    return type ? *type : "(null)";
}

} // namespace

KEPatchModelRef KESignaraReader::patchWithPrototype(const std::string& prototype, Run& run,
                                                    std::optional<KEError>& error) const {
    const auto found = prototypes_.find(prototype);
    if (found == prototypes_.end() || !found->second || !found->second->patch()) {
        error = KESignaraError::patchUnavailable(prototype);
        return nullptr;
    }
    const KEPatchAndValuesModelRef copy = found->second->copyByChangingAllIdentifiersRecursively();
    for (const auto& [port, value] : copy->values()) {
        run.values[port] = value;
    }
    return copy->patch();
}

KEPatchModelRef KESignaraReader::createPatch(const std::string& prototype, const std::string& name, Run& run,
                                             std::optional<KEError>& error) const {
    const KEPatchModelRef patch = patchWithPrototype(prototype, run, error);
    if (!patch) {
        return nullptr;
    }
    KEPatchModelRef named = patch->modelByChangingName(name);
    run.patches.push_back(named);
    return named;
}

KEPatchModelRef KESignaraReader::createPlacingGroup(KESignaraDictionary& record, const std::string& name, Run& run,
                                                    double scaleFactor, std::optional<KEError>& error) const {
    const KEPatchModelRef group = createPatch("builtin.layer.layer", name, run, error);
    if (!group || !apply(record, *group, run, scaleFactor,
                         {required(KESignaraPortPropertyPosition), required(KESignaraPortPropertySize),
                          optional(KESignaraPortPropertyEnable), optional(KESignaraPortPropertyAnchor),
                          optional(KESignaraPortPropertyRotation), optional(KESignaraPortPropertyOpacity)},
                         error)) {
        return nullptr;
    }
    return group;
}

bool KESignaraReader::apply(KESignaraDictionary& record, const KEPatchModel& patch, Run& run, double scaleFactor,
                            const KESignaraPortConfigs& configs, std::optional<KEError>& error) {
    KEError failure;
    if (keSignaraSetLayerPortValues(record, patch, run.values, scaleFactor, run.warnings, &failure, configs)) {
        return true;
    }
    error = std::move(failure);
    return false;
}

// ======== The list and record operations

std::optional<KELayerHierarchyList> KESignaraReader::addLayers(const nlohmann::json& records, Run& run,
                                                               double scaleFactor, const KERect& parentFrame,
                                                               KERect& containingFrame,
                                                               std::optional<KEError>& error) {
    KELayerHierarchyList nodes;
    KERect level = KERect::null();
    std::optional<std::uint64_t> currentMask;
    if (records.is_array()) {
        for (const nlohmann::json& element : records) {
            if (++run.records > maxLayerRecords_) {
                break;
            }
            const KESignaraDictionaryRef record = KESignaraDictionary::convertDictionaryRecursive(element);
            KESignaraIgnoreProperty(record.get(), "metadata");
            KERect child = KERect::null();
            KELayerHierarchyModelRef node = addLayer(*record, run, scaleFactor, parentFrame, child, error);
            if (error) {
                return std::nullopt;
            }
            if (!node) {
                continue;
            }
            level = level.unionWith(child);
            if (KESignaraBool(record->objectForKey("mask"))) {
                currentMask = node->identifier();
                run.masks[node->identifier()] = {};
            } else if (currentMask) {
                run.masks[*currentMask].push_back(node->identifier());
            }
            nodes.push_back(std::move(node));
        }
    }
    containingFrame = containingFrame.isNull() ? level : containingFrame.unionWith(level);
    return nodes;
}

KELayerHierarchyModelRef KESignaraReader::addLayer(KESignaraDictionary& record, Run& run, double scaleFactor,
                                                   const KERect& parentFrame, KERect& containingFrame,
                                                   std::optional<KEError>& error) {
    const std::optional<std::string> type = KESignaraString(record.objectForKey("type"));
    const bool hasFill = record.objectForKey("fill") != nullptr;
    const bool hasBorder = record.objectForKey("border") != nullptr;
    const std::optional<std::string> fillType =
        type == "rectangle" ? KESignaraString(record.valueForKeyPath("fill.type")) : std::nullopt;

    Adder adder = nullptr;
    bool borderCheck = true;
    if (type == "artboard") {
        adder = &KESignaraReader::addArtboard;
    } else if (type == "group" || (type == "rectangle" && !hasFill && !hasBorder)) {
        adder = &KESignaraReader::addGroup;
    } else if (type == "rectangle" && fillType == "image") {
        adder = &KESignaraReader::addImageLayer;
    } else if (type == "rectangle" && (fillType == "color" || hasBorder)) {
        adder = &KESignaraReader::addRectangleLayer;
        borderCheck = false;
    } else if (type == "rectangle" && fillType == "gradient") {
        adder = &KESignaraReader::addGradientLayer;
    } else if (type == "text") {
        adder = &KESignaraReader::addTextLayer;
    } else if (type == "shape") {
        adder = &KESignaraReader::addShapeLayer;
        borderCheck = false;
    } else if (type == "ellipse") {
        adder = &KESignaraReader::addOvalLayer;
        borderCheck = false;
    }

    KELayerHierarchyModelRef node;
    if (adder) {
        node = (this->*adder)(record, run, scaleFactor, parentFrame, containingFrame, error);
        if (type == "artboard") {
            KESignaraIgnoreProperty(&record, "platform");
        }
    } else if (run.warnings) {
        run.warnings->push_back(KESignaraWarning::unsupportedLayerType(typeText(record)));
    }
    if (borderCheck && hasBorder) {
        if (run.warnings) {
            run.warnings->push_back(KESignaraWarning::unsupportedBorderForLayerType(typeText(record)));
        }
        KESignaraIgnoreProperty(&record, "border");
    }
    if (run.warnings && record.objectForKey("innerShadows")) {
        run.warnings->push_back(KESignaraWarning::innerShadowsOnLayerType(typeText(record)));
    }
    return node;
}

// ======== Groups and artboards

KELayerHierarchyModelRef KESignaraReader::addGroup(KESignaraDictionary& record, Run& run, double scaleFactor,
                                                   const KERect& parentFrame, KERect& containingFrame,
                                                   std::optional<KEError>& error) {
    return addGroupLayer(record, false, run, scaleFactor, parentFrame, containingFrame, error);
}

KELayerHierarchyModelRef KESignaraReader::addArtboard(KESignaraDictionary& record, Run& run, double scaleFactor,
                                                      const KERect& parentFrame, KERect& containingFrame,
                                                      std::optional<KEError>& error) {
    return addGroupLayer(record, true, run, scaleFactor, parentFrame, containingFrame, error);
}

KELayerHierarchyModelRef KESignaraReader::addGroupLayer(KESignaraDictionary& record, bool isArtboard, Run& run,
                                                        double scaleFactor, const KERect& parentFrame,
                                                        KERect& containingFrame, std::optional<KEError>& error) {
    if (isArtboard) {
        // A density below the smallest any screen has would blow the artboard's layers up to sizes no
        // renderer can draw: such a density is not taken, the paste's own stays.
        constexpr double kSmallestDensity = 0.25;
        const std::optional<double> density = KESignaraNumber(record.objectForKey("density"));
        if (density && *density >= kSmallestDensity) {
            scaleFactor = 1.0 / *density;
        }
    }
    const std::string name = keSignaraNameFromLayerData(record, isArtboard ? "Artboard" : "Group");
    const KEPatchModelRef group = createPatch("builtin.layer.layer", name, run, error);
    if (!group) {
        return nullptr;
    }
    const KESignaraPortConfigs configs =
        isArtboard ? KESignaraPortConfigs{required(KESignaraPortPropertySize), optional(KESignaraPortPropertyAnchor),
                                          optional(KESignaraPortPropertyEnable), optional(KESignaraPortPropertyShadows)}
                   : KESignaraPortConfigs{required(KESignaraPortPropertyPosition), required(KESignaraPortPropertySize),
                                          optional(KESignaraPortPropertyAnchor), optional(KESignaraPortPropertyEnable),
                                          optional(KESignaraPortPropertyOpacity), optional(KESignaraPortPropertyRotation),
                                          optional(KESignaraPortPropertyShadows)};
    if (!apply(record, *group, run, scaleFactor, configs, error)) {
        return nullptr;
    }
    const KEFloatVec2 position = isArtboard ? KEFloatVec2{} : vec2At(*group, run.values, KESignaraTag::Position);
    const KEFloatVec2 size = vec2At(*group, run.values, KESignaraTag::Size);

    KERect children = isArtboard ? KERect::null() : KERect{{0.0, 0.0}, {size.x, size.y}};
    const KESignaraValue* layers = record.objectForKey("layers");
    KELayerHierarchyList sublayers =
        addLayers(layers ? layers->plain : nlohmann::json(), run, scaleFactor,
                  KERect{{position.x, position.y}, {size.x, size.y}}, children, error)
            .value_or(KELayerHierarchyList{});

    if (isArtboard && record.valueForKeyPath("fill.color")) {
        std::optional<KEError> fillError;
        const KEPatchModelRef fill = createPatch("builtin.layer.fill", name + " Background Color", run, fillError);
        if (!fill) {
            error = error ? error : fillError;
            return nullptr;
        }
        apply(record, *fill, run, scaleFactor, {optional(KESignaraPortPropertyBackgroundColor)}, fillError);
        sublayers.insert(sublayers.begin(), keSignaraLayerHierarchyWithSublayers(fill->identifier()));
    }

    if (!isArtboard && !children.isNull() &&
        (children.size.width != size.x || children.size.height != size.y ||
         position.x + children.origin.x != position.x || position.y + children.origin.y != position.y)) {
        // The group grows to hold its children; they move the other way, so nothing moves on screen.
        const KEFloatVec2 fitted{position.x + children.origin.x, position.y + children.origin.y};
        const KEFloatVec2 fittedSize{children.size.width, children.size.height};
        if (const KEPortModelRef port = group->findInputPortWithTag(KESignaraTag::Position)) {
            run.values[port->identifier()] = KEValue::valueWithFloatVec2(fitted);
        }
        if (const KEPortModelRef port = group->findInputPortWithTag(KESignaraTag::Size)) {
            run.values[port->identifier()] = KEValue::valueWithFloatVec2(fittedSize);
        }
        std::unordered_set<std::uint64_t> childIdentifiers;
        for (const KELayerHierarchyModelRef& node : sublayers) {
            childIdentifiers.insert(node->identifier());
        }
        for (const KEPatchModelRef& patch : run.patches) {
            if (!childIdentifiers.contains(patch->identifier())) {
                continue;
            }
            const KEPortModelRef positionPort = patch->findInputPortWithTag(KESignaraTag::Position);
            if (!positionPort || !patch->findInputPortWithTag(KESignaraTag::Anchor)) {
                continue;
            }
            const KEFloatVec2 c = vec2At(*patch, run.values, KESignaraTag::Position);
            const KEFloatVec2 a = vec2At(*patch, run.values, KESignaraTag::Anchor);
            run.values[positionPort->identifier()] = KEValue::valueWithFloatVec2(
                {c.x + (position.x - fitted.x) + a.x * (size.x - fittedSize.x),
                 c.y + (position.y - fitted.y) + a.y * (size.y - fittedSize.y)});
        }
    }
    return placed(*group, run.values, parentFrame, containingFrame, nullptr, std::move(sublayers));
}

// ======== Images

KELayerHierarchyModelRef KESignaraReader::addImageLayer(KESignaraDictionary& record, Run& run, double scaleFactor,
                                                        const KERect& parentFrame, KERect& containingFrame,
                                                        std::optional<KEError>& error) {
    const bool runes = record.valueForKeyPath("metadata.runes") != nullptr;
    const std::string referencePath = runes ? "metadata.runes.image" : "fill.image";
    const KESignaraValue* reference = record.valueForKeyPath(referencePath);
    if (!reference) {
        error = KESignaraError::missingLayerKeyPath(referencePath);
        return nullptr;
    }
    KEError identifierError;
    const std::optional<std::string> identifier = keSignaraReadImageIdentifier(reference, &identifierError);
    if (!identifier) {
        error = identifierError;
        return nullptr;
    }
    const auto resource = resources_.find(*identifier);
    if (resource == resources_.end()) {
        error = KESignaraError::imageWithIdentifierNotFound(*identifier);
        return nullptr;
    }
    const std::uint64_t opaque = resource->second->opaque();
    const KEPatchModelRef image = patchWithPrototype("builtin.layer.image", run, error);
    if (!image) {
        return nullptr;
    }
    const std::string name = keSignaraNameFromLayerData(record, "Image");

    if (!runes) {
        const KEPatchModelRef named = image->modelByChangingName(name);
        run.patches.push_back(named);
        if (!apply(record, *named, run, scaleFactor,
                   {required(KESignaraPortPropertyPosition), required(KESignaraPortPropertySize),
                    required(KESignaraPortPropertyImage, KESignaraPortConfigModeDefault, opaque),
                    optional(KESignaraPortPropertyContentMode), optional(KESignaraPortPropertyEnable),
                    optional(KESignaraPortPropertyAnchor), optional(KESignaraPortPropertyRotation),
                    optional(KESignaraPortPropertyOpacity), optional(KESignaraPortPropertyShadows)},
                   error)) {
            return nullptr;
        }
        return placed(*named, run.values, parentFrame, containingFrame);
    }

    if (!apply(record, *image, run, scaleFactor,
               {required(KESignaraPortPropertySize),
                required(KESignaraPortPropertyImage, KESignaraPortConfigModeDefault, opaque),
                optional(KESignaraPortPropertyEnable), optional(KESignaraPortPropertyAnchor),
                optional(KESignaraPortPropertyShadows)},
               error)) {
        return nullptr;
    }
    if (!record.valueForKeyPath("metadata.runes.fill.color")) {
        // Without a wrapping group the image itself takes the layer's place, rotation and opacity.
        const KEPatchModelRef named = image->modelByChangingName(name);
        if (!apply(record, *named, run, scaleFactor,
                   {required(KESignaraPortPropertyPosition), optional(KESignaraPortPropertyRotation),
                    optional(KESignaraPortPropertyOpacity)},
                   error)) {
            return nullptr;
        }
        run.patches.push_back(named);
        return placed(*named, run.values, parentFrame, containingFrame);
    }
    const KEPatchModelRef named = image->modelByChangingName(name + " Image");
    run.patches.push_back(named);
    const KEPatchModelRef fill = createPatch("builtin.layer.fill", name + " Tint", run, error);
    if (!fill || !apply(record, *fill, run, scaleFactor,
                        {required(KESignaraPortPropertyBackgroundColor, KESignaraPortConfigModeDefault,
                                  std::string("metadata.runes.fill.color"))},
                        error)) {
        return nullptr;
    }
    const KEPatchModelRef group = createPlacingGroup(record, name, run, scaleFactor, error);
    if (!group) {
        return nullptr;
    }
    run.masks[named->identifier()] = {fill->identifier()};
    return placed(*group, run.values, parentFrame, containingFrame, named.get(),
                  {keSignaraLayerHierarchyWithSublayers(named->identifier()),
                   keSignaraLayerHierarchyWithSublayers(fill->identifier())});
}

// ======== Rectangles, ovals and shapes

KELayerHierarchyModelRef KESignaraReader::addRectangleLayer(KESignaraDictionary& record, Run& run,
                                                            double scaleFactor, const KERect& parentFrame,
                                                            KERect& containingFrame, std::optional<KEError>& error) {
    const double corner = KESignaraNumber(record.objectForKey("cornerRadius")).value_or(0.0);
    const double thickness = KESignaraNumber(record.valueForKeyPath("border.thickness")).value_or(0.0);
    const bool rounded = corner > 0.0 || thickness > 0.0;
    const KEPatchModelRef patch = createPatch(rounded ? "builtin.layer.roundRect" : "builtin.layer.rectangle",
                                             keSignaraNameFromLayerData(record, "Rectangle"), run, error);
    if (!patch) {
        return nullptr;
    }
    KESignaraPortConfigs configs = {
        required(KESignaraPortPropertyPosition), required(KESignaraPortPropertySize),
        optional(KESignaraPortPropertyBackgroundColor), optional(KESignaraPortPropertyEnable),
        optional(KESignaraPortPropertyAnchor), optional(KESignaraPortPropertyRotation),
        optional(KESignaraPortPropertyOpacity), optional(KESignaraPortPropertyShadows)};
    if (rounded) {
        configs.push_back(optional(KESignaraPortPropertyCornerRadius));
    }
    if (moveOutByHalfBorder(record) > 0.0) {
        configs.push_back(optional(KESignaraPortPropertyBorder));
    }
    if (!apply(record, *patch, run, scaleFactor, configs, error)) {
        return nullptr;
    }
    return placed(*patch, run.values, parentFrame, containingFrame);
}

KELayerHierarchyModelRef KESignaraReader::addOvalLayer(KESignaraDictionary& record, Run& run, double scaleFactor,
                                                       const KERect& parentFrame, KERect& containingFrame,
                                                       std::optional<KEError>& error) {
    const KEPatchModelRef patch =
        createPatch("builtin.layer.ellipse", keSignaraNameFromLayerData(record, "Oval"), run, error);
    if (!patch) {
        return nullptr;
    }
    moveOutByHalfBorder(record);
    if (!apply(record, *patch, run, scaleFactor,
               {required(KESignaraPortPropertyPosition), required(KESignaraPortPropertySize),
                optional(KESignaraPortPropertyBackgroundColor), optional(KESignaraPortPropertyEnable),
                optional(KESignaraPortPropertyAnchor), optional(KESignaraPortPropertyRotation),
                optional(KESignaraPortPropertyOpacity), optional(KESignaraPortPropertyBorder),
                optional(KESignaraPortPropertyShadows)},
               error)) {
        return nullptr;
    }
    return placed(*patch, run.values, parentFrame, containingFrame);
}

KELayerHierarchyModelRef KESignaraReader::addShapeLayer(KESignaraDictionary& record, Run& run, double scaleFactor,
                                                        const KERect& parentFrame, KERect& containingFrame,
                                                        std::optional<KEError>& error) {
    const std::string name = keSignaraNameFromLayerData(record, "Shape");
    const KEPatchModelRef shape = createPatch("builtin.layer.shape", name + " Shape", run, error);
    if (!shape || !apply(record, *shape, run, scaleFactor,
                         {required(KESignaraPortPropertyShape), optional(KESignaraPortPropertyForegroundColor),
                          optional(KESignaraPortPropertyBorder), optional(KESignaraPortPropertyShadows)},
                         error)) {
        return nullptr;
    }
    // The stroke (in points) reaches half its width beyond the path on every side; the frame is in
    // density pixels, so the width goes back to them.
    const KEValueRef strokeWidth = keSignaraValueForTag(*shape, run.values, KESignaraTag::StrokeWidth);
    const double inset = (strokeWidth ? strokeWidth->floatValue() : 0.0) / scaleFactor / 2.0;
    keSignaraDataAdjustFrameByInsets(record, -inset, -inset, -inset, -inset);
    const KEPatchModelRef group = createPlacingGroup(record, name, run, scaleFactor, error);
    if (!group) {
        return nullptr;
    }
    KESignaraIgnoreProperty(&record, "fill.type");
    return placed(*group, run.values, parentFrame, containingFrame, shape.get(),
                  {keSignaraLayerHierarchyWithSublayers(shape->identifier())});
}

// ======== Text and gradients

KELayerHierarchyModelRef KESignaraReader::addTextLayer(KESignaraDictionary& record, Run& run, double scaleFactor,
                                                       const KERect& parentFrame, KERect& containingFrame,
                                                       std::optional<KEError>& error) {
    const KEPatchModelRef text =
        createPatch("builtin.layer.text", keSignaraNameFromLayerData(record, "Text"), run, error);
    if (!text || !apply(record, *text, run, scaleFactor,
                        {required(KESignaraPortPropertyPosition, kText, parentFrame),
                         required(KESignaraPortPropertySize, kText), required(KESignaraPortPropertyText),
                         optional(KESignaraPortPropertyForegroundColor, kText), optional(KESignaraPortPropertyEnable),
                         optional(KESignaraPortPropertyAnchor, kText), optional(KESignaraPortPropertyFontName),
                         optional(KESignaraPortPropertyFontSize), optional(KESignaraPortPropertyFontCharacterSpacing),
                         optional(KESignaraPortPropertyFontLineHeight),
                         optional(KESignaraPortPropertyFontParagraphSpacing), optional(KESignaraPortPropertyRotation),
                         optional(KESignaraPortPropertyOpacity), optional(KESignaraPortPropertyShadows)},
                        error)) {
        return nullptr;
    }
    return placed(*text, run.values, parentFrame, containingFrame);
}

KELayerHierarchyModelRef KESignaraReader::addGradientLayer(KESignaraDictionary& record, Run& run,
                                                           double scaleFactor, const KERect& parentFrame,
                                                           KERect& containingFrame, std::optional<KEError>& error) {
    const std::string name = keSignaraNameFromLayerData(record, "Gradient");
    const KEPatchModelRef group = createPlacingGroup(record, name, run, scaleFactor, error);
    if (!group) {
        return nullptr;
    }
    const KEPatchModelRef gradient = createPatch("builtin.layer.gradient", name + " Fill", run, error);
    if (!gradient || !apply(record, *gradient, run, scaleFactor,
                            {required(KESignaraPortPropertyGradientType),
                             required(KESignaraPortPropertyGradientStartPosition),
                             required(KESignaraPortPropertyGradientEndPosition),
                             required(KESignaraPortPropertyGradientStartColor),
                             required(KESignaraPortPropertyGradientEndColor)},
                            error)) {
        return nullptr;
    }
    return placed(*group, run.values, parentFrame, containingFrame, nullptr,
                  {keSignaraLayerHierarchyWithSublayers(gradient->identifier())});
}
