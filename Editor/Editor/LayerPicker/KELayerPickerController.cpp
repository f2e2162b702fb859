#include "LayerPicker/KELayerPickerController.h"

#include "LayerPicker/KELayerPickerModel.h"

#include "EditorSurface/KEEditorUsageEvents.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <nlohmann/json.hpp>

namespace model = KELayerPickerModel;

KELayerPickerController::KELayerPickerController(const KEPatchLibrary* library, QObject* parent)
    : QObject(parent), library_(library) {}

KELayerPickerController::~KELayerPickerController() {
    // The content is a child of this object; its view goes with the popover.
    delete popover_.data();
}

void KELayerPickerController::setLayerPickerButton(QWidget* button) {
    button_ = button;
    if (button_) {
        button_->setEnabled(canInsertLayers_);
    }
}

void KELayerPickerController::setCanInsertLayers(bool canInsertLayers) {
    if (canInsertLayers == canInsertLayers_) {
        return;
    }
    canInsertLayers_ = canInsertLayers;
    if (button_) {
        button_->setEnabled(canInsertLayers_);
    }
}

void KELayerPickerController::showLayerPicker(QWidget* anchor, Source source) {
    showLayerPicker(anchor, source, QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier));
}

void KELayerPickerController::showLayerPicker(QWidget* anchor, Source source, bool includeAllLayers) {
    if (!canInsertLayers_) {
        return;
    }
    if (popover_ && popover_->isShown()) {
        closeAndForgetPopover();
        return;
    }
    // A popover that closed itself (a click elsewhere) is replaced, with fresh content.
    closeAndForgetPopover();
    popover_ = new KEPopover(anchor ? anchor->window() : nullptr);
    content_ = new KELayerPickerPopoverController(library_, platform_, includeAllLayers, this);
    content_->setDelegate(this);
    popover_->setContentViewController(content_->view());
    if (!includeAllLayers && !filteringKeys_ && QCoreApplication::instance()) {
        QCoreApplication::instance()->installEventFilter(this);
        filteringKeys_ = true;
    }

    const QWidget* window = anchor ? anchor->window() : nullptr;
    const QScreen* screen = window && window->windowHandle() ? window->windowHandle()->screen() : nullptr;
    const double rightEdge = window ? window->frameGeometry().x() + window->frameGeometry().width() : 0;
    const double screenWidth = screen ? screen->geometry().width() : 0;
    const KERectEdge edge = model::preferredEdge(rightEdge, screenWidth) == model::Edge::MaxY
                                ? KERectEdge::maxY
                                : KERectEdge::maxX;
    if (anchor) {
        popover_->showRelativeToRect(anchor->rect(), anchor, edge);
        // The content was first built before it had a window to focus in: a rebuild now gives the search
        // field the focus inside the shown popover.
        content_->setNeedsComponentUpdate();
        if (KEBasicComponentHostView* host = content_->hostView()) {
            host->forceComponentUpdateIfNeeded();
        }
    }
    if (usageEvents_) {
        usageEvents_->track("layerInsertionPopoverOpened",
                            {{"optionDown", includeAllLayers ? "true" : "false"},
                             {"source", source == Source::MenuItem ? "Menu Item" : "Toolbar"}});
    }
}

bool KELayerPickerController::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && content_ && popover_ && popover_->isShown()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Alt || key == Qt::Key_AltGr) {
            content_->setIncludeAllLayers(true);
        }
    }
    return QObject::eventFilter(watched, event);
}

void KELayerPickerController::closeAndForgetPopover() {
    if (filteringKeys_) {
        if (QCoreApplication::instance()) {
            QCoreApplication::instance()->removeEventFilter(this);
        }
        filteringKeys_ = false;
    }
    if (popover_) {
        popover_->close();
        // The content's view goes with the popover; the content may be the caller, so both go later.
        popover_->deleteLater();
        popover_ = nullptr;
    }
    if (content_) {
        content_->setDelegate(nullptr);
        content_->deleteLater();
        content_ = nullptr;
    }
}

void KELayerPickerController::layerPickerPopoverControllerPickedLayerPatch(
    KELayerPickerPopoverController&, const KEPatchAndValuesModelRef& patch, const std::string& prototype) {
    // Closed first, so a file chooser or an insertion never runs with the popover open.
    closeAndForgetPopover();
    auto* delegate = delegate_.get();
    const model::PickRequest request = model::requestForPrototype(prototype);
    if (delegate == nullptr) {
        return;
    }
    if (request.request == model::Request::RunPlugin) {
        delegate->layerPickerControllerShouldRunPluginAndInsertLayer(*this, prototype);
        return;
    }
    // An entry that the library no longer holds is dropped rather than handed on without a patch.
    if (!patch) {
        return;
    }
    switch (request.request) {
    case model::Request::ChooseImage:
        delegate->layerPickerControllerShouldChooseImageAndInsertLayerPatch(*this, patch, request.live);
        break;
    case model::Request::ChooseVideo:
        delegate->layerPickerControllerShouldChooseVideoAndInsertLayerPatch(*this, patch, request.live);
        break;
    case model::Request::InsertPatch:
    case model::Request::RunPlugin:
        delegate->layerPickerControllerShouldInsertLayerPatch(*this, patch);
        break;
    }
}

void KELayerPickerController::layerPickerPopoverControllerCancelled(KELayerPickerPopoverController&) {
    closeAndForgetPopover();
}
