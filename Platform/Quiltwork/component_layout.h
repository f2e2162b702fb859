// QWComponentLayout: the result of laying a component out, as plain data: the component, the size it
// takes, its children at their positions (each with its own layout) and edge insets by which the view is
// placed outside (negative) or inside (positive) the laid-out frame.
//
// Layouts are immutable values that share their children: copying one copies a few pointers. They keep
// their components alive. Hit testing, focus moves and popover sizing walk them instead of views; a
// child's frame is its parent's origin plus its position, with the child layout's size.

#pragma once

#include "Quiltwork/geometry.h"

#include <memory>
#include <string>
#include <vector>

namespace kelvo::quiltwork {

class QWComponent;
using QWComponentRef = std::shared_ptr<const QWComponent>;

struct QWComponentLayoutChild;

class QWComponentLayout {
  public:
    // The empty layout: no component, zero size, no children.
    QWComponentLayout() = default;
    // Two constructors rather than a defaulted list of children: a default argument would need the child
    // type complete here, and it is declared after this class, which it holds.
    QWComponentLayout(QWComponentRef component, QWSize size);
    QWComponentLayout(QWComponentRef component, QWSize size, std::vector<QWComponentLayoutChild> children,
                      QWEdgeInsets insets = {});

    // Null in the empty layout.
    const QWComponentRef& component() const { return component_; }
    QWSize size() const { return size_; }
    const std::vector<QWComponentLayoutChild>& children() const;
    QWEdgeInsets insets() const { return insets_; }

    // This layout at another size, sharing the children.
    QWComponentLayout withSize(QWSize size) const;

    // Same components (by identity), sizes, insets and children at the same positions, all the way down.
    bool operator==(const QWComponentLayout& other) const;

    // The tree as indented text, one line per layout: component class, position, size and insets.
    // For diagnostics and test failures.
    std::string description() const;

  private:
    QWComponentRef component_;
    QWSize size_;
    std::shared_ptr<const std::vector<QWComponentLayoutChild>> children_; // null when there are none
    QWEdgeInsets insets_;
};

struct QWComponentLayoutChild {
    QWPoint position{}; // of the child's top-left corner, relative to its parent's
    QWComponentLayout layout{};

    bool operator==(const QWComponentLayoutChild&) const = default;
};

} // namespace kelvo::quiltwork
