#include "Paneware/KEImageView.h"

#include "Paneware/KEDraggedFiles.h"
#include "Paneware/KEView.h"

#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>

KEImageViewDelegate::~KEImageViewDelegate() = default;

bool KEImageViewDelegate::implementsMessage(KEImageViewDelegateMessage) const {
    return true;
}
void KEImageViewDelegate::imageViewUpdatedResourceWithURL(KEImageView&, const QUrl&) {}
void KEImageViewDelegate::imageViewUpdatedResourceWithData(KEImageView&, const QByteArray&, const QString&) {}
void KEImageViewDelegate::imageViewDidDeleteResource(KEImageView&) {}

namespace {

// The first path whose extension is one of `extensions`, or an empty string.
QString firstAllowed(const QStringList& paths, const std::vector<std::string>& extensions) {
    for (const QString& path : paths) {
        if (KEHasExtensionIn(path, extensions)) {
            return path;
        }
    }
    return {};
}

} // namespace

KEImageView::KEImageView(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
    setAcceptDrops(false);
}

KEImageView::KEImageView(const QRect& frame, QWidget* parent) : KEImageView(parent) {
    setGeometry(frame);
}

KEImageView::~KEImageView() = default;

void KEImageView::setUserInteractionEnabled(bool enabled) {
    userInteractionEnabled_ = enabled;
    setAttribute(Qt::WA_TransparentForMouseEvents, !enabled);
}

QWidget* KEImageView::hitTest(QPoint point) const {
    return KEHitTest(this, point, userInteractionEnabled_);
}

void KEImageView::setShowFocusRingWhenDropTarget(bool show) {
    if (show != showFocusRingWhenDropTarget_) {
        showFocusRingWhenDropTarget_ = show;
        update();
    }
}

void KEImageView::setImage(const QImage& image) {
    image_ = image;
    update();
}

void KEImageView::setImageScaling(KEImageScaling scaling) {
    imageScaling_ = scaling;
    update();
}

void KEImageView::setBackgroundBrush(const QBrush& brush) {
    background_ = brush;
    update();
}

void KEImageView::setEditable(bool editable) {
    editable_ = editable;
    // As an image well does, it takes the focus and drops only while editable.
    setFocusPolicy(editable ? Qt::StrongFocus : Qt::NoFocus);
    setAcceptDrops(editable);
    if (!editable && isDragTarget_) {
        setDragTarget(false);
    }
}

QRectF KEImageView::imageRect() const {
    const QRectF bounds = rect();
    if (image_.isNull()) {
        return {};
    }
    QSizeF size = image_.deviceIndependentSize();
    switch (imageScaling_) {
    case KEImageScaling::axesIndependently:
        return bounds;
    case KEImageScaling::none:
        break;
    case KEImageScaling::proportionallyDown:
        if (size.width() <= bounds.width() && size.height() <= bounds.height()) {
            break;
        }
        size = size.scaled(bounds.size(), Qt::KeepAspectRatio);
        break;
    case KEImageScaling::proportionallyUpOrDown:
        size = size.scaled(bounds.size(), Qt::KeepAspectRatio);
        break;
    }
    return {bounds.center() - QPointF(size.width() / 2, size.height() / 2), size};
}

void KEImageView::paste() {
    KEImageViewDelegate* delegate = delegate_.get();
    if (!canAcceptImageData_ || delegate == nullptr) {
        return;
    }
    const QStringList types = delegate->allowedPastedDataContentTypesForImageView(*this);
    const std::vector<std::string> extensions = delegate->allowedFileExtensionsForImageView(*this);
    const QMimeData* clipboard = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (clipboard == nullptr) {
        return;
    }
    QString best;
    for (const QString& type : types) {
        if (clipboard->hasFormat(type)) {
            best = type;
            break;
        }
    }
    if (best.isEmpty()) {
        return;
    }
    delegate = delegate_.get();
    if (delegate == nullptr) {
        return;
    }
    if (best == QLatin1String(kKEFileNamesPasteboardType)) {
        const QString path = firstAllowed(KEDraggedFilePaths(clipboard), extensions);
        if (!path.isEmpty() &&
            delegate->implementsMessage(KEImageViewDelegateMessage::updatedResourceWithURL)) {
            delegate->imageViewUpdatedResourceWithURL(*this, QUrl::fromLocalFile(path));
        }
        return;
    }
    const QByteArray data = clipboard->data(best);
    if (delegate->implementsMessage(KEImageViewDelegateMessage::updatedResourceWithData)) {
        delegate->imageViewUpdatedResourceWithData(*this, data, best);
    }
}

void KEImageView::deleteBackward() {
    KEImageViewDelegate* delegate = delegate_.get();
    if (delegate != nullptr && delegate->implementsMessage(KEImageViewDelegateMessage::didDeleteResource)) {
        delegate->imageViewDidDeleteResource(*this);
    }
}

void KEImageView::copy() {
    if (allowsCutCopyPaste_ && !image_.isNull()) {
        QGuiApplication::clipboard()->setImage(image_);
    }
}

void KEImageView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (background_.style() != Qt::NoBrush) {
        painter.fillRect(rect(), background_);
    }
    if (!image_.isNull()) {
        painter.drawImage(imageRect(), image_);
    }
    if ((showFocusRingWhenDropTarget_ && isDragTarget_) || hasFocus()) {
        // The ring around the bounds inset by 2 points, drawn inside the view so no parent clips it.
        QColor ring = palette().color(QPalette::Highlight);
        ring.setAlphaF(0.75f);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(ring, 3));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 3, 3);
    }
}

void KEImageView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Backspace && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        deleteBackward();
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        paste();
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    QWidget::keyPressEvent(event);
}

void KEImageView::dragEnterEvent(QDragEnterEvent* event) {
    setDragTarget(true);
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void KEImageView::dragMoveEvent(QDragMoveEvent* event) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void KEImageView::dragLeaveEvent(QDragLeaveEvent* event) {
    setDragTarget(false);
    event->accept();
}

void KEImageView::dropEvent(QDropEvent* event) {
    if (performDrop(event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
    }
    setDragTarget(false);
}

void KEImageView::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void KEImageView::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void KEImageView::setDragTarget(bool target) {
    if (target != isDragTarget_) {
        isDragTarget_ = target;
        update();
    }
}

bool KEImageView::performDrop(const QMimeData* data) {
    KEImageViewDelegate* delegate = delegate_.get();
    if (delegate == nullptr || data == nullptr) {
        return false;
    }
    const std::vector<std::string> extensions = delegate->allowedFileExtensionsForImageView(*this);
    QString path;
    if (KEHasFileNameList(data)) {
        path = firstAllowed(KEDraggedFilePaths(data), extensions);
    } else if (const KEFilePromiseProvider* promise = KEFilePromiseOf(data)) {
        const QStringList received = KEReceivePromisedFiles(
            *promise, [&extensions](const QString& name) { return KEHasExtensionIn(name, extensions); });
        path = received.isEmpty() ? QString() : received.front();
    }
    delegate = delegate_.get();
    if (path.isEmpty() || delegate == nullptr ||
        !delegate->implementsMessage(KEImageViewDelegateMessage::updatedResourceWithURL)) {
        return false;
    }
    delegate->imageViewUpdatedResourceWithURL(*this, QUrl::fromLocalFile(path));
    return true;
}
