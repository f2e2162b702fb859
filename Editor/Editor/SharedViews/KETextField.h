// KETextField: a one-line text field whose delegate (the "setDelegate:" slot) hears every change of the
// text and is asked about each editing command before the field performs it. The view of the kit's
// editable text cells and the base of the editable label.

#pragma once

#include "KETextCommand.h"

#include "Quiltwork/component_attributes.h"

#include <QLineEdit>

#include <memory>
#include <string>

class KETextField : public QLineEdit, public kelvo::quiltwork::QWDelegatingView {
    Q_OBJECT
    Q_PROPERTY(bool bezeled READ bezeled WRITE setBezeled)

  public:
    explicit KETextField(QWidget* parent = nullptr);

    bool bezeled() const { return hasFrame(); }
    void setBezeled(bool bezeled) { setFrame(bezeled); }

    void setComponentDelegateForwarder(const std::string& slot,
                                       std::shared_ptr<kelvo::quiltwork::QWComponentDelegateForwarder> forwarder) override;
    // Asks the delegate about `command`; true when it performed it.
    bool delegateCommand(KETextCommand command);

  protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    std::shared_ptr<kelvo::quiltwork::QWComponentDelegateForwarder> delegate_;
};
