// The tab page: equal tab widths in a 50-point bar over a 1-point separator, the page of the selected tab
// below, no page for an index beyond the tabs, and a press on a tab reporting its index to the owner.

#include "SharedViews/KEColors.h"
#include "SharedViews/KETabPageComponent.h"

#include "Quiltwork/build_component.h"
#include "Quiltwork/gesture_recognizer.h"
#include "Quiltwork/mount.h"
#include "Quiltwork/text_label_component.h"

#include "letterset_test_fonts.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWidget>

using namespace kelvo::quiltwork;

namespace {

class Owner : public QWidget, public KETabPageComponentOwner {
  public:
    void tabComponentDidSelectTabAtIndex(const KETabPageComponent&, std::uint64_t index) override {
        selected.push_back(index);
    }
    std::vector<std::uint64_t> selected;
};

QWComponentRef page() { return QWComponent::newWithView(QWComponentViewConfiguration::none(), {}); }

// The outer stack's three children: bar, separator, page area.
const std::vector<QWComponentLayoutChild>& parts(const QWComponentLayout& layout) {
    return layout.children().at(0).layout.children();
}

// Every text label in the layout, in order.
void labels(const QWComponentLayout& layout, std::vector<const QWMTextLabelComponent*>& found) {
    if (const auto* label = dynamic_cast<const QWMTextLabelComponent*>(layout.component().get())) {
        found.push_back(label);
    }
    for (const QWComponentLayoutChild& child : layout.children()) {
        labels(child.layout, found);
    }
}

class TabPageComponentTest : public ::testing::Test {
  protected:
    void SetUp() override { kelvo::letterset::testing::useTestFonts(); }
};

TEST_F(TabPageComponentTest, EqualTabsOverASeparatorAndTheSelectedPage) {
    const QWComponentRef info = page();
    const QWComponentRef examples = page();
    const auto tabs = KETabPageComponent::newWithView({}, {{info, "Info"}, {examples, "A much longer title"}}, 1);
    const QWComponentLayout layout = tabs->layoutThatFits(QWSizeRange::exact({300, 200}), {300, 200});
    const auto& [bar, separator, area] = std::tuple(parts(layout).at(0), parts(layout).at(1), parts(layout).at(2));
    EXPECT_EQ(bar.layout.size(), (QWSize{300, 50}));
    ASSERT_EQ(bar.layout.children().size(), 2u);
    EXPECT_EQ(bar.layout.children()[0].layout.size().width, 150);
    EXPECT_EQ(bar.layout.children()[1].layout.size().width, 150);
    EXPECT_EQ(separator.position.y, 50);
    EXPECT_EQ(separator.layout.size(), (QWSize{300, 1}));
    EXPECT_EQ(area.position.y, 51);
    ASSERT_EQ(area.layout.children().size(), 1u);
    EXPECT_EQ(area.layout.children()[0].layout.component(), examples);

    std::vector<const QWMTextLabelComponent*> titles;
    labels(layout, titles);
    ASSERT_EQ(titles.size(), 2u);
    EXPECT_EQ(titles[0]->attrs().color, KEColors::ovePatchPickerPopoverItemTextColor().color);
    EXPECT_EQ(titles[1]->attrs().color, KEColors::oveAccentColor().color);
}

TEST_F(TabPageComponentTest, AnIndexBeyondTheTabsSelectsNoneAndShowsNoPage) {
    for (std::uint64_t selected : {2u, 99u}) {
        const auto tabs = KETabPageComponent::newWithView({}, {{page(), "A"}, {page(), "B"}}, selected);
        const QWComponentLayout layout = tabs->layoutThatFits(QWSizeRange::exact({300, 200}), {300, 200});
        EXPECT_TRUE(parts(layout).at(2).layout.children().empty());
        std::vector<const QWMTextLabelComponent*> titles;
        labels(layout, titles);
        for (const QWMTextLabelComponent* title : titles) {
            EXPECT_NE(title->attrs().color, KEColors::oveAccentColor().color);
        }
    }
    const auto none = KETabPageComponent::newWithView({}, {}, 0);
    const QWComponentLayout empty = none->layoutThatFits(QWSizeRange::exact({300, 200}), {300, 200});
    EXPECT_EQ(parts(empty).at(0).layout.size(), (QWSize{300, 50}));
}

TEST_F(TabPageComponentTest, PressingATabReportsItsIndexEvenWhenSelected) {
    Owner root;
    root.resize(300, 200);
    root.show();
    const QWBuildComponentResult built = QWBuildComponent(
        nullptr, {}, [] { return KETabPageComponent::newWithView({}, {{page(), "A"}, {page(), "B"}}, 0); });
    const QWMountedComponents mounted = QWMountComponentLayout(
        built.component->layoutThatFits(QWSizeRange::exact({300, 200}), {300, 200}), &root, {}, nullptr);
    for (const QPoint point : {QPoint(220, 25), QPoint(20, 25)}) {
        QWidget* tab = root.childAt(point);
        while (tab != nullptr && !tab->property("tag").isValid()) {
            tab = tab->parentWidget();
        }
        ASSERT_NE(tab, nullptr);
        QWGestureEvent press;
        press.type = QWGestureEvent::Type::LeftMouseDown;
        press.locationInWindow = QPointF(point);
        press.window = &root;
        QWDispatchGestureEvent(tab, press);
        QWGestureEvent release = press;
        release.type = QWGestureEvent::Type::LeftMouseUp;
        QWDispatchGestureEvent(tab, release);
    }
    EXPECT_EQ(root.selected, (std::vector<std::uint64_t>{1, 0}));
    QWUnmountComponents(mounted);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
