// The canvas's view of one layer patch: which layer input holds each property the canvas edits directly
// (position, size, anchor, pivot, scale, rotation, opacity, text, font name and size), and which combiner
// stacks carry that input's value in every canvas state, either for the whole input or axis by axis.
//
// Which input is which follows the layer inputs' tags, types and names, the same tags the render hierarchy
// reads; how an input is bound follows the port bindings. Models, properties and guides are immutable
// values made in one step and safe to share; a model keeps no reference to the patch or the bindings.

#pragma once

#include "Model/KEPatchAndValuesModel.h"
#include "Model/KEPortValues.h"
#include "Model/KEValue.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class KECanvasLayerModel;
class KECanvasProperty;
class KECombinerStack;
class KEPatchModel;
class KEPortBindingModel;
class KEPortBindingsState;
class KEPortModel;
using KECanvasLayerModelRef = std::shared_ptr<const KECanvasLayerModel>;
using KECanvasPropertyRef = std::shared_ptr<const KECanvasProperty>;
using KECombinerStackRef = std::shared_ptr<const KECombinerStack>;
using KEPatchModelRef = std::shared_ptr<const KEPatchModel>;
using KEPortBindingsStateRef = std::shared_ptr<const KEPortBindingsState>;
using KEPortModelRef = std::shared_ptr<const KEPortModel>;

// The layer inputs the canvas edits, by tag.
namespace KECanvasLayerTag {
inline constexpr std::uint64_t Position = 2, Size = 3, Rotation = 4, Pivot = 5, Opacity = 7, Text = 12,
                               Scale = 13, Anchor = 14, FontName = 16, FontSize = 17, Radius = 24;
} // namespace KECanvasLayerTag

// Which part of its input a property covers.
enum class KECanvasPropertyAxis : std::uint64_t {
    WholePort = 0,  // every component of the input
    Horizontal = 1, // the x component, or a width
    Vertical = 2,   // the y component, or a height
    Depth = 3,      // the z component
    LoneNumber = 4, // a number input that is neither an x nor a y part
};

enum class KECanvasDisplayType : std::uint64_t {
    Standard = 0, // every named property
    Point = 1,    // a further 2- or 3-component position-like input
    Anchor = 2,   // a further 2- or 3-component anchor-like or progress-like input
};

enum class KECanvasTypeHint : std::uint64_t {
    None = 0,
    Radius = 1, // a size made from a Radius input: one number that stands for the layer's size
};

class KECanvasProperty final {
    struct Passkey {};

  public:
    // Bound axis by axis: the three component stacks (z may be none), no whole-port stack, axis WholePort.
    static KECanvasPropertyRef propertyWithHorizontalStack(KECombinerStackRef horizontalStack,
                                                           KECombinerStackRef verticalStack,
                                                           KECombinerStackRef zStack,
                                                           KEPortModelRef layerPort,
                                                           KECanvasDisplayType displayType);
    // Bound as a whole: axis WholePort; the layer port is the stack's target port.
    static KECanvasPropertyRef propertyWithCombinerStack(KECombinerStackRef stack,
                                                         KECanvasDisplayType displayType,
                                                         KECanvasTypeHint typeHint = KECanvasTypeHint::None);
    // One number input standing for `axis`: display type Standard; the layer port is the stack's target.
    static KECanvasPropertyRef propertyWithCombinerStack(KECombinerStackRef stack, KECanvasPropertyAxis axis,
                                                         KECanvasTypeHint typeHint = KECanvasTypeHint::None);

    KECanvasProperty(Passkey, KECombinerStackRef horizontalStack, KECombinerStackRef verticalStack,
                     KECombinerStackRef zStack, KECanvasDisplayType displayType, KECanvasPropertyAxis axis,
                     KECanvasTypeHint typeHint, KECombinerStackRef combinerStack, KEPortModelRef layerPort);

    KECanvasDisplayType displayType() const { return displayType_; }
    KECanvasPropertyAxis axis() const { return axis_; }
    KECanvasTypeHint typeHint() const { return typeHint_; }
    // None for a property bound axis by axis.
    const KECombinerStackRef& combinerStack() const { return combinerStack_; }
    const KEPortModelRef& layerPort() const { return layerPort_; }
    bool isBoundToEntirePort() const { return combinerStack_ != nullptr; }

    // WholePort and LoneNumber: the whole-port stack; Horizontal, Vertical, Depth: that component's stack.
    KECombinerStackRef combinerStackForAxis(KECanvasPropertyAxis axis) const;

    // The value of the layer input (from `portValues`, else its default) read for `axis`; none where the
    // property does not cover that axis. See the .cpp for the table.
    KEValueRef defaultValueForAxis(KECanvasPropertyAxis axis, const KEPortValues& portValues) const;

    // "<KECanvasProperty: 0x...>".
    std::string description() const;

  private:
    KECombinerStackRef horizontalStack_;
    KECombinerStackRef verticalStack_;
    KECombinerStackRef zStack_;
    KECanvasDisplayType displayType_;
    KECanvasPropertyAxis axis_;
    KECanvasTypeHint typeHint_;
    KECombinerStackRef combinerStack_;
    KEPortModelRef layerPort_;
};

class KECanvasLayerModel final {
    struct Passkey {};

  public:
    // Reads the patch's inputs in order; `bindingsState` may be none (every input then gets an empty
    // whole-port stack). Never fails: inputs the canvas does not edit are skipped.
    static KECanvasLayerModelRef modelWithLayerPatch(const KEPatchModelRef& patch,
                                                     const KEPortBindingsStateRef& bindingsState);

    explicit KECanvasLayerModel(Passkey) {}

    std::uint64_t identifier() const { return identifier_; }
    // Each none when the layer has no such input.
    const KECanvasPropertyRef& positionProperty() const { return positionProperty_; }
    const KECanvasPropertyRef& sizeProperty() const { return sizeProperty_; }
    const KECanvasPropertyRef& anchorProperty() const { return anchorProperty_; }
    const KECanvasPropertyRef& pivotProperty() const { return pivotProperty_; }
    const KECanvasPropertyRef& scaleProperty() const { return scaleProperty_; }
    const KECanvasPropertyRef& rotationProperty() const { return rotationProperty_; }
    const KECanvasPropertyRef& opacityProperty() const { return opacityProperty_; }
    const KECanvasPropertyRef& textProperty() const { return textProperty_; }
    const KECanvasPropertyRef& fontNameProperty() const { return fontNameProperty_; }
    const KECanvasPropertyRef& fontSizeProperty() const { return fontSizeProperty_; }
    // The further point-like and anchor-like inputs, in input order.
    const std::vector<KECanvasPropertyRef>& canvasProperties() const { return canvasProperties_; }

    // "position: P, size: S, anchor: A, pivot: V, scale: C, rotation: R" ("none" for a missing one), then,
    // with further properties, "extra: {" each "name: P" "}".
    std::string description() const;

  private:
    void readInput(const KEPatchModelRef& patch, const KEPortModelRef& input,
                   const KEPortBindingsStateRef& bindingsState);

    std::uint64_t identifier_ = 0;
    KECanvasPropertyRef positionProperty_;
    KECanvasPropertyRef sizeProperty_;
    KECanvasPropertyRef anchorProperty_;
    KECanvasPropertyRef pivotProperty_;
    KECanvasPropertyRef scaleProperty_;
    KECanvasPropertyRef rotationProperty_;
    KECanvasPropertyRef opacityProperty_;
    KECanvasPropertyRef textProperty_;
    KECanvasPropertyRef fontNameProperty_;
    KECanvasPropertyRef fontSizeProperty_;
    std::vector<KECanvasPropertyRef> canvasProperties_;
};
