// Stand-ins that the Quiltwork tests lay out: content of a wanted size, fixed-size leaves, images.

#pragma once

#include "Quiltwork/component.h"
#include "Quiltwork/component_layout.h"
#include "Quiltwork/drawing_values.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

namespace kelvo::quiltwork {

// gtest prints layouts as their description.
inline void PrintTo(const QWComponentLayout& layout, std::ostream* stream) {
    *stream << "\n" << layout.description();
}

namespace testing {

// A leaf with content of a size it would like (text, an icon...), as near as its range allows. It records
// the ranges and parent sizes it was laid out with.
class Content : public QWComponent {
  public:
    static std::shared_ptr<const Content> make(QWSize wanted, QWComponentSize size = {}) {
        return std::shared_ptr<const Content>(new Content(wanted, size));
    }

    using QWComponent::computeLayoutThatFits;
    QWComponentLayout computeLayoutThatFits(const QWSizeRange& constrainedSize,
                                            const QWComponentSize& restrictedToSize,
                                            QWSize relativeToParentSize) const override {
        parentSizes.push_back(relativeToParentSize);
        return QWComponent::computeLayoutThatFits(constrainedSize, restrictedToSize, relativeToParentSize);
    }
    QWComponentLayout computeLayoutThatFits(const QWSizeRange& constrainedSize) const override {
        ranges.push_back(constrainedSize);
        return QWComponentLayout(self(), constrainedSize.clamp(wanted_));
    }

    mutable std::vector<QWSizeRange> ranges;
    mutable std::vector<QWSize> parentSizes;

  private:
    Content(QWSize wanted, QWComponentSize size)
        : QWComponent(QWComponentViewConfiguration::none(), size), wanted_(wanted) {}

    QWSize wanted_;
};

inline std::shared_ptr<const Content> content(double width, double height, QWComponentSize size = {}) {
    return Content::make({width, height}, size);
}

inline QWComponentSize pointsSize(double width, double height) {
    return QWComponentSize{.width = QWRelativeDimension::points(width),
                           .height = QWRelativeDimension::points(height)};
}

// A plain leaf of a fixed size.
inline QWComponentRef fixedLeaf(double width, double height) {
    return QWComponent::newWithView(QWComponentViewConfiguration::none(), pointsSize(width, height));
}

class FakeImage : public QWImage {
  public:
    explicit FakeImage(QWSize size) : size_(size) {}
    QWSize size() const override { return size_; }

  private:
    QWSize size_;
};

inline QWImageRef image(double width, double height) {
    return std::make_shared<FakeImage>(QWSize{width, height});
}

} // namespace testing
} // namespace kelvo::quiltwork
