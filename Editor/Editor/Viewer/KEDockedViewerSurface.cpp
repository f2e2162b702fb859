#include "Viewer/KEDockedViewerSurface.h"

#include "Viewer/KEDeviceLibrary.h"

#include "Document/KEDocument.h"
#include "Document/KEUndoManager.h"
#include "EditorSurface/KEEditorUsageEvents.h"
#include "ModelController/KEModelController.h"

#include "Dispatch/main_queue.h"
#include "Outcome/KELog.h"

#include <QPointer>
#include <QResizeEvent>
#include <QShortcut>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

KEDockedViewerSurface::KEDockedViewerSurface(KEEditorSurfaceContext context, QWidget* parent)
    : KEDockedViewerSurface(std::move(context), Placement::InSurface, parent) {}

KEDockedViewerSurface::KEDockedViewerSurface(KEEditorSurfaceContext context, Placement placement,
                                             QWidget* parent)
    : KEEditorSurfaceViewController(std::move(context), parent), viewInSurface_(placement == Placement::InSurface) {
    const std::shared_ptr<KEDocument> document = this->document();
    KEDeviceLibrary& library = KEDeviceLibrary::sharedLibrary();
    if (document && document->modelController()) {
        baseDevice_ = KEDeviceInfo::fromDescription(document->modelController()->device());
        if (KEDeviceInfoRef known = baseDevice_ ? library.deviceWithKey(baseDevice_->key()) : nullptr) {
            baseDevice_ = known;
        }
    }
    if (!baseDevice_) {
        baseDevice_ = library.defaultDevice();
    }
    workingDevice_ = baseDevice_;
    if (document) {
        viewer_ = KEViewerController::create(document->engineBridge(), this, nullptr, workingDevice_);
    }

    if (placement == Placement::InSurface) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        if (viewer_) {
            KEViewerView* view = viewer_->view();
            view->setParent(this);
            column->addWidget(view, 1);
        } else {
            column->addStretch(1);
        }
    }
    if (viewer_) {
        viewer_->view()->installEventFilter(this);
    }

    if (viewer_ && placement == Placement::InSurface) {
        // Option-D shows or hides the frame and Option-H steps the hands, wherever the focus is. A viewer of
        // its own window has them in its menu, whose keys work from the editor window too.
        auto* toggleFrame = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_D), this);
        toggleFrame->setContext(Qt::WindowShortcut);
        connect(toggleFrame, &QShortcut::activated, this, [this] {
            if (KEViewerView* view = viewer_->view()) {
                view->toggleShowDevice();
            }
        });
        auto* cycleHand = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_H), this);
        cycleHand->setContext(Qt::WindowShortcut);
        connect(cycleHand, &QShortcut::activated, this, [this] { viewer_->cycleDeviceHand(); });
    }

    picker_.setDelegate(this);
    picker_.setSimulatedDevices(*library.devices());
    picker_.setDevice(baseDevice_);
    libraryToken_ = kelvo::toolbin::NotificationCenter::defaultCenter().addObserver(
        KEDeviceLibraryUpdatedNotification, nullptr, &kelvo::dispatch::mainQueue(),
        [this](const kelvo::toolbin::Notification&) { simulatedDevicesUpdated(); });
}

const KEEditorRendererBridge* KEDockedViewerSurface::rendererBridge() const {
    return viewer_.get();
}

KEDockedViewerSurface::~KEDockedViewerSurface() {
    libraryToken_.reset();
    if (const std::shared_ptr<KEDocument> document = this->document(); document && document->undoManager()) {
        document->undoManager()->removeAllActionsWithTarget(this);
    }
    if (viewer_) {
        viewer_->invalidate();
    }
}

void KEDockedViewerSurface::setPaused(bool paused) {
    if (viewer_) {
        viewer_->setPaused(paused);
    }
}

void KEDockedViewerSurface::rootWillChange(const KEPatchModelRef&) {
    if (viewer_) {
        viewer_->documentWillChange();
    }
}

bool KEDockedViewerSurface::recordingMode() const {
    return viewer_ && viewer_->recordingMode();
}

void KEDockedViewerSurface::recordStopOrCancelRequested() {
    if (viewer_) {
        viewer_->recordStopOrCancelRequested();
    }
}

void KEDockedViewerSurface::viewerRecordingModeDidChange() {
    if (KEEditorControllerInterface* editor = this->editor()) {
        editor->invalidateVisiblePorts();
    }
}

void KEDockedViewerSurface::documentIsReadyForInteraction() {
    if (const std::shared_ptr<KEDocument> document = this->document()) {
        if (KEDeviceInfoRef initial = KEDeviceInfo::fromDescription(document->initialDevice())) {
            if (KEDeviceInfoRef known = KEDeviceLibrary::sharedLibrary().deviceWithKey(initial->key())) {
                initial = known;
            }
            setBaseDevice(initial);
        }
    }
    if (remoteViewers_ == nullptr) {
        remoteViewers_ = &KERemoteViewersManager::sharedInstance();
    }
    remoteViewers_->addObserver(*this);
}

void KEDockedViewerSurface::documentWillClose() {
    libraryToken_.reset();
    // The attached device, if any, is let go (and told to resign) before the viewer goes.
    if (remoteViewers_ != nullptr && viewer_ && remoteViewers_->desiredDeviceForViewerOwner(*viewer_)) {
        remoteViewers_->setDesiredDevice(std::nullopt, *viewer_);
    }
    if (viewer_) {
        viewer_->invalidate();
    }
}

void KEDockedViewerSurface::focusViewer() {
    if (KEEditorControllerInterface* editor = this->editor()) {
        editor->focusViewer();
    }
}

void KEDockedViewerSurface::addResourcesFromFiles(const std::vector<std::string>& paths, bool live,
                                                  std::uint8_t type, kelvo::viewforge::KRPoint point) {
    if (KEEditorControllerInterface* editor = this->editor()) {
        editor->addResourcesFromFilesAsLayers(paths, live, type, KEPoint{point.x, point.y});
    }
}

void KEDockedViewerSurface::pasteFromPasteboard(const QMimeData* data, kelvo::viewforge::KRPoint point,
                                                bool alternate) {
    KEEditorControllerInterface* editor = this->editor();
    if (editor == nullptr) {
        return;
    }
    const KEPoint position{point.x, point.y};
    if (alternate) {
        editor->pasteAlternateFromPasteboard(data, position, true);
    } else {
        editor->pasteFromPasteboard(data, position, true);
    }
}

void KEDockedViewerSurface::setBaseDevice(KEDeviceInfoRef device) {
    if (!device || device == baseDevice_) {
        return;
    }
    baseDevice_ = std::move(device);
    if (baseDevice_->viewerWindowNative()) {
        // In a window of its own the viewer is sized for the device's screen, and the screen then follows
        // the window. Docked here, the viewer keeps the size the editor gives it: the screen takes that.
        const QSize shown = viewInSurface_ && viewer_ && viewer_->view() ? viewer_->view()->size() : QSize();
        viewerSize_ = shown.isEmpty()
                          ? baseDevice_->screenSize()
                          : KESize{static_cast<double>(shown.width()), static_cast<double>(shown.height())};
    }
    updateDeviceFromBase();
}

void KEDockedViewerSurface::setDeviceColor(const std::string& colour) {
    if (colour != deviceColor_) {
        deviceColor_ = colour;
        updateDeviceFromBase();
    }
}

void KEDockedViewerSurface::setDeviceScreenSize(KESize size) {
    viewerSize_ = size;
    updateDeviceFromBase();
}

void KEDockedViewerSurface::updateDeviceFromBase() {
    if (!baseDevice_) {
        return; // an empty device library: the document keeps its own device
    }
    workingDevice_ = KEWorkingDevice(baseDevice_, viewerSize_);
    if (const std::shared_ptr<KEDocument> document = this->document();
        document && document->modelController()) {
        document->modelController()->setDevice(workingDevice_);
    }
    setDevice(workingDevice_);
    if (KEEditorControllerInterface* editor = this->editor()) {
        editor->previewedDeviceDidChange();
    }
    if (viewer_) {
        viewer_->setDevice(workingDevice_);
        viewer_->setDeviceColor(deviceColor_);
    }
    picker_.setDevice(baseDevice_);
    picker_.setDeviceColor(deviceColor_);
}

void KEDockedViewerSurface::simulatedDevicesUpdated() {
    KEDeviceLibrary& library = KEDeviceLibrary::sharedLibrary();
    picker_.setSimulatedDevices(*library.devices());
    if (baseDevice_) {
        if (KEDeviceInfoRef replaced = library.deviceWithKey(baseDevice_->key())) {
            setBaseDevice(replaced);
        }
    }
}

void KEDockedViewerSurface::deviceWillChange(const KEDeviceDescriptionRef& device) {
    if (viewer_) {
        if (KEDeviceInfoRef info = KEDeviceInfo::fromDescription(device)) {
            viewer_->setDevice(info);
        }
    }
}

void KEDockedViewerSurface::hoveredLayerWillChange(std::uint64_t layer) {
    if (viewer_) {
        viewer_->setHoveredLayer(layer);
    }
}

bool KEDockedViewerSurface::eventFilter(QObject* watched, QEvent* event) {
    // A device whose screen is the viewer window follows the viewer's size.
    if (event->type() == QEvent::Resize && viewer_ && watched == viewer_->view() && baseDevice_ &&
        baseDevice_->viewerWindowNative()) {
        const QSize size = static_cast<QResizeEvent*>(event)->size();
        if (size.width() > 0 && size.height() > 0) {
            setDeviceScreenSize({static_cast<double>(size.width()), static_cast<double>(size.height())});
        }
    }
    return KEEditorSurfaceViewController::eventFilter(watched, event);
}

void KEDockedViewerSurface::devicePickerPickedRealDevice(KEDevicePickerController&,
                                                         const KERemoteDevice& device) {
    KELog("Make device current " + device.name +
          " for owner: " + (viewer_ ? viewer_->viewerOwnerDescription() : std::string("none")));
    // Picking is the user's consent: only now does the device mirror this document.
    if (remoteViewers_ != nullptr && viewer_) {
        chosenRemoteDevice_ = device.deviceIdentifier;
        remoteViewers_->setDesiredDevice(device, *viewer_);
    }
}

void KEDockedViewerSurface::updateRemoteDevices(KERemoteViewersManager& manager) {
    if (!KEAssert(kelvo::dispatch::mainQueue().isCurrent(), "Must be on main")) {
        return;
    }
    picker_.setRealDevices(manager.allDevices());
    picker_.setOwnedDevice(viewer_ ? manager.desiredDeviceForViewerOwner(*viewer_) : std::nullopt);
}

void KEDockedViewerSurface::remoteViewersManagerRemoteDevicesChanged(KERemoteViewersManager& manager,
                                                                     const std::vector<KERemoteDevice>&) {
    updateRemoteDevices(manager);
}

void KEDockedViewerSurface::remoteViewersManagerOwnersChanged(KERemoteViewersManager& manager) {
    updateRemoteDevices(manager);
}

void KEDockedViewerSurface::remoteViewersManagerRemoteDeviceAvailable(KERemoteViewersManager& manager,
                                                                      const KERemoteDevice& device) {
    if (!KEAssert(kelvo::dispatch::mainQueue().isCurrent(), "Must be on main")) {
        return;
    }
    // A device is never claimed unasked: only the one the user picked for this viewer comes back to it.
    if (!device.isCompatible() || !viewer_ || viewer_->isInvalidated() ||
        device.deviceIdentifier != chosenRemoteDevice_ || manager.desiredDeviceForViewerOwner(*viewer_)) {
        return;
    }
    manager.setDesiredDevice(device, *viewer_);
}

void KEDockedViewerSurface::devicePickerPickedSimulatedDevice(KEDevicePickerController&,
                                                              const KEDeviceInfoRef& device) {
    KELog("Make simulated device current " + (device ? device->description() : std::string("none")));
    if (KEEditorControllerInterface* editor = this->editor(); editor && editor->usageEvents()) {
        const auto nameOf = [](const KEDeviceInfoRef& info) {
            return info && !info->displayName().empty() ? info->displayName() : std::string("Unknown Device");
        };
        editor->usageEvents()->track("simulatedViewerDeviceChanged",
                                     {{"from", nameOf(baseDevice_)}, {"to", nameOf(device)}});
    }
    const KEDeviceInfoRef previous = baseDevice_;
    const std::string previousColour = deviceColor_;
    setBaseDevice(device);
    if (previous && baseDevice_ != previous) {
        registerDeviceUndo(previous, previousColour);
    }
}

void KEDockedViewerSurface::devicePickerPickedDeviceColor(KEDevicePickerController&,
                                                          const std::string& colour) {
    const std::string previousColour = deviceColor_;
    setDeviceColor(colour);
    if (deviceColor_ != previousColour && baseDevice_) {
        registerDeviceUndo(baseDevice_, previousColour);
    }
}

void KEDockedViewerSurface::registerDeviceUndo(KEDeviceInfoRef device, std::string colour) {
    const std::shared_ptr<KEDocument> document = this->document();
    if (!document || !document->undoManager()) {
        return;
    }
    // A device pick and the colour it brings come in one turn of the main thread: one step.
    document->undoManager()->registerUndo(
        this, [self = QPointer<KEDockedViewerSurface>(this), device = std::move(device), colour = std::move(colour)] {
            if (self == nullptr) {
                return;
            }
            const KEDeviceInfoRef current = self->baseDevice_;
            const std::string currentColour = self->deviceColor_;
            self->setBaseDevice(device);
            self->setDeviceColor(colour);
            self->registerDeviceUndo(current, currentColour);
        });
}
