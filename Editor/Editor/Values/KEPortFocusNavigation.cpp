#include "Values/KEPortFocusNavigation.h"

#include "SharedViews/KEStyle.h"

#include "Toolbin/collections.h"

#include <functional>
#include <vector>

using namespace kelvo::quiltwork;

namespace {

// What a layout visitor answers for a node.
enum class Visit {
    SkipChildren = 0,
    VisitChildren = 1,
    StopSiblings = 2, // this node's remaining siblings are not visited either
};

using Visitor = std::function<Visit(const QWComponentLayout& layout, QWRect frame)>;

// Depth first in layout order, each node framed in the root's coordinates. True when the node stops its
// siblings.
bool visitLayout(const QWComponentLayout& layout, QWRect frame, const Visitor& visitor) {
    const Visit answer = visitor(layout, frame);
    if (answer == Visit::VisitChildren) {
        for (const QWComponentLayoutChild& child : layout.children()) {
            const QWRect childFrame{{frame.origin.x + child.position.x, frame.origin.y + child.position.y},
                                    child.layout.size()};
            if (visitLayout(child.layout, childFrame, visitor)) {
                break;
            }
        }
    }
    return answer == Visit::StopSiblings;
}

void queryLayout(const QWComponentLayout& layout, const Visitor& visitor) {
    visitLayout(layout, QWRect{{0, 0}, layout.size()}, visitor);
}

// A path compared by value, for the neighbour search.
struct Candidate {
    KEComponentIndexPathRef path;
    bool operator==(const Candidate& other) const { return KEComponentIndexPath::isEqual(path, other.path); }
};

} // namespace

KEComponentIndexPathRef findNextEditingPortInDirection(const KEEditorFocusRef& focus,
                                                       const std::shared_ptr<const KEPatchModel>&,
                                                       KEPortTabbingDirection direction,
                                                       const QWComponentLayout& layout) {
    if (!focus) {
        return nullptr;
    }
    const std::uint64_t selectedPatch = focus->selectedPatch();
    KEComponentIndexPathRef result;
    queryLayout(layout, [&](const QWComponentLayout& node, QWRect) {
        const auto* container = dynamic_cast<const KEPortValueContainer*>(node.component().get());
        const std::uint64_t patch = container != nullptr ? container->portValueContainerPatch() : 0;
        const bool isContainer =
            patch == selectedPatch || (focus->responder() == KEEditorResponder::Canvas &&
                                       container != nullptr && container->isCanvasCombinerValuesStack());
        if (!isContainer) {
            return Visit::VisitChildren;
        }
        std::vector<Candidate> candidates;
        KEComponentIndexPathRef current;
        KEComponentIndexPathRef wholePort; // a host of the whole focused port
        queryLayout(node, [&](const QWComponentLayout& inner, QWRect) {
            const auto* host = dynamic_cast<const KEPortValueHostComponent*>(inner.component().get());
            if (host == nullptr) {
                return Visit::VisitChildren;
            }
            const KEComponentIndexPathRef& path = host->path();
            if (path && path->port() == focus->selectedPort()) {
                if (focus->selectedSubport() == KENotFound || focus->selectedSubport() == path->subport()) {
                    current = path;
                } else if (path->subport() == KENotFound) {
                    wholePort = path;
                }
            }
            if (path && host->canHaveFocus()) {
                candidates.push_back({path});
            }
            return Visit::SkipChildren;
        });
        const Candidate from{current ? current : wholePort};
        const Candidate* picked = kelvo::toolbin::firstObjectPassingTest(
            candidates, [](const Candidate&) { return true; }, from.path ? &from : nullptr,
            direction == KEPortTabbingDirection::Forward, true);
        if (picked != nullptr) {
            result = picked->path;
        }
        return Visit::StopSiblings;
    });
    return result;
}

std::uint64_t portVecValueIndexAtPoint(const QWComponentLayout& layout, QWPoint point,
                                       const KEVecValueComponent*) {
    const double widening = KEStyle::spacingBetweenSubportPortLabelAndValue();
    std::uint64_t result = KENotFound;
    queryLayout(layout, [&](const QWComponentLayout& node, QWRect frame) {
        // Half-open: the minimum edges belong to the rectangle, the maximum ones do not.
        const bool inside = point.x >= frame.origin.x &&
                            point.x < frame.origin.x + frame.size.width + widening &&
                            point.y >= frame.origin.y && point.y < frame.origin.y + frame.size.height;
        if (!inside) {
            return Visit::SkipChildren;
        }
        const QWComponent* component = node.component().get();
        if (const auto* label = dynamic_cast<const KEVecValueLabelComponent*>(component)) {
            result = label->index();
            return Visit::SkipChildren;
        }
        if (const auto* value = dynamic_cast<const KEVecValueSubvalueComponent*>(component)) {
            result = value->index();
            return Visit::SkipChildren;
        }
        return Visit::VisitChildren;
    });
    return result;
}

std::uint64_t portValueHostIndexAtPoint(QWPoint point, const KEPortValueHostComponent& host) {
    const KEPortValueHostComponentController* controller = host.hostController();
    if (controller == nullptr) {
        return KENotFound;
    }
    return portVecValueIndexAtPoint(controller->currentLayout(), point, nullptr);
}
