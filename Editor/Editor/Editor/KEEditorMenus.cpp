#include "Editor/KEEditorMenus.h"

#include "Editor/KEEditorViewController.h"
#include "Editor/KEEditorWindow.h"
#include "EditorSurface/KELayerMenuActions.h"
#include "EditorSurface/KEViewerMenuActions.h"

#include "Model/KEPatchModel.h"
#include "PatchLibrary/KEPatchLibrary.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>

namespace qw = kelvo::quiltwork;

namespace {

// The viewer's renderer types, one item each, as its viewer surface lists them.
void fillRendererItems(QMenu* menu, const KEEditorViewController* editor,
                       const std::function<QAction*(QMenu*, const QString&)>& addItem) {
    std::vector<std::string> types;
    if (editor != nullptr) {
        if (const auto* viewer = dynamic_cast<const KEViewerMenuActions*>(editor->viewerSurface())) {
            types = viewer->viewerRendererTypes();
        }
    }
    std::vector<std::string> shown;
    for (QAction* item : menu->actions()) {
        shown.push_back(item->data().toString().toStdString());
    }
    if (shown == types) {
        return;
    }
    menu->clear();
    for (const std::string& type : types) {
        // Title and data are the same name: the tick compares the title, the choice takes the data.
        QAction* item = addItem(menu, QString::fromStdString(type));
        item->setData(QString::fromStdString(type));
    }
}

} // namespace

KEEditorMenus::KEEditorMenus(QMainWindow& window) : QObject(&window), window_(window) {
    build();
}

QMenu* KEEditorMenus::addMenu(const QString& title) {
    QMenu* menu = window_.menuBar()->addMenu(title);
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { validateMenu(menu); });
    // A disabled item's shortcut never fires: between openings every item stays enabled, so that its
    // shortcut reaches performItem(), which asks its target first.
    connect(menu, &QMenu::aboutToHide, this, [this, menu] {
        for (QAction* action : menu->actions()) {
            if (bindings_.count(action) != 0) {
                action->setEnabled(true);
            }
        }
    });
    return menu;
}

QAction* KEEditorMenus::addBoundItem(QMenu* menu, const QString& title, const QKeySequence& keys,
                                     const qw::QWSelector& selector, Invoke invoke) {
    QAction* action = menu->addAction(title);
    action->setShortcut(keys);
    bindings_.emplace(action, Binding{&selector, std::move(invoke)});
    connect(action, &QAction::triggered, this, [this, action] { performItem(action); });
    connect(action, &QObject::destroyed, this, [this, action] { bindings_.erase(action); });
    return action;
}

void KEEditorMenus::build() {
    using Actions = KEEditorMenuActions;
    edit_ = addMenu(tr("&Edit"));
    undo_ = addItem<&Actions::undoAction>(edit_, tr("Undo"), QKeySequence::Undo);
    // The keys the shortcuts page names, on every desktop (the platform's Redo is Ctrl+Y on some).
    redo_ = addItem<&Actions::redoAction>(edit_, tr("Redo"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    edit_->addSeparator();
    addItem<&Actions::cutAction>(edit_, tr("Cut"), QKeySequence::Cut);
    addItem<&Actions::copyAction>(edit_, tr("Copy"), QKeySequence::Copy);
    addItem<&Actions::pasteAction>(edit_, tr("Paste"), QKeySequence::Paste);
    addItem<&Actions::pasteAlternate>(edit_, tr("Paste in Graph"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_V));
    addItem<&Actions::duplicate>(edit_, tr("Duplicate"), QKeySequence(Qt::CTRL | Qt::Key_D));
    edit_->addSeparator();
    addItem<&Actions::selectAll>(edit_, tr("Select All"), QKeySequence::SelectAll);
    addItem<&Actions::deleteAction>(edit_, tr("Delete"));
    edit_->addSeparator();
    addItem<&Actions::linkOrUnlinkPatch>(edit_, tr("Unlink Patch from Library"));
    edit_->addSeparator();
    addItem<&Actions::showDocumentInfo>(edit_, tr("Document Info..."), QKeySequence(Qt::CTRL | Qt::Key_I));

    patch_ = addMenu(tr("&Patch"));
    addItem<&Actions::expandPatchGroup>(patch_, tr("Enter Patch Group"), QKeySequence(Qt::CTRL | Qt::Key_Down));
    addItem<&Actions::collapsePatchGroup>(patch_, tr("Exit Patch Group"), QKeySequence(Qt::CTRL | Qt::Key_Up));
    patch_->addSeparator();
    addItem<&Actions::upgradeHere>(patch_, tr("Upgrade Patches Here"));
    addItem<&Actions::forceUpgradeOfSelectedPatches>(patch_, tr("Force Upgrade of Selected Patches"));
    patch_->addSeparator();
    addItem<&Actions::addToPatchLibrary>(patch_, tr("Add to User Patch Library..."));
    addItem<&Actions::addToOtherLibrary>(patch_, tr("Add to Other Library..."));
    addItem<&Actions::showPatchLibraryFolder>(patch_, tr("Show User Patch Library Folder"));

    // Titles that toggle are set by validation; these are the ones shown before the first.
    using Layers = KELayerMenuActions;
    // L belongs to the application's own menu, which the shell adds to every window.
    layer_ = addMenu(tr("L&ayer"));
    addItem<&Actions::showLayerPicker>(layer_, tr("New Layer..."));
    layer_->addSeparator();
    addItem<&Layers::createPatchGroup>(layer_, tr("Group Layers"), QKeySequence(Qt::CTRL | Qt::Key_G));
    addItem<&Layers::ungroupPatches>(layer_, tr("Ungroup Layers"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G));
    addItem<&Layers::createComponent>(layer_, tr("Create Component"));
    layer_->addSeparator();
    addItem<&Layers::toggleLayerEnabled>(layer_, tr("Hide Layers"));
    addItem<&Layers::createLayerMask>(layer_, tr("Use as Mask"));
    addItem<&Layers::addToLayerMask>(layer_, tr("Add to Mask"));
    layer_->addSeparator();
    addItem<&Layers::bringToFront>(layer_, tr("Bring to Front"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_BracketRight));
    addItem<&Layers::bringForward>(layer_, tr("Bring Forward"), QKeySequence(Qt::CTRL | Qt::Key_BracketRight));
    addItem<&Layers::sendBackward>(layer_, tr("Send Backward"), QKeySequence(Qt::CTRL | Qt::Key_BracketLeft));
    addItem<&Layers::sendToBack>(layer_, tr("Send to Back"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_BracketLeft));
    layer_->addSeparator();
    addItem<&Layers::showPatchInfo>(layer_, tr("Patch Info..."));

    QMenu* view = addMenu(tr("&View"));
    addItem<&Actions::toggleLayerHierarchyCollapsed>(view, tr("Hide Layers"), QKeySequence(Qt::CTRL | Qt::Key_L));
    view->addSeparator();
    using Viewer = KEViewerMenuActions;
    addItem<&Viewer::toggleExpandedViewer>(view, tr("Expand Viewer"));
    addItem<&Viewer::toggleViewerAutoHideTouchHint>(view, tr("Auto-Hide Touch Hint"));
    addItem<&Viewer::toggleViewerScaleTouchHintWithForce>(view, tr("Scale Touch Hint with Force"));
    QMenu* renderer = view->addMenu(tr("Viewer Renderer"));
    renderer->setObjectName(QStringLiteral("viewerRendererMenu"));
    const auto rendererItem = [this](QMenu* menu, const QString& title) {
        return addItem<&KEViewerMenuActions::chooseRendererType>(menu, title);
    };
    connect(renderer, &QMenu::aboutToShow, this, [this, renderer, rendererItem] {
        fillRendererItems(renderer, editor(), rendererItem);
        validateMenu(renderer);
    });
    fillRendererItems(renderer, editor(), rendererItem);

    QMenu* composition = addMenu(tr("&Composition"));
    addItem<&Actions::pause>(composition, tr("Pause"));
    addItem<&Actions::resume>(composition, tr("Resume"));
    addItem<&Actions::stopComposition>(composition, tr("Stop"), QKeySequence(Qt::CTRL | Qt::Key_Period));

    plugins_ = addMenu(tr("Plug-ins"));
    addItem<&Actions::runRuneSetPlugin>(plugins_, tr("Runes"));
    addItem<&Actions::runPanelSetPlugin>(plugins_, tr("PanelSet"));

    // Alt+D belongs to the viewer (its frame), so the menu's mnemonic is another letter.
    QMenu* debug = addMenu(tr("De&bug"));
    addItem<&Actions::toggleShowExecutionOrder>(debug, tr("Show Execution Order"));
    addItem<&Actions::toggleShowPerformanceTracker>(debug, tr("Show Performance Tracker"));
    addItem<&Actions::toggleShowAllGuides>(debug, tr("Show All Guides"));
    addItem<&Actions::toggleDebugComponents>(debug, tr("Debug Components"));
    addItem<&Actions::toggleDebugShowHiddenPatchesAndPorts>(debug, tr("Show Hidden Patches and Ports"));
    debug->addSeparator();
    addItem<&Actions::logDebugInfo>(debug, tr("Log Debug Info"));
    addItem<&Actions::debugProcessSignara>(debug, tr("Process Signara..."));
    debug->addSeparator();
    addItem<&Actions::toggleOrvantaLogin>(debug, tr("Log into Orvanta..."));
    debug->addSeparator();
    addItem<&Actions::crashNow>(debug, tr("Crash Now"));
}

KEEditorViewController* KEEditorMenus::editor() const {
    if (auto* window = dynamic_cast<KEEditorWindow*>(&window_)) {
        return window->editor();
    }
    return dynamic_cast<KEEditorViewController*>(window_.centralWidget());
}

qw::QWResponderRef KEEditorMenus::firstResponder() const {
    // The chain starts at the focused widget when it is inside the editor; elsewhere in the window (the
    // docked viewer, its device picker) or with no focus, the commands go to the editor itself.
    QWidget* focused = QApplication::focusWidget();
    QWidget* editor = this->editor();
    if (focused && editor && (focused == editor || editor->isAncestorOf(focused))) {
        return qw::QWResponderRef(static_cast<QObject*>(focused));
    }
    return qw::QWResponderRef(static_cast<QObject*>(editor ? editor : &window_));
}

qw::QWResponderRef KEEditorMenus::targetForItem(QAction* item) const {
    const auto binding = bindings_.find(item);
    if (binding == bindings_.end()) {
        return {};
    }
    const qw::QWResponderRef start = firstResponder();
    qw::QWResponderRef target = start ? start.targetForAction(*binding->second.selector, start) : qw::QWResponderRef();
    if (!target) {
        // The floating viewer's window is not on the chain from the editor window's focus: its surface is
        // asked last.
        if (const KEEditorViewController* editor = this->editor(); editor && editor->viewerSurface()) {
            const qw::QWResponderRef viewer(static_cast<QObject*>(editor->viewerSurface()));
            target = viewer.targetForAction(*binding->second.selector, viewer);
        }
    }
    return target;
}

bool KEEditorMenus::validateItem(QAction* item) {
    if (bindings_.count(item) == 0) {
        return item->isEnabled();
    }
    const bool enabled = canPerformItem(item);
    item->setEnabled(enabled);
    return enabled;
}

bool KEEditorMenus::canPerformItem(QAction* item) {
    const auto binding = bindings_.find(item);
    if (binding == bindings_.end()) {
        return false;
    }
    const qw::QWResponderRef target = targetForItem(item);
    if (!target) {
        return false;
    }
    if (auto* validations = target.as<KEUserInterfaceValidations>()) {
        KEUserInterfaceItem validated(*item, *binding->second.selector);
        return validations->validateUserInterfaceItem(validated);
    }
    return true;
}

void KEEditorMenus::validateMenu(QMenu* menu) {
    for (QAction* action : menu->actions()) {
        validateItem(action);
    }
}

bool KEEditorMenus::performItem(QAction* item) {
    // Asked, not validated: an item disabled here, with its menu closed, would keep its shortcut from
    // firing until the menu next opens.
    const auto binding = bindings_.find(item);
    if (binding == bindings_.end() || !canPerformItem(item)) {
        return false;
    }
    return binding->second.invoke(targetForItem(item), item);
}
