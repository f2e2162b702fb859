// QWMButtonComponent: a leaf that shows a push button, check box or radio button with a title. Its image,
// border, action and the like are view attributes.
//
// On an automatic dimension it takes the size its content needs: the title, measured in the system font
// at kQWSystemFontSize (or the QWFont of a "setFont:" attribute), beside the QWImage of a "setImage:"
// attribute with kQWMButtonImageTitleGap between them. A check box or radio button adds its mark before
// the title; any other bordered button adds its bezel's padding and is at least kQWMButtonMinimumHeight
// high. A "setBordered:" attribute of false leaves just the content.

#pragma once

#include "Quiltwork/component.h"

#include <cstdint>
#include <memory>
#include <string>

namespace kelvo::quiltwork {

// The numbers builders pass (3 is a check box, 7 a push button).
enum class QWMButtonType : std::uint32_t {
    MomentaryLight = 0,
    PushOnPushOff = 1,
    Toggle = 2,
    Switch = 3,
    Radio = 4,
    MomentaryChange = 5,
    OnOff = 6,
    MomentaryPushIn = 7,
};

inline constexpr double kQWMButtonImageTitleGap = 4.0;
inline constexpr double kQWMButtonMarkSize = 16.0; // a check box's or radio button's mark
inline constexpr double kQWMButtonMarkTitleGap = 4.0;
inline constexpr double kQWMButtonHorizontalPadding = 12.0; // each side, inside a bezel
inline constexpr double kQWMButtonVerticalPadding = 3.0;
inline constexpr double kQWMButtonMinimumHeight = 22.0;

// The stock view of a button.
extern const char* const kQWMButtonViewClassIdentifier;

class QWMButtonComponent : public QWComponent {
  public:
    static std::shared_ptr<const QWMButtonComponent> newWithTitle(std::string title, QWMButtonType buttonType,
                                                                  QWViewAttributeValueMap viewAttributes,
                                                                  QWComponentSize size);

    const std::string& title() const { return title_; }
    QWMButtonType buttonType() const { return buttonType_; }

    // The size the button's content and bezel need.
    QWSize intrinsicSize() const;

    using QWComponent::computeLayoutThatFits;
    QWComponentLayout computeLayoutThatFits(const QWSizeRange& constrainedSize) const override;

  protected:
    QWMButtonComponent(std::string title, QWMButtonType buttonType, QWViewAttributeValueMap viewAttributes,
                       QWComponentSize size);

  private:
    std::string title_;
    QWMButtonType buttonType_;
};

} // namespace kelvo::quiltwork
