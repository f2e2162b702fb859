// Table rows hold their values as distinct objects; the toolbar packs borderless image buttons from the
// left, and a click sends the item's action only while the item is enabled.

#include "SharedViews/KETableRow.h"

#include "Quiltwork/build_component.h"
#include "Quiltwork/mount.h"
#include "Quiltwork/qt_values.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QImage>
#include <QWidget>


using namespace kelvo::quiltwork;

namespace {

class EnumOptionActions {
  public:
    virtual ~EnumOptionActions() = default;
    virtual void addClicked(const QWComponent& sender) = 0;
    virtual void removeClicked(const QWComponent& sender) = 0;
};

class Owner : public QWidget, public EnumOptionActions {
  public:
    void addClicked(const QWComponent&) override { clicks.push_back("add"); }
    void removeClicked(const QWComponent&) override { clicks.push_back("remove"); }
    std::vector<std::string> clicks;
};

QWImageRef icon() {
    QImage image(12, 12, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    return QWImageWithQImage(image);
}

TEST(TableRow, RowsAreDistinctHoldersOfTheirValues) {
    const auto port = std::make_shared<const int>(7);
    const KETableRowRef first = KETableRow::rowWithTitle("Width", "port.width", port, 2);
    const KETableRowRef second = KETableRow::rowWithTitle("Width", "port.width", port, 2);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->title(), "Width");
    EXPECT_EQ(first->identifier(), "port.width");
    EXPECT_EQ(first->index(), 2u);
    EXPECT_EQ(first->representedObject(), port);
}

TEST(TableViewToolbar, ButtonsArePackedFromTheLeftAndEmptyStripsKeepTheirSize) {
    QWComponentSize size;
    size.width = QWRelativeDimension::percent(1);
    size.height = QWRelativeDimension::points(20);
    const auto empty = KETableViewToolbarComponent::newWithView({}, {}, size);
    EXPECT_EQ(empty->layoutThatFits(QWSizeRange::unconstrained(), {200, 100}).size(), (QWSize{200, 20}));
    const auto toolbar = KETableViewToolbarComponent::newWithView(
        {}, {{nullptr, icon(), true, QWComponentAction::of<&EnumOptionActions::addClicked>()}}, size);
    const QWComponentLayout layout = toolbar->layoutThatFits(QWSizeRange::unconstrained(), {200, 100});
    ASSERT_EQ(layout.children().size(), 1u);
    const QWComponentLayout& stack = layout.children()[0].layout;
    ASSERT_EQ(stack.children().size(), 1u);
    EXPECT_EQ(stack.children()[0].position.x, 0);
    EXPECT_LT(stack.children()[0].layout.size().width, 200);
}

TEST(TableViewToolbar, AClickSendsTheItemsActionOnlyWhileEnabled) {
    Owner root;
    root.resize(200, 40);
    root.show();
    QWComponentSize size;
    size.width = QWRelativeDimension::percent(1);
    size.height = QWRelativeDimension::points(20);
    const auto toolbar = KETableViewToolbarComponent::newWithView(
        {},
        {{nullptr, icon(), true, QWComponentAction::of<&EnumOptionActions::addClicked>()},
         {nullptr, icon(), false, QWComponentAction::of<&EnumOptionActions::removeClicked>()}},
        size);
    const QWBuildComponentResult built = QWBuildComponent(nullptr, {}, [&] { return toolbar; });
    const QWMountedComponents mounted = QWMountComponentLayout(
        built.component->layoutThatFits(QWSizeRange::exact({200, 20}), {200, 40}), &root, {}, nullptr);
    const auto buttons = root.findChildren<QAbstractButton*>();
    ASSERT_EQ(buttons.size(), 2);
    for (QAbstractButton* button : buttons) {
        EXPECT_FALSE(button->icon().isNull());
        button->click();
    }
    EXPECT_EQ(root.clicks, (std::vector<std::string>{"add"}));
    QWUnmountComponents(mounted);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Whether the image has ink at (x, y), in points.
bool inkAt(const QImage& image, double x, double y) {
    const double scale = image.devicePixelRatio();
    return qAlpha(image.pixel(static_cast<int>(x * scale), static_cast<int>(y * scale))) > 0;
}

TEST(TableViewToolbar, AddAndRemoveHaveImagesOfTheirOwn) {
    const QWImageRef& add = KETableViewToolbarComponent::addImage();
    const QWImageRef& remove = KETableViewToolbarComponent::removeImage();
    ASSERT_TRUE(add && remove);
    EXPECT_EQ(&add, &KETableViewToolbarComponent::addImage()) << "one image, shared";
    EXPECT_EQ(add->size(), (QWSize{16, 16}));
    EXPECT_EQ(remove->size(), (QWSize{16, 16}));
    const QImage plus = QWQImageOf(add);
    const QImage minus = QWQImageOf(remove);
    ASSERT_FALSE(plus.isNull());
    ASSERT_FALSE(minus.isNull());
    // Both cross the middle; only the plus reaches up and down; the corners stay clear.
    EXPECT_TRUE(inkAt(plus, 4, 8));
    EXPECT_TRUE(inkAt(minus, 4, 8));
    EXPECT_TRUE(inkAt(plus, 8, 4));
    EXPECT_FALSE(inkAt(minus, 8, 4));
    EXPECT_FALSE(inkAt(plus, 1, 1));
    EXPECT_FALSE(inkAt(minus, 14, 14));
}

} // namespace
