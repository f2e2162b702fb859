// The combiner count badge: a small round badge beside a layer input driven per canvas state, showing how
// many combiners its chain holds. A click on it (the caller attaches the click gesture, whose action
// reads the stack from the badge) opens the combiner popover.
//
//   KECombinerCountButton      the view: a circle and the centred count, the colours swapped under the
//                              pointer
//   KECombinerCountComponent   whether a badge shows, its font, colours and size
//
// Main thread only.

#pragma once

#include "Model/KECombinerStack.h"
#include "SharedViews/KEBasicComponentHostView.h"
#include "Values/KEPortValueComponentStyling.h"

#include "Paneware/KEView.h"

#include "Quiltwork/component.h"
#include "Quiltwork/drawing_values.h"
#include "Quiltwork/view_configuration.h"

#include <QRectF>

#include <cstdint>
#include <memory>
#include <string>

class KECombinerCountButton final : public KEView, public KELightweightMouseEnteredExited {
  public:
    explicit KECombinerCountButton(QWidget* parent = nullptr);

    static const kelvo::quiltwork::QWViewClass& viewClass();

    // The count as plain decimal digits, without grouping.
    static std::string stringForCount(std::int64_t count);
    // The font's cap-height square grown by 3 points on every side: origin (-3, -3), side
    // ceil(capHeight + 6). The count takes no part.
    static QRectF frameForCount(std::int64_t count, const kelvo::quiltwork::QWFont& font);

    std::int64_t combinerCount() const { return combinerCount_; }
    const kelvo::quiltwork::QWFont& font() const { return font_; }
    const kelvo::quiltwork::QWColor& foregroundColor() const { return foregroundColor_; }
    const kelvo::quiltwork::QWColor& backgroundColor() const { return backgroundColor_; }
    const kelvo::quiltwork::QWColor& hoverForegroundColor() const { return hoverForegroundColor_; }
    const kelvo::quiltwork::QWColor& hoverBackgroundColor() const { return hoverBackgroundColor_; }
    bool hovered() const { return hovered_; }

    // Each repaints only when the value changes; the font is stored without a repaint.
    void setCombinerCount(std::int64_t count);
    void setFont(const kelvo::quiltwork::QWFont& font);
    void setForegroundColor(const kelvo::quiltwork::QWColor& color);
    void setBackgroundColor(const kelvo::quiltwork::QWColor& color);
    void setHoverForegroundColor(const kelvo::quiltwork::QWColor& color);
    void setHoverBackgroundColor(const kelvo::quiltwork::QWColor& color);
    void setHovered(bool hovered);
    // How many repaints the setters asked for.
    std::uint64_t redisplayCount() const { return redisplayCount_; }

    // The circle (diameter twice the cap height, centred) and the rectangle the count is drawn in.
    QRectF circleRect() const;
    // The fill and text colours as they are drawn now.
    const kelvo::quiltwork::QWColor& drawnCircleColor() const { return hovered_ ? hoverBackgroundColor_ : backgroundColor_; }
    const kelvo::quiltwork::QWColor& drawnTextColor() const { return hovered_ ? hoverForegroundColor_ : foregroundColor_; }

    bool wantsLightweightMouseEnteredExitedEvents() const override { return true; }
    void mouseEntered(QEvent* event) override;
    void mouseExited(QEvent* event) override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void redisplay();
    template <class T> void assignAndRedisplay(T& field, const T& value) {
        if (!(field == value)) {
            field = value;
            redisplay();
        }
    }

    std::int64_t combinerCount_ = 0;
    kelvo::quiltwork::QWFont font_{};
    kelvo::quiltwork::QWColor foregroundColor_{};
    kelvo::quiltwork::QWColor backgroundColor_{};
    kelvo::quiltwork::QWColor hoverForegroundColor_{};
    kelvo::quiltwork::QWColor hoverBackgroundColor_{};
    bool hovered_ = false;
    std::uint64_t redisplayCount_ = 0;
};

class KECombinerCountComponent final : public kelvo::quiltwork::QWComponent {
  public:
    // None for no stack or a stack without combiners. The badge's own attributes are added to `view`; an
    // attribute the caller gives keeps the caller's value. The circle takes the value text colour of the
    // styling's bound set when the selected state has its own combiner, else of its normal set; the font
    // is two thirds of the normal set's.
    static std::shared_ptr<const KECombinerCountComponent>
    newWithView(kelvo::quiltwork::QWViewAttributeValueMap view, const KECombinerStackRef& stack,
                bool hasCurrentStateCombiner, const KEPortValueComponentStyling& styling,
                kelvo::quiltwork::QWComponentSize size);

    const KECombinerStackRef& stack() const { return stack_; }
    std::int64_t combinerCount() const { return count_; }
    const kelvo::quiltwork::QWFont& font() const { return font_; }

    using QWComponent::computeLayoutThatFits;
    kelvo::quiltwork::QWComponentLayout
    computeLayoutThatFits(const kelvo::quiltwork::QWSizeRange& constrainedSize) const override;

    KECombinerCountComponent(kelvo::quiltwork::QWComponentViewConfiguration view, kelvo::quiltwork::QWComponentSize size,
                             KECombinerStackRef stack, std::int64_t count, kelvo::quiltwork::QWFont font);

  private:
    KECombinerStackRef stack_;
    std::int64_t count_;
    kelvo::quiltwork::QWFont font_;
};

// The constructor the layer form of the vector editor calls for its badges.
kelvo::quiltwork::QWComponentRef KEMakeCombinerCountBadge(kelvo::quiltwork::QWViewAttributeValueMap viewAttributes,
                                                          const KECombinerStackRef& stack,
                                                          bool hasCurrentStateCombiner,
                                                          const KEPortValueComponentStyling& styling);
