// The paste origin-scale dialog: asks whether pasted vector image data comes from a 1x document or from a
// document at the device's screen scale, and whether to remember the answer.
//
// KEPasteDocumentOriginScaleDialogHostView lays out the title, the question, the "Remember my preference"
// check box (bottom left) and one "Use %gx" button per suggested scale (bottom right; the device's scale is
// the default button). KEPasteDocumentOriginScaleDialogController is the sheet: a window-modal dialog of
// 525 × 180 points holding the host view; a scale button ends it, and as it goes away scaleSelected gets
// the scale and the check box state. The sheet has no other way to end (Escape does nothing).
//
// Main thread only.

#pragma once

#include "EditorCommands/KEDialogButtonComponent.h"

#include <QDialog>
#include <QPointer>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <vector>

class KEPasteDocumentOriginScaleDialogHostView;
class QCheckBox;
class QHBoxLayout;
class QLabel;

class KEPasteDocumentOriginScaleDialogHostViewResponder {
  public:
    virtual void originScaleDialogHostViewDidSelectScale(KEPasteDocumentOriginScaleDialogHostView& view) = 0;

  protected:
    ~KEPasteDocumentOriginScaleDialogHostViewResponder() = default;
};

class KEPasteDocumentOriginScaleDialogHostView final : public QWidget,
                                                       public KEDialogButtonComponentResponder {
  public:
    explicit KEPasteDocumentOriginScaleDialogHostView(QWidget* parent = nullptr);

    bool rememberPreference() const { return rememberPreference_; }
    double selectedOriginScale() const { return selectedOriginScale_; }
    const std::vector<double>& suggestedOriginScales() const { return suggestedOriginScales_; }
    double deviceScreenScale() const { return deviceScreenScale_; }
    QSizeF deviceScreenSize() const { return deviceScreenSize_; }
    void setSuggestedOriginScales(std::vector<double> scales);
    void setDeviceScreenScale(double scale);
    void setDeviceScreenSize(QSizeF size);
    void setResponder(KEPasteDocumentOriginScaleDialogHostViewResponder* responder) {
        responder_ = responder;
    }

    // "Is the document you're pasting from a 1x document (375x667) or a 2x document (750x1334)?".
    QString questionText() const;
    QCheckBox* rememberCheckBox() const { return remember_; }
    // In the order of the suggested scales.
    std::vector<KEDialogButtonComponent*> scaleButtons() const { return buttons_; }

    void dialogButtonWasClicked(KEDialogButtonComponent& button) override;
    void rememberPreferencesToggled();

  private:
    void rebuild();

    bool rememberPreference_ = false;
    std::vector<double> suggestedOriginScales_;
    double deviceScreenScale_ = 0.0;
    KEPasteDocumentOriginScaleDialogHostViewResponder* responder_ = nullptr;
    double selectedOriginScale_ = 0.0;
    QSizeF deviceScreenSize_;

    QLabel* question_ = nullptr;
    QCheckBox* remember_ = nullptr;
    QHBoxLayout* buttonRow_ = nullptr;
    std::vector<KEDialogButtonComponent*> buttons_;
};

class KEPasteDocumentOriginScaleDialogController final
    : public QDialog,
      public KEPasteDocumentOriginScaleDialogHostViewResponder {
  public:
    static constexpr int kWidth = 525;
    static constexpr int kHeight = 180;

    // For a device with this screen (points) and scale; offers 1 and the device's scale.
    KEPasteDocumentOriginScaleDialogController(QSizeF screenSize, double screenScale,
                                               QWidget* parent = nullptr);

    KEPasteDocumentOriginScaleDialogHostView* hostView() const { return hostView_; }
    void setScaleSelected(std::function<void(double scale, bool rememberPreference)> scaleSelected) {
        scaleSelected_ = std::move(scaleSelected);
    }

    void originScaleDialogHostViewDidSelectScale(KEPasteDocumentOriginScaleDialogHostView& view) override;
    // Nothing but a scale button ends the sheet.
    void reject() override {}

  protected:
    void done(int result) override;

  private:
    KEPasteDocumentOriginScaleDialogHostView* hostView_;
    std::function<void(double, bool)> scaleSelected_;
};
