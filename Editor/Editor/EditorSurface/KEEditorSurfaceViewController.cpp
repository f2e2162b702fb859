#include "EditorSurface/KEEditorSurfaceViewController.h"

#include "EditorSurface/KEEditorShortcutRouter.h"

#include <QKeyEvent>

namespace {

// Stores `next` in `held` after telling `hook`, unless it is what is held already.
template <class T, class Hook> void changeState(T& held, T next, Hook hook) {
    if (next == held) {
        return;
    }
    hook(next);
    held = std::move(next);
}

} // namespace

KEEditorSurfaceViewController::KEEditorSurfaceViewController(KEEditorSurfaceContext context, QWidget* parent)
    : QWidget(parent), context_(std::move(context)) {
    setFocusPolicy(Qt::StrongFocus);
}

KEEditorSurfaceViewController::~KEEditorSurfaceViewController() = default;

void KEEditorSurfaceViewController::setProps(KEGraphPropsRef props) {
    changeState(props_, std::move(props), [this](const auto& next) { propsWillChange(next); });
}

void KEEditorSurfaceViewController::setRoot(KEPatchModelRef root) {
    changeState(root_, std::move(root), [this](const auto& next) { rootWillChange(next); });
}

void KEEditorSurfaceViewController::setCurrentPatch(KEPatchModelRef patch) {
    changeState(currentPatch_, std::move(patch), [this](const auto& next) { currentPatchWillChange(next); });
}

void KEEditorSurfaceViewController::setCurrentLayerPatch(KEPatchModelRef patch) {
    changeState(currentLayerPatch_, std::move(patch),
                [this](const auto& next) { currentLayerPatchWillChange(next); });
}

void KEEditorSurfaceViewController::setFocus(KEEditorFocusRef focus) {
    changeState(focus_, std::move(focus), [this](const auto& next) { focusWillChange(next); });
}

void KEEditorSurfaceViewController::setHoveredLayer(std::uint64_t layer) {
    changeState(hoveredLayer_, layer, [this](std::uint64_t next) { hoveredLayerWillChange(next); });
}

void KEEditorSurfaceViewController::setRootStateTreeNode(KECanvasStateTreeNodeRef node) {
    changeState(rootStateTreeNode_, std::move(node),
                [this](const auto& next) { rootStateTreeNodeWillChange(next); });
}

void KEEditorSurfaceViewController::setDevice(KEDeviceDescriptionRef device) {
    changeState(device_, std::move(device), [this](const auto& next) { deviceWillChange(next); });
}

void KEEditorSurfaceViewController::setPrototypeNameLookup(KEPatchPrototypeNameLookupRef lookup) {
    changeState(prototypeNameLookup_, std::move(lookup),
                [this](const auto& next) { prototypeNameLookupWillChange(next); });
}

void KEEditorSurfaceViewController::setSystemLookup(KESystemLookupRef lookup) {
    changeState(systemLookup_, std::move(lookup), [this](const auto& next) { systemLookupWillChange(next); });
}

void KEEditorSurfaceViewController::setObservedLoopValues(KEFullLoopValuesRef values) {
    changeState(observedLoopValues_, std::move(values),
                [this](const auto& next) { observedLoopValuesWillChange(next); });
}

void KEEditorSurfaceViewController::deleteSelection() {
    if (context_.editor) {
        context_.editor->deleteSelection();
    }
}

void KEEditorSurfaceViewController::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) {
        deleteSelection();
        event->accept();
        return;
    }
    if (KEEditorShortcutRouter* router = context_.shortcutRouter) {
        if (router->handleSpecialHotkeysWithEvent(*event)) {
            event->accept();
            return;
        }
        // Keys with a command modifier belong to the menus, not to typing.
        const bool command = (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0;
        if (!command && !event->text().isEmpty()) {
            router->handleHotkey(*event);
            event->accept();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}
