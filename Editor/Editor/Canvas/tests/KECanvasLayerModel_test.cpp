#include "Canvas/KECanvasGuideModel.h"
#include "Canvas/KECanvasLayerModel.h"

#include "Model/KECombinerStack.h"
#include "Model/KEPortBindingsState.h"
#include "Model/tests/KEModelTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace kemodeltest;
using Axis = KECanvasPropertyAxis;
using Display = KECanvasDisplayType;
namespace Tag = KECanvasLayerTag;

KEPatchModelRef layerWith(KEPortList inputs, KEPatchType type = KEPatchType::Layer) {
    return makePatch({.identifier = 100, .type = type, .inputs = std::move(inputs), .builtin = 7000});
}

// Which named slot of the model a property landed in.
enum class Slot { None, Position, Size, Anchor, Pivot, Scale, Rotation, Opacity, Text, FontName, FontSize };

Slot slotOf(const KECanvasLayerModel& model, std::uint64_t port) {
    const std::pair<Slot, const KECanvasPropertyRef*> named[] = {
        {Slot::Position, &model.positionProperty()}, {Slot::Size, &model.sizeProperty()},
        {Slot::Anchor, &model.anchorProperty()},     {Slot::Pivot, &model.pivotProperty()},
        {Slot::Scale, &model.scaleProperty()},       {Slot::Rotation, &model.rotationProperty()},
        {Slot::Opacity, &model.opacityProperty()},   {Slot::Text, &model.textProperty()},
        {Slot::FontName, &model.fontNameProperty()}, {Slot::FontSize, &model.fontSizeProperty()},
    };
    for (const auto& [slot, property] : named) {
        if (*property && (*property)->layerPort() && (*property)->layerPort()->identifier() == port) {
            return slot;
        }
    }
    return Slot::None;
}

TEST(KECanvasLayerModel, InputsLandInTheirPropertiesByTagTypeAndName) {
    struct Row {
        const char* name;
        PortFields port;
        Slot slot;
        Axis axis;
        KECanvasTypeHint hint;
    };
    const auto none = KECanvasTypeHint::None;
    const Row rows[] = {
        {"Vec2 position",
         {.type = KEValueType::Vec2, .tag = Tag::Position, .name = "Position"},
         Slot::Position,
         Axis::WholePort,
         none},
        {"Vec3 position",
         {.type = KEValueType::Vec3, .tag = Tag::Position},
         Slot::Position,
         Axis::WholePort,
         none},
        {"Float position X",
         {.tag = Tag::Position, .name = "Position X"},
         Slot::Position,
         Axis::Horizontal,
         none},
        {"Float position Y",
         {.tag = Tag::Position, .name = "Position Y"},
         Slot::Position,
         Axis::Vertical,
         none},
        {"Float position with both letters",
         {.tag = Tag::Position, .name = "XY"},
         Slot::Position,
         Axis::Horizontal,
         none},
        {"Float position Depth",
         {.tag = Tag::Position, .name = "Depth"},
         Slot::Position,
         Axis::LoneNumber,
         none},
        {"Float position without a name", {.tag = Tag::Position}, Slot::Position, Axis::LoneNumber, none},
        {"lower-case x is no axis",
         {.tag = Tag::Position, .name = "x"},
         Slot::Position,
         Axis::LoneNumber,
         none},
        {"String position",
         {.type = KEValueType::String, .tag = Tag::Position},
         Slot::None,
         Axis::WholePort,
         none},
        {"Position named Text",
         {.type = KEValueType::Vec2, .tag = Tag::Position, .name = "Text"},
         Slot::Position,
         Axis::WholePort,
         none},
        {"Vec2 size", {.type = KEValueType::Vec2, .tag = Tag::Size}, Slot::Size, Axis::WholePort, none},
        {"Float Width", {.tag = Tag::Size, .name = "Width"}, Slot::Size, Axis::Horizontal, none},
        {"Float Height", {.tag = Tag::Size, .name = "Height"}, Slot::Size, Axis::Vertical, none},
        {"Float width in lower case",
         {.tag = Tag::Size, .name = "width"},
         Slot::Size,
         Axis::LoneNumber,
         none},
        {"Bool size", {.type = KEValueType::Bool, .tag = Tag::Size}, Slot::None, Axis::WholePort, none},
        {"Radius",
         {.tag = Tag::Radius, .name = "Radius"},
         Slot::Size,
         Axis::WholePort,
         KECanvasTypeHint::Radius},
        {"String radius",
         {.type = KEValueType::String, .tag = Tag::Radius},
         Slot::Size,
         Axis::WholePort,
         KECanvasTypeHint::Radius},
        {"scale", {.tag = Tag::Scale}, Slot::Scale, Axis::WholePort, none},
        {"rotation",
         {.type = KEValueType::Vec3, .tag = Tag::Rotation},
         Slot::Rotation,
         Axis::WholePort,
         none},
        {"anchor", {.type = KEValueType::Vec2, .tag = Tag::Anchor}, Slot::Anchor, Axis::WholePort, none},
        {"pivot", {.type = KEValueType::Vec3, .tag = Tag::Pivot}, Slot::Pivot, Axis::WholePort, none},
        {"opacity", {.tag = Tag::Opacity}, Slot::Opacity, Axis::WholePort, none},
        {"text by tag",
         {.type = KEValueType::String, .tag = Tag::Text, .name = "Label"},
         Slot::Text,
         Axis::WholePort,
         none},
        {"text by name, tag 0",
         {.type = KEValueType::String, .name = "Text"},
         Slot::Text,
         Axis::WholePort,
         none},
        {"text by name beats the font tag",
         {.type = KEValueType::String, .tag = Tag::FontName, .name = "Text"},
         Slot::Text,
         Axis::WholePort,
         none},
        {"text name is exact",
         {.type = KEValueType::String, .name = "text"},
         Slot::None,
         Axis::WholePort,
         none},
        {"font name",
         {.type = KEValueType::String, .tag = Tag::FontName},
         Slot::FontName,
         Axis::WholePort,
         none},
        {"font size", {.tag = Tag::FontSize}, Slot::FontSize, Axis::WholePort, none},
        {"enable is not edited", {.type = KEValueType::Bool, .tag = 1}, Slot::None, Axis::WholePort, none},
    };
    for (const Row& row : rows) {
        PortFields fields = row.port;
        fields.identifier = 101;
        const KEPortModelRef input = makePort(fields);
        const auto model = KECanvasLayerModel::modelWithLayerPatch(layerWith({input}), nullptr);
        EXPECT_EQ(model->identifier(), 100u) << row.name;
        EXPECT_EQ(slotOf(*model, 101), row.slot) << row.name;
        EXPECT_TRUE(model->canvasProperties().empty()) << row.name;
        if (row.slot == Slot::None) {
            continue;
        }
        const KECanvasPropertyRef property = row.slot == Slot::Size       ? model->sizeProperty()
                                             : row.slot == Slot::Position ? model->positionProperty()
                                                                          : nullptr;
        if (property) {
            EXPECT_EQ(property->axis(), row.axis) << row.name;
            EXPECT_EQ(property->typeHint(), row.hint) << row.name;
            EXPECT_EQ(property->displayType(), Display::Standard) << row.name;
        }
    }
}

// Without bindings every property is bound as a whole through an empty stack that targets the input itself:
// how the tools read a layer fresh from the library.
TEST(KECanvasLayerModel, WithoutBindingsEveryPropertyHasAnEmptyStackOnItsOwnInput) {
    const KEPortModelRef position =
        makePort({.identifier = 101, .type = KEValueType::Vec2, .tag = Tag::Position});
    const KEPortModelRef size = makePort({.identifier = 102, .type = KEValueType::Vec2, .tag = Tag::Size});
    const KEPortModelRef text = makePort({.identifier = 103, .type = KEValueType::String, .tag = Tag::Text});
    const KEPatchModelRef patch = layerWith({position, size, text});
    const auto model = KECanvasLayerModel::modelWithLayerPatch(patch, nullptr);
    for (const auto& [property, input] :
         {std::pair{model->positionProperty(), position}, std::pair{model->sizeProperty(), size},
          std::pair{model->textProperty(), text}}) {
        ASSERT_TRUE(property);
        EXPECT_TRUE(property->isBoundToEntirePort());
        EXPECT_EQ(property->layerPort(), input);
        ASSERT_TRUE(property->combinerStack());
        EXPECT_EQ(property->combinerStack()->targetPort(), input);
        EXPECT_EQ(property->combinerStack()->targetPatch(), patch);
        EXPECT_TRUE(property->combinerStack()->orderedCombiners().empty());
    }
}

TEST(KECanvasLayerModel, FurtherVectorInputsByDisplayTypeInInputOrder) {
    struct Row {
        const char* name;
        KEValueType type;
        KEValueSubtype subtype;
        bool further;
        Display display;
    };
    const Row rows[] = {
        {"Vec2 position-like", KEValueType::Vec2, KEFloatSubtype::Position, true, Display::Point},
        {"Vec3 position-like", KEValueType::Vec3, KEFloatSubtype::Position, true, Display::Point},
        {"Vec2 anchor-like", KEValueType::Vec2, KEFloatSubtype::Anchor, true, Display::Anchor},
        {"Vec3 progress-like", KEValueType::Vec3, KEFloatSubtype::Progress, true, Display::Anchor},
        {"Vec2 size-like", KEValueType::Vec2, KEFloatSubtype::Size, false, Display::Standard},
        {"Vec4 colour", KEValueType::Vec4, KEFloatSubtype::Color, false, Display::Standard},
        {"Float position-like", KEValueType::Float, KEFloatSubtype::Position, false, Display::Standard},
    };
    for (const Row& row : rows) {
        const auto model = KECanvasLayerModel::modelWithLayerPatch(
            layerWith({makePort({.identifier = 101, .type = row.type, .subtype = row.subtype, .tag = 99})}),
            nullptr);
        ASSERT_EQ(model->canvasProperties().size(), row.further ? 1u : 0u) << row.name;
        if (row.further) {
            const KECanvasPropertyRef& property = model->canvasProperties()[0];
            EXPECT_EQ(property->displayType(), row.display) << row.name;
            EXPECT_EQ(property->axis(), Axis::WholePort) << row.name;
            EXPECT_EQ(property->layerPort()->identifier(), 101u) << row.name;
        }
    }
    const auto model = KECanvasLayerModel::modelWithLayerPatch(
        layerWith({makePort({.identifier = 101, .type = KEValueType::Vec2, .subtype = 5, .tag = 90}),
                   makePort({.identifier = 102, .type = KEValueType::Vec2, .subtype = 1, .tag = 91})}),
        nullptr);
    ASSERT_EQ(model->canvasProperties().size(), 2u);
    EXPECT_EQ(model->canvasProperties()[0]->layerPort()->identifier(), 101u);
    EXPECT_EQ(model->canvasProperties()[1]->layerPort()->identifier(), 102u);
}

TEST(KECanvasLayerModel, TheLastInputOfATagWins) {
    const auto model = KECanvasLayerModel::modelWithLayerPatch(
        layerWith({makePort({.identifier = 101, .tag = Tag::Size, .name = "Width"}),
                   makePort({.identifier = 102, .tag = Tag::Size, .name = "Height"})}),
        nullptr);
    EXPECT_EQ(model->sizeProperty()->layerPort()->identifier(), 102u);
    EXPECT_EQ(model->sizeProperty()->axis(), Axis::Vertical);
}

struct BoundFixture {
    KEPortModelRef positionInput =
        makePort({.identifier = 101, .type = KEValueType::Vec2, .tag = Tag::Position});
    KEPortModelRef opacityInput = makePort({.identifier = 102, .tag = Tag::Opacity});
    KEPortModelRef rotationInput =
        makePort({.identifier = 103, .type = KEValueType::Vec3, .tag = Tag::Rotation});
    KEPortModelRef scaleInput = makePort({.identifier = 104, .tag = Tag::Scale});
    KEPortModelRef pointX = makePort({.identifier = 501});
    KEPortModelRef pointY = makePort({.identifier = 502});
    KEPatchModelRef point = makePatch({.identifier = 500, .inputs = {pointX, pointY}});
    KEPortModelRef combinerValue = makePort({.identifier = 603});
    KEPatchModelRef combinerOwner = makePatch({.identifier = 600, .inputs = {combinerValue}});
    KECombinerStackRef xStack = KECombinerStack::emptyStackWithTargetPort(pointX, point);
    KECombinerStackRef opacityStack = KECombinerStack::emptyStackWithTargetPort(opacityInput, combinerOwner);

    // Position bound per axis with only an x stack; opacity bound whole; rotation per axis without a binding
    // patch.
    KEPortBindingsStateRef bindings(std::uint64_t layer) const {
        KEPortBindingsState::BindingsByLayer byLayer;
        byLayer[layer][101] = KEPortBindingModel::modelWithLayerPort(positionInput, point, {xStack});
        byLayer[layer][102] = KEPortBindingModel::modelWithLayerPort(opacityInput, opacityStack);
        byLayer[layer][103] =
            KEPortBindingModel::modelWithLayerPort(rotationInput, nullptr, std::vector<KECombinerStackRef>{});
        byLayer[layer][104] = KEPortBindingModel::modelWithLayerPort(scaleInput, KECombinerStackRef{});
        return KEPortBindingsState::stateWithBindings(byLayer, {}, false, nullptr);
    }
};

TEST(KECanvasLayerModel, InputsBoundPerAxisGetComponentStacks) {
    const BoundFixture f;
    const KEPatchModelRef patch = layerWith({f.positionInput, f.opacityInput, f.rotationInput, f.scaleInput});
    const auto model = KECanvasLayerModel::modelWithLayerPatch(patch, f.bindings(100));

    const KECanvasPropertyRef& position = model->positionProperty();
    ASSERT_TRUE(position);
    EXPECT_FALSE(position->isBoundToEntirePort());
    EXPECT_EQ(position->layerPort(), f.positionInput);
    EXPECT_EQ(position->combinerStackForAxis(Axis::Horizontal), f.xStack);
    // The missing y stack is an empty stack of the point patch's second input.
    const KECombinerStackRef y = position->combinerStackForAxis(Axis::Vertical);
    ASSERT_TRUE(y);
    EXPECT_EQ(y->targetPort(), f.pointY);
    EXPECT_EQ(y->targetPatch(), f.point);
    EXPECT_EQ(position->combinerStackForAxis(Axis::Depth), nullptr);
    EXPECT_EQ(position->combinerStackForAxis(Axis::WholePort), nullptr);
    EXPECT_EQ(position->combinerStackForAxis(Axis::LoneNumber), nullptr);

    // Whole-port binding: its own stack, and the layer port is that stack's target.
    ASSERT_TRUE(model->opacityProperty());
    EXPECT_EQ(model->opacityProperty()->combinerStack(), f.opacityStack);
    EXPECT_EQ(model->opacityProperty()->layerPort(), f.opacityInput);

    // Bound as a whole without a stack: an empty stack on the layer input, as without a binding.
    ASSERT_TRUE(model->scaleProperty());
    ASSERT_TRUE(model->scaleProperty()->combinerStack());
    EXPECT_EQ(model->scaleProperty()->combinerStack()->targetPort(), f.scaleInput);
    EXPECT_EQ(model->scaleProperty()->combinerStack()->targetPatch(), patch);

    // Per axis without a binding patch: nothing to target, so no stacks, but the property stands.
    ASSERT_TRUE(model->rotationProperty());
    EXPECT_EQ(model->rotationProperty()->combinerStackForAxis(Axis::Horizontal), nullptr);
    EXPECT_EQ(model->rotationProperty()->layerPort(), f.rotationInput);
}

TEST(KECanvasLayerModel, APatchThatIsNoLayerKeepsOnlyPerAxisBindings) {
    const BoundFixture f;
    const auto model = KECanvasLayerModel::modelWithLayerPatch(
        layerWith({f.positionInput, f.opacityInput, f.rotationInput,
                   makePort({.identifier = 104, .type = KEValueType::Vec2, .subtype = 1, .tag = 90})},
                  KEPatchType::Patch),
        f.bindings(100));
    EXPECT_EQ(model->identifier(), 100u);
    EXPECT_TRUE(model->positionProperty());
    EXPECT_TRUE(model->rotationProperty());
    EXPECT_FALSE(model->opacityProperty());
    EXPECT_TRUE(model->canvasProperties().empty());
}

TEST(KECanvasProperty, CombinerStackForAxis) {
    const BoundFixture f;
    const auto whole = KECanvasProperty::propertyWithCombinerStack(f.opacityStack, Display::Standard);
    const auto lone = KECanvasProperty::propertyWithCombinerStack(f.opacityStack, Axis::LoneNumber);
    const auto perAxis = KECanvasProperty::propertyWithHorizontalStack(f.xStack, f.opacityStack, nullptr,
                                                                       f.positionInput, Display::Standard);
    struct Row {
        const char* name;
        KECanvasPropertyRef property;
        Axis axis;
        KECombinerStackRef expected;
    };
    const Row rows[] = {
        {"whole, axis 0", whole, Axis::WholePort, f.opacityStack},
        {"whole, axis 4", whole, Axis::LoneNumber, f.opacityStack},
        {"whole, axis 1", whole, Axis::Horizontal, nullptr},
        {"whole, axis 2", whole, Axis::Vertical, nullptr},
        {"whole, axis 3", whole, Axis::Depth, nullptr},
        {"lone, axis 4", lone, Axis::LoneNumber, f.opacityStack},
        {"per axis, axis 0", perAxis, Axis::WholePort, nullptr},
        {"per axis, axis 4", perAxis, Axis::LoneNumber, nullptr},
        {"per axis, axis 1", perAxis, Axis::Horizontal, f.xStack},
        {"per axis, axis 2", perAxis, Axis::Vertical, f.opacityStack},
        {"per axis, axis 3", perAxis, Axis::Depth, nullptr},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.property->combinerStackForAxis(row.axis), row.expected) << row.name;
    }
    EXPECT_TRUE(whole->isBoundToEntirePort());
    EXPECT_FALSE(perAxis->isBoundToEntirePort());
    EXPECT_EQ(lone->axis(), Axis::LoneNumber);
    EXPECT_EQ(lone->displayType(), Display::Standard);
}

TEST(KECanvasProperty, DefaultValueForAxis) {
    const KEPatchModelRef owner = makePatch({.identifier = 100, .type = KEPatchType::Layer});
    const auto propertyOn = [&owner](KEPortModelRef port, std::optional<Axis> axis) {
        const auto stack = KECombinerStack::emptyStackWithTargetPort(std::move(port), owner);
        return axis ? KECanvasProperty::propertyWithCombinerStack(stack, *axis)
                    : KECanvasProperty::propertyWithCombinerStack(stack, Display::Standard);
    };
    const KEPortModelRef vec2 = makePort(
        {.identifier = 1, .type = KEValueType::Vec2, .defaultValue = KEValue::valueWithFloatVec2({3, 4})});
    const KEPortModelRef vec3 = makePort({.identifier = 2, .type = KEValueType::Vec3});
    const KEPortModelRef number = makePort({.identifier = 3, .defaultValue = KEValue::valueWithFloat(7)});
    const KEValueRef live = KEValue::valueWithFloatVec2({10, 20});
    const KEValuesMap values{{1, live}, {2, KEValue::valueWithFloatVec3({1, 2, 9})}};

    const auto whole = propertyOn(vec2, std::nullopt);
    const auto wholeWithoutValue =
        propertyOn(makePort({.identifier = 4, .type = KEValueType::Vec2}), std::nullopt);
    const auto whole3 = propertyOn(vec3, std::nullopt);
    const auto horizontal = propertyOn(number, Axis::Horizontal);
    const auto loneNumber = propertyOn(number, Axis::LoneNumber);

    struct Row {
        const char* name;
        KECanvasPropertyRef property;
        Axis axis;
        KEValuesMap values;
        std::optional<double> number; // a Float expected
        KEValueRef same;              // or that very value
    };
    const Row rows[] = {
        {"whole Vec2, axis 1 reads x", whole, Axis::Horizontal, values, 10, nullptr},
        {"whole Vec2, axis 2 reads y", whole, Axis::Vertical, values, 20, nullptr},
        {"whole Vec2, axis 0 is the value", whole, Axis::WholePort, values, std::nullopt, live},
        {"whole Vec2, axis 4 is none", whole, Axis::LoneNumber, values, std::nullopt, nullptr},
        {"whole Vec2 falls back to the default", whole, Axis::Horizontal, {}, 3, nullptr},
        {"whole Vec3, axis 3 reads z", whole3, Axis::Depth, values, 9, nullptr},
        {"no value at all reads zero", wholeWithoutValue, Axis::Vertical, {}, 0, nullptr},
        {"axis 1 property asked axis 1",
         horizontal,
         Axis::Horizontal,
         {},
         std::nullopt,
         number->defaultValue()},
        {"axis 1 property asked axis 2", horizontal, Axis::Vertical, {}, std::nullopt, nullptr},
        {"axis 4 property asked axis 2",
         loneNumber,
         Axis::Vertical,
         {},
         std::nullopt,
         number->defaultValue()},
        {"axis 4 property asked axis 0",
         loneNumber,
         Axis::WholePort,
         {},
         std::nullopt,
         number->defaultValue()},
    };
    for (const Row& row : rows) {
        const KEValueRef value = row.property->defaultValueForAxis(row.axis, KEPortValues(row.values));
        if (row.number) {
            ASSERT_TRUE(value) << row.name;
            EXPECT_EQ(value->type(), KEValueType::Float) << row.name;
            EXPECT_EQ(value->floatValue(), *row.number) << row.name;
        } else {
            EXPECT_EQ(value, row.same) << row.name;
        }
    }
}

TEST(KECanvasLayerModel, DescriptionNamesEachGeometryProperty) {
    const auto model = KECanvasLayerModel::modelWithLayerPatch(
        layerWith(
            {makePort({.identifier = 101, .type = KEValueType::Vec2, .tag = Tag::Position}),
             makePort(
                 {.identifier = 102, .type = KEValueType::Vec2, .subtype = 1, .tag = 90, .name = "Handle"})}),
        nullptr);
    const std::string text = model->description();
    EXPECT_EQ(text.rfind("position: <KECanvasProperty: ", 0), 0u) << text;
    EXPECT_NE(text.find(", size: none, anchor: none, pivot: none, scale: none, rotation: none"
                        "extra: {Handle: <KECanvasProperty: "),
              std::string::npos)
        << text;
    EXPECT_EQ(text.back(), '}');
}

TEST(KECanvasGuideModel, OverlapsWithinTheSumOfTolerances) {
    using GuideAxis = KECanvasGuideAxis;
    struct Row {
        const char* name;
        GuideAxis axis;
        std::uint64_t type;
        double tolerance;
        double coordinate;
        bool overlaps;
    };
    // Against a guide of axis 0, type 0, at 10 with tolerance 2.
    const Row rows[] = {
        {"3 apart, tolerances 2 and 1: touching counts", GuideAxis::Horizontal, 0, 1, 13, true},
        {"3.5 apart", GuideAxis::Horizontal, 0, 1, 13.5, false},
        {"below, touching", GuideAxis::Horizontal, 0, 1, 7, true},
        {"same place", GuideAxis::Horizontal, 0, 0, 10, true},
        {"other axis", GuideAxis::Vertical, 0, 1, 10, false},
        {"other type", GuideAxis::Horizontal, 1, 1, 10, false},
    };
    const auto guide = KECanvasGuideModel::guideWithLayer(5, GuideAxis::Horizontal, 0, 2, 10);
    for (const Row& row : rows) {
        const auto other =
            KECanvasGuideModel::guideWithLayer(6, row.axis, row.type, row.tolerance, row.coordinate);
        EXPECT_EQ(guide.overlapsModel(other), row.overlaps) << row.name;
        EXPECT_EQ(other.overlapsModel(guide), row.overlaps) << row.name;
    }
}

TEST(KECanvasGuideModel, Description) {
    const auto horizontal =
        KECanvasGuideModel::guideWithLayer(42, KECanvasGuideAxis::Horizontal, 0, 1, 12.34);
    const auto vertical = KECanvasGuideModel::guideWithLayer(0, KECanvasGuideAxis::Vertical, 0, 1, -3);
    EXPECT_NE(horizontal.description().find(" #42 axis:horiz coord:12.3>"), std::string::npos);
    EXPECT_EQ(horizontal.description().rfind("<KECanvasGuideModel 0x", 0), 0u);
    EXPECT_NE(vertical.description().find(" #0 axis:vertical coord:-3.0>"), std::string::npos);
}

} // namespace
