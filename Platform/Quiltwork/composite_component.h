// QWCompositeComponent: a component made of one other component, or of none. Screens and kit components
// derive from it to give a subtree a class of its own (for its controller, its actions and finding it in
// a layout) and, optionally, a view that holds the child's views.
//
// It has no size of its own: it takes its child's layout as it is, passing the range and the parent size
// through unchanged. Without a child it is empty at the smallest size its range allows.

#pragma once

#include "Quiltwork/component.h"

namespace kelvo::quiltwork {

class QWCompositeComponent : public QWComponent {
  public:
    static std::shared_ptr<const QWCompositeComponent> newWithComponent(QWComponentRef component);
    static std::shared_ptr<const QWCompositeComponent> newWithView(QWComponentViewConfiguration view,
                                                                   QWComponentRef component);

    // May be null.
    const QWComponentRef& child() const { return child_; }

    using QWComponent::computeLayoutThatFits;
    QWComponentLayout computeLayoutThatFits(const QWSizeRange& constrainedSize,
                                            const QWComponentSize& restrictedToSize,
                                            QWSize relativeToParentSize) const override;

  protected:
    QWCompositeComponent(QWComponentViewConfiguration view, QWComponentRef component);

  private:
    QWComponentRef child_;
};

} // namespace kelvo::quiltwork
