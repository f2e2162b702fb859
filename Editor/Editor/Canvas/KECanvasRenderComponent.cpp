#include "Canvas/KECanvasRenderComponent.h"

#include "Canvas/KECanvasController.h"
#include "Model/KEValueType.h"
#include "SharedViews/KEColors.h"
#include "SharedViews/KEGestureRecognizers.h"

#include "Viewforge/renderer.h"

#include <QDropEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <optional>

using kelvo::quiltwork::QWGestureRecognizer;
using kelvo::quiltwork::QWGestureRecognizerState;

namespace {

KECanvasGestureState canvasGestureStateOf(QWGestureRecognizerState state) {
    switch (state) {
    case QWGestureRecognizerState::Began:
        return KECanvasGestureState::Began;
    case QWGestureRecognizerState::Changed:
        return KECanvasGestureState::Changed;
    case QWGestureRecognizerState::Ended:
        return KECanvasGestureState::Ended;
    case QWGestureRecognizerState::Cancelled:
    case QWGestureRecognizerState::Failed:
        return KECanvasGestureState::Cancelled;
    case QWGestureRecognizerState::Possible:
        break;
    }
    return KECanvasGestureState::Possible;
}

std::uint64_t canvasModifierFlagsOf(Qt::KeyboardModifiers modifiers) {
    std::uint64_t flags = 0;
    if (modifiers.testFlag(Qt::ShiftModifier)) {
        flags |= KECanvasModifierFlag::Shift;
    }
    // Control stands for the Command key on this platform.
    if (modifiers.testFlag(Qt::ControlModifier) || modifiers.testFlag(Qt::MetaModifier)) {
        flags |= KECanvasModifierFlag::Command;
    }
    return flags;
}

// Escape ends the editing as Return does.
class KECanvasTextField final : public QLineEdit {
  public:
    using QLineEdit::QLineEdit;

  protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape) {
            event->accept();
            emit returnPressed();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
};

} // namespace

KECanvasRenderComponent::KECanvasRenderComponent(KECanvasController& canvas, std::uint64_t state, QWidget* parent)
    : KEDragDestinationView({.images = true, .videos = true, .sounds = true, .models = true}, parent),
      canvas_(&canvas), state_(state) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    click_ = new KECanvasClickGestureRecognizer([this](QWGestureRecognizer& r) { clicked(r); });
    drag_ = new KEDragGestureRecognizer([this](QWGestureRecognizer& r) { dragged(r); });
    drag_->setDelaysPrimaryMouseButtonEvents(false);
    doubleClick_ = new KEDoubleClickGestureRecognizer([this](QWGestureRecognizer& r) { doubleClicked(r); });
    for (QWGestureRecognizer* recognizer : {static_cast<QWGestureRecognizer*>(click_),
                                            static_cast<QWGestureRecognizer*>(drag_),
                                            static_cast<QWGestureRecognizer*>(doubleClick_)}) {
        recognizer->setDelegate(this);
        kelvo::quiltwork::QWAddGestureRecognizer(this, recognizer);
    }
    // A click on the screen gives the canvas the keyboard.
    setFocusPolicy(Qt::ClickFocus);
    setFocusProxy(&canvas);
    canvas.registerRenderComponent(this);
    screenChanged();
}

KECanvasRenderComponent::~KECanvasRenderComponent() {
    for (QWGestureRecognizer* recognizer : {static_cast<QWGestureRecognizer*>(click_),
                                            static_cast<QWGestureRecognizer*>(drag_),
                                            static_cast<QWGestureRecognizer*>(doubleClick_)}) {
        recognizer->setDelegate(nullptr);
    }
    if (canvas_) {
        canvas_->unregisterRenderComponent(this);
    }
}

kelvo::viewforge::KRRenderer* KECanvasRenderComponent::renderer() const {
    return canvas_ ? canvas_->rendererForState(state_) : nullptr;
}

bool KECanvasRenderComponent::recognizesTogether(KECanvasRenderRecognizer asked, KECanvasRenderRecognizer other) {
    return (asked == KECanvasRenderRecognizer::Click && other == KECanvasRenderRecognizer::Drag) ||
           (asked == KECanvasRenderRecognizer::DoubleClick && other == KECanvasRenderRecognizer::Click);
}

KECanvasRenderRecognizer KECanvasRenderComponent::kindOf(const QWGestureRecognizer& recognizer) const {
    if (&recognizer == drag_) {
        return KECanvasRenderRecognizer::Drag;
    }
    if (&recognizer == doubleClick_) {
        return KECanvasRenderRecognizer::DoubleClick;
    }
    return KECanvasRenderRecognizer::Click;
}

bool KECanvasRenderComponent::gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(
    QWGestureRecognizer& recognizer, QWGestureRecognizer& other) {
    // Recognizers of other views (the canvas's own, say) are not this component's to pair.
    if (other.view() != this) {
        return false;
    }
    return recognizesTogether(kindOf(recognizer), kindOf(other));
}

void KECanvasRenderComponent::screenChanged() {
    if (canvas_) {
        const KECanvasScreen screen = canvas_->canvasScreen();
        setFixedSize(static_cast<int>(std::ceil(screen.width * displayScale_)),
                     static_cast<int>(std::ceil(screen.height * displayScale_)));
    }
    update();
}

void KECanvasRenderComponent::setDisplayScale(double scale) {
    if (scale > 0.0 && std::isfinite(scale) && scale != displayScale_) {
        displayScale_ = scale;
        screenChanged();
        if (textEditorLayer_ != 0) {
            placeTextEditor();
        }
    }
}

QSize KECanvasRenderComponent::shownPixels(double ratio) const {
    return {static_cast<int>(std::lround(width() * ratio)), static_cast<int>(std::lround(height() * ratio))};
}

void KECanvasRenderComponent::rendererDidDraw() {
    const kelvo::viewforge::KRRenderer* renderer = this->renderer();
    if (!renderer || renderer != pictureRenderer_ || !pending_.image) {
        update();
        return;
    }
    // A frame that repeats the picture to show paints nothing; one that says what it changed since that
    // picture repaints that alone.
    kelvo::viewforge::KRRendererPicture next = renderer->outputPicture();
    if (next.number == pending_.number) {
        return;
    }
    // The widget's pixel ratio is looked up through its screen: asked once.
    const double ratio = devicePixelRatioF();
    const std::optional<QRegion> changed =
        KEShownPicture::changedRegion(pending_, next, shownPixels(ratio), ratio);
    pending_ = std::move(next);
    if (changed) {
        update(*changed);
    } else {
        update();
    }
}

void KECanvasRenderComponent::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    kelvo::viewforge::KRRenderer* renderer = this->renderer();
    // The picture fills the component, which is the screen in points. The renderer draws it at the scale
    // it is shown at, so that it needs no scaling here.
    const double ratio = devicePixelRatioF();
    if (renderer) {
        renderer->setPictureScale(displayScale_ * ratio);
    }
    if (renderer != pictureRenderer_ || !pending_.image) {
        picture_.reset();
        pictureRenderer_ = renderer;
        pending_ = renderer ? renderer->outputPicture() : kelvo::viewforge::KRRendererPicture{};
    }
    const QImage& picture = picture_.show(pending_, shownPixels(ratio), ratio);
    if (picture.isNull()) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    // One rectangle of the region at a time: clipped to a rectangle the picture is copied row by row,
    // clipped to a region it is blended span by span, handed out to a pool of threads.
    for (const QRect& asked : event->region()) {
        painter.setClipRect(asked);
        painter.drawImage(QPointF(0.0, 0.0), picture);
    }
}

// Points are where the pointer is (the last event of the press): a drag recognizer's own location lags
// behind by the movement it waited for before it began.
void KECanvasRenderComponent::clicked(QWGestureRecognizer& recognizer) {
    if (!canvas_) {
        return;
    }
    const QPointF at =
        screenPoint(recognizer.convertWindowLocation(recognizer.lastEvent().locationInWindow, this));
    const KEPoint point{at.x(), at.y()};
    switch (recognizer.state()) {
    case QWGestureRecognizerState::Began:
        canvas_->mouseDownInState(state_, point, canvasModifierFlagsOf(recognizer.lastEvent().modifiers));
        break;
    case QWGestureRecognizerState::Ended:
        canvas_->mouseUpInState(state_, point);
        break;
    default:
        break;
    }
}

void KECanvasRenderComponent::doubleClicked(QWGestureRecognizer& recognizer) {
    if (canvas_ && recognizer.state() == QWGestureRecognizerState::Ended) {
        const QPointF at =
            screenPoint(recognizer.convertWindowLocation(recognizer.lastEvent().locationInWindow, this));
        canvas_->mouseDoubleClickedInState(state_, {at.x(), at.y()});
    }
}

void KECanvasRenderComponent::dragged(QWGestureRecognizer& recognizer) {
    if (!canvas_) {
        return;
    }
    const QPointF at =
        screenPoint(recognizer.convertWindowLocation(recognizer.lastEvent().locationInWindow, this));
    const KEPoint point{at.x(), at.y()};
    const KECanvasGestureState state = canvasGestureStateOf(recognizer.state());
    if (state == KECanvasGestureState::Began) {
        dragDuplicates_ = recognizer.lastEvent().modifiers.testFlag(Qt::AltModifier);
    }
    switch (state) {
    case KECanvasGestureState::Began:
    case KECanvasGestureState::Changed:
        canvas_->mouseDraggedInState(state_, point, state, dragDuplicates_);
        break;
    case KECanvasGestureState::Ended:
    case KECanvasGestureState::Cancelled:
        // The release ends a move, a rubber band or a tool's drawing alike.
        canvas_->mouseUpInState(state_, point);
        dragDuplicates_ = false;
        break;
    case KECanvasGestureState::Possible:
        break;
    }
}

void KECanvasRenderComponent::showTextEditor(std::uint64_t layer, const QRect& frame, const QString& text,
                                             const QFont& font, double fontSize) {
    if (!textEditor_) {
        textEditor_ = new KECanvasTextField(this);
        textEditor_->setFrame(false);
        textEditor_->setPlaceholderText(QStringLiteral("Type something"));
        QPalette palette = textEditor_->palette();
        palette.setColor(QPalette::Base, KEColors::oveCanvasTextEditingBackgroundColor().qColor());
        palette.setColor(QPalette::Text, KEColors::oveCanvasTextEditingForegroundColor().qColor());
        textEditor_->setPalette(palette);
        connect(textEditor_, &QLineEdit::textEdited, this, [this](const QString& typed) {
            if (canvas_ && textEditorLayer_ != 0) {
                canvas_->changedTextForLayer(typed.toStdString(), textEditorLayer_);
            }
        });
        connect(textEditor_, &QLineEdit::returnPressed, this, [this] {
            if (canvas_ && textEditorLayer_ != 0) {
                canvas_->endTextEditingForLayer(textEditorLayer_);
            }
        });
    }
    textEditorLayer_ = layer;
    textEditorFrame_ = frame;
    textEditorFont_ = font;
    textEditorFontSize_ = fontSize;
    textEditor_->setText(text);
    placeTextEditor();
    textEditor_->show();
    textEditor_->setFocus(Qt::OtherFocusReason);
}

void KECanvasRenderComponent::placeTextEditor() {
    // The frame and the font are in the screen's points; the field stands on the magnified component, so
    // both take the magnification, as the layer's text does when drawn.
    QFont font = textEditorFont_;
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(textEditorFontSize_ * displayScale_))));
    textEditor_->setFont(font);
    QRect shown = QRectF(QPointF(textEditorFrame_.topLeft()) * displayScale_,
                         QSizeF(textEditorFrame_.size()) * displayScale_)
                      .toRect();
    // A new layer has no size yet: the field still needs room to type in.
    shown.setWidth(std::max(shown.width(), 120));
    shown.setHeight(std::max(shown.height(), textEditor_->sizeHint().height()));
    textEditor_->setGeometry(shown);
}

void KECanvasRenderComponent::hideTextEditor() {
    textEditorLayer_ = 0;
    if (textEditor_) {
        textEditor_->hide();
    }
}

void KECanvasRenderComponent::dropEvent(QDropEvent* event) {
    // The hooks hear of the files only: whether Alt was held is the drop's.
    dropIsLive_ = event->modifiers().testFlag(Qt::AltModifier);
    KEDragDestinationView::dropEvent(event);
    dropIsLive_ = false;
}

void KECanvasRenderComponent::acceptDraggedImages(const QStringList& paths, QPointF point) {
    dropped(paths, static_cast<std::uint8_t>(KEValueType::Image), point);
}

void KECanvasRenderComponent::acceptDraggedVideos(const QStringList& paths, QPointF point) {
    dropped(paths, static_cast<std::uint8_t>(KEValueType::Video), point);
}

void KECanvasRenderComponent::acceptDraggedSounds(const QStringList& paths, QPointF point) {
    dropped(paths, static_cast<std::uint8_t>(KEValueType::Sound), point);
}

void KECanvasRenderComponent::acceptDraggedModels(const QStringList& paths, QPointF point) {
    dropped(paths, static_cast<std::uint8_t>(KEValueType::Model), point);
}

void KECanvasRenderComponent::dropped(const QStringList& paths, std::uint8_t type, QPointF point) {
    if (!canvas_ || paths.isEmpty()) {
        return;
    }
    std::vector<std::string> files;
    files.reserve(static_cast<std::size_t>(paths.size()));
    for (const QString& path : paths) {
        files.push_back(path.toStdString());
    }
    const QPointF at = screenPoint(point);
    canvas_->addedResourceFiles(state_, files, type, {at.x(), at.y()}, dropIsLive_);
}
