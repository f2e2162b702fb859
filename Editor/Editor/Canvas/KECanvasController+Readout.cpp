// KECanvasController, the manipulation readout: the text beside the cursor while a layer is moved, resized
// or rotated (the window's formatter writes its numbers), shown in a window of its own over the canvas.

#include "Canvas/KECanvasController.h"

#include "Canvas/KECanvasReadoutView.h"
#include "Canvas/KECanvasRenderComponent.h"
#include "Graph/KEFloatingOverlayWindow.h"
#include "Model/KETypeInfo.h"
#include "Values/KEValueFormatter.h"

#include <QCursor>

#include <cmath>

namespace {

// The window's value formatter writes the readout's numbers, as it writes every value shown.
std::string canvasFormatted(const KEValueRef& value, KEValueType type, KEValueSubtype subtype) {
    return KEValueFormatter::stringFromValue(*value, *KETypeInfo::typeInfoWithType(type, subtype));
}

} // namespace

// ======== Plain rules

namespace KECanvasManipulation {

double scaleRatio(KEPoint center, KEPoint start, KEPoint current) {
    const double startDistance = std::hypot(start.x - center.x, start.y - center.y);
    // A drag that starts on the centre has no distance to compare with: no change.
    if (startDistance < 1e-9) {
        return 1.0;
    }
    return std::hypot(current.x - center.x, current.y - center.y) / startDistance;
}

KEPoint readoutLocation(KEPoint cursor, double scale) {
    const double s = scale > 0.0 ? scale : 1.0;
    return {s * std::round(cursor.x / s) + 10.0, s * std::round(cursor.y / s) - 20.0};
}

std::string readoutText(const std::string& formatted) {
    std::string text;
    for (const char c : formatted) {
        if (c == ':') {
            text += "\xE2\x80\x82"; // U+2002 EN SPACE
        } else {
            text += c;
        }
    }
    return text;
}

std::string positionText(KEPoint position) {
    return readoutText(canvasFormatted(KEValue::valueWithFloatVec2({position.x, position.y}),
                                       KEValueType::Vec2, KEFloatSubtype::Position));
}

std::string sizeText(KESize size) {
    return readoutText(canvasFormatted(KEValue::valueWithFloatVec2({size.width, size.height}),
                                       KEValueType::Vec2, KEFloatSubtype::Size));
}

std::string rotationText(double degrees) {
    return readoutText(
        canvasFormatted(KEValue::valueWithFloat(degrees), KEValueType::Float, KEFloatSubtype::Rotation));
}

} // namespace KECanvasManipulation

// ======== The readout

void KECanvasController::showReadout(const std::string& text, std::optional<KEPoint> cursor) {
    readout_ = {text, cursor ? KECanvasManipulation::readoutLocation(*cursor, screen().scale) : KEPoint{},
                true};
    // What the readout tells is drawn by the selected state's renderer in its next frame: the readout
    // changes on screen with that frame, in the same repaint (or shortly after, should none come).
    if (floatingHost_ && overlayWindow_ && activeRenderer() != nullptr) {
        floatingHost_->holdChanges(kReadoutHoldMilliseconds);
    }
    setOverlayText(text);
    placeReadout(cursor);
}

void KECanvasController::clearReadout() {
    readout_ = {};
    setOverlayText("");
}

void KECanvasController::showHeldReadout() {
    if (floatingHost_) {
        floatingHost_->showHeld();
    }
}

KECanvasReadoutView* KECanvasController::readoutView() const {
    return overlayWindow_ ? floatingHost_.data() : nullptr;
}

void KECanvasController::setOverlayText(const std::string& text) {
    if (text.empty()) {
        if (overlayWindow_) {
            overlayWindow_->hide();
            overlayWindow_.reset();
        }
        return;
    }
    if (!overlayWindow_) {
        auto* host = new KECanvasReadoutView;
        overlayWindow_ = std::make_unique<KEFloatingOverlayWindow>(this, host);
        if (!overlayWindow_->overlayView()) {
            // No window to show it over.
            delete host;
            overlayWindow_.reset();
            return;
        }
        floatingHost_ = host;
        overlayWindow_->show();
    }
    if (floatingHost_) {
        floatingHost_->setText(text);
    }
}

void KECanvasController::placeReadout(std::optional<KEPoint> cursor) {
    QWidget* overlay = overlayWindow_ ? overlayWindow_->overlayView() : nullptr;
    if (!overlay || !floatingHost_) {
        return;
    }
    // The pointer of a gesture on a state's screen; else wherever the pointer is.
    QPointF global = QCursor::pos();
    if (const KECanvasRenderComponent* component = renderComponentForState(selectedStateId_);
        component && cursor) {
        // The cursor is in the screen's points; the component stands magnified on the canvas.
        global = component->mapToGlobal(QPointF(cursor->x, cursor->y) * component->displayScale());
    }
    const QPointF local = floatingHost_->mapFromGlobal(global);
    const KEPoint place =
        KECanvasManipulation::readoutLocation({local.x(), local.y()}, overlay->devicePixelRatioF());
    floatingHost_->setMouseLocation({place.x, place.y});
}
