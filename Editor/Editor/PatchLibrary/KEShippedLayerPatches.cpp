#include "PatchLibrary/KEShippedLayerPatches.h"

#include "Model/KEIdentifier.h"
#include "Model/KEPatchModel.h"

#include "Outcome/KELog.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace {

// Tags of the engine's outline patches and shape layer that the shipped patches feed.
constexpr std::uint64_t kOutlinePositionTag = 1;
constexpr std::uint64_t kOutlineSizeTag = 2;
constexpr std::uint64_t kOutlineRadiusTag = 3;
constexpr std::uint64_t kOutlineShapeTag = 100;
constexpr std::uint64_t kShapeLayerShapeTag = 10;
constexpr std::uint64_t kShapeLayerFillTag = 11;
constexpr std::uint64_t kCornerRadiusTag = 25;

// The engine prototype of that name (and value type, for a variant kind), or null.
KEPatchModelRef shippedPartPrototype(const std::vector<KEPatchAndValuesModelRef>& builtins, std::string_view name,
                                     std::optional<KEValueType> variant = std::nullopt) {
    for (const KEPatchAndValuesModelRef& builtin : builtins) {
        const KEPatchModelRef patch = builtin ? builtin->patch() : nullptr;
        if (patch && patch->prototype() == name && (!variant || patch->typeVariant() == *variant)) {
            return patch;
        }
    }
    return nullptr;
}

// A part of a shipped patch: a copy of the prototype with identifiers of its own.
KEPatchModelRef shippedPart(const KEPatchModelRef& prototype, KEPoint position) {
    return prototype->copyByChangingAllIdentifiersRecursively()->modelWithPosition(position);
}

// An input of a part to wire: the part and its port (null when the engine's kind lacks it).
struct ShippedTarget {
    const KEPatchModel* patch;
    KEPortModelRef input;
};

class ShippedLayerBuilder {
  public:
    explicit ShippedLayerBuilder(std::uint64_t identifier) : identifier_(identifier) {}

    // Publishes `port` under a new identifier with `tag`, through a group input patch wired to `targets`.
    void publish(const KEPortModelRef& port, std::uint64_t tag, const std::vector<ShippedTarget>& targets) {
        const KEPortModelRef published = port->modelWithIdentifier(KEIdentifierCreate())->modelWithTag(tag);
        inputs_.push_back(published);
        const KEPatchModelRef relay = KEPatchModel::publishedInputPatchForPort(
            *published, {-200.0, 60.0 * static_cast<double>(inputs_.size())});
        subpatches_.push_back(relay);
        connections_.push_back(KEConnectionModel::modelWithFromPortIdentifier(
            published->identifier(), identifier_, relay->inputs().front()->identifier(), relay->identifier()));
        for (const ShippedTarget& target : targets) {
            connect(*relay, relay->outputs().front(), target);
        }
    }

    void connect(const KEPatchModel& from, const KEPortModelRef& output, const ShippedTarget& to) {
        if (!output || !to.input) {
            missing_ = true;
            return;
        }
        connections_.push_back(KEConnectionModel::modelWithFromPortIdentifier(
            output->identifier(), from.identifier(), to.input->identifier(), to.patch->identifier()));
    }

    void add(KEPatchModelRef patch) { subpatches_.push_back(std::move(patch)); }
    bool missing() const { return missing_; }

    // The group layer holding the shape layer is the patch's only top layer.
    KEPatchModelRef build(const KEPatchModel& group, const KEPatchModel& shapeLayer,
                          const KEPatchEditorDataRef& editorData, std::string prototype, std::string name) const {
        const KELayerHierarchyModelRef shapeNode =
            KELayerHierarchyModel::modelWithIdentifier(shapeLayer.identifier(), std::nullopt, std::nullopt);
        const KELayerHierarchyModelRef groupNode = KELayerHierarchyModel::modelWithIdentifier(
            group.identifier(), KELayerHierarchyList{shapeNode}, std::nullopt);
        const KELayerHierarchyModelRef root =
            KELayerHierarchyModel::modelWithIdentifier(0, KELayerHierarchyList{groupNode}, std::nullopt);
        return KEPatchModel::modelWithIdentifier(identifier_, group.builtin(), std::move(prototype),
                                                 KEPatchType::Layer, std::move(name), inputs_, {}, subpatches_,
                                                 root, connections_, editorData);
    }

  private:
    std::uint64_t identifier_;
    KEPortList inputs_;
    KEPatchList subpatches_;
    KEConnectionList connections_;
    bool missing_ = false;
};

KEPatchAndValuesModelRef makeShippedLayer(const std::vector<KEPatchAndValuesModelRef>& builtins, bool rounded) {
    const std::string prototype = rounded ? "builtin.layer.roundRect" : "builtin.layer.ellipse";
    const KEPatchModelRef groupPrototype = shippedPartPrototype(builtins, "builtin.layer.layer");
    const KEPatchModelRef rectangle = shippedPartPrototype(builtins, "builtin.layer.rectangle");
    const KEPatchModelRef shapePrototype = shippedPartPrototype(builtins, "builtin.layer.shape");
    const KEPatchModelRef outlinePrototype =
        shippedPartPrototype(builtins, rounded ? "builtin.shape.roundRect" : "builtin.shape.ellipse");
    const KEPatchModelRef multiplyPrototype =
        rounded ? shippedPartPrototype(builtins, "builtin.math.mul", KEValueType::Vec2) : nullptr;
    if (!groupPrototype || !rectangle || !shapePrototype || !outlinePrototype || (rounded && !multiplyPrototype)) {
        KELog("The engine lacks a part of the library patch " + prototype + "; it is left out.");
        return nullptr;
    }
    const KEPatchModelRef group = shippedPart(groupPrototype, {0.0, 0.0});
    const KEPatchModelRef shapeLayer = shippedPart(shapePrototype, {400.0, 0.0});
    const KEPatchModelRef outline = shippedPart(outlinePrototype, {200.0, 200.0});
    const auto in = [](const KEPatchModelRef& patch, std::uint64_t tag) {
        return ShippedTarget{patch.get(), patch->findInputPortWithTag(tag)};
    };

    KEValuesMap values;
    ShippedLayerBuilder builder(KEIdentifierCreate());
    builder.add(group);
    builder.add(shapeLayer);
    builder.add(outline);
    builder.connect(*outline, outline->findOutputPortWithTag(kOutlineShapeTag), in(shapeLayer, kShapeLayerShapeTag));

    // Size feeds the group, the outline and, for the rounded rectangle, the corner: Size * (-0.5, -0.5).
    std::vector<ShippedTarget> sizeTargets = {in(group, 3), in(outline, kOutlineSizeTag)};
    if (rounded) {
        KEPatchModelRef multiply = shippedPart(multiplyPrototype, {0.0, 200.0});
        KEPortList factors = multiply->inputs();
        if (factors.size() < 2 || multiply->outputs().empty()) {
            KELog("The engine's vector multiply has no two inputs; " + prototype + " is left out.");
            return nullptr;
        }
        // The factor is its port's default too, so that resetting the port keeps the rectangle centred.
        const KEValueRef half = KEValue::valueWithFloatVec2({-0.5, -0.5});
        factors[1] = factors[1]->modelWithDefaultValue(half);
        multiply = multiply->modelWithInputs(factors);
        builder.add(multiply);
        values[factors[1]->identifier()] = half;
        builder.connect(*multiply, multiply->outputs().front(), in(outline, kOutlinePositionTag));
        sizeTargets.push_back(ShippedTarget{multiply.get(), factors[0]});
    }

    struct Published {
        KEPortModelRef port;
        std::uint64_t tag;
        std::vector<ShippedTarget> targets;
    };
    const auto groupPort = [&](std::uint64_t tag) { return groupPrototype->findInputPortWithTag(tag); };
    const auto shapePort = [&](std::uint64_t tag) { return shapePrototype->findInputPortWithTag(tag); };
    std::vector<Published> published = {
        {groupPort(1), 1, {in(group, 1)}},
        {groupPort(2), 2, {in(group, 2)}},
        {groupPort(14), 14, {in(group, 14)}},
        {groupPort(3), 3, sizeTargets},
        {rectangle->findInputPortWithTag(6), 6, {in(shapeLayer, kShapeLayerFillTag)}},
    };
    if (rounded) {
        const KEPortModelRef radius = outlinePrototype->findInputPortWithTag(kOutlineRadiusTag);
        published.push_back({radius ? radius->modelWithName("Corner Radius") : nullptr, kCornerRadiusTag,
                             {in(outline, kOutlineRadiusTag)}});
    }
    published.push_back({shapePort(18), 18, {in(shapeLayer, 18)}});
    published.push_back({shapePort(20), 20, {in(shapeLayer, 20)}});
    for (const std::uint64_t tag : {7, 13, 4, 5}) {
        published.push_back({groupPort(tag), tag, {in(group, tag)}});
    }
    // The shadow falls from the outline, not from the group's rectangle.
    for (const std::uint64_t tag : {160, 161, 162, 163}) {
        published.push_back({groupPort(tag), tag, {in(shapeLayer, tag)}});
    }
    for (const Published& entry : published) {
        if (!entry.port) {
            KELog("The engine's layer kinds lack the port tagged " + std::to_string(entry.tag) + " of " + prototype +
                  "; it is left out.");
            return nullptr;
        }
        builder.publish(entry.port, entry.tag, entry.targets);
    }
    if (builder.missing()) {
        KELog("The engine's layer kinds lack a port that " + prototype + " wires; it is left out.");
        return nullptr;
    }
    KEPatchModelRef patch =
        builder.build(*group, *shapeLayer, rectangle->editorData(), prototype, rounded ? "Rounded Rectangle" : "Oval");
    return KEPatchAndValuesModel::modelWithPatch(std::move(patch), std::move(values));
}

} // namespace

std::vector<KEPatchAndValuesModelRef> KEShippedLayerPatches(const std::vector<KEPatchAndValuesModelRef>& builtins) {
    std::vector<KEPatchAndValuesModelRef> shipped;
    for (const bool rounded : {true, false}) {
        if (KEPatchAndValuesModelRef patch = makeShippedLayer(builtins, rounded)) {
            shipped.push_back(std::move(patch));
        }
    }
    return shipped;
}
