// KEDialogButtonComponent: the push button of the editor's sheets. It carries a value that its responder
// reads back when it is clicked; the default button answers the Return key. A click sends
// dialogButtonWasClicked up the responder chain (Quiltwork/responder.h), so the sheet's host view or
// controller handles it wherever it sits above the button.
//
// KEExternalMediaCoordinator: what a media well needs of the editor: the media picker, the origin scale of
// pasted image data and the image types accepted from the clipboard.
//
// Main thread only.

#pragma once

#include <QPushButton>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class KEDialogButtonComponent;

class KEDialogButtonComponentResponder {
  public:
    virtual void dialogButtonWasClicked(KEDialogButtonComponent& button) = 0;

  protected:
    ~KEDialogButtonComponentResponder() = default;
};

class KEDialogButtonComponent final : public QPushButton {
  public:
    KEDialogButtonComponent(const QString& title, bool isDefaultButton, QVariant value,
                            QWidget* parent = nullptr);

    const QVariant& value() const { return value_; }
    // Sends dialogButtonWasClicked up the chain.
    void buttonClicked();

  private:
    QVariant value_;
};

class KEExternalMediaCoordinator {
  public:
    // A file of the media kind (1 image, 3 video, 4 sound, 5 data file) chosen in a window-modal open
    // dialog on `window`: the completion gets its path, or none when the dialog was cancelled. Any other
    // kind logs "invalid media type" and never calls back.
    virtual void showMediaPickerForType(std::uint64_t kind, QWidget* window,
                                        std::function<void(std::optional<std::string>)> completion) = 0;
    // The scale the pasted data of `contentType` was drawn at, perhaps after asking on `window`.
    virtual void determineOriginScaleForPasteDataOfType(const std::string& contentType, QWidget* window,
                                                        std::function<void(double)> completion) = 0;
    // Content types, best first.
    virtual std::vector<std::string> validPastedDataContentTypes() const = 0;

  protected:
    ~KEExternalMediaCoordinator() = default;
};

// Whether an image file with this extension (lower case, without the dot) can be read: the media picker
// offers only those.
bool KEImageFileExtensionIsReadable(const std::string& extension);

// The media picker itself, which the editor's coordinator shows; for images, only the readable types.
void KEShowMediaPicker(std::uint64_t kind, QWidget* window,
                       std::function<void(std::optional<std::string>)> completion);
