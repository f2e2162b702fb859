// Two components laid out one over the other at the size of the first:
//
// - QWBackgroundLayoutComponent: a component with a background behind it. The component is laid out as
//   if it stood alone; the background is then laid out at exactly the component's size and lies under it.
// - QWOverlayLayoutComponent: a component with an overlay laid over it the same way, on top.
//
// Both take the component's size and have no size or view of their own. Their children are in drawing
// order, the lowest first: background then component, or component then overlay. A missing background
// or overlay leaves the component alone; without a component there is nothing to lay out, and the
// factories answer null.

#pragma once

#include "Quiltwork/component.h"

#include <memory>

namespace kelvo::quiltwork {

// What the two have in common: a component, and another at its size under or over it.
class QWLayeredLayoutComponent : public QWComponent {
  public:
    const QWComponentRef& component() const { return component_; }

    using QWComponent::computeLayoutThatFits;
    QWComponentLayout computeLayoutThatFits(const QWSizeRange& constrainedSize,
                                            const QWComponentSize& restrictedToSize,
                                            QWSize relativeToParentSize) const override;

  protected:
    enum class Layer { Under, Over };

    QWLayeredLayoutComponent(QWComponentRef component, QWComponentRef layered, Layer layer);

    // The background or the overlay; may be null.
    const QWComponentRef& layered() const { return layered_; }

  private:
    QWComponentRef component_;
    QWComponentRef layered_;
    Layer layer_;
};

class QWBackgroundLayoutComponent : public QWLayeredLayoutComponent {
  public:
    static std::shared_ptr<const QWBackgroundLayoutComponent> newWithComponent(QWComponentRef component,
                                                                               QWComponentRef background);

    const QWComponentRef& background() const { return layered(); }

  protected:
    QWBackgroundLayoutComponent(QWComponentRef component, QWComponentRef background);
};

class QWOverlayLayoutComponent : public QWLayeredLayoutComponent {
  public:
    static std::shared_ptr<const QWOverlayLayoutComponent> newWithComponent(QWComponentRef component,
                                                                            QWComponentRef overlay);

    const QWComponentRef& overlay() const { return layered(); }

  protected:
    QWOverlayLayoutComponent(QWComponentRef component, QWComponentRef overlay);
};

} // namespace kelvo::quiltwork
