// KEEditableTextComponent: the kit's declarative one-line text field, shown by a KEEditableLabelButton set
// up entirely through view attributes. It reports every change of its text to its owner as a component
// action with the new string, asks a handler up the responder chain about every editing command (the
// handler answers whether it consumed the command), measures its text for layout, and takes the focus
// while its owner asks (its controller does the focusing). Main thread only.

#pragma once

#include "KETextCommand.h"

#include "Quiltwork/component.h"
#include "Quiltwork/component_attributes.h"
#include "Quiltwork/text_label_component.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

// The colours of the field's hover and editing looks; unset falls back to the normal colours.
struct KEEditableTextComponentStyle {
    std::optional<kelvo::quiltwork::QWColor> hoverBackgroundColor{};
    std::optional<kelvo::quiltwork::QWColor> hoverForegroundColor{};
    std::optional<kelvo::quiltwork::QWColor> editingForegroundColor{};
    std::optional<kelvo::quiltwork::QWColor> editingBackgroundColor{};
};

// A handler of editing commands up the responder chain: a member function taking the sending component
// and the command and answering whether it performed the command.
class KETextCommandHandler {
  public:
    KETextCommandHandler() = default;

    template <auto Method> static KETextCommandHandler of() {
        KETextCommandHandler handler;
        handler.selector_ = &kelvo::quiltwork::QWSelector::of<Method>();
        handler.invoke_ = [](const kelvo::quiltwork::QWResponderRef& target, const kelvo::quiltwork::QWComponent& sender,
                             KETextCommand command) {
            return kelvo::quiltwork::QWInvokeAction<Method>(target, sender, command).value_or(false);
        };
        return handler;
    }

    explicit operator bool() const { return selector_ != nullptr; }

    // Asks the first responder from `sender`'s next responder up that handles it; false when none does.
    bool ask(const kelvo::quiltwork::QWComponent& sender, KETextCommand command) const;

  private:
    const kelvo::quiltwork::QWSelector* selector_ = nullptr;
    bool (*invoke_)(const kelvo::quiltwork::QWResponderRef&, const kelvo::quiltwork::QWComponent&,
                    KETextCommand) = nullptr;
};

// The action a text change sends: (sending component, new string).
using KETextChangedAction = kelvo::quiltwork::QWComponentActionOf<const std::string&>;

// The attributes that give a KEEditableLabelButton its text and look, in the order they are applied:
// enabled, editable, the text, the background, the editing, hover and normal colours, no bezel, the
// alignment and the font (the system font without one). The kit's labels that are built elsewhere (the
// dropdown's) take the same set.
kelvo::quiltwork::QWViewAttributeValueMap KEEditableLabelAttributes(const kelvo::quiltwork::QWMTextLabelComponentAttrs& attrs,
                                                                    const KEEditableTextComponentStyle& style,
                                                                    bool enabled, bool editable);

class KEEditableTextComponent : public kelvo::quiltwork::QWComponent, public KETextFieldDelegate {
  public:
    // The scope is this class with `identifier` ("" when absent). A view attribute the caller passes wins
    // over the one the component builds for the same setter.
    static std::shared_ptr<const KEEditableTextComponent>
    newWithTextAttributes(kelvo::quiltwork::QWMTextLabelComponentAttrs attrs,
                          kelvo::quiltwork::QWViewAttributeValueMap viewAttributes, KEEditableTextComponentStyle style,
                          std::optional<std::string> identifier, bool enabled, bool editable, bool becomeFirstResponder,
                          bool editingAppearance, KETextChangedAction textChanged, KETextCommandHandler command,
                          kelvo::quiltwork::QWComponentSize size);

    const std::optional<std::string>& identifier() const { return identifier_; }
    const kelvo::quiltwork::QWMTextLabelComponentAttrs& attrs() const { return attrs_; }
    bool becomeFirstResponder() const { return becomeFirstResponder_; }

    // Shows `text` in the mounted field as a mount of this component with that text would (a text already
    // shown is not set again), for an owner whose new build would differ in the text alone and is laid out
    // to the same size. False when the field is not mounted.
    bool showTextInPlace(const std::string& text) const;

    void controlTextDidChange(const std::string& text) const override;
    bool controlDoCommand(KETextCommand command) const override;

    using QWComponent::computeLayoutThatFits;
    kelvo::quiltwork::QWComponentLayout
    computeLayoutThatFits(const kelvo::quiltwork::QWSizeRange& constrainedSize) const override;
    std::shared_ptr<kelvo::quiltwork::QWComponentController> newController() const override;

    // The stock view class of the field.
    static const kelvo::quiltwork::QWViewClass& viewClass();

    KEEditableTextComponent(kelvo::quiltwork::QWComponentViewConfiguration view, kelvo::quiltwork::QWComponentSize size);

  private:
    kelvo::quiltwork::QWMTextLabelComponentAttrs attrs_;
    bool becomeFirstResponder_ = false;
    KETextChangedAction textChanged_;
    KETextCommandHandler command_;
    std::optional<std::string> identifier_;
};

// Focuses the field after each rebuild while its component asks and it does not hold the focus already.
class KEEditableTextComponentController : public kelvo::quiltwork::QWComponentController {
  public:
    std::shared_ptr<const KEEditableTextComponent> textComponent() const;
    void didUpdateComponent() override;

  private:
    // The field this controller gave the keyboard focus to, while its component asks for it.
    QPointer<QWidget> focusedField_;
};
