// Forms as layout data: the title column's share, a control that fills the row without a title, fields
// without controls taking no room, multi-column rows, the vertical arrangement and the 26-point minimum;
// and the form state.

#include "SharedViews/KEEditorForm.h"

#include "Quiltwork/component_layout.h"

#include "letterset_test_fonts.h"

#include <gtest/gtest.h>

#include <optional>

using namespace kelvo::quiltwork;

namespace {

QWComponentRef control(double height = 20) {
    QWComponentSize size;
    size.height = QWRelativeDimension::points(height);
    return QWComponent::newWithView(QWComponentViewConfiguration::none(), size);
}

struct Placed {
    QWPoint origin;
    QWSize size;
};

// Where `component` lies in `layout`, relative to the layout's origin.
std::optional<Placed> find(const QWComponentLayout& layout, const QWComponentRef& component, QWPoint at = {}) {
    if (layout.component() == component) {
        return Placed{at, layout.size()};
    }
    for (const QWComponentLayoutChild& child : layout.children()) {
        if (auto found = find(child.layout, component, {at.x + child.position.x, at.y + child.position.y})) {
            return found;
        }
    }
    return std::nullopt;
}

QWComponentLayout layOut(const QWComponentRef& form, double width = 300) {
    return form->layoutThatFits(QWSizeRange::make({0, 0}, {width, kQWInfinity}), {width, kQWComponentParentDimensionUndefined});
}

class EditorFormTest : public ::testing::Test {
  protected:
    void SetUp() override { kelvo::letterset::testing::useTestFonts(); }

    std::shared_ptr<const KEEditorFormComponent> form(std::vector<KEEditorFormComponentField> fields,
                                                      std::uint32_t direction = 0) {
        return KEEditorFormComponent::newWithView({}, {direction, 0.4, 8}, titles_, subtitles_, fields, {});
    }

    QWMTextLabelComponentAttrs titles_{.font = QWFont::systemFont(12)};
    QWMTextLabelComponentAttrs subtitles_{.font = QWFont::systemFont(10)};
};

TEST_F(EditorFormTest, TheTitleColumnTakesItsShareAndTheControlTheRest) {
    const QWComponentRef name = control();
    const QWComponentLayout layout = layOut(form({{"Name", std::nullopt, name}}));
    const auto placed = find(layout, name);
    ASSERT_TRUE(placed);
    EXPECT_DOUBLE_EQ(placed->origin.x, 120);
    EXPECT_DOUBLE_EQ(placed->size.width, 180);
    EXPECT_DOUBLE_EQ(layout.size().width, 300);
    EXPECT_GE(layout.size().height, 26);
}

TEST_F(EditorFormTest, WithoutATitleTheControlFillsTheRow) {
    for (const std::optional<std::string>& title : {std::optional<std::string>(""), std::optional<std::string>()}) {
        const QWComponentRef name = control();
        const auto placed = find(layOut(form({{title, std::nullopt, name}})), name);
        ASSERT_TRUE(placed);
        EXPECT_DOUBLE_EQ(placed->origin.x, 0);
        EXPECT_DOUBLE_EQ(placed->size.width, 300);
    }
}

TEST_F(EditorFormTest, FieldsWithoutAControlTakeNoRoomAndOthersAreEightApart) {
    const QWComponentRef first = control();
    const QWComponentRef second = control();
    const QWComponentLayout layout =
        layOut(form({{"A", std::nullopt, first}, {"Gone", "none", nullptr}, {"B", std::nullopt, second}}));
    const auto a = find(layout, first);
    const auto b = find(layout, second);
    ASSERT_TRUE(a && b);
    // Each field is 26 high (its minimum) plus its 2-point gap inside, then 8 after it.
    EXPECT_DOUBLE_EQ(b->origin.y - a->origin.y, 26 + 8);
}

TEST_F(EditorFormTest, AMultiColumnRowShowsItsOwnFieldsSharingTheWidth) {
    const QWComponentRef left = control();
    const QWComponentRef right = control();
    const auto columns = KEEditorFormMultiColumnComponent::newWithFieldTitleAttributes(
        titles_, subtitles_, {1, 0.4, 8}, {{"W", std::nullopt, left}, {"H", std::nullopt, right}});
    const QWComponentLayout layout = layOut(form({{"Hidden title", "hidden", columns}}));
    const auto l = find(layout, left);
    const auto r = find(layout, right);
    ASSERT_TRUE(l && r);
    EXPECT_DOUBLE_EQ(l->size.width, 150);
    EXPECT_DOUBLE_EQ(r->origin.x, 150);
    // Vertical fields inside: each control lies below its title.
    EXPECT_GT(l->origin.y, 0);
}

TEST_F(EditorFormTest, AnyOtherDirectionPutsTheTitleAbove) {
    for (std::uint32_t direction : {1u, 2u, 99u}) {
        const QWComponentRef name = control();
        const auto placed = find(layOut(form({{"Name", std::nullopt, name}}, direction)), name);
        ASSERT_TRUE(placed);
        EXPECT_DOUBLE_EQ(placed->origin.x, 0);
        EXPECT_DOUBLE_EQ(placed->size.width, 300);
        EXPECT_GT(placed->origin.y, 6);
    }
}

TEST(EditorFormState, NamesTheFieldBeingEdited) {
    const auto none = KEEditorFormState::newWithEditingFieldIdentifier(std::nullopt);
    EXPECT_FALSE(none->editingFieldWithIdentifier(""));
    EXPECT_FALSE(none->editingFieldWithIdentifier("name"));
    const auto editing = none->stateWithEditingFieldIdentifier("name");
    EXPECT_TRUE(editing->editingFieldWithIdentifier("name"));
    EXPECT_FALSE(editing->editingFieldWithIdentifier("author"));
    EXPECT_FALSE(none->editingFieldWithIdentifier("name"));
    EXPECT_EQ(editing->stateWithEditingFieldIdentifier("author")->editingFieldIdentifier(), "author");
}

} // namespace
