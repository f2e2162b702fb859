#include "Canvas/KECanvasLayerModel.h"

#include "Model/KECombinerStack.h"
#include "Model/KEPatchModel.h"
#include "Model/KEPortBindingsState.h"
#include "Model/KEPortModel.h"

#include <cstdio>
#include <utility>

namespace {

bool isVec2OrVec3(KEValueType type) {
    return type == KEValueType::Vec2 || type == KEValueType::Vec3;
}

std::string addressText(const void* object) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", object);
    return text;
}

// A property bound axis by axis. A missing x or y stack is replaced by an empty stack of the binding
// patch's input of that index; without a binding patch (or that input) there is nothing to target, and the
// axis is left without a stack.
KECanvasPropertyRef canvasPropertyBoundPerAxis(const KEPortBindingModel& binding) {
    KECombinerStackRef stacks[2];
    for (std::size_t index = 0; index < 2; ++index) {
        stacks[index] = binding.combinerStackForComponent(index);
        if (!stacks[index]) {
            const KEPortModelRef target = binding.targetPortForComponent(index);
            if (target && binding.bindingPatch()) {
                stacks[index] = KECombinerStack::emptyStackWithTargetPort(target, binding.bindingPatch());
            }
        }
    }
    return KECanvasProperty::propertyWithHorizontalStack(stacks[0], stacks[1],
                                                         binding.combinerStackForComponent(2),
                                                         binding.layerPort(), KECanvasDisplayType::Standard);
}

} // namespace

// ---- KECanvasProperty

KECanvasProperty::KECanvasProperty(Passkey, KECombinerStackRef horizontalStack,
                                   KECombinerStackRef verticalStack, KECombinerStackRef zStack,
                                   KECanvasDisplayType displayType, KECanvasPropertyAxis axis,
                                   KECanvasTypeHint typeHint, KECombinerStackRef combinerStack,
                                   KEPortModelRef layerPort)
    : horizontalStack_(std::move(horizontalStack)), verticalStack_(std::move(verticalStack)),
      zStack_(std::move(zStack)), displayType_(displayType), axis_(axis), typeHint_(typeHint),
      combinerStack_(std::move(combinerStack)), layerPort_(std::move(layerPort)) {}

KECanvasPropertyRef KECanvasProperty::propertyWithHorizontalStack(KECombinerStackRef horizontalStack,
                                                                  KECombinerStackRef verticalStack,
                                                                  KECombinerStackRef zStack,
                                                                  KEPortModelRef layerPort,
                                                                  KECanvasDisplayType displayType) {
    return std::make_shared<const KECanvasProperty>(
        Passkey{}, std::move(horizontalStack), std::move(verticalStack), std::move(zStack), displayType,
        KECanvasPropertyAxis::WholePort, KECanvasTypeHint::None, nullptr, std::move(layerPort));
}

KECanvasPropertyRef KECanvasProperty::propertyWithCombinerStack(KECombinerStackRef stack,
                                                                KECanvasDisplayType displayType,
                                                                KECanvasTypeHint typeHint) {
    KEPortModelRef layerPort = stack ? stack->targetPort() : nullptr;
    return std::make_shared<const KECanvasProperty>(Passkey{}, nullptr, nullptr, nullptr, displayType,
                                                    KECanvasPropertyAxis::WholePort, typeHint,
                                                    std::move(stack), std::move(layerPort));
}

KECanvasPropertyRef KECanvasProperty::propertyWithCombinerStack(KECombinerStackRef stack,
                                                                KECanvasPropertyAxis axis,
                                                                KECanvasTypeHint typeHint) {
    KEPortModelRef layerPort = stack ? stack->targetPort() : nullptr;
    return std::make_shared<const KECanvasProperty>(Passkey{}, nullptr, nullptr, nullptr,
                                                    KECanvasDisplayType::Standard, axis, typeHint,
                                                    std::move(stack), std::move(layerPort));
}

KECombinerStackRef KECanvasProperty::combinerStackForAxis(KECanvasPropertyAxis axis) const {
    switch (axis) {
    case KECanvasPropertyAxis::WholePort:
    case KECanvasPropertyAxis::LoneNumber:
        return combinerStack_;
    case KECanvasPropertyAxis::Horizontal:
        return horizontalStack_;
    case KECanvasPropertyAxis::Vertical:
        return verticalStack_;
    case KECanvasPropertyAxis::Depth:
        return zStack_;
    }
    return nullptr;
}

// A whole-port property answers a component as a Float (a missing value reads as zero), LoneNumber not at
// all, and anything else as the whole value. An axis property answers only its own axis; a LoneNumber
// property answers every axis with its value.
KEValueRef KECanvasProperty::defaultValueForAxis(KECanvasPropertyAxis axis,
                                                 const KEPortValues& portValues) const {
    KEValueRef value;
    if (layerPort_) {
        const auto found = portValues.find(layerPort_->identifier());
        value = found != portValues.end() ? found->second : layerPort_->defaultValue();
    }
    switch (axis_) {
    case KECanvasPropertyAxis::WholePort:
        switch (axis) {
        case KECanvasPropertyAxis::Horizontal:
            return KEValue::valueWithFloat(value ? value->floatVec2Value().x : 0.0);
        case KECanvasPropertyAxis::Vertical:
            return KEValue::valueWithFloat(value ? value->floatVec2Value().y : 0.0);
        case KECanvasPropertyAxis::Depth:
            return KEValue::valueWithFloat(value ? value->floatVec3Value().z : 0.0);
        case KECanvasPropertyAxis::LoneNumber:
            return nullptr;
        case KECanvasPropertyAxis::WholePort:
            return value;
        }
        return value;
    case KECanvasPropertyAxis::Horizontal:
    case KECanvasPropertyAxis::Vertical:
    case KECanvasPropertyAxis::Depth:
        return axis == axis_ ? value : nullptr;
    case KECanvasPropertyAxis::LoneNumber:
        return value;
    }
    return nullptr;
}

std::string KECanvasProperty::description() const {
    return "<KECanvasProperty: " + addressText(this) + ">";
}

// ---- KECanvasLayerModel

KECanvasLayerModelRef KECanvasLayerModel::modelWithLayerPatch(const KEPatchModelRef& patch,
                                                              const KEPortBindingsStateRef& bindingsState) {
    auto model = std::make_shared<KECanvasLayerModel>(Passkey{});
    if (!patch) {
        return model;
    }
    model->identifier_ = patch->identifier();
    for (const KEPortModelRef& input : patch->inputs()) {
        if (input) {
            model->readInput(patch, input, bindingsState);
        }
    }
    return model;
}

// When several inputs name the same property, the last one read wins.
void KECanvasLayerModel::readInput(const KEPatchModelRef& patch, const KEPortModelRef& input,
                                   const KEPortBindingsStateRef& bindingsState) {
    namespace Tag = KECanvasLayerTag;
    const std::uint64_t tag = input->tag();
    const KEPortBindingModelRef binding =
        bindingsState ? bindingsState->bindingForLayerPort(input->identifier(), patch->identifier())
                      : nullptr;

    // Bound axis by axis: only position, size and rotation are edited so, whatever the patch's type.
    if (binding && !binding->isBoundToEntirePort()) {
        if (tag == Tag::Position) {
            positionProperty_ = canvasPropertyBoundPerAxis(*binding);
        } else if (tag == Tag::Size) {
            sizeProperty_ = canvasPropertyBoundPerAxis(*binding);
        } else if (tag == Tag::Rotation) {
            rotationProperty_ = canvasPropertyBoundPerAxis(*binding);
        }
        return;
    }
    if (!patch->isLayer()) {
        return;
    }
    KECombinerStackRef stack = binding ? binding->entirePortCombinerStack() : nullptr;
    if (!stack) {
        stack = KECombinerStack::emptyStackWithTargetPort(input, patch);
    }
    const KEValueType type = input->type();
    const std::string& name = input->name();
    const auto whole = [&stack] {
        return KECanvasProperty::propertyWithCombinerStack(stack, KECanvasDisplayType::Standard);
    };
    const auto lone = [&stack](KECanvasPropertyAxis axis) {
        return KECanvasProperty::propertyWithCombinerStack(stack, axis);
    };

    switch (tag) {
    case Tag::Position:
        if (isVec2OrVec3(type)) {
            positionProperty_ = whole();
        } else if (type == KEValueType::Float) {
            // Case-sensitive: "Position X" is horizontal, a name with neither letter a lone number.
            positionProperty_ =
                lone(name.find('X') != std::string::npos   ? KECanvasPropertyAxis::Horizontal
                     : name.find('Y') != std::string::npos ? KECanvasPropertyAxis::Vertical
                                                           : KECanvasPropertyAxis::LoneNumber);
        }
        return;
    case Tag::Size:
        if (isVec2OrVec3(type)) {
            sizeProperty_ = whole();
        } else if (type == KEValueType::Float) {
            sizeProperty_ = lone(name == "Width"    ? KECanvasPropertyAxis::Horizontal
                                 : name == "Height" ? KECanvasPropertyAxis::Vertical
                                                    : KECanvasPropertyAxis::LoneNumber);
        }
        return;
    case Tag::Radius:
        sizeProperty_ = KECanvasProperty::propertyWithCombinerStack(stack, KECanvasPropertyAxis::WholePort,
                                                                    KECanvasTypeHint::Radius);
        return;
    case Tag::Scale:
        scaleProperty_ = whole();
        return;
    case Tag::Rotation:
        rotationProperty_ = whole();
        return;
    case Tag::Anchor:
        anchorProperty_ = whole();
        return;
    case Tag::Pivot:
        pivotProperty_ = whole();
        return;
    case Tag::Opacity:
        opacityProperty_ = whole();
        return;
    default:
        break;
    }
    // The name is asked before the font tags: an input named "Text" is the text whatever else it is.
    if (tag == Tag::Text || name == "Text") {
        textProperty_ = whole();
        return;
    }
    if (tag == Tag::FontName) {
        fontNameProperty_ = whole();
        return;
    }
    if (tag == Tag::FontSize) {
        fontSizeProperty_ = whole();
        return;
    }
    if (isVec2OrVec3(type)) {
        const KEValueSubtype hint = input->hint();
        if (hint == KEFloatSubtype::Position) {
            canvasProperties_.push_back(
                KECanvasProperty::propertyWithCombinerStack(stack, KECanvasDisplayType::Point));
        } else if (hint == KEFloatSubtype::Anchor || hint == KEFloatSubtype::Progress) {
            canvasProperties_.push_back(
                KECanvasProperty::propertyWithCombinerStack(stack, KECanvasDisplayType::Anchor));
        }
    }
}

std::string KECanvasLayerModel::description() const {
    const auto text = [](const KECanvasPropertyRef& property) {
        return property ? property->description() : std::string("none");
    };
    std::string result = "position: " + text(positionProperty_) + ", size: " + text(sizeProperty_) +
                         ", anchor: " + text(anchorProperty_) + ", pivot: " + text(pivotProperty_) +
                         ", scale: " + text(scaleProperty_) + ", rotation: " + text(rotationProperty_);
    if (!canvasProperties_.empty()) {
        result += "extra: {";
        for (const KECanvasPropertyRef& property : canvasProperties_) {
            const KECombinerStackRef& stack = property->combinerStack();
            const std::string name = stack && stack->targetPort() ? stack->targetPort()->name() : "";
            result += name + ": " + property->description();
        }
        result += "}";
    }
    return result;
}
