// KEMediaValueComponent: the editor of Image and Video ports, a small square image well that shows a
// preview of the port's media over a checkered background and names the resource in its tooltip. On an
// input, while the port is being edited, a dropped file, pasted image data (Image ports only) or the
// Delete key replaces or removes the media; a double click asks for the file picker; a click begins
// editing. Every request goes up the responder chain to a KEMediaPreviewComponentResponder.
//
// The preview is the value's own image, else the resource manager's preview of the value's resource: a
// value is never shown with another resource's picture (the port's default's, say).
//
//   KEMediaWellView                    the image well as a component view: its delegate messages go to
//                                      the component mounted on it, through the "setDelegate:" forwarder
//   KEMediaValueComponent              the editor
//   KEMediaValueComponentController    makes the well editable, lets it cut, copy and paste, and focuses it
//                                      while the port is being edited
//
// Main thread only.

#pragma once

#include "Values/KEPortValueDynamicComponent.h"

#include "Model/KEResourceInfo.h"

#include "Paneware/KEImageView.h"

#include "Quiltwork/component_attributes.h"
#include "Quiltwork/gesture_recognizer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class KEMediaWellView : public KEImageView,
                        public kelvo::quiltwork::QWDelegatingView,
                        private KEImageViewDelegate {
    Q_OBJECT

  public:
    explicit KEMediaWellView(QWidget* parent = nullptr);

    void setComponentDelegateForwarder(
        const std::string& slot,
        std::shared_ptr<kelvo::quiltwork::QWComponentDelegateForwarder> forwarder) override;

  private:
    std::vector<std::string> allowedFileExtensionsForImageView(KEImageView& imageView) override;
    QStringList allowedPastedDataContentTypesForImageView(KEImageView& imageView) override;
    void imageViewUpdatedResourceWithURL(KEImageView& imageView, const QUrl& fileURL) override;
    void imageViewUpdatedResourceWithData(KEImageView& imageView, const QByteArray& data,
                                          const QString& type) override;
    void imageViewDidDeleteResource(KEImageView& imageView) override;

    std::shared_ptr<kelvo::quiltwork::QWComponentDelegateForwarder> forwarder_;
};

// What the well's two click gestures send.
class KEMediaValueGestureActions {
  public:
    virtual ~KEMediaValueGestureActions() = default;
    virtual void clickedImagePreview(const kelvo::quiltwork::QWComponent& sender,
                                     kelvo::quiltwork::QWGestureRecognizer& gesture) const = 0;
    virtual void doubleClickedImagePreview(const kelvo::quiltwork::QWComponent& sender,
                                           kelvo::quiltwork::QWGestureRecognizer& gesture) const = 0;
};

class KEMediaValueComponent final : public KEPortValueDynamicComponent,
                                    public KEImageViewDelegate,
                                    public KEMediaValueGestureActions,
                                    public kelvo::quiltwork::QWGestureRecognizerDelegate {
  public:
    static bool canDisplayPort(const KEPortModel& port);
    // None without a port.
    static std::shared_ptr<KEPortValueDynamicComponent> make(const KEPortValueEditorArguments& arguments);

    // The file name pasted data of a clipboard type is known by: "Paste" with the type's extension.
    static std::string pastedFileName(const std::string& type);

    // Image for an Image port, Video for a Video port.
    KEResourceType resourceType() const { return resourceType_; }
    bool isInput() const { return isInput_; }
    // The well's preview (null for none) and tooltip as built.
    const QImage& preview() const { return preview_; }
    const std::string& toolTip() const { return toolTip_; }

    // The well's delegate. Only an input's well that is being edited takes media, and only of the kinds
    // its port takes: files with one of the extensions the surface accepts for the port's kind, pasted
    // data of an accepted type into an Image port.
    std::vector<std::string> allowedFileExtensionsForImageView(KEImageView& imageView) override;
    QStringList allowedPastedDataContentTypesForImageView(KEImageView& imageView) override;
    void imageViewUpdatedResourceWithURL(KEImageView& imageView, const QUrl& fileURL) override;
    void imageViewUpdatedResourceWithData(KEImageView& imageView, const QByteArray& data,
                                          const QString& type) override;
    void imageViewDidDeleteResource(KEImageView& imageView) override;

    // A click that ends begins editing; a double click asks for the file picker.
    void clickedImagePreview(const kelvo::quiltwork::QWComponent& sender,
                             kelvo::quiltwork::QWGestureRecognizer& gesture) const override;
    void doubleClickedImagePreview(const kelvo::quiltwork::QWComponent& sender,
                                   kelvo::quiltwork::QWGestureRecognizer& gesture) const override;
    // The two click gestures recognize independently of each other.
    bool gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(
        kelvo::quiltwork::QWGestureRecognizer& recognizer,
        kelvo::quiltwork::QWGestureRecognizer& other) override;

    std::shared_ptr<kelvo::quiltwork::QWComponentController> newController() const override;

    KEMediaValueComponent(kelvo::quiltwork::QWComponentViewConfiguration view,
                          kelvo::quiltwork::QWComponentRef component, KEResourceType resourceType,
                          bool isInput, QImage preview, std::string toolTip);

  private:
    bool takesMedia() const;
    std::uint64_t portIdentifier() const;

    KEResourceType resourceType_;
    bool isInput_;
    QImage preview_;
    std::string toolTip_;
};

class KEMediaValueComponentController final : public KEPortValueDynamicComponentController {
  public:
    void didUpdateComponent() override;
};
