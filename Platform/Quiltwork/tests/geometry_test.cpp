#include "Quiltwork/component.h"
#include "Quiltwork/component_layout.h"
#include "Quiltwork/component_size.h"
#include "Quiltwork/composite_component.h"
#include "Quiltwork/relative_dimension.h"
#include "Quiltwork/size_range.h"
#include "Quiltwork/view_configuration.h"
#include "quiltwork_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kelvo::quiltwork {
namespace {

using testing::content;
using testing::fixedLeaf;

constexpr double kInf = kQWInfinity;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kUndefined = kQWComponentParentDimensionUndefined;

using Dim = QWRelativeDimension;

TEST(QWSizeRange, FactoriesNormalizeRangesThatNoSizeSatisfies) {
    struct Row {
        const char* name;
        QWSize min;
        QWSize max;
        QWSizeRange expected;
    };
    const Row rows[] = {
        {"ordinary", {10, 20}, {30, 40}, {{10, 20}, {30, 40}}},
        {"unbounded maximum", {10, 20}, {kInf, kInf}, {{10, 20}, {kInf, kInf}}},
        {"negative minimum", {-5, -1}, {30, 40}, {{0, 0}, {30, 40}}},
        {"NaN minimum", {kNaN, kNaN}, {30, 40}, {{0, 0}, {30, 40}}},
        {"infinite minimum", {kInf, kInf}, {kInf, kInf}, {{0, 0}, {kInf, kInf}}},
        {"NaN maximum is unbounded", {10, 20}, {kNaN, kNaN}, {{10, 20}, {kInf, kInf}}},
        {"maximum below minimum", {50, 60}, {30, 40}, {{50, 60}, {50, 60}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(QWSizeRange::make(row.min, row.max), row.expected);
    }
    EXPECT_EQ(QWSizeRange::exact({kNaN, 7}), (QWSizeRange{{0, 7}, {0, 7}}));
    EXPECT_EQ(QWSizeRange::unconstrained(), (QWSizeRange{{0, 0}, {kInf, kInf}}));
}

TEST(QWSizeRange, ClampBringsEachDimensionIntoTheRange) {
    const QWSizeRange range = QWSizeRange::make({10, 20}, {30, kInf});
    EXPECT_EQ(range.clamp({5, 25}), (QWSize{10, 25}));
    EXPECT_EQ(range.clamp({35, 1e9}), (QWSize{30, 1e9}));
    EXPECT_EQ(range.clamp({kNaN, kNaN}), (QWSize{10, 20}));
    EXPECT_EQ(range.clamp({kInf, kInf}), (QWSize{30, kInf}));
}

TEST(QWSizeRange, IntersectKeepsTheOverlapAndOtherwiseTheNearestSizeOfTheReceiver) {
    struct Row {
        const char* name;
        QWSizeRange mine;
        QWSizeRange other;
        QWSizeRange expected;
    };
    const Row rows[] = {
        {"overlap", {{10, 10}, {50, 50}}, {{20, 0}, {kInf, 40}}, {{20, 10}, {50, 40}}},
        {"other inside", {{0, 0}, {kInf, kInf}}, {{30, 30}, {30, 30}}, {{30, 30}, {30, 30}}},
        {"other above", {{10, 10}, {50, 50}}, {{60, 70}, {80, 90}}, {{50, 50}, {50, 50}}},
        {"other below", {{10, 10}, {50, 50}}, {{0, 0}, {5, 8}}, {{10, 10}, {10, 10}}},
        {"touching", {{10, 10}, {50, 50}}, {{50, 0}, {60, 10}}, {{50, 10}, {50, 10}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.mine.intersect(row.other), row.expected);
    }
}

TEST(QWSizeRange, MaximumAsParentSizeLeavesUnboundedDimensionsUndefined) {
    const QWSize parent = QWSizeRange::make({0, 0}, {120, kInf}).maxAsParentSize();
    EXPECT_EQ(parent.width, 120);
    EXPECT_TRUE(std::isnan(parent.height));
}

TEST(QWRelativeDimension, ResolvesPointsPercentagesAndAutomatic) {
    struct Row {
        const char* name;
        Dim dimension;
        double parent;
        double expected;
    };
    const Row rows[] = {
        {"automatic", Dim::automatic(), 200, -1},
        {"points", Dim::points(30), 200, 30},
        {"points without parent", Dim::points(30), kUndefined, 30},
        {"percent", Dim::percent(0.25), 200, 50},
        {"whole parent", Dim::percent(1), 200, 200},
        {"percent of undefined parent", Dim::percent(0.5), kUndefined, -1},
        {"percent of unbounded parent", Dim::percent(0.5), kInf, -1},
        {"NaN points", Dim::points(kNaN), 200, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.dimension.resolve(-1, row.parent), row.expected);
    }
    EXPECT_EQ(Dim(), Dim::automatic());
    EXPECT_NE(Dim::points(1), Dim::percent(1));
}

TEST(QWRelativeSizeRange, AutomaticMinimumsAreZeroAndMaximumsUnbounded) {
    const QWRelativeSizeRange range{{Dim::percent(1), Dim::automatic()}, {Dim::percent(1), Dim::points(40)}};
    EXPECT_EQ(range.resolve({300, 200}), (QWSizeRange{{300, 0}, {300, 40}}));
    EXPECT_EQ(QWRelativeSizeRange{}.resolve({300, 200}), QWSizeRange::unconstrained());
    // Without a parent size the percentages are automatic too.
    EXPECT_EQ(range.resolve(kQWComponentParentSizeUndefined), (QWSizeRange{{0, 0}, {kInf, 40}}));
}

TEST(QWComponentSize, ResolvesToTheRangeItAllows) {
    struct Row {
        const char* name;
        QWComponentSize size;
        QWSize parent;
        QWSizeRange expected;
    };
    const QWSize parent{400, 300};
    const Row rows[] = {
        {"automatic", {}, parent, QWSizeRange::unconstrained()},
        {"exact points",
         {.width = Dim::points(100), .height = Dim::points(20)},
         parent,
         {{100, 20}, {100, 20}}},
        {"exact percent",
         {.width = Dim::percent(1), .height = Dim::percent(0.5)},
         parent,
         {{400, 150}, {400, 150}}},
        {"minimum and maximum",
         {.minWidth = Dim::points(10),
          .minHeight = Dim::percent(0.1),
          .maxWidth = Dim::percent(0.5),
          .maxHeight = Dim::points(26)},
         parent,
         {{10, 30}, {200, 30}}}, // the minimum height (10 % of 300) wins over the maximum
        {"exact clamped by maximum",
         {.width = Dim::points(300), .maxWidth = Dim::points(250)},
         parent,
         {{250, 0}, {250, kInf}}},
        {"exact clamped by minimum",
         {.height = Dim::points(10), .minHeight = Dim::points(26)},
         parent,
         {{0, 26}, {kInf, 26}}},
        {"minimum above maximum wins",
         {.minWidth = Dim::points(50), .maxWidth = Dim::points(30)},
         parent,
         {{50, 0}, {50, kInf}}},
        {"negative points",
         {.width = Dim::points(-10), .minHeight = Dim::points(-5)},
         parent,
         {{0, 0}, {0, kInf}}},
        {"percent of an undefined parent is automatic",
         {.width = Dim::percent(1), .minHeight = Dim::percent(1)},
         kQWComponentParentSizeUndefined,
         QWSizeRange::unconstrained()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.size.resolve(row.parent), row.expected);
    }
    EXPECT_TRUE(QWComponentSize{}.isAutomatic());
    EXPECT_FALSE((QWComponentSize{.maxHeight = Dim::points(1)}.isAutomatic()));
}

TEST(QWViewAttributeValueMap, HoldsOneValuePerIdentifierInFirstSetOrder) {
    int applied = 0;
    const QWViewAttribute custom("highlight", [&applied](QWidget*, const QWAttributeValue&) { ++applied; });
    QWViewAttributeValueMap map{{QWViewAttribute("setEnabled:"), true}, {custom, std::string("red")}};
    map.set(QWViewAttribute("setEnabled:"), false);
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.begin()->first.identifier(), "setEnabled:");
    EXPECT_EQ(*map.find("setEnabled:"), QWAttributeValue(false));
    EXPECT_EQ(map.find("setAlpha:"), nullptr);

    EXPECT_FALSE(map.setIfAbsent(QWViewAttribute("highlight"), std::string("blue")));
    EXPECT_EQ(*map.find("highlight"), QWAttributeValue(std::string("red")));
    // The custom attribute kept its applicator.
    (map.begin() + 1)->first.applicator()(nullptr, {});
    EXPECT_EQ(applied, 1);

    EXPECT_TRUE(map.erase("setEnabled:"));
    EXPECT_FALSE(map.erase("setEnabled:"));
    EXPECT_EQ(map.size(), 1u);
}

TEST(QWViewAttributeValueMap, AddMissingLetsTheReceiversValuesWin) {
    QWViewAttributeValueMap own{{QWViewAttribute("setFont:"), QWFont::systemFont(12)},
                                {QWViewAttribute("setBezeled:"), false}};
    const QWViewAttributeValueMap callers{{QWViewAttribute("setFont:"), QWFont::systemFont(20)},
                                          {QWViewAttribute("setAlphaValue:"), 0.5}};
    own.addMissing(callers);
    const QWViewAttributeValueMap expected{{QWViewAttribute("setFont:"), QWFont::systemFont(12)},
                                           {QWViewAttribute("setBezeled:"), false},
                                           {QWViewAttribute("setAlphaValue:"), 0.5}};
    EXPECT_EQ(own, expected);
    // A map's own attributes are all there already.
    own.addMissing(own);
    EXPECT_EQ(own, expected);
    // Order is part of equality; opaque values compare by identity.
    const auto object = std::make_shared<int>(1);
    EXPECT_NE((QWViewAttributeValueMap{{QWViewAttribute("a"), 1.0}, {QWViewAttribute("b"), 2.0}}),
              (QWViewAttributeValueMap{{QWViewAttribute("b"), 2.0}, {QWViewAttribute("a"), 1.0}}));
    EXPECT_EQ((QWViewAttributeValueMap{{QWViewAttribute("o"), QWOpaqueValue(object)}}),
              (QWViewAttributeValueMap{{QWViewAttribute("o"), QWOpaqueValue(object)}}));
    EXPECT_NE((QWViewAttributeValueMap{{QWViewAttribute("o"), QWOpaqueValue(object)}}),
              (QWViewAttributeValueMap{{QWViewAttribute("o"), QWOpaqueValue(std::make_shared<int>(1))}}));
}

TEST(QWViewClass, IsKnownByItsIdentifier) {
    EXPECT_FALSE(QWViewClass().hasView());
    EXPECT_FALSE(QWComponentViewConfiguration::none().hasView());
    const QWViewClass made("KEView", [] { return static_cast<QWidget*>(nullptr); });
    EXPECT_TRUE(made.hasView());
    EXPECT_TRUE(made.factory());
    EXPECT_EQ(made, QWViewClass("KEView"));
    EXPECT_NE(made, QWViewClass("KEEditableLabelButton"));
}

TEST(QWComponentLayout, EqualityComparesTheWholeTreeAndComponentsByIdentity) {
    const QWComponentRef a = content(10, 10);
    const QWComponentRef b = content(10, 10);
    const QWComponentLayout leaf(a, {10, 10});
    const QWComponentLayout tree(b, {20, 20}, {{{5, 5}, leaf}});
    EXPECT_EQ(tree, QWComponentLayout(b, {20, 20}, {{{5, 5}, QWComponentLayout(a, {10, 10})}}));
    EXPECT_NE(tree, QWComponentLayout(b, {20, 20}, {{{5, 6}, leaf}}));
    EXPECT_NE(tree, QWComponentLayout(b, {20, 20}, {{{5, 5}, QWComponentLayout(b, {10, 10})}}));
    EXPECT_NE(tree, QWComponentLayout(b, {20, 20}, {{{5, 5}, leaf}}, {0, -2, 0, -2}));
    EXPECT_NE(tree, QWComponentLayout(b, {20, 20}));
    EXPECT_EQ(QWComponentLayout(), QWComponentLayout(nullptr, {}));
    EXPECT_TRUE(QWComponentLayout().children().empty());

    const QWComponentLayout resized = tree.withSize({30, 30});
    EXPECT_EQ(resized.size(), (QWSize{30, 30}));
    EXPECT_EQ(&resized.children(), &tree.children());
}

TEST(QWComponentLayout, DescriptionShowsTheTree) {
    const QWComponentRef leaf = fixedLeaf(10, 12.5);
    const auto composite = QWCompositeComponent::newWithComponent(leaf);
    const QWComponentLayout layout(composite, {10, 12.5},
                                   {{{0, 1}, QWComponentLayout(leaf, {10, 12.5}, {}, {0, -2, 0, -2})}});
    EXPECT_EQ(layout.description(), "QWCompositeComponent at 0,0 size 10x12.5\n"
                                    "  QWComponent at 0,1 size 10x12.5 insets 0,-2,0,-2\n");
    EXPECT_EQ(QWComponentLayout().description(), "(none) at 0,0 size 0x0\n");
}

// A component that answers sizes outside the range it was given.
class Unruly : public QWComponent {
  public:
    static QWComponentRef make(QWSize answer) { return QWComponentRef(new Unruly(answer)); }
    using QWComponent::computeLayoutThatFits;
    QWComponentLayout computeLayoutThatFits(const QWSizeRange& range) const override {
        lastRange = range;
        return QWComponentLayout(self(), answer_);
    }
    mutable QWSizeRange lastRange;

  private:
    explicit Unruly(QWSize answer) : QWComponent(QWComponentViewConfiguration::none(), {}), answer_(answer) {}
    QWSize answer_;
};

TEST(QWComponent, LayoutThatFitsKeepsEveryLayoutInsideItsRange) {
    const QWComponentRef big = Unruly::make({500, kNaN});
    const QWComponentLayout layout = big->layoutThatFits(QWSizeRange::make({10, 10}, {100, 100}), {});
    EXPECT_EQ(layout.size(), (QWSize{100, 10}));
    EXPECT_EQ(layout.component(), big);

    // A range built by hand with impossible values is normalized before the component sees it.
    const QWComponentRef small = Unruly::make({0, 0});
    EXPECT_EQ(small->layoutThatFits(QWSizeRange{{-5, kNaN}, {-10, kNaN}}, {}).size(), (QWSize{0, 0}));
    EXPECT_EQ(static_cast<const Unruly&>(*small).lastRange, (QWSizeRange{{0, 0}, {0, kInf}}));
}

TEST(QWComponent, PlainLeafTakesTheSmallestSizeOfItsRangeWithinItsOwnSize) {
    const QWComponentRef automatic = QWComponent::newWithView(QWComponentViewConfiguration::none(), {});
    EXPECT_EQ(automatic->layoutThatFits(QWSizeRange::make({20, 0}, {100, 100}), {}).size(), (QWSize{20, 0}));

    const QWComponentRef sized = QWComponent::newWithView(
        QWComponentViewConfiguration::none(), {.width = Dim::percent(0.5), .minHeight = Dim::points(26)});
    const QWComponentLayout layout = sized->layoutThatFits(QWSizeRange::unconstrained(), {300, 100});
    EXPECT_EQ(layout.size(), (QWSize{150, 26}));
    EXPECT_TRUE(layout.children().empty());
    // The parent's range wins over the component's own size.
    EXPECT_EQ(sized->layoutThatFits(QWSizeRange::make({0, 0}, {100, 20}), {300, 100}).size(),
              (QWSize{100, 20}));
}

} // namespace
} // namespace kelvo::quiltwork
