#include "Quiltwork/button_component.h"
#include "Quiltwork/image_button_component.h"
#include "Quiltwork/image_component.h"
#include "Quiltwork/label_button_component.h"
#include "Quiltwork/stack_layout_component.h"
#include "Quiltwork/text_label_component.h"
#include "Quiltwork/text_measurement.h"

#include "letterset_test_fonts.h"
#include "quiltwork_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace kelvo::quiltwork {
namespace {

using testing::image;

constexpr double kLeafInf = kQWInfinity;
using Dim = QWRelativeDimension;

// DejaVu Sans (what every name resolves to with the test fonts) at 50 points: "Hello World" is 285.913
// wide and one line 58.203125 high; the bold face makes it 327.100 wide.
const QWFont kFont{"HelveticaNeue", 50.0, std::nullopt};
constexpr double kLineHeight = 58.203125;

class QuiltworkText : public ::testing::Test {
  protected:
    void SetUp() override { letterset::testing::useTestFonts(); }

    static QWSize measure(const std::string& text, const QWFont& font, double width = kLeafInf) {
        return qwm_boundingRectWithSize(text, {width, kLeafInf}, QWStringDrawingUsesLineFragmentOrigin, font,
                                        QWLineBreakMode::WordWrapping)
            .size;
    }

    static std::shared_ptr<const QWMTextLabelComponent>
    label(std::optional<std::string> text, std::optional<QWFont> font = kFont,
          QWLineBreakMode mode = QWLineBreakMode::WordWrapping) {
        return QWMTextLabelComponent::newWithTextAttributes(
            {.text = std::move(text), .font = font, .lineBreakMode = mode}, {}, {});
    }
};

TEST_F(QuiltworkText, MeasuresWithTheTextStackThatDrawsIt) {
    const QWSize line = measure("Hello World", kFont);
    EXPECT_NEAR(line.width, 285.913, 0.01);
    EXPECT_EQ(line.height, kLineHeight);
    EXPECT_NEAR(measure("Hello World", QWFont::systemFont(50, kQWFontWeightBold)).width, 327.100, 0.01);
    // Measured again, from the cache: the same.
    EXPECT_EQ(measure("Hello World", kFont), line);

    const QWSize wrapped = measure("Hello World", kFont, 150);
    EXPECT_LE(wrapped.width, 150);
    EXPECT_EQ(wrapped.height, 2 * kLineHeight);
    // A box wider than the text, or no line fragments, or a mode that does not wrap: one line.
    EXPECT_EQ(measure("Hello World", kFont, 400), line);
    EXPECT_EQ(
        qwm_boundingRectWithSize("Hello World", {150, kLeafInf}, 0, kFont, QWLineBreakMode::WordWrapping).size,
        line);
    EXPECT_EQ(qwm_boundingRectWithSize("Hello World", {150, kLeafInf}, QWStringDrawingUsesLineFragmentOrigin,
                                       kFont, QWLineBreakMode::TruncatingTail)
                  .size,
              line);
    // The box height never cuts lines off; empty text occupies nothing.
    EXPECT_EQ(qwm_boundingRectWithSize("Hello World", {150, 10}, QWStringDrawingUsesLineFragmentOrigin, kFont,
                                       QWLineBreakMode::CharWrapping)
                  .size.height,
              2 * kLineHeight);
    EXPECT_EQ(measure("", kFont), (QWSize{0, 0}));
}

TEST_F(QuiltworkText, LabelTakesItsTextsSizeRoundedUpWithinTheRange) {
    struct Row {
        const char* name;
        std::shared_ptr<const QWMTextLabelComponent> label;
        QWSizeRange range;
        QWSize size;
    };
    const Row rows[] = {
        {"one line", label("Hello World"), QWSizeRange::unconstrained(), {286, 59}},
        {"wrapped at the range's width",
         label("Hello World"),
         QWSizeRange::make({0, 0}, {150, kLeafInf}),
         {std::ceil(measure("Hello World", kFont, 150).width), 117}},
        {"truncated, not wrapped",
         label("Hello World", kFont, QWLineBreakMode::TruncatingTail),
         QWSizeRange::make({0, 0}, {150, kLeafInf}),
         {150, 59}},
        {"bold system font",
         label("Hello World", QWFont::systemFont(50, kQWFontWeightBold)),
         QWSizeRange::unconstrained(),
         {328, 59}},
        {"no font: the system font",
         label("Hello World", std::nullopt),
         QWSizeRange::unconstrained(),
         {std::ceil(measure("Hello World", QWFont{}).width),
          std::ceil(measure("Hello World", QWFont{}).height)}},
        {"no text: the range's minimum",
         label(std::nullopt),
         QWSizeRange::make({30, 4}, {100, 100}),
         {30, 4}},
        {"empty text", label(""), QWSizeRange::make({30, 4}, {100, 100}), {30, 4}},
        {"at least the range's minimum",
         label("Hello World"),
         QWSizeRange::make({300, 70}, {kLeafInf, kLeafInf}),
         {300, 70}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QWComponentLayout layout = row.label->layoutThatFits(row.range, {});
        EXPECT_EQ(layout, QWComponentLayout(row.label, row.size));
    }
}

TEST_F(QuiltworkText, LabelKeepsItsAttributesAndShowsInTheStockLabel) {
    const QWViewAttributeValueMap attributes{{QWViewAttribute("setSelectable:"), true}};
    const QWMTextLabelComponentAttrs attrs{.text = "Name",
                                           .font = QWFont::systemFont(12),
                                           .alignment = QWTextAlignment::Center,
                                           .color = QWColor{1, 0, 0, 1},
                                           .lineBreakMode = QWLineBreakMode::TruncatingMiddle};
    const auto label =
        QWMTextLabelComponent::newWithTextAttributes(attrs, attributes, {.height = Dim::points(17)});
    EXPECT_EQ(label->attrs(), attrs);
    EXPECT_EQ(label->viewConfiguration().viewClass.identifier(), kQWMTextLabelViewClassIdentifier);
    EXPECT_EQ(label->viewConfiguration().attributes, attributes);
    // A fixed dimension is not measured.
    EXPECT_EQ(label->layoutThatFits(QWSizeRange::unconstrained(), {}).size().height, 17);
}

TEST_F(QuiltworkText, AShrunkLabelWrapsAndItsRowGrowsTaller) {
    const auto text = label("Hello World");
    const auto icon = QWImageComponent::newWithImage(image(20, 20), {}, {});
    const auto row = QWStackLayoutComponent::newWithView(
        {}, {}, {.direction = QWStackLayoutDirection::Horizontal, .spacing = 10},
        {{.component = icon}, {.component = text, .flexShrink = true}});
    const QWComponentLayout layout = row->layoutThatFits(QWSizeRange::make({0, 0}, {200, kLeafInf}), {});
    EXPECT_EQ(layout, QWComponentLayout(row, {200, 117},
                                        {{{0, 0}, QWComponentLayout(icon, {20, 20})},
                                         {{30, 0}, QWComponentLayout(text, {170, 117})}}));
}

TEST_F(QuiltworkText, ButtonsTakeTheSizeOfTheirContentAndBezel) {
    const QWSize title = measure("Allow", QWFont{});
    const double titleWidth = std::ceil(title.width);
    const double titleHeight = std::ceil(title.height);
    const QWImageRef icon = image(14, 30);
    struct Row {
        const char* name;
        QWMButtonType type;
        std::string title;
        QWViewAttributeValueMap attributes;
        QWSize size;
    };
    const Row rows[] = {
        {"check box",
         QWMButtonType::Switch,
         "Allow",
         {},
         {kQWMButtonMarkSize + kQWMButtonMarkTitleGap + titleWidth,
          std::max(kQWMButtonMarkSize, titleHeight)}},
        {"check box without title", QWMButtonType::Switch, "", {}, {kQWMButtonMarkSize, kQWMButtonMarkSize}},
        {"push button",
         QWMButtonType::MomentaryPushIn,
         "Allow",
         {},
         {titleWidth + 2 * kQWMButtonHorizontalPadding, kQWMButtonMinimumHeight}},
        {"borderless",
         QWMButtonType::MomentaryChange,
         "Allow",
         {{QWViewAttribute("setBordered:"), false}},
         {titleWidth, titleHeight}},
        {"image beside the title",
         QWMButtonType::MomentaryChange,
         "Allow",
         {{QWViewAttribute("setBordered:"), false}, {QWViewAttribute("setImage:"), icon}},
         {14 + kQWMButtonImageTitleGap + titleWidth, 30}},
        {"image only, bordered",
         QWMButtonType::MomentaryPushIn,
         "",
         {{QWViewAttribute("setImage:"), icon}},
         {14 + 2 * kQWMButtonHorizontalPadding, 30 + 2 * kQWMButtonVerticalPadding}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto button = QWMButtonComponent::newWithTitle(row.title, row.type, row.attributes, {});
        EXPECT_EQ(button->layoutThatFits(QWSizeRange::unconstrained(), {}).size(), row.size);
        EXPECT_EQ(button->title(), row.title);
        EXPECT_EQ(button->buttonType(), row.type);
        EXPECT_EQ(button->viewConfiguration().viewClass.identifier(), kQWMButtonViewClassIdentifier);
    }
    const auto sized = QWMButtonComponent::newWithTitle("Allow", QWMButtonType::MomentaryPushIn, {},
                                                        {.width = Dim::points(80)});
    EXPECT_EQ(sized->layoutThatFits(QWSizeRange::unconstrained(), {}).size(),
              (QWSize{80, kQWMButtonMinimumHeight}));
}

TEST_F(QuiltworkText, LabelButtonIsItsTitleWithRoomThatGrowsWithTheFont) {
    const QWFont font = QWFont::systemFont(14.5, kQWFontWeightMedium);
    const QWSize title = measure("Patches", font);
    const QWViewAttributeValueMap callers{{QWViewAttribute("setBordered:"), true},
                                          {QWViewAttribute("setAttributedTitle:"), std::string("Other")},
                                          {QWViewAttribute("setEnabled:"), false}};
    const auto button = QWMLabelButtonComponent::newWithView({QWViewClass("NSButton"), callers}, "Patches",
                                                             font, QWColor{0, 0, 0, 0.5}, {});
    EXPECT_EQ(button->fontSize(), 14.5);
    // ceil(0.75 * 14.5) = 11 and ceil(0.2 * 14.5) = 3.
    EXPECT_EQ(button->layoutThatFits(QWSizeRange::unconstrained(), {}).size(),
              (QWSize{title.width + 11, title.height + 3}));
    EXPECT_EQ(button->layoutThatFits(QWSizeRange::make({0, 0}, {50, 10}), {}).size(), (QWSize{50, 10}));
    // Its own view and border win; the caller's other attributes stay.
    EXPECT_EQ(button->viewConfiguration().viewClass.identifier(), kQWMLabelButtonViewClassIdentifier);
    EXPECT_EQ(button->viewConfiguration().attributes,
              (QWViewAttributeValueMap{{QWViewAttribute("setBordered:"), false},
                                       {QWViewAttribute("setEnabled:"), false}}));

    const auto plain = QWMLabelButtonComponent::newWithView({}, "Patches", std::nullopt, std::nullopt, {});
    EXPECT_EQ(plain->fontSize(), 0);
    EXPECT_EQ(plain->font(), QWFont{});
    EXPECT_EQ(plain->layoutThatFits(QWSizeRange::unconstrained(), {}).size(), measure("Patches", QWFont{}));
}

TEST(QWImageComponent, TakesTheImagesSizeOnAutomaticDimensions) {
    const QWImageRef picture = image(64, 48);
    const auto natural = QWImageComponent::newWithImage(picture, {}, {});
    EXPECT_EQ(natural->layoutThatFits(QWSizeRange::unconstrained(), {}),
              QWComponentLayout(natural, {64, 48}));
    const auto tall = QWImageComponent::newWithImage(picture, {}, {.height = Dim::points(32)});
    EXPECT_EQ(tall->layoutThatFits(QWSizeRange::unconstrained(), {}).size(), (QWSize{64, 32}));
    const auto none = QWImageComponent::newWithImage(nullptr, {}, {});
    EXPECT_EQ(none->layoutThatFits(QWSizeRange::make({3, 4}, {10, 10}), {}).size(), (QWSize{3, 4}));
    EXPECT_EQ(natural->viewConfiguration().viewClass.identifier(), kQWImageViewClassIdentifier);
    EXPECT_EQ(natural->image(), picture);
}

TEST(QWMImageButtonComponent, IsAsLargeAsItsImageInTheStockViewUnlessAnotherIsNamed) {
    const QWImageRef picture = image(16, 16);
    const auto stock = QWMImageButtonComponent::newWithImage(
        picture, {QWViewClass(), {{QWViewAttribute("setAlphaValue:"), 0.8}}}, {.width = Dim::points(30)});
    EXPECT_EQ(stock->layoutThatFits(QWSizeRange::unconstrained(), {}), QWComponentLayout(stock, {30, 16}));
    EXPECT_EQ(stock->viewConfiguration().viewClass.identifier(), kQWMImageButtonViewClassIdentifier);
    EXPECT_EQ(stock->viewConfiguration().attributes.size(), 1u);
    const auto own = QWMImageButtonComponent::newWithImage(picture, {QWViewClass("KEHoverButton"), {}}, {});
    EXPECT_EQ(own->viewConfiguration().viewClass.identifier(), "KEHoverButton");
}

} // namespace
} // namespace kelvo::quiltwork
