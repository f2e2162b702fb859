// KELayerPickerController: the "New Layer" picker of one editor. The toolbar's button (or a menu command)
// opens its popover below the button, or beside it when the window reaches within 100 points of the
// screen's right side; pressing the button again closes it. With Alt (the Option key) held, the popover
// lists every layer entry, hidden ones and those of other platforms included; Alt pressed while it is open
// widens its list the same way until it closes, since a stacking window manager takes Alt with a click for
// itself. A pick closes the popover
// first and then tells the delegate what to do, by the prototype of the picked entry: insert the layer
// patch, choose an image or video file and insert a layer showing it, or run a plug-in. Escape closes the
// popover and tells nobody; so does a pick of an entry that the library no longer holds. Nothing opens
// while the current patch cannot take layers.
//
// Main thread only.

#pragma once

#include "LayerPicker/KELayerPickerPopoverController.h"

#include "Model/KEPatchAndValuesModel.h"

#include "Paneware/KEPopover.h"
#include "Toolbin/weak_delegate.h"

#include <QObject>
#include <QPointer>

#include <string>

class KEEditorUsageEvents;
class KELayerPickerController;

// Held weakly.
class KELayerPickerControllerDelegate {
  public:
    virtual ~KELayerPickerControllerDelegate() = default;
    virtual void layerPickerControllerShouldInsertLayerPatch(KELayerPickerController& picker,
                                                             const KEPatchAndValuesModelRef& patch) = 0;
    virtual void layerPickerControllerShouldChooseImageAndInsertLayerPatch(
        KELayerPickerController& picker, const KEPatchAndValuesModelRef& patch, bool asLiveImage) = 0;
    virtual void layerPickerControllerShouldChooseVideoAndInsertLayerPatch(
        KELayerPickerController& picker, const KEPatchAndValuesModelRef& patch, bool asLiveFile) = 0;
    virtual void layerPickerControllerShouldRunPluginAndInsertLayer(KELayerPickerController& picker,
                                                                    const std::string& prototype) = 0;
};

class KELayerPickerController final : public QObject, private KELayerPickerPopoverControllerDelegate {
  public:
    enum class Source { Toolbar, MenuItem };

    // `library` must outlive the controller.
    explicit KELayerPickerController(const KEPatchLibrary* library, QObject* parent = nullptr);
    ~KELayerPickerController() override;

    KELayerPickerControllerDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(KELayerPickerControllerDelegate* delegate) { delegate_.set(delegate); }

    const KEPatchLibrary* patchLibrary() const { return library_; }
    void setPatchLibrary(const KEPatchLibrary* library) { library_ = library; }
    // The platform of the document's device; an open popover keeps the one it was opened with.
    const std::string& platform() const { return platform_; }
    void setPlatform(std::string platform) { platform_ = std::move(platform); }
    // Where the "layerInsertionPopoverOpened" event goes; none drops it. Not owned.
    void setUsageEvents(const KEEditorUsageEvents* events) { usageEvents_ = events; }

    // The toolbar's button, which follows canInsertLayers from now on. Not owned.
    QWidget* layerPickerButton() const { return button_; }
    void setLayerPickerButton(QWidget* button);
    bool canInsertLayers() const { return canInsertLayers_; }
    void setCanInsertLayers(bool canInsertLayers);

    // Opens the popover at `anchor` (or closes the one shown). `includeAllLayers` is what Alt held means.
    void showLayerPicker(QWidget* anchor, Source source, bool includeAllLayers);
    // The same with Alt read from the keyboard.
    void showLayerPicker(QWidget* anchor, Source source);

    // The popover and its content while they exist, else null.
    KEPopover* popover() const { return popover_; }
    KELayerPickerPopoverController* content() const { return content_; }

  protected:
    // Alt pressed anywhere in the application while the popover is open.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void layerPickerPopoverControllerPickedLayerPatch(KELayerPickerPopoverController& controller,
                                                      const KEPatchAndValuesModelRef& patch,
                                                      const std::string& prototype) override;
    void layerPickerPopoverControllerCancelled(KELayerPickerPopoverController& controller) override;

    void closeAndForgetPopover();

    const KEPatchLibrary* library_;
    std::string platform_;
    const KEEditorUsageEvents* usageEvents_ = nullptr;
    QPointer<QWidget> button_;
    bool canInsertLayers_ = true;
    QPointer<KEPopover> popover_;
    QPointer<KELayerPickerPopoverController> content_;
    bool filteringKeys_ = false;
    kelvo::toolbin::WeakDelegate<KELayerPickerControllerDelegate> delegate_;
};
