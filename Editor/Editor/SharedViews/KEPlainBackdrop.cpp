#include "KEPlainBackdrop.h"

#include "Paneware/KEView.h"

#include <QList>
#include <QObject>
#include <QPainter>
#include <QWidget>

#include <typeinfo>

namespace {

// Whether `container` leaves what lies behind it as it is: it says it draws nothing, or it is a plain
// view, which has no drawing of its own.
bool drawsNothing(const QWidget& container) {
    if (container.autoFillBackground()) {
        return false;
    }
    return dynamic_cast<const KEDrawsNothing*>(&container) != nullptr || typeid(container) == typeid(KEView);
}

// Whether a view that `parent` draws before `child` shows within `rect` (in `parent`'s coordinates): the
// fill would hide it.
bool earlierSiblingOverlaps(const QWidget& parent, const QWidget& child, const QRect& rect) {
    for (const QObject* object : parent.children()) {
        if (object == &child) {
            return false;
        }
        const auto* sibling = qobject_cast<const QWidget*>(object);
        if (sibling != nullptr && !sibling->isWindow() && sibling->isVisible() &&
            sibling->geometry().intersects(rect)) {
            return true;
        }
    }
    return false;
}

} // namespace

void KEPlainBackdrop::backdropChanged(QWidget& backdrop) {
    for (QWidget* view : backdrop.findChildren<QWidget*>()) {
        if (auto* fill = dynamic_cast<KEBackdropFill*>(view)) {
            fill->forgetBackdrop(*view);
        }
    }
}

std::optional<QColor> KEPlainColorBehind(const QWidget& view) {
    if (!view.isVisible()) {
        return std::nullopt;
    }
    QRect rect = view.rect();
    const QWidget* child = &view;
    for (const QWidget* parent = view.parentWidget(); parent != nullptr && !child->isWindow();
         child = parent, parent = parent->parentWidget()) {
        rect = rect.translated(child->pos()) & parent->rect();
        if (rect.isEmpty() || earlierSiblingOverlaps(*parent, *child, rect)) {
            return std::nullopt;
        }
        if (const auto* backdrop = dynamic_cast<const KEPlainBackdrop*>(parent)) {
            return backdrop->plainColorCovering(rect);
        }
        if (!drawsNothing(*parent)) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

void KEBackdropFill::refreshBackdrop(QWidget& view) {
    view.setAttribute(Qt::WA_OpaquePaintEvent, KEPlainColorBehind(view).has_value());
}

void KEBackdropFill::fillBackdrop(QWidget& view, QPainter& painter) {
    // A view not marked opaque was painted over what Qt painted behind it.
    if (!view.testAttribute(Qt::WA_OpaquePaintEvent)) {
        return;
    }
    if (const std::optional<QColor> color = KEPlainColorBehind(view)) {
        painter.fillRect(view.rect(), *color);
        return;
    }
    // Nothing behind this view was painted for this frame, and nothing can stand in for it here.
    forgetBackdrop(view);
    if (QWidget* parent = view.parentWidget()) {
        parent->update(view.geometry());
    }
}

void KEBackdropFill::forgetBackdrop(QWidget& view) {
    view.setAttribute(Qt::WA_OpaquePaintEvent, false);
}
