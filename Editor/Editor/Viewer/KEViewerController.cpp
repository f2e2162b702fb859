#include "Viewer/KEViewerController.h"

#include "EngineBridge/KEEngineBridge.h"
#include "SharedViews/KEColors.h"

#include "Dispatch/main_queue.h"
#include "Engine/engine.h"
#include "Engine/renderer/renderer_bridge.h"
#include "Outcome/KELog.h"
#include "Preferences/preferences.h"
#include "Viewforge/engine_bridge.h"
#include "Wire/message_channel.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>

using kelvo::preferences::KEPreferences;
using kelvo::viewforge::KRRect;
using kelvo::viewforge::KRRenderer;
using kelvo::viewforge::KRRendererEngineBridge;
using kelvo::viewforge::KRRendererInfo;

// Takes the renderer's delegate calls on its drawing thread (one at a time, while the renderer has this
// delegate) and hands them to the controller on the main queue. A frame that repeats the picture while no
// release waits for it is not handed on: waking the main thread sixty times a second for nothing cost more
// than anything else an idle viewer does.
class KEViewerController::DrawingThreadDelegate final : public kelvo::viewforge::KRRendererDelegate,
                                                        public kelvo::viewforge::KRRendererTextInputDelegate {
  public:
    explicit DrawingThreadDelegate(KEViewerController& controller) : controller_(controller) {}

    // A new renderer starts its pictures from none; the controller calls it while no renderer calls here.
    void reset() { handedPicture_ = 0; }

    void rendererUpdatedInfo(KRRenderer& renderer, const KRRendererInfo& info) override {
        hand(renderer, [info](KEViewerController& controller, KRRenderer& current) {
            controller.rendererUpdatedInfo(current, info);
        });
    }
    void rendererDidRenderTime(KRRenderer& renderer, double seconds, std::int64_t frameNumber) override {
        const std::uint64_t picture = renderer.outputPictureNumber();
        if (picture == handedPicture_ && !controller_.input_.waitsForFrame()) {
            return;
        }
        handedPicture_ = picture;
        hand(renderer, [seconds, frameNumber](KEViewerController& controller, KRRenderer& current) {
            controller.rendererDidRenderTime(current, seconds, frameNumber);
        });
    }
    void rendererBeganTextEditing(KRRenderer& renderer, const std::string& text, bool multiLine,
                                  std::int64_t keyboardType, std::uint64_t layerId,
                                  std::uint64_t loopIndex) override {
        hand(renderer, [=](KEViewerController& controller, KRRenderer& current) {
            controller.rendererBeganTextEditing(current, text, multiLine, keyboardType, layerId, loopIndex);
        });
    }
    void rendererUpdateEditingText(KRRenderer& renderer, const std::string& text, std::uint64_t layerId,
                                   std::uint64_t loopIndex) override {
        hand(renderer, [=](KEViewerController& controller, KRRenderer& current) {
            controller.rendererUpdateEditingText(current, text, layerId, loopIndex);
        });
    }
    void rendererEndedTextEditing(KRRenderer& renderer, std::uint64_t layerId, std::uint64_t loopIndex) override {
        hand(renderer, [=](KEViewerController& controller, KRRenderer& current) {
            controller.rendererEndedTextEditing(current, layerId, loopIndex);
        });
    }

  private:
    // On the main thread, for as long as the controller and this renderer are there.
    template <class Call> void hand(KRRenderer& renderer, Call call) {
        kelvo::dispatch::mainQueue().async(
            [controller = QPointer<KEViewerController>(&controller_), renderer = &renderer, call] {
                if (controller && controller->renderer_.get() == renderer) {
                    call(*controller, *renderer);
                }
            });
    }

    KEViewerController& controller_;
    std::uint64_t handedPicture_ = 0; // drawing thread
};

namespace {

// The hidden field that edits a text layer's text: Return presses the layer's enter, the backward deleting
// keys (a character, a word, to the line's start) and typed text edit the field, every other command, the
// forward Delete among them, is swallowed.
class KEViewerTextView final : public QPlainTextEdit {
  public:
    KEViewerTextView(QWidget* parent, std::function<void()> enterPressed)
        : QPlainTextEdit(parent), enterPressed_(std::move(enterPressed)) {}

  protected:
    void keyPressEvent(QKeyEvent* event) override {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            enterPressed_();
            return;
        case Qt::Key_Backspace:
            QPlainTextEdit::keyPressEvent(event);
            return;
        case Qt::Key_Delete:
            return;
        default:
            break;
        }
        const bool command =
            event->modifiers().testFlag(Qt::ControlModifier) || event->modifiers().testFlag(Qt::MetaModifier);
        if (!command && !event->text().isEmpty() && event->text().front().isPrint()) {
            QPlainTextEdit::keyPressEvent(event);
        }
    }

  private:
    std::function<void()> enterPressed_;
};

} // namespace

std::unique_ptr<KEViewerController>
KEViewerController::create(std::shared_ptr<KEEngineBridge> engineBridge, KEViewerEditorInterface* editor,
                           KEViewerViewAppearanceDelegate* appearanceDelegate,
                           KEDeviceInfoRef initialDevice) {
    if (!engineBridge) {
        return nullptr;
    }
    return std::make_unique<KEViewerController>(std::move(engineBridge), editor, appearanceDelegate,
                                                std::move(initialDevice));
}

KEViewerController::KEViewerController(std::shared_ptr<KEEngineBridge> engineBridge,
                                       KEViewerEditorInterface* editor,
                                       KEViewerViewAppearanceDelegate* appearanceDelegate,
                                       KEDeviceInfoRef initialDevice)
    : engineBridge_(std::move(engineBridge)), editor_(editor), appearanceDelegate_(appearanceDelegate),
      device_(std::move(initialDevice)) {
    input_.setMouseInput(device_ && device_->mouseInput());
}

KEViewerController::~KEViewerController() {
    invalidate();
    if (view_ && view_->parent() == nullptr) {
        delete view_.data();
    }
}

KEViewerView* KEViewerController::view() {
    // Made once: a view its parent has deleted is not made again, nor is the renderer connected twice.
    if (!viewLoaded_ && !invalidated_) {
        viewLoaded_ = true;
        view_ = new KEViewerView();
        view_->setDevice(device_);
        view_->setIsNativeWindow(device_ && device_->viewerWindowNative());
        view_->setDelegate(this);
        view_->setAppearanceDelegate(appearanceDelegate_);
        view_->setShownScaleHandler([this](double) { updatePictureScale(); });
        setAutoHideTouchHint(KEPreferences::autoHideTouchHint());
        setScaleTouchHintWithForce(KEPreferences::scaleTouchHintWithForce());
        connectLocalViewerToEngine();
    }
    return view_;
}

void KEViewerController::connectLocalViewerToEngine() {
    if (!KEAssert(kelvo::dispatch::mainQueue().isCurrent(), "Must be on main") || !engineBridge_) {
        return;
    }
    localEngineChannel_ = std::make_shared<kelvo::BasicMessageChannel>();
    localRendererChannel_ = std::make_shared<kelvo::BasicMessageChannel>();
    localEngineChannel_->connect(localRendererChannel_);
    localRendererChannel_->connect(localEngineChannel_);
    engineBridge_->engineQueue().sync([this] {
        rendererBridge_ = kelvo::engine::getDefaultRendererBridge(engineBridge_->engine());
        if (rendererBridge_ != nullptr) {
            rendererBridge_->addChannel(localEngineChannel_);
        }
    });
    rendererEngineBridge_ =
        std::make_shared<KRRendererEngineBridge>(localRendererChannel_, &engineBridge_->engineQueue());
    input_.setBridge(rendererEngineBridge_.get());
    createRenderer();
}

void KEViewerController::createRenderer() {
    if (renderer_) {
        renderer_->stopRunning();
        input_.setRenderer(nullptr);
    }
    if (view_) {
        view_->setImageSource({});
    }
    std::string type = KEPreferences::rendererType();
    if (type.empty()) {
        type = kelvo::viewforge::KRRendererTypeCoreAnimation;
    }
    renderer_ = KRRenderer::rendererWithType(type, rendererEngineBridge_);
    renderer_->setMayRest(!recordingMode_);
    if (!drawingThreadDelegate_) {
        drawingThreadDelegate_ = std::make_unique<DrawingThreadDelegate>(*this);
    }
    drawingThreadDelegate_->reset();
    renderer_->setDelegate(drawingThreadDelegate_.get());
    renderer_->setTextInputDelegate(drawingThreadDelegate_.get());
    if (device_) {
        renderer_->setScreenSize({device_->screenSize().width, device_->screenSize().height});
        renderer_->setScreenScale(device_->screenScale());
    }
    updatePictureScale();
    const QColor accent = KEColors::oveAccentColor().qColor();
    renderer_->setCalloutColor({accent.redF(), accent.greenF(), accent.blueF(), accent.alphaF()});
    input_.setRenderer(renderer_.get());
    renderer_->startRunning();
    if (view_) {
        KRRenderer* renderer = renderer_.get();
        view_->setImageSource([renderer] { return renderer->outputPicture(); });
    }
}

void KEViewerController::updatePictureScale() {
    // A recording keeps the screen's every pixel; otherwise the picture is drawn at the size it is shown.
    if (renderer_) {
        renderer_->setPictureScale(recordingMode_ || !view_ ? 0.0 : view_->shownScale());
    }
}

std::string KEViewerController::rendererType() const {
    return renderer_ ? renderer_->rendererType() : std::string();
}

void KEViewerController::setRendererType(const std::string& type) {
    KEPreferences::setRendererType(type);
    if (rendererEngineBridge_ && !invalidated_) {
        createRenderer();
    }
}

void KEViewerController::setDevice(KEDeviceInfoRef device) {
    if (device == device_) {
        return;
    }
    device_ = std::move(device);
    input_.setMouseInput(device_ && device_->mouseInput());
    if (view_) {
        view_->setDevice(device_);
    }
    if (renderer_ && device_) {
        renderer_->setScreenScale(device_->screenScale());
        renderer_->setScreenSize({device_->screenSize().width, device_->screenSize().height});
    }
    if (view_) {
        view_->setIsNativeWindow(device_ && device_->viewerWindowNative());
    }
}

void KEViewerController::setDeviceColor(const std::string& colour) {
    if (colour != deviceColor_) {
        deviceColor_ = colour;
        if (view_) {
            view_->setDeviceColor(colour);
        }
    }
}

void KEViewerController::setRecordingMode(bool recording) {
    if (recording == recordingMode_) {
        return;
    }
    recordingMode_ = recording;
    if (renderer_) {
        // A recording times its pictures by the renderer's frames: a still stretch keeps its length.
        renderer_->setMayRest(!recording);
    }
    updatePictureScale();
    if (editor_ != nullptr) {
        editor_->viewerRecordingModeDidChange();
    }
}

void KEViewerController::recordStopOrCancelRequested() {
    if (recordingMode_ && recordStopOrCancel_) {
        recordStopOrCancel_();
    }
}

void KEViewerController::setPaused(bool paused) {
    paused_ = paused;
    if (view_) {
        view_->setPaused(paused);
    }
    documentWillChange();
}

void KEViewerController::documentWillChange() {
    if (renderer_) {
        renderer_->wake();
    }
}

void KEViewerController::setAutoHideTouchHint(bool autoHide) {
    if (view_) {
        view_->setAutoHideTouchHint(autoHide);
    }
}

void KEViewerController::setScaleTouchHintWithForce(bool scale) {
    if (view_) {
        view_->setScaleTouchHintWithForce(scale);
    }
}

bool KEViewerController::autoHideTouchHint() const {
    return view_ && view_->autoHideTouchHint();
}

bool KEViewerController::scaleTouchHintWithForce() const {
    return view_ && view_->scaleTouchHintWithForce();
}

void KEViewerController::setShowHand(bool show) {
    if (view_) {
        view_->setShowHand(show);
    }
}

void KEViewerController::setShowDevice(bool show) {
    if (view_) {
        view_->setShowDevice(show);
    }
}

void KEViewerController::setScale1x(bool oneToOne) {
    if (view_) {
        view_->setScale1x(oneToOne);
    }
}

void KEViewerController::setExpanded(bool expanded) {
    if (view_) {
        view_->setExpanded(expanded);
    }
}

void KEViewerController::setIsNativeWindow(bool native) {
    if (view_) {
        view_->setIsNativeWindow(native);
    }
}

void KEViewerController::setHoveredLayer(std::uint64_t layer) {
    if (layer == hoveredLayer_) {
        return;
    }
    hoveredLayer_ = layer;
    if (renderer_) {
        renderer_->setCalloutLayer(layer);
    }
    if (view_) {
        view_->setHoveredLayer(layer);
    }
}

void KEViewerController::cycleDeviceHand() {
    if (view_) {
        view_->cycleHands();
    }
}

namespace {

KERect rectOf(const KRRect& rect) {
    return {{rect.x, rect.y}, {rect.width, rect.height}};
}

} // namespace

KERect KEViewerController::boundingRectOfLayerPatch(std::uint64_t layerPatch) const {
    return renderer_ ? rectOf(renderer_->boundingRectForLayerPatch(layerPatch, 0)) : KERect{};
}

KERect KEViewerController::convertRectToLayerPatch(const KERect& rect, std::uint64_t layerPatch,
                                                   std::uint64_t loopIndex) const {
    if (!renderer_) {
        return {};
    }
    const KRRect in{rect.origin.x, rect.origin.y, rect.size.width, rect.size.height};
    return rectOf(renderer_->convertRect(in, layerPatch, loopIndex));
}

void KEViewerController::invalidate() {
    if (invalidated_) {
        return;
    }
    invalidated_ = true;
    if (renderer_) {
        renderer_->stopRunning();
        renderer_->setDelegate(nullptr);
        renderer_->setTextInputDelegate(nullptr);
    }
    if (view_) {
        view_->setImageSource({});
        view_->setShownScaleHandler({});
        view_->setDelegate(nullptr);
    }
    if (rendererEngineBridge_) {
        rendererEngineBridge_->disconnect();
    }
    if (localRendererChannel_) {
        localRendererChannel_->disconnect();
        localEngineChannel_->disconnect();
    }
    removeRemoteRendererChannel();
    if (engineBridge_ && localEngineChannel_) {
        engineBridge_->engineQueue().sync([this] {
            if (rendererBridge_ != nullptr) {
                rendererBridge_->removeChannel(localEngineChannel_);
            }
        });
    }
    input_.setRenderer(nullptr);
    input_.setBridge(nullptr);
    renderer_.reset();
    rendererEngineBridge_.reset();
    rendererBridge_ = nullptr;
    engineBridge_.reset();
}

// ======== Input from the view

void KEViewerController::viewerReceivedMouseDownAtPoint(KEViewerView& view, KRPoint point) {
    input_.mouseDown(point, view.currentEventPressure());
    if (editor_ != nullptr) {
        editor_->focusViewer();
    }
}

// A drop comes at a point of the view's screen (top left origin); a layer's position is measured from the
// screen's centre, so the point goes through the screen's content space, as a click's does.
void KEViewerController::viewerReceivedDraggedFiles(KEViewerView&, const std::vector<std::string>& paths,
                                                    std::uint8_t type, KRPoint point) {
    if (editor_ != nullptr && !paths.empty()) {
        const bool live = (QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier) != 0;
        editor_->addResourcesFromFiles(paths, live, type, input_.contentPoint(point));
    }
}

void KEViewerController::viewerReceivedPasteboardData(KEViewerView&, const QMimeData* data, KRPoint point) {
    if (editor_ != nullptr && data != nullptr) {
        const bool alternate = (QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier) != 0;
        editor_->pasteFromPasteboard(data, input_.contentPoint(point), alternate);
    }
}

void KEViewerController::viewerReceivedMouseDraggedAtPoint(KEViewerView&, KRPoint point) {
    input_.mouseDragged(point);
}

void KEViewerController::viewerReceivedMouseUpAtPoint(KEViewerView&, KRPoint point) {
    input_.mouseUp(point);
}

void KEViewerController::viewerRecievedMouseMoveAtPoint(KEViewerView&, KRPoint point) {
    input_.mouseMoved(point);
}

void KEViewerController::viewerReceivedPressureUpdate(KEViewerView& view, double pressure, KRPoint point,
                                                      bool forceTouchEnabled, std::uint64_t forceTouchStage) {
    view.setTouchForce(input_.pressureUpdate(pressure, point, forceTouchEnabled, forceTouchStage));
}

void KEViewerController::viewerRecievedKeyDown(KEViewerView&, const std::string& characters, std::uint64_t) {
    input_.keyDown(characters);
}

void KEViewerController::viewerRecievedKeyUp(KEViewerView&, const std::string& characters, std::uint64_t) {
    input_.keyUp(characters);
}

void KEViewerController::viewerUpdatedTrackpadTouches(KEViewerView&,
                                                      const std::vector<KETrackpadTouch>& touches) {
    input_.trackpadTouchesUpdated(touches);
}

// ======== Renderer delegate

void KEViewerController::rendererUpdatedInfo(KRRenderer&, const KRRendererInfo& info) {
    rendererInfo_ = info;
    if (rendererInfoHandler_) {
        rendererInfoHandler_(rendererInfo_);
    }
}

void KEViewerController::backForwardButtonClicked(int segment) {
    if (!rendererEngineBridge_) {
        return;
    }
    if (segment == 0) {
        rendererEngineBridge_->setBrowserBackButtonClicked();
    } else if (segment == 1) {
        rendererEngineBridge_->setBrowserForwardButtonClicked();
    }
}

void KEViewerController::rendererDidRenderTime(KRRenderer& renderer, double, std::int64_t frameNumber) {
    input_.frameRendered(frameNumber);
    if (view_) {
        view_->rendererDidRender(renderer.outputPictureNumber());
    }
}

void KEViewerController::rendererBeganTextEditing(KRRenderer&, const std::string& text, bool, std::int64_t,
                                                  std::uint64_t layerId, std::uint64_t loopIndex) {
    if (!KEAssert(!textView_, "Unbalanced begin/end text editing") || !view_) {
        return;
    }
    auto* field = new KEViewerTextView(view_, [this] {
        if (rendererEngineBridge_) {
            rendererEngineBridge_->setTextFieldEnterPressed();
        }
    });
    // Out of sight: the field only takes the keys; the prototype draws the text.
    field->setGeometry(-200, -200, 100, 100);
    field->setPlainText(QString::fromStdString(text));
    field->moveCursor(QTextCursor::End);
    editingTextLayer_ = layerId;
    editingTextLoopIndex_ = loopIndex;
    connect(field, &QPlainTextEdit::textChanged, this, [this, field] {
        if (rendererEngineBridge_ && textView_ == field) {
            rendererEngineBridge_->sendUpdateText(field->toPlainText().toStdString(), editingTextLayer_);
        }
    });
    textView_ = field;
    field->show();
    field->setFocus(Qt::OtherFocusReason);
}

void KEViewerController::rendererUpdateEditingText(KRRenderer& renderer, const std::string& text,
                                                   std::uint64_t layerId, std::uint64_t loopIndex) {
    if (layerId != editingTextLayer_ || loopIndex != editingTextLoopIndex_) {
        KELog("Update for wrong layer.");
        return;
    }
    if (!textView_ || !rendererEngineBridge_) {
        return;
    }
    // A local edit made since that frame is not overwritten by older text from the engine.
    const QString incoming = QString::fromStdString(text);
    if (renderer.nextFrameNumber() - 1 > rendererEngineBridge_->textFieldLastChanged() &&
        incoming != textView_->toPlainText()) {
        const QSignalBlocker quiet(textView_.data());
        textView_->setPlainText(incoming);
        textView_->moveCursor(QTextCursor::End);
    }
}

void KEViewerController::rendererEndedTextEditing(KRRenderer&, std::uint64_t, std::uint64_t) {
    if (textView_) {
        if (textView_->hasFocus() && view_) {
            view_->setFocus(Qt::OtherFocusReason);
        }
        textView_->deleteLater();
        textView_ = nullptr;
    }
    editingTextLayer_ = 0;
    editingTextLoopIndex_ = 0;
}
