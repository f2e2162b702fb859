// QWMLabelButtonComponent: a borderless button that draws only its title, in a font and colour of the
// builder's choice. It is as large as its title, with room around it that grows with the font: the title's
// width plus ceil(0.75 × font size) by its height plus ceil(0.2 × font size), within the range.
//
// Its view is always the stock label button: the view class of the configuration it is given is ignored,
// and so are its attributes that would give the button a border or another title.

#pragma once

#include "Quiltwork/component.h"
#include "Quiltwork/drawing_values.h"

#include <memory>
#include <optional>
#include <string>

namespace kelvo::quiltwork {

extern const char* const kQWMLabelButtonViewClassIdentifier;

class QWMLabelButtonComponent : public QWComponent {
  public:
    // Without a font the title is in the system font at kQWSystemFontSize; without a colour, in the label
    // colour of the view's palette.
    static std::shared_ptr<const QWMLabelButtonComponent>
    newWithView(QWComponentViewConfiguration view, std::string title, std::optional<QWFont> font,
                std::optional<QWColor> titleColor, QWComponentSize size);

    const std::string& title() const { return title_; }
    const QWFont& font() const { return font_; }
    const std::optional<QWColor>& titleColor() const { return titleColor_; }
    // The size of the font the button was built with; 0 when it was built without one.
    double fontSize() const { return fontSize_; }

    using QWComponent::computeLayoutThatFits;
    QWComponentLayout computeLayoutThatFits(const QWSizeRange& constrainedSize) const override;

  protected:
    QWMLabelButtonComponent(QWComponentViewConfiguration view, std::string title, std::optional<QWFont> font,
                            std::optional<QWColor> titleColor, QWComponentSize size);

  private:
    std::string title_;
    QWFont font_;
    std::optional<QWColor> titleColor_;
    double fontSize_;
};

} // namespace kelvo::quiltwork
