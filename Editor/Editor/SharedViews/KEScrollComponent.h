// KEScrollComponent: a document component inside a scroll view that the caller configures. The document is
// laid out with room to grow along the scrolling axes and mounted into the scroll view's document view,
// which takes the document's size. Legacy scroll bars take room beside the document, so on the axis that
// does not scroll the document gets the room less a scroll bar's width; overlay bars take none. When the
// preferred scroller style changes, the component asks its screen for a rebuild (the component action
// setNeedsComponentUpdate), so the next layout measures the document again. Main thread only.

#pragma once

#include "Quiltwork/component.h"

#include "Toolbin/notification_center.h"

#include <cstdint>
#include <memory>

enum KEScrollAxes : std::uint8_t {
    KEScrollAxisVertical = 1,   // the document may be taller than the scroll view
    KEScrollAxisHorizontal = 2, // the document may be wider
};

class KEScrollComponent : public kelvo::quiltwork::QWComponent {
  public:
    // Null for a null document, and (logged) when `scrollView` names no view class. The scroll view is a
    // QScrollArea; its document view is made on first mount when it has none.
    static std::shared_ptr<const KEScrollComponent> newWithDocument(kelvo::quiltwork::QWComponentRef document,
                                                                    kelvo::quiltwork::QWComponentViewConfiguration scrollView,
                                                                    std::uint8_t scrollAxes,
                                                                    kelvo::quiltwork::QWComponentSize size);
    ~KEScrollComponent() override;

    const kelvo::quiltwork::QWComponentRef& content() const { return content_; }
    std::uint8_t axes() const { return axes_; }

    using QWComponent::computeLayoutThatFits;
    kelvo::quiltwork::QWComponentLayout computeLayoutThatFits(const kelvo::quiltwork::QWSizeRange& constrainedSize,
                                                              const kelvo::quiltwork::QWComponentSize& restrictedToSize,
                                                              kelvo::quiltwork::QWSize relativeToParentSize) const override;
    // The scroll view's document view, sized to the document's layout.
    QWidget* childMountView(QWidget* view, const kelvo::quiltwork::QWComponentLayout& layout) const override;

    void scrollerStyleDidChange() const;

  private:
    KEScrollComponent(kelvo::quiltwork::QWComponentViewConfiguration scrollView, kelvo::quiltwork::QWComponentSize size);

    std::uint8_t axes_ = 0;
    kelvo::quiltwork::QWComponentRef content_;
    kelvo::toolbin::NotificationToken scrollerStyleObserver_;
};
