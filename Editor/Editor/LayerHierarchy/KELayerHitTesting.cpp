#include "LayerHierarchy/KELayerHitTesting.h"

#include "LayerHierarchy/Components/KELayerHierarchyComponent.h"
#include "LayerHierarchy/Components/KELayerRowComponent.h"
#include "LayerHierarchy/Components/KELayerRowDropComponent.h"
#include "LayerHierarchy/KELayoutQuery.h"

#include "SharedViews/KEScrollComponent.h"

using namespace kelvo::quiltwork;

namespace {

const KELayerRowComponent* rowOf(const QWComponentLayout& layout) {
    return dynamic_cast<const KELayerRowComponent*>(layout.component().get());
}

} // namespace

std::uint64_t layerRowAtPoint(QWPoint point, const QWComponentLayout& layout) {
    std::uint64_t found = 0;
    KELayoutQueryInScroll(layout, [&](const QWComponentLayout& child, QWRect frame) {
        const KELayerRowComponent* row = rowOf(child);
        if (row == nullptr) {
            return KELayoutQueryAnswer::Enter;
        }
        if (KEFrameContainsPoint(frame, point)) {
            found = row->identifier();
        }
        return KELayoutQueryAnswer::Skip;
    });
    return found;
}

QWPoint layerRowOffsetAtPoint(QWPoint point, std::uint64_t layer, const QWComponentLayout& layout) {
    QWPoint offset{0, 0};
    KELayoutQueryInScroll(layout, [&](const QWComponentLayout& child, QWRect frame) {
        const KELayerRowComponent* row = rowOf(child);
        if (row == nullptr) {
            return KELayoutQueryAnswer::Enter;
        }
        if (row->identifier() != layer) {
            return KELayoutQueryAnswer::Skip;
        }
        offset = {point.x - frame.origin.x, point.y - frame.origin.y};
        return KELayoutQueryAnswer::Stop;
    });
    return offset;
}

std::int64_t layerDropIndexAtPoint(QWPoint point, const QWComponentLayout& layout) {
    const QWSize size = layout.size();
    if (!KEFrameContainsPoint({{0, 0}, size}, point)) {
        return KERowNotFound;
    }
    std::int64_t found = KERowNotFound;
    // The index after the last row visited. Only the rows near what shows are laid out, so a row's index
    // comes from the list that holds it, not from how many rows were visited before it.
    std::int64_t next = 0;
    std::int64_t fallback = KERowNotFound;
    bool indicatorSeen = false;
    const KELayerListStackComponent* list = nullptr;
    KELayoutQueryInScroll(layout, [&](const QWComponentLayout& child, QWRect frame) {
        if (found != KERowNotFound) {
            return KELayoutQueryAnswer::Enter;
        }
        if (const auto* stack = dynamic_cast<const KELayerListStackComponent*>(child.component().get())) {
            list = stack;
            return KELayoutQueryAnswer::Enter;
        }
        if (rowOf(child) != nullptr) {
            const std::optional<std::size_t> index = list != nullptr ? list->rowIndexOfChild(child.component().get())
                                                                     : std::nullopt;
            const std::int64_t row = index ? static_cast<std::int64_t>(*index) : next;
            const double top = frame.origin.y;
            const double height = frame.size.height;
            if (top + 0.5 * height > point.y) {
                found = row;
            }
            if (fallback == KERowNotFound && top + height > point.y) {
                fallback = row;
            }
            next = row + 1;
            return KELayoutQueryAnswer::Skip;
        }
        if (dynamic_cast<const KELayerRowDropComponent*>(child.component().get()) != nullptr) {
            indicatorSeen = true;
            return KELayoutQueryAnswer::Skip;
        }
        return KELayoutQueryAnswer::Enter;
    });
    if (found == KERowNotFound) {
        return next;
    }
    return indicatorSeen ? found : fallback;
}

QWidget* layerRowViewForLayer(std::uint64_t layer, const QWComponentLayout& layout) {
    QWidget* view = nullptr;
    KELayoutQueryInScroll(layout, [&](const QWComponentLayout& child, QWRect) {
        const KELayerRowComponent* row = rowOf(child);
        if (row == nullptr) {
            return KELayoutQueryAnswer::Enter;
        }
        if (row->identifier() == layer) {
            view = row->viewContext().view;
        }
        return KELayoutQueryAnswer::Skip;
    });
    return view;
}

QWidget* layerHierarchyEnclosingScrollView(const QWComponentLayout& layout) {
    const KEScrollComponent* found = nullptr;
    KELayoutQuery(layout, KELayoutQueryDirection::Forward, [&](const QWComponentLayout& child, QWRect) {
        const auto* scroll = dynamic_cast<const KEScrollComponent*>(child.component().get());
        if (found == nullptr && scroll != nullptr &&
            dynamic_cast<const KELayerHierarchyComponent*>(scroll->content().get()) != nullptr) {
            found = scroll;
            return KELayoutQueryAnswer::Skip;
        }
        return KELayoutQueryAnswer::Enter;
    });
    return found != nullptr ? found->viewContext().view : nullptr;
}
