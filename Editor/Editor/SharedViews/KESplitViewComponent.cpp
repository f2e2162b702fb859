#include "KESplitViewComponent.h"

#include "Outcome/KELog.h"
#include "Paneware/KEView.h"

#include "Quiltwork/component_attributes.h"
#include "Quiltwork/component_scope.h"
#include "Quiltwork/composite_component.h"


#include <algorithm>

using namespace kelvo::quiltwork;

namespace {

const QWViewClass& paneViewClass() {
    static const QWViewClass viewClass("KEView", [] { return new KEView; });
    return viewClass;
}

} // namespace

KESplitViewComponent::KESplitViewComponent(QWComponentViewConfiguration view, QWComponentSize size)
    : QWComponent(std::move(view), size) {}

std::shared_ptr<const KESplitViewComponent> KESplitViewComponent::newWithView(QWComponentViewConfiguration view,
                                                                              QWComponentSize size,
                                                                              KESplitViewComponentStyle style,
                                                                              std::vector<KESplitViewComponentChild> children) {
    QWComponentScope scope(typeid(KESplitViewComponent));
    if (!KEAssert(view.hasView(), "Can't pass a nil class here")) {
        return nullptr;
    }
    auto component = std::shared_ptr<KESplitViewComponent>(new KESplitViewComponent(std::move(view), size));
    component->style_ = style;
    component->children_ = std::move(children);
    return component;
}

QWComponentLayout KESplitViewComponent::computeLayoutThatFits(const QWSizeRange& constrainedSize,
                                                              const QWComponentSize& restrictedToSize,
                                                              QWSize parentSize) const {
    const bool horizontal = style_.direction == 1;
    const QWSizeRange outer = constrainedSize.intersect(restrictedToSize.resolve(parentSize));
    const double along = horizontal ? parentSize.width : parentSize.height;
    const double across = horizontal ? parentSize.height : parentSize.width;
    double origin = 0;
    std::vector<QWComponentLayoutChild> placed;
    for (const KESplitViewComponentChild& child : children_) {
        if (!child.component) {
            continue;
        }
        const auto pane = QWCompositeComponent::newWithView({paneViewClass(), {}}, child.component);
        // Fixed extents beyond the parent leave nothing, never less, for the panes after them.
        const double extent = std::max(0.0, child.size.resolve(std::max(0.0, along - origin), along));
        const QWSize size = horizontal ? QWSize{extent, across} : QWSize{across, extent};
        QWComponentLayout layout = pane->layoutThatFits(QWSizeRange::exact(size), parentSize);
        const QWPoint position = horizontal ? QWPoint{origin, 0} : QWPoint{0, origin};
        origin += horizontal ? layout.size().width : layout.size().height;
        placed.push_back({position, std::move(layout)});
    }
    return QWComponentLayout(self(), outer.clamp(parentSize), std::move(placed));
}

std::shared_ptr<QWComponentController> KESplitViewComponent::newController() const {
    return std::make_shared<KESplitViewComponentController>();
}

void KESplitViewComponentController::componentWillRelinquishView() {
    if (auto* delegating = dynamic_cast<QWDelegatingView*>(viewContext().view)) {
        delegating->setComponentDelegateForwarder("setDelegate:", nullptr);
    }
    QWComponentController::componentWillRelinquishView();
}
