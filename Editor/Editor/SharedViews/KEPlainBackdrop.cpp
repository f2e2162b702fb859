#include "KEPlainBackdrop.h"

#include "Paneware/KEScrollView.h"
#include "Paneware/KEView.h"

#include <QAbstractScrollArea>
#include <QBrush>
#include <QFrame>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPainter>
#include <QScrollArea>
#include <QWidget>

#include <typeinfo>

namespace {

// Scroll areas whose own painting is known: the frame and the corner between the bars, beside the viewport.
bool isPlainScrollArea(const QWidget& view) {
    return typeid(view) == typeid(KEScrollView) || typeid(view) == typeid(QScrollArea);
}

// Whether `view` draws nothing of its own beneath its children, its background aside; over `child` when
// one is given (the walk comes up through it). A view with an effect (an opacity) changes what it holds.
bool drawsNothingOfItsOwn(const QWidget& view, const QWidget* child) {
    if (view.graphicsEffect() != nullptr || view.testAttribute(Qt::WA_StyledBackground)) {
        return false;
    }
    // A plain KEView is no KEDrawsNothing: known by its type alone, before the cast looks through the
    // classes of the rest.
    if (typeid(view) == typeid(KEView)) {
        return true;
    }
    if (const auto* marked = dynamic_cast<const KEDrawsNothing*>(&view)) {
        return marked->drawsNothingNow();
    }
    if (isPlainScrollArea(view)) {
        const auto& area = static_cast<const QAbstractScrollArea&>(view);
        return child != nullptr && child == area.viewport() && area.frameShape() == QFrame::NoFrame;
    }
    // A viewport's paint events go to its scroll area. Other plain widgets may be drawn by whoever filters
    // their events.
    if (typeid(view) == typeid(QWidget)) {
        const auto* area = qobject_cast<const QAbstractScrollArea*>(view.parentWidget());
        return area != nullptr && area->viewport() == &view && isPlainScrollArea(*area);
    }
    return false;
}

// The background Qt paints for `view`: its background role's brush when it fills its background (none
// painted: transparent). None when that is not one colour, or when nothing is painted and the view says
// it covers its bounds.
std::optional<QColor> backgroundOf(const QWidget& view) {
    if (view.testAttribute(Qt::WA_OpaquePaintEvent)) {
        return std::nullopt;
    }
    if (!view.autoFillBackground() || view.testAttribute(Qt::WA_NoSystemBackground)) {
        return QColor(Qt::transparent);
    }
    const QBrush& brush = view.palette().brush(view.backgroundRole());
    if (brush.style() == Qt::NoBrush) {
        return QColor(Qt::transparent);
    }
    if (brush.style() != Qt::SolidPattern) {
        return std::nullopt;
    }
    return brush.color();
}

bool hasVisibleChildWithin(const QWidget& view, const QRect& rect) {
    for (const QObject* object : view.children()) {
        if (!object->isWidgetType()) {
            continue;
        }
        const auto* child = static_cast<const QWidget*>(object);
        if (!child->isWindow() && child->isVisible() && child->geometry().intersects(rect)) {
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

std::optional<KEBehindView> KEBehindView::of(const QWidget& view) {
    if (!view.isVisible()) {
        return std::nullopt;
    }
    KEBehindView behind;
    enum class Walk { On, Done, Refused };
    // A background, topmost first: an opaque one hides everything beneath it.
    const auto addBackground = [&behind](const QColor& color) {
        if (color.alpha() == 255) {
            behind.base_ = color;
            return Walk::Done;
        }
        if (color.alpha() == 0) {
            return Walk::On;
        }
        if (behind.backgroundCount_ == kMaxBackgrounds) {
            return Walk::Refused;
        }
        behind.backgrounds_[behind.backgroundCount_++] = color;
        return Walk::On;
    };
    // An earlier view that reaches into `rect` (in the coordinates of the parent, where the view's origin
    // is `origin`), topmost first: nothing there, a plain background covering all of it, or a view that
    // draws itself again over what lies beneath it, which must then be plain, unless it draws nothing in
    // its part.
    const auto addEarlier = [&](const QWidget& earlier, const QRect& rect, QPoint origin) {
        const QRect reach = earlier.geometry() & rect;
        const QRect part = reach.translated(-earlier.pos());
        if (!earlier.mask().isEmpty() || hasVisibleChildWithin(earlier, part)) {
            return Walk::Refused;
        }
        const std::optional<QColor> background = backgroundOf(earlier);
        if (drawsNothingOfItsOwn(earlier, nullptr) && background) {
            if (background->alpha() == 0) {
                return Walk::On;
            }
            if (earlier.geometry().contains(rect)) {
                return addBackground(*background);
            }
        }
        const auto* again = dynamic_cast<const KEDrawsAgain*>(&earlier);
        // Qt fills nothing beneath it (one marked opaque fills itself, which drawsWithin answers for), and it
        // draws nothing there.
        const bool fillsNothing =
            earlier.testAttribute(Qt::WA_OpaquePaintEvent) || (background && background->alpha() == 0);
        if (again != nullptr && fillsNothing && earlier.graphicsEffect() == nullptr &&
            !earlier.testAttribute(Qt::WA_StyledBackground) && !again->drawsWithin(part)) {
            return Walk::On;
        }
        if (again == nullptr || !again->drawsAgainNow() || behind.backgroundCount_ > 0 ||
            behind.overlapCount_ == kMaxOverlaps || earlier.graphicsEffect() != nullptr) {
            return Walk::Refused;
        }
        behind.overlaps_[behind.overlapCount_++] = {again, part, reach.topLeft() - origin};
        return Walk::On;
    };

    QRect rect = view.rect();
    QPoint origin; // the view's origin in `parent`'s coordinates
    const QWidget* child = &view;
    for (const QWidget* parent = view.parentWidget(); parent != nullptr && !child->isWindow();
         child = parent, parent = parent->parentWidget()) {
        origin += child->pos();
        rect = rect.translated(child->pos()) & parent->rect();
        if (rect.isEmpty() || parent->graphicsEffect() != nullptr) {
            return std::nullopt;
        }
        // What `parent` draws before `child`, from the top down.
        const QObjectList& siblings = parent->children();
        for (qsizetype i = siblings.indexOf(child) - 1; i >= 0; --i) {
            if (!siblings[i]->isWidgetType()) {
                continue;
            }
            const auto& earlier = *static_cast<const QWidget*>(siblings[i]);
            if (earlier.isWindow() || !earlier.isVisible() || !earlier.geometry().intersects(rect)) {
                continue;
            }
            switch (addEarlier(earlier, rect, origin)) {
            case Walk::On:
                break;
            case Walk::Done:
                return behind;
            case Walk::Refused:
                return std::nullopt;
            }
        }
        if (const auto* backdrop = dynamic_cast<const KEPlainBackdrop*>(parent)) {
            const std::optional<QColor> color = backdrop->plainColorCovering(rect);
            if (!color) {
                return std::nullopt;
            }
            behind.base_ = *color;
            return behind;
        }
        const std::optional<QColor> background = backgroundOf(*parent);
        if (!background || !drawsNothingOfItsOwn(*parent, child)) {
            return std::nullopt;
        }
        switch (addBackground(*background)) {
        case Walk::On:
            break;
        case Walk::Done:
            return behind;
        case Walk::Refused:
            return std::nullopt;
        }
    }
    return std::nullopt;
}

QColor KEBehindView::color() const {
    if (backgroundCount_ == 0) {
        return base_;
    }
    // Blended as the raster engine blends them onto the window.
    QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
    pixel.fill(base_);
    QPainter painter(&pixel);
    for (std::size_t i = backgroundCount_; i > 0; --i) {
        painter.fillRect(pixel.rect(), backgrounds_[i - 1]);
    }
    painter.end();
    return pixel.pixelColor(0, 0);
}

void KEBehindView::paint(QWidget& view, QPainter& painter) const {
    painter.fillRect(view.rect(), base_);
    for (std::size_t i = backgroundCount_; i > 0; --i) {
        painter.fillRect(view.rect(), backgrounds_[i - 1]);
    }
    for (std::size_t i = overlapCount_; i > 0; --i) {
        const Overlap& overlap = overlaps_[i - 1];
        painter.save();
        painter.translate(overlap.at - overlap.part.topLeft());
        painter.setClipRect(overlap.part, Qt::IntersectClip);
        overlap.view->drawAgain(painter);
        painter.restore();
    }
}

std::optional<QColor> KEPlainColorBehind(const QWidget& view) {
    const std::optional<KEBehindView> behind = KEBehindView::of(view);
    return behind ? std::optional<QColor>(behind->color()) : std::nullopt;
}

void KEBackdropFill::refreshBackdrop(QWidget& view) {
    view.setAttribute(Qt::WA_OpaquePaintEvent, KEBehindView::of(view).has_value());
}

void KEBackdropFill::fillBackdrop(QWidget& view, QPainter& painter) {
    // A view not marked opaque was painted over what Qt painted behind it.
    if (!view.testAttribute(Qt::WA_OpaquePaintEvent)) {
        return;
    }
    if (const std::optional<KEBehindView> behind = KEBehindView::of(view)) {
        behind->paint(view, painter);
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
