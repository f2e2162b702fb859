#include "Letterset/text_builder.h"

#include "Letterset/font_files.h"
#include "letterset_test_fonts.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace kelvo::letterset {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

class KTTextBuilderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::useTestFonts();
        builder = KTTextBuilder::create();
        ASSERT_NE(builder, nullptr);
        builder->setText("Hello World");
        builder->setFontName("HelveticaNeue");
        builder->setFontSize(50.0);
    }

    KTRect measure(KTSize box = {}) const { return builder->boundingRectWithSize(box); }

    std::shared_ptr<KTTextBuilder> builder;
};

TEST_F(KTTextBuilderTest, NewBuilderHasTheDefaultSettings) {
    const std::shared_ptr<KTTextBuilder> fresh = KTTextBuilder::create();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->text(), "");
    EXPECT_EQ(fresh->fontName(), std::nullopt);
    EXPECT_EQ(fresh->fontWeight(), std::nullopt);
    EXPECT_EQ(fresh->fontSize(), kKTTextDefaultFontSize);
    EXPECT_EQ(fresh->platformName(), "");
    EXPECT_EQ(fresh->characterSpacing(), kKTTextAutoCharacterSpacingSentinalValue);
    EXPECT_EQ(fresh->lineHeight(), 0.0);
    EXPECT_EQ(fresh->paragraphSpacing(), 0.0);
}

TEST_F(KTTextBuilderTest, SettingsAreKeptUntilSetAgain) {
    builder->setPlatformName("OSX");
    builder->setCharacterSpacing(2.5);
    builder->setLineHeight(30.0);
    builder->setParagraphSpacing(4.0);
    EXPECT_EQ(builder->text(), "Hello World");
    EXPECT_EQ(builder->fontName(), "HelveticaNeue");
    EXPECT_EQ(builder->fontSize(), 50.0);
    EXPECT_EQ(builder->platformName(), "OSX");
    EXPECT_EQ(builder->characterSpacing(), 2.5);
    EXPECT_EQ(builder->lineHeight(), 30.0);
    EXPECT_EQ(builder->paragraphSpacing(), 4.0);
    builder->setFontName(std::nullopt);
    EXPECT_EQ(builder->fontName(), std::nullopt);
}

TEST_F(KTTextBuilderTest, AutomaticSpacingIsTheTextLayersSentinel) {
    EXPECT_EQ(kKTTextAutoCharacterSpacingSentinalValue, -10000.0);
}

// DejaVu Sans at 50 points: one line is 58.203125 high.
TEST_F(KTTextBuilderTest, MeasuresOneLineWithTheResolvedFont) {
    const KTRect regular = measure();
    EXPECT_EQ(regular.x, 0.0);
    EXPECT_EQ(regular.y, 0.0);
    EXPECT_NEAR(regular.width, 285.913, 0.01);
    EXPECT_NEAR(regular.height, 58.203, 0.01);

    // The bold face is wider; a name nobody has installed measures like the system font.
    builder->setFontName("HelveticaNeue-Bold");
    const KTRect bold = measure();
    EXPECT_NEAR(bold.width, 327.100, 0.01);
    EXPECT_EQ(bold.height, regular.height);
    builder->setFontName("NoSuchFont");
    EXPECT_EQ(measure().width, regular.width);
    builder->setFontName(std::nullopt);
    EXPECT_EQ(measure().width, regular.width);
}

TEST_F(KTTextBuilderTest, FontWeightReplacesTheWeightOfTheName) {
    builder->setFontName("HelveticaNeue-Bold");
    const double bold = measure().width;
    builder->setFontName("HelveticaNeue");
    const double regular = measure().width;

    builder->setFontName(std::nullopt);
    builder->setFontWeight(700);
    EXPECT_EQ(builder->fontWeight(), 700);
    EXPECT_EQ(measure().width, bold);
    builder->setFontName("HelveticaNeue-Bold");
    builder->setFontWeight(400);
    EXPECT_EQ(measure().width, regular);
    // Out-of-range weights measure at the nearest end of the scale.
    builder->setFontWeight(-50);
    EXPECT_EQ(measure().width, regular);
    builder->setFontWeight(5000);
    EXPECT_EQ(measure().width, bold);
    builder->setFontWeight(std::nullopt);
    EXPECT_EQ(measure().width, bold);
}

TEST_F(KTTextBuilderTest, SizesScaleWithTheFontSize) {
    const KTRect at50 = measure();
    builder->setFontSize(100.0);
    const KTRect at100 = measure();
    EXPECT_DOUBLE_EQ(at100.width, 2 * at50.width);
    EXPECT_DOUBLE_EQ(at100.height, 2 * at50.height);
}

TEST_F(KTTextBuilderTest, CharacterSpacingWidensEveryGapBetweenCharacters) {
    const double automatic = measure().width;
    builder->setCharacterSpacing(10.0);
    // Eleven characters, ten gaps.
    EXPECT_NEAR(measure().width, automatic + 100.0, 0.01);
    builder->setCharacterSpacing(kKTTextAutoCharacterSpacingSentinalValue);
    EXPECT_EQ(measure().width, automatic);
}

TEST_F(KTTextBuilderTest, BoxWidthWrapsBetweenWords) {
    const KTRect line = measure();
    const KTRect wrapped = measure({150.0, 0.0});
    EXPECT_LE(wrapped.width, 150.0);
    EXPECT_DOUBLE_EQ(wrapped.height, 2 * line.height);
    // The box height never cuts lines off.
    EXPECT_EQ(measure({150.0, 10.0}).height, wrapped.height);
    // A box wider than the text changes nothing.
    EXPECT_EQ(measure({1000.0, 0.0}).width, line.width);
}

TEST_F(KTTextBuilderTest, LongUnbrokenRunsWrapInsideTheBox) {
    // A word of 120 characters wraps inside itself as before; 600 start a new line after every 200.
    builder->setFontSize(10.0);
    builder->setText("m");
    const double lineHeight = measure().height;
    const double perLine = std::floor(200.0 / measure().width);
    struct Row {
        std::size_t length;
        double box;
        double lines;
    };
    const Row rows[] = {
        {120, 200.0, std::ceil(120 / perLine)}, {600, 200.0, 3 * std::ceil(200 / perLine)}, {600, 0.0, 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.length);
        builder->setText(std::string(row.length, 'm'));
        const KTRect rect = measure({row.box, 0.0});
        if (row.box > 0.0) {
            EXPECT_LE(rect.width, row.box);
        }
        EXPECT_NEAR(rect.height / lineHeight, row.lines, 0.01);
    }
}

TEST_F(KTTextBuilderTest, OnlyTheStartOfAVeryLongTextIsLaidOut) {
    builder->setFontSize(10.0);
    builder->setText(std::string(100'000, 'a') + "\n" + "more");
    const KTRect cut = measure();
    builder->setText(std::string(100'000, 'a'));
    EXPECT_EQ(measure().height, cut.height);
    EXPECT_EQ(measure().width, cut.width);
}

TEST_F(KTTextBuilderTest, LineHeightSetsTheHeightOfEveryLine) {
    builder->setLineHeight(80.0);
    EXPECT_DOUBLE_EQ(measure().height, 80.0);
    EXPECT_DOUBLE_EQ(measure({150.0, 0.0}).height, 160.0);
}

TEST_F(KTTextBuilderTest, ParagraphSpacingGoesBetweenParagraphs) {
    const double line = measure().height;
    builder->setText("Hello\nWorld");
    EXPECT_DOUBLE_EQ(measure().height, 2 * line);
    builder->setParagraphSpacing(20.0);
    EXPECT_DOUBLE_EQ(measure().height, 2 * line + 20.0);
    builder->setText("Hello\r\nWorld\rAgain\xE2\x80\xA9!");
    EXPECT_DOUBLE_EQ(measure().height, 4 * line + 60.0);
    builder->setText("Hello");
    EXPECT_DOUBLE_EQ(measure().height, line);
}

TEST_F(KTTextBuilderTest, EmptyTextOccupiesNothing) {
    builder->setText("");
    const KTRect rect = measure({100.0, 100.0});
    EXPECT_EQ(rect.width, 0.0);
    EXPECT_EQ(rect.height, 0.0);
}

TEST_F(KTTextBuilderTest, InvalidBytesMeasureAsReplacementCharacters) {
    builder->setText(std::string("ab\xFF\0c", 5));
    const KTRect broken = measure();
    builder->setText("ab\xEF\xBF\xBD\xEF\xBF\xBD"
                     "c");
    EXPECT_EQ(broken.width, measure().width);
}

TEST_F(KTTextBuilderTest, OutOfRangeSettingsFallBack) {
    struct Row {
        const char* name;
        double fontSize;
        double spacing;
        double lineHeight;
        double boxWidth;
        double sameAsFontSize; // the font size it measures like
    };
    const double automatic = kKTTextAutoCharacterSpacingSentinalValue;
    const Row rows[] = {
        {"NaN font size", kNaN, automatic, 0.0, 0.0, kKTTextDefaultFontSize},
        {"zero font size", 0.0, automatic, 0.0, 0.0, kKTTextDefaultFontSize},
        {"negative font size", -5.0, automatic, 0.0, 0.0, kKTTextDefaultFontSize},
        {"huge font size", 1e300, automatic, 0.0, 0.0, kKTTextMaxFontSize},
        {"NaN spacing", 50.0, kNaN, 0.0, 0.0, 50.0},
        {"infinite spacing", 50.0, kInfinity, 0.0, 0.0, 50.0},
        {"NaN line height", 50.0, automatic, kNaN, 0.0, 50.0},
        {"negative line height", 50.0, automatic, -3.0, 0.0, 50.0},
        {"NaN box width", 50.0, automatic, 0.0, kNaN, 50.0},
        {"infinite box width", 50.0, automatic, 0.0, kInfinity, 50.0},
        {"negative box width", 50.0, automatic, 0.0, -100.0, 50.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        builder->setFontSize(row.sameAsFontSize);
        builder->setCharacterSpacing(automatic);
        builder->setLineHeight(0.0);
        const KTRect expected = measure();
        builder->setFontSize(row.fontSize);
        builder->setCharacterSpacing(row.spacing);
        builder->setLineHeight(row.lineHeight);
        const KTRect rect = measure({row.boxWidth, 0.0});
        EXPECT_EQ(rect.width, expected.width);
        EXPECT_EQ(rect.height, expected.height);
    }
}

TEST_F(KTTextBuilderTest, ExtremeButFiniteSettingsMeasureWithoutFailing) {
    builder->setCharacterSpacing(1e300);
    builder->setLineHeight(1e300);
    builder->setParagraphSpacing(1e300);
    const KTRect rect = measure({1e300, 1e300});
    EXPECT_TRUE(std::isfinite(rect.width));
    EXPECT_GT(rect.height, 0.0);
}

// The box of the pixels that are not transparent, in pixels of a surface at one pixel per point.
struct InkBox {
    int left = 0, top = 0, right = -1, bottom = -1; // inclusive; right < left when nothing is drawn
};

InkBox drawAndFindInk(const KTTextBuilder& builder, KTSize box, int width, int height) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* context = cairo_create(surface);
    cairo_set_source_rgb(context, 1.0, 1.0, 1.0);
    builder.drawInContext(context, box);
    cairo_destroy(context);
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    InkBox ink{width, height, -1, -1};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const auto pixel = *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
            if ((pixel >> 24) != 0) {
                ink.left = std::min(ink.left, x);
                ink.top = std::min(ink.top, y);
                ink.right = std::max(ink.right, x);
                ink.bottom = std::max(ink.bottom, y);
            }
        }
    }
    cairo_surface_destroy(surface);
    return ink;
}

// The pixels of the text drawn with the builder's settings, its top `top` pixels down (marks stack above
// the line).
std::vector<std::uint8_t> drawnPixels(const KTTextBuilder& builder, int width, int height, double top) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* context = cairo_create(surface);
    cairo_translate(context, 0.0, top);
    cairo_set_source_rgb(context, 1.0, 1.0, 1.0);
    builder.drawInContext(context, {});
    cairo_destroy(context);
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    std::vector<std::uint8_t> pixels(data, data + cairo_image_surface_get_stride(surface) * height);
    cairo_surface_destroy(surface);
    return pixels;
}

// Combining marks stack on the character before them up to 30 in a row; the rest of a longer run is left
// out, however long it is (a cluster of 49,999 would stall the shaper).
TEST_F(KTTextBuilderTest, MarksPastThirtyInARowAreLeftOut) {
    builder->setFontSize(12.0);
    const auto text = [](std::size_t marks, const char* after = "b") {
        std::string result = "a";
        for (std::size_t i = 0; i < marks; ++i) {
            result += i % 2 == 0 ? "\u0301" : "\u0302";
        }
        return result + after;
    };
    const auto drawn = [this](const std::string& text) {
        builder->setText(text);
        return drawnPixels(*builder, 200, 600, 500.0);
    };
    const auto caret = [this](const std::string& text) {
        builder->setText(text);
        return builder->caretRectWithSize({});
    };
    const std::vector<std::uint8_t> thirty = drawn(text(30));
    EXPECT_NE(drawn(text(29)), thirty); // every mark up to the bound is drawn
    EXPECT_NE(drawn(text(2)), drawn(text(3)));
    EXPECT_EQ(drawn(text(31)), thirty);
    EXPECT_EQ(drawn(text(49'999)), thirty); // 100,000 bytes: within what is laid out
    EXPECT_EQ(caret(text(49'999)).x, caret(text(30)).x);
    // The count starts again after each character that is no mark.
    EXPECT_EQ(drawn(text(40, "b") + text(40, "")), drawn(text(30, "b") + text(30, "")));
    EXPECT_NE(drawn(text(30, "b") + text(30, "")), drawn(text(30, "b") + text(29, "")));
    // Ordinary text with a few marks is laid out as it stands.
    EXPECT_NE(drawn("cafe\u0301 n\u0303o"), drawn("cafe no"));
    builder->setText("cafe\u0301 n\u0303o");
    const KTRect withMarks = measure();
    builder->setText("cafe no");
    EXPECT_EQ(withMarks.width, measure().width);
}

TEST_F(KTTextBuilderTest, DrawsInsideTheMeasuredRectangle) {
    for (const KTSize box : {KTSize{}, KTSize{150.0, 0.0}}) {
        SCOPED_TRACE(box.width);
        const KTRect measured = measure(box);
        const InkBox ink = drawAndFindInk(*builder, box, 400, 200);
        ASSERT_GE(ink.right, ink.left) << "nothing was drawn";
        EXPECT_GE(ink.left, 0);
        EXPECT_LE(ink.right, static_cast<int>(std::ceil(measured.width)));
        EXPECT_LE(ink.bottom, static_cast<int>(std::ceil(measured.height)));
        // Wrapped text reaches into its second line.
        if (box.width > 0.0) {
            EXPECT_GT(ink.bottom, static_cast<int>(measured.height / 2));
        }
    }
}

TEST_F(KTTextBuilderTest, LaidOutTextFollowsChangedSettings) {
    const KTRect before = measure();
    const InkBox small = drawAndFindInk(*builder, {}, 800, 200);
    builder->setFontSize(100.0);
    const InkBox large = drawAndFindInk(*builder, {}, 800, 200);
    EXPECT_GT(large.right - large.left, small.right - small.left);
    builder->setFontSize(50.0);
    EXPECT_EQ(measure().width, before.width);
}

TEST_F(KTTextBuilderTest, CaretStandsAfterTheLastCharacter) {
    const KTRect line = measure();
    KTRect caret = builder->caretRectWithSize({});
    EXPECT_NEAR(caret.x, line.width, 0.01);
    EXPECT_EQ(caret.y, 0.0);
    EXPECT_EQ(caret.width, 0.0);
    EXPECT_NEAR(caret.height, line.height, 0.01);

    builder->setText("Hello\nWorld");
    builder->setParagraphSpacing(10.0);
    caret = builder->caretRectWithSize({});
    EXPECT_NEAR(caret.y, line.height + 10.0, 0.01);

    builder->setText("");
    caret = builder->caretRectWithSize({});
    EXPECT_EQ(caret.x, 0.0);
    EXPECT_GT(caret.height, 0.0);
}

TEST(KTUseOnlyFontFiles, RefusesMissingFilesAndEmptyLists) {
    EXPECT_FALSE(KTUseOnlyFontFiles({}));
    EXPECT_FALSE(KTUseOnlyFontFiles({"/nonexistent/font.ttf"}));
}

} // namespace
} // namespace kelvo::letterset
