// KESystemMakerTextArea: the maker's multi-line text field (the description). Like the kit's one-line
// editable text component it reports every change of its text as a component action with the whole new
// text, asks a handler up the responder chain about each editing command before performing it, keeps its
// state under its identifier across rebuilds and takes the focus while its owner asks; unlike it, the text
// wraps at the field's width and Return, when the handler leaves it to the field, inserts a line break.
// Main thread only.

#pragma once

#include "SharedViews/KEEditableTextComponent.h"

#include "Quiltwork/component.h"
#include "Quiltwork/component_attributes.h"

#include <QPlainTextEdit>

#include <memory>
#include <optional>
#include <string>

class KESystemMakerTextAreaView final : public QPlainTextEdit, public kelvo::quiltwork::QWDelegatingView {
  public:
    explicit KESystemMakerTextAreaView(QWidget* parent = nullptr);

    // Shows `text` unless it is shown already (so the caret of a field being typed in stays), without
    // reporting it as a change.
    void showText(const QString& text);

    void setComponentDelegateForwarder(const std::string& slot,
                                       std::shared_ptr<kelvo::quiltwork::QWComponentDelegateForwarder> forwarder) override;

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    std::shared_ptr<kelvo::quiltwork::QWComponentDelegateForwarder> delegate_;
    bool showing_ = false;
};

class KESystemMakerTextAreaComponent final : public kelvo::quiltwork::QWComponent, public KETextFieldDelegate {
  public:
    // The scope is this class with `identifier`.
    static std::shared_ptr<const KESystemMakerTextAreaComponent>
    newWithText(std::optional<std::string> text, kelvo::quiltwork::QWFont font, std::string identifier,
                bool becomeFirstResponder, KETextChangedAction textChanged, KETextCommandHandler command,
                kelvo::quiltwork::QWComponentSize size);

    const std::string& identifier() const { return identifier_; }
    const std::optional<std::string>& text() const { return text_; }
    bool becomeFirstResponder() const { return becomeFirstResponder_; }

    void controlTextDidChange(const std::string& text) const override;
    bool controlDoCommand(KETextCommand command) const override;
    std::shared_ptr<kelvo::quiltwork::QWComponentController> newController() const override;

    KESystemMakerTextAreaComponent(kelvo::quiltwork::QWComponentViewConfiguration view,
                                   kelvo::quiltwork::QWComponentSize size);

  private:
    std::optional<std::string> text_;
    std::string identifier_;
    bool becomeFirstResponder_ = false;
    KETextChangedAction textChanged_;
    KETextCommandHandler command_;
};
