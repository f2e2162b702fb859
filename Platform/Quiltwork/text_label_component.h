// QWMTextLabelComponent: a leaf that shows a text, laid out at the size the text takes.
//
// The text is measured in the attributes' font (the system font at kQWSystemFontSize without one), within
// the range's maximum size and wrapped at its width when the line-break mode wraps; the size is that
// rounded up to whole points, within the range. No text measures as nothing.

#pragma once

#include "Quiltwork/component.h"
#include "Quiltwork/drawing_values.h"

#include <memory>
#include <optional>
#include <string>

namespace kelvo::quiltwork {

struct QWMTextLabelComponentAttrs {
    std::optional<std::string> text{};
    std::optional<QWFont> font{}; // absent: the system font at kQWSystemFontSize
    QWTextAlignment alignment = QWTextAlignment::Left;
    std::optional<QWColor> color{};
    std::optional<QWColor> backgroundColor{};
    QWLineBreakMode lineBreakMode = QWLineBreakMode::WordWrapping;

    bool operator==(const QWMTextLabelComponentAttrs&) const = default;
};

// The stock view that shows a text label.
extern const char* const kQWMTextLabelViewClassIdentifier;

class QWMTextLabelComponent : public QWComponent {
  public:
    static std::shared_ptr<const QWMTextLabelComponent>
    newWithTextAttributes(QWMTextLabelComponentAttrs attrs, QWViewAttributeValueMap viewAttributes,
                          QWComponentSize size);

    const QWMTextLabelComponentAttrs& attrs() const { return attrs_; }

    using QWComponent::computeLayoutThatFits;
    QWComponentLayout computeLayoutThatFits(const QWSizeRange& constrainedSize) const override;

  protected:
    QWMTextLabelComponent(QWMTextLabelComponentAttrs attrs, QWViewAttributeValueMap viewAttributes,
                          QWComponentSize size);

  private:
    QWMTextLabelComponentAttrs attrs_;
};

} // namespace kelvo::quiltwork
