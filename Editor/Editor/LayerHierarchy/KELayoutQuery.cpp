// The layout walks.

#include "LayerHierarchy/KELayoutQuery.h"

#include "SharedViews/KEScrollComponent.h"

#include "Quiltwork/component.h"

#include <QAbstractScrollArea>
#include <QScrollBar>

using namespace kelvo::quiltwork;

namespace {

// Walks the children of `layout` (whose frame starts at `origin`); true when a visitor answered Stop at
// this level.
template <class Visit>
void walkChildren(const QWComponentLayout& layout, QWPoint origin, KELayoutQueryDirection direction, const Visit& visit) {
    const auto& children = layout.children();
    const std::size_t count = children.size();
    for (std::size_t n = 0; n < count; ++n) {
        const QWComponentLayoutChild& child =
            children[direction == KELayoutQueryDirection::Forward ? n : count - 1 - n];
        const QWRect frame{{origin.x + child.position.x, origin.y + child.position.y}, child.layout.size()};
        if (visit(child.layout, frame) == KELayoutQueryAnswer::Stop) {
            return;
        }
    }
}

KELayoutQueryAnswer visitPlain(const QWComponentLayout& layout, QWRect frame, KELayoutQueryDirection direction,
                               const KELayoutQueryVisitor& visitor) {
    const KELayoutQueryAnswer answer = visitor(layout, frame);
    if (answer == KELayoutQueryAnswer::Enter) {
        walkChildren(layout, frame.origin, direction, [&](const QWComponentLayout& child, QWRect childFrame) {
            return visitPlain(child, childFrame, direction, visitor);
        });
    }
    return answer;
}

struct InScroll {
    const KELayoutQueryVisitor& visitor;
    const std::function<QWPoint(const KEScrollComponent&)>& offset;
    bool stoppedInside = false;

    KELayoutQueryAnswer visit(const QWComponentLayout& layout, QWRect frame, bool insideScroll) {
        const KELayoutQueryAnswer answer = visitor(layout, frame);
        if (answer == KELayoutQueryAnswer::Stop) {
            stoppedInside = true;
        }
        if (answer != KELayoutQueryAnswer::Enter) {
            return answer;
        }
        const auto* scroll = dynamic_cast<const KEScrollComponent*>(layout.component().get());
        if (scroll == nullptr || insideScroll) {
            walkChildren(layout, frame.origin, KELayoutQueryDirection::Forward,
                         [&](const QWComponentLayout& child, QWRect childFrame) {
                             return visit(child, childFrame, insideScroll);
                         });
            return answer;
        }
        // The contents appear shifted by the scroll offset; the scroll component itself is not.
        const QWPoint shift = offset ? offset(*scroll) : KEScrollOffsetOf(*scroll);
        const bool stoppedBefore = stoppedInside;
        stoppedInside = false;
        walkChildren(layout, {frame.origin.x - shift.x, frame.origin.y - shift.y}, KELayoutQueryDirection::Forward,
                     [&](const QWComponentLayout& child, QWRect childFrame) { return visit(child, childFrame, true); });
        const bool stopped = stoppedInside;
        stoppedInside = stoppedBefore || stopped;
        return stopped ? KELayoutQueryAnswer::Stop : KELayoutQueryAnswer::Skip;
    }
};

} // namespace

QWPoint KEScrollOffsetOf(const KEScrollComponent& scroll) {
    const auto* area = qobject_cast<const QAbstractScrollArea*>(scroll.viewContext().view);
    if (area == nullptr) {
        return {};
    }
    return {static_cast<double>(area->horizontalScrollBar()->value()),
            static_cast<double>(area->verticalScrollBar()->value())};
}

bool KEFrameContainsPoint(QWRect frame, QWPoint point) {
    return point.x >= frame.origin.x && point.x < frame.origin.x + frame.size.width && point.y >= frame.origin.y &&
           point.y < frame.origin.y + frame.size.height;
}

void KELayoutQuery(const QWComponentLayout& layout, KELayoutQueryDirection direction,
                   const KELayoutQueryVisitor& visitor) {
    visitPlain(layout, {{0, 0}, layout.size()}, direction, visitor);
}

void KELayoutQueryInScroll(const QWComponentLayout& layout, const KELayoutQueryVisitor& visitor,
                           const std::function<QWPoint(const KEScrollComponent&)>& scrollOffset) {
    InScroll walk{visitor, scrollOffset};
    walk.visit(layout, {{0, 0}, layout.size()}, false);
}
