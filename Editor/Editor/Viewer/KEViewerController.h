// KEViewerController: the live viewer of one document. It joins a renderer to the document's own engine: a
// pair of in-process channels, the engine-side end added to the engine's default renderer bridge, the
// renderer-side end driven by the renderer's engine bridge on the engine queue; the renderer steps and draws
// sixty times a second on a thread of its own, and its view (KEViewerView) shows each picture as it comes.
// It passes the previewed device to the renderer (screen size and scale) and to the view, turns the view's
// input into renderer input (KEViewerInput), and edits the text of a text-input layer through a hidden text
// field when the renderer asks.
//
// The view is made, and the renderer connected, on the first call of view(). invalidate() stops the
// renderer and takes the channels out of the engine; the controller is not connected again. The document's
// engine bridge is held until then.
//
// Main thread only. The renderer's delegate calls come on its drawing thread and are handed to the main
// queue, each frame's only when it has something to do there (a new picture, a release waiting for it).

#pragma once

#include "Operations/KEEditorRendererBridge.h"
#include "RemoteDevices/KERemoteViewersManager.h"
#include "Viewer/KEDeviceInfo.h"
#include "Viewer/KEViewerInput.h"
#include "Viewer/KEViewerView.h"

#include "Viewforge/renderer.h"

#include <nlohmann/json_fwd.hpp>

#include <QObject>
#include <QPlainTextEdit>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class KEEngineBridge;

namespace kelvo {
class BasicMessageChannel;
class IMessageChannel;
class PeerTalkChannel;
} // namespace kelvo
namespace kelvo::engine {
class IRendererBridge;
}
namespace kelvo::viewforge {
class KRRendererEngineBridge;
}

// What the viewer asks of its editor; every call may be left unanswered.
class KEViewerEditorInterface {
  public:
    // A press in the viewer gives the viewer the editor's focus.
    virtual void focusViewer() = 0;
    // Files dropped on the viewer become resources, as layers whose content sits at `point` (points of the
    // prototype's screen, measured from its centre, as a layer's position is); `live` keeps them linked to
    // their files (Alt held).
    virtual void addResourcesFromFiles(const std::vector<std::string>& /*paths*/, bool /*live*/,
                                       std::uint8_t /*type*/, kelvo::viewforge::KRPoint /*point*/) {}
    // Image data dropped on the viewer is pasted at `point` (as above); `alternate` while Alt is held.
    virtual void pasteFromPasteboard(const QMimeData* /*data*/, kelvo::viewforge::KRPoint /*point*/,
                                     bool /*alternate*/) {}
    // Recording mode began or ended: while it lasts the editor observes no port values.
    virtual void viewerRecordingModeDidChange() {}

  protected:
    ~KEViewerEditorInterface() = default;
};

class KEViewerController final : public QObject,
                                 public KEViewerViewInteractionDelegate,
                                 public kelvo::viewforge::KRRendererDelegate,
                                 public kelvo::viewforge::KRRendererTextInputDelegate,
                                 public KEEditorRendererBridge,
                                 public KEViewerOwner {
  public:
    // None without an engine bridge. `editor` and `appearanceDelegate` are not owned and may be null.
    static std::unique_ptr<KEViewerController> create(std::shared_ptr<KEEngineBridge> engineBridge,
                                                      KEViewerEditorInterface* editor,
                                                      KEViewerViewAppearanceDelegate* appearanceDelegate,
                                                      KEDeviceInfoRef initialDevice);
    KEViewerController(std::shared_ptr<KEEngineBridge> engineBridge, KEViewerEditorInterface* editor,
                       KEViewerViewAppearanceDelegate* appearanceDelegate, KEDeviceInfoRef initialDevice);
    ~KEViewerController() override;

    // Made and connected on first use; owned by its parent widget once it has one, else by the controller.
    // None once invalidated or deleted.
    KEViewerView* view();
    kelvo::viewforge::KRRenderer* renderer() const { return renderer_.get(); }
    kelvo::viewforge::KRRendererEngineBridge* rendererEngineBridge() const {
        return rendererEngineBridge_.get();
    }
    const KEViewerInput& input() const { return input_; }

    std::string rendererType() const;
    // Remembers the type in the preferences and replaces the renderer; the engine keeps its renderer.
    void setRendererType(const std::string& type);

    // The same object again changes nothing.
    void setDevice(KEDeviceInfoRef device);
    const KEDeviceInfoRef& device() const { return device_; }
    void setDeviceColor(const std::string& colour);
    const std::string& deviceColor() const { return deviceColor_; }
    void setPaused(bool paused);
    // The document's graph or values change in the engine: a renderer resting on a still frame draws again.
    void documentWillChange();
    // The touch hint's switches live in the view (off without one); setting them writes no preference.
    void setAutoHideTouchHint(bool autoHide);
    bool autoHideTouchHint() const;
    void setScaleTouchHintWithForce(bool scale);
    bool scaleTouchHintWithForce() const;
    void setShowHand(bool show);
    void setShowDevice(bool show);
    void setScale1x(bool oneToOne);
    void setExpanded(bool expanded);
    // On from the Record button until record mode ends; kept for whoever drives the recording. A change
    // is told to the editor. While it lasts the renderer draws at the screen's full resolution; otherwise
    // at the size the view shows the screen.
    bool recordingMode() const { return recordingMode_; }
    void setRecordingMode(bool recording);
    // The editor's stop command while recording mode is on: handed to whoever drives the recording (set
    // with the mode; none does nothing).
    void recordStopOrCancelRequested();
    void setRecordStopOrCancelHandler(std::function<void()> handler) { recordStopOrCancel_ = std::move(handler); }
    void setIsNativeWindow(bool native);
    void setHoveredLayer(std::uint64_t layer);
    std::uint64_t hoveredLayer() const { return hoveredLayer_; }
    void cycleDeviceHand();

    // KEEditorRendererBridge: layer geometry for the editing operations, in the renderer's view points
    // (loop instance 0); the zero rectangle without a renderer.
    KERect boundingRectOfLayerPatch(std::uint64_t layerPatch) const override;
    KERect convertRectToLayerPatch(const KERect& rect, std::uint64_t layerPatch,
                                   std::uint64_t loopIndex) const override;

    // The text layer being edited, 0 when none.
    std::uint64_t editingTextLayer() const { return editingTextLayer_; }
    QPlainTextEdit* textView() const { return textView_; }

    // Stops the renderer and takes the channels out of the engine.
    void invalidate();
    bool isInvalidated() const { return invalidated_; }

    // KEViewerViewInteractionDelegate
    void viewerReceivedMouseDownAtPoint(KEViewerView& view, KRPoint point) override;
    void viewerReceivedMouseDraggedAtPoint(KEViewerView& view, KRPoint point) override;
    void viewerReceivedMouseUpAtPoint(KEViewerView& view, KRPoint point) override;
    void viewerRecievedMouseMoveAtPoint(KEViewerView& view, KRPoint point) override;
    void viewerReceivedPressureUpdate(KEViewerView& view, double pressure, KRPoint point,
                                      bool forceTouchEnabled, std::uint64_t forceTouchStage) override;
    void viewerRecievedKeyDown(KEViewerView& view, const std::string& characters,
                               std::uint64_t modifierFlags) override;
    void viewerRecievedKeyUp(KEViewerView& view, const std::string& characters,
                             std::uint64_t modifierFlags) override;
    void viewerUpdatedTrackpadTouches(KEViewerView& view,
                                      const std::vector<KETrackpadTouch>& touches) override;
    void viewerReceivedDraggedFiles(KEViewerView& view, const std::vector<std::string>& paths, std::uint8_t type,
                                    KRPoint point) override;
    void viewerReceivedPasteboardData(KEViewerView& view, const QMimeData* data, KRPoint point) override;

    // KRRendererDelegate
    void rendererUpdatedInfo(kelvo::viewforge::KRRenderer& renderer,
                             const kelvo::viewforge::KRRendererInfo& info) override;
    void rendererDidRenderTime(kelvo::viewforge::KRRenderer& renderer, double seconds,
                               std::int64_t frameNumber) override;
    // KRRendererTextInputDelegate
    void rendererBeganTextEditing(kelvo::viewforge::KRRenderer& renderer, const std::string& text,
                                  bool multiLine, std::int64_t keyboardType, std::uint64_t layerId,
                                  std::uint64_t loopIndex) override;
    void rendererUpdateEditingText(kelvo::viewforge::KRRenderer& renderer, const std::string& text,
                                   std::uint64_t layerId, std::uint64_t loopIndex) override;
    void rendererEndedTextEditing(kelvo::viewforge::KRRenderer& renderer, std::uint64_t layerId,
                                  std::uint64_t loopIndex) override;

    const kelvo::viewforge::KRRendererInfo& rendererInfo() const { return rendererInfo_; }
    // Hears every change of the renderer's information (the browser chrome the prototype asks for).
    void setRendererInfoHandler(std::function<void(const kelvo::viewforge::KRRendererInfo&)> handler) {
        rendererInfoHandler_ = std::move(handler);
    }
    // The browser toolbar's back (segment 0) or forward (segment 1) button, pressed for one frame.
    void backForwardButtonClicked(int segment);

    // KEViewerOwner: an attached device's channel joins the engine's renderer bridge beside the local
    // renderer, as a renderer of its own; a repeated disconnection is harmless.
    void didConnectToRemoteDeviceViewer(const KERemoteDevice& device,
                                        const std::shared_ptr<kelvo::hopline::KNChannel>& channel) override;
    void didDisconnectFromRemoteDeviceViewer(const KERemoteDevice& device) override;
    std::string viewerOwnerDescription() const override;
    // The attached device's renderer channel; none when no device is attached.
    std::shared_ptr<kelvo::IMessageChannel> remoteRendererChannel() const;
    // The usage-event payload of a device connection: its name, model, screen size and density.
    static nlohmann::json analyticsUserInfoForRemoteViewer(const KERemoteDevice& device);

  private:
    void removeRemoteRendererChannel();

    class DrawingThreadDelegate;

    void connectLocalViewerToEngine();
    void createRenderer();
    void updatePictureScale();

    std::shared_ptr<KEEngineBridge> engineBridge_;
    KEViewerEditorInterface* editor_;
    KEViewerViewAppearanceDelegate* appearanceDelegate_;
    KEDeviceInfoRef device_;
    std::string deviceColor_;
    std::uint64_t hoveredLayer_ = 0;
    bool paused_ = false;
    bool recordingMode_ = false;
    std::function<void()> recordStopOrCancel_;
    bool invalidated_ = false;
    bool viewLoaded_ = false;

    QPointer<KEViewerView> view_;
    std::shared_ptr<kelvo::BasicMessageChannel> localEngineChannel_;
    std::shared_ptr<kelvo::BasicMessageChannel> localRendererChannel_;
    kelvo::engine::IRendererBridge* rendererBridge_ = nullptr;
    std::shared_ptr<kelvo::viewforge::KRRendererEngineBridge> rendererEngineBridge_;
    std::unique_ptr<DrawingThreadDelegate> drawingThreadDelegate_;
    std::unique_ptr<kelvo::viewforge::KRRenderer> renderer_;
    kelvo::viewforge::KRRendererInfo rendererInfo_;
    std::function<void(const kelvo::viewforge::KRRendererInfo&)> rendererInfoHandler_;
    KEViewerInput input_;

    std::shared_ptr<kelvo::PeerTalkChannel> remoteRendererChannel_;

    QPointer<QPlainTextEdit> textView_;
    std::uint64_t editingTextLayer_ = 0;
    std::uint64_t editingTextLoopIndex_ = 0;
};
