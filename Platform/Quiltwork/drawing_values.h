// The values that components hand to their views and that layouts measure: colours, fonts and images.
// They carry no platform objects, so components can be built, compared and laid out without a window;
// the mounting layer turns them into the toolkit's own.

#pragma once

#include "Quiltwork/geometry.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace kelvo::quiltwork {

// Components of 0 to 1 in the sRGB space.
struct QWColor {
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
    double alpha = 1.0;

    bool operator==(const QWColor&) const = default;
};

// The system font's size at the regular control size, which text without a font is drawn in.
inline constexpr double kQWSystemFontSize = 13.0;

// Weights on the OpenType scale.
inline constexpr int kQWFontWeightLight = 300;
inline constexpr int kQWFontWeightRegular = 400;
inline constexpr int kQWFontWeightMedium = 500;
inline constexpr int kQWFontWeightBold = 700;

// A font by name (a PostScript-style name such as "HelveticaNeue-Bold", or a family), or the system font
// when there is no name, at a size in points. A weight, when given, replaces the weight the name gives;
// that is how the system font is asked for at a weight.
struct QWFont {
    std::optional<std::string> name{};
    double pointSize = kQWSystemFontSize;
    std::optional<int> weight{};

    bool operator==(const QWFont&) const = default;

    static QWFont systemFont(double pointSize, int weight = kQWFontWeightRegular) {
        return QWFont{std::nullopt, pointSize, weight};
    }
};

// How a text is aligned in its view; the numbers are those that builders pass (2 is centred).
enum class QWTextAlignment : std::uint32_t { Left = 0, Right = 1, Center = 2, Justified = 3, Natural = 4 };

// How a text that does not fit its width is broken: the wrapping modes wrap it onto more lines; the others
// keep each paragraph on one line, which the view clips or truncates where it is too long.
enum class QWLineBreakMode : std::uint32_t {
    WordWrapping = 0,
    CharWrapping = 1,
    Clipping = 2,
    TruncatingHead = 3,
    TruncatingTail = 4,
    TruncatingMiddle = 5,
};

// An image as components see it: its size in points. The toolkit's image behind it belongs to whoever
// made the handle (a subclass); components only share and compare handles.
class QWImage {
  public:
    virtual ~QWImage();
    virtual QWSize size() const = 0;
};

using QWImageRef = std::shared_ptr<const QWImage>;

} // namespace kelvo::quiltwork
