#include "Viewer/KEFloatingViewerController.h"


#include "Document/KEDocument.h"
#include "EngineBridge/KEEngineBridge.h"

#include "Viewforge/renderer.h"

#include <QAction>
#include <QKeyEvent>

namespace {

KEFloatingViewerController::RecordHandler& installedRecordHandler() {
    static KEFloatingViewerController::RecordHandler handler;
    return handler;
}

} // namespace

KEFloatingViewerController::KEFloatingViewerController(KEEditorSurfaceContext context, QWidget* parent)
    : KEDockedViewerSurface(std::move(context), Placement::Elsewhere, parent) {
    setFixedSize(0, 0);
    if (KEViewerController* viewer = viewerController()) {
        windowController_ = std::make_unique<KEViewerWindowController>(*viewer, *this);
    }
    splitView_ = editorSplitView();
    if (splitView_) {
        splitView_->addDivideObserver(this, 0);
    }
    if (this->editor() != nullptr) {
        router_ = this->editor()->hotkeyRouter();
    }
    if (router_ != nullptr) {
        router_->addHandlerForHotkeys(this);
    }
}

KEFloatingViewerController::~KEFloatingViewerController() {
    if (router_ != nullptr) {
        router_->removeHandlerForHotkeys(this);
    }
    if (splitView_) {
        splitView_->removeDivideObserver(this);
    }
    recordingAttachment_.reset();
    windowController_.reset();
}

void KEFloatingViewerController::installRecordHandler(RecordHandler handler) {
    installedRecordHandler() = std::move(handler);
}

void KEFloatingViewerController::setRecordingAttachment(std::unique_ptr<QObject> attachment) {
    recordingAttachment_ = std::move(attachment);
}

KESplitViewController* KEFloatingViewerController::editorSplitView() const {
    return this->editor() != nullptr ? this->editor()->splitViewController() : nullptr;
}

double KEFloatingViewerController::dividerInWindow(double position) const {
    QWidget* editor = this->editor() != nullptr ? this->editor()->editorWidget() : nullptr;
    if (editor == nullptr || editor->window() == nullptr) {
        return position;
    }
    return position + editor->mapTo(editor->window(), QPoint(0, 0)).x();
}

void KEFloatingViewerController::showEvent(QShowEvent* event) {
    KEDockedViewerSurface::showEvent(event);
    if (!windowController_) {
        return;
    }
    if (splitView_) {
        windowController_->editorWindowDidAdjustDividerPosition(
            dividerInWindow(splitView_->positionOfDividerAtIndex(0)));
    }
    windowController_->attachToEditorWindow();
}

void KEFloatingViewerController::documentIsReadyForInteraction() {
    KEDockedViewerSurface::documentIsReadyForInteraction();
    if (windowController_) {
        windowController_->startAnimatingViewerFrameChanges();
    }
}

void KEFloatingViewerController::documentWillClose() {
    if (router_ != nullptr) {
        router_->removeHandlerForHotkeys(this);
        router_ = nullptr;
    }
    if (splitView_) {
        splitView_->removeDivideObserver(this);
        splitView_ = nullptr;
    }
    recordingAttachment_.reset(); // ends a recording while the viewer and its window are still there
    KEDockedViewerSurface::documentWillClose();
    if (windowController_ && windowController_->window()) {
        windowController_->window()->hide();
    }
}

void KEFloatingViewerController::deviceWillChange(const KEDeviceDescriptionRef& device) {
    KEDockedViewerSurface::deviceWillChange(device);
    if (windowController_ && device) {
        if (const KEDeviceInfoRef& shown = viewerController()->device()) {
            windowController_->setDeviceKey(shown->key());
        }
    }
}

void KEFloatingViewerController::splitViewDividerUpdated(KESplitViewController&, std::size_t, double position) {
    if (windowController_) {
        windowController_->editorWindowDidAdjustDividerPosition(dividerInWindow(position));
    }
}

// ======== The viewer's toolbar

void KEFloatingViewerController::viewerRestart() {
    if (const std::shared_ptr<KEDocument> document = this->document()) {
        if (const std::shared_ptr<KEEngineBridge> bridge = document->engineBridge()) {
            bridge->restartEngine();
        }
    }
}

void KEFloatingViewerController::viewerRecordScreen() {
    if (const RecordHandler& handler = installedRecordHandler()) {
        handler(*this);
    }
}

void KEFloatingViewerController::viewerToggleDeviceFrame() {
    if (KEViewerView* view = viewerController() ? viewerController()->view() : nullptr) {
        viewerController()->setShowDevice(!view->showDevice());
    }
}

void KEFloatingViewerController::viewerToggleDeviceHand() {
    if (viewerController()) {
        viewerController()->cycleDeviceHand();
    }
}

void KEFloatingViewerController::viewerMinimizeViewer() {
    // Its key acts only where its item is enabled: docked, and not in full screen.
    if (windowController_ && windowController_->currentlyDocked() && !windowController_->fullscreenViewer()) {
        windowController_->setViewerExpanded(false);
    }
}

void KEFloatingViewerController::viewerFullscreenViewer() {
    if (windowController_) {
        windowController_->setFullscreenViewer(!windowController_->fullscreenViewer());
    }
}

void KEFloatingViewerController::viewerToggleOneToOneViewer() {
    if (KEViewerView* view = viewerController() ? viewerController()->view() : nullptr) {
        viewerController()->setScale1x(!view->scale1x());
    }
}

// ======== The editor window's viewer items

void KEFloatingViewerController::toggleExpandedViewer(QAction*) {
    if (windowController_) {
        windowController_->setViewerExpanded(!windowController_->viewerExpanded());
    }
}

void KEFloatingViewerController::toggleViewerAutoHideTouchHint(QAction*) {
    if (KEViewerController* viewer = viewerController()) {
        viewer->setAutoHideTouchHint(!viewer->autoHideTouchHint());
    }
}

void KEFloatingViewerController::toggleViewerScaleTouchHintWithForce(QAction*) {
    if (KEViewerController* viewer = viewerController()) {
        viewer->setScaleTouchHintWithForce(!viewer->scaleTouchHintWithForce());
    }
}

void KEFloatingViewerController::chooseRendererType(QAction* sender) {
    KEViewerController* viewer = viewerController();
    const std::string type = sender != nullptr ? sender->data().toString().toStdString() : std::string();
    if (viewer != nullptr && !type.empty()) {
        viewer->setRendererType(type);
    }
}

std::vector<std::string> KEFloatingViewerController::viewerRendererTypes() const {
    return {kelvo::viewforge::KRRendererTypeCoreAnimation};
}

bool KEFloatingViewerController::validateUserInterfaceItem(KEUserInterfaceItem& item) {
    KEViewerController* viewer = viewerController();
    if (item.isAction<&KEViewerMenuActions::toggleViewerAutoHideTouchHint>()) {
        item.setChecked(viewer != nullptr && viewer->autoHideTouchHint());
        return true;
    }
    if (item.isAction<&KEViewerMenuActions::toggleViewerScaleTouchHintWithForce>()) {
        item.setChecked(viewer != nullptr && viewer->scaleTouchHintWithForce());
        return true;
    }
    if (item.isAction<&KEViewerMenuActions::toggleExpandedViewer>()) {
        const bool expanded = windowController_ && windowController_->viewerExpanded();
        item.setTitle(expanded ? tr("Minimize Viewer") : tr("Expand Viewer"));
        return windowController_ && windowController_->currentlyDocked() && !windowController_->fullscreenViewer();
    }
    if (item.isAction<&KEViewerMenuActions::chooseRendererType>()) {
        item.setChecked(viewer != nullptr && viewer->rendererType() == item.qAction().text().toStdString());
        return true;
    }
    return true;
}

// ======== The window controller's questions

QWidget* KEFloatingViewerController::viewerWindowParentWindow() {
    QWidget* editorWindow = window();
    return editorWindow != this ? editorWindow : nullptr;
}

void KEFloatingViewerController::viewerWindowDidResizeToSize(KEViewerWindowController&, KESize) {
    // A device whose screen is the viewer window already follows the view's own size (see the surface).
}

void KEFloatingViewerController::viewerWindowFocusViewer() {
    focusViewer();
}

void KEFloatingViewerController::viewerWindowFocusGraph() {
    if (KEEditorControllerInterface* editor = this->editor()) {
        editor->focusGraph();
    }
}

// ======== Keys

bool KEFloatingViewerController::handleSpecialHotkeyWithEvent(const QKeyEvent& event) {
    // Alt+D and Alt+H act whatever the focus is, whatever the menu would allow.
    if ((event.modifiers() & ~Qt::KeypadModifier) == Qt::AltModifier) {
        if (event.key() == Qt::Key_H) {
            viewerToggleDeviceHand();
            return true;
        }
        if (event.key() == Qt::Key_D) {
            viewerToggleDeviceFrame();
            return true;
        }
    }
    const KEEditorFocusRef& focus = this->focus();
    return focus && focus->responder() == KEEditorResponder::Viewer;
}

bool KEFloatingViewerController::handleHotkey(std::string_view, bool) {
    return false;
}
