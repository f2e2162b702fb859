// Tables: one row per model from the cell provider, laid out and mounted in the table view, reused by
// index; clicks propose selections to the delegate, double clicks go to the target, row actions travel up
// through the table.

#include "Quiltwork/build_component.h"
#include "Quiltwork/component_attributes.h"
#include "Quiltwork/composite_component.h"
#include "Quiltwork/mount.h"
#include "Quiltwork/table_component.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QScrollArea>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace kelvo::quiltwork {
namespace {

QWComponentSize pointsSize(double width, double height) {
    return {.width = QWRelativeDimension::points(width), .height = QWRelativeDimension::points(height)};
}

// A row: a box 30 points high, wider when selected, that remembers its model.
class Row : public QWComponent {
  public:
    Row(std::string name, bool selected)
        : QWComponent({QWViewClass("RowBox", [] { return new QWidget; }), {}},
                      {.height = QWRelativeDimension::points(30)}),
          name(std::move(name)), selected(selected) {}
    std::string name;
    bool selected;
};

class Provider : public QWMTableComponentCellProvider {
  public:
    QWComponentRef componentWithModel(const QWOpaqueValue& model, bool selected) const override {
        return std::make_shared<const Row>(*static_cast<const std::string*>(model.get()), selected);
    }
};

class RowNotice {
  public:
    virtual ~RowNotice() = default;
    virtual void rowSaid(const std::string& what) = 0;
};

// Owns the table: answers its delegate and target, and hears what rows say.
class Owner : public QWCompositeComponent,
              public QWMTableViewSelectionProposal,
              public QWMTableViewSelectionObserver,
              public QWMTableViewDoubleClick,
              public RowNotice {
  public:
    static inline std::vector<std::string> log;

    static QWComponentRef make(QWComponentRef table) { return QWComponentRef(new Owner(std::move(table))); }
    std::set<std::size_t> tableViewSelectionIndexesForProposedSelection(QWMTableView&,
                                                                        const std::set<std::size_t>& proposed) override {
        log.push_back("proposed " + std::to_string(proposed.empty() ? -1 : static_cast<int>(*proposed.begin())));
        // Row 2 may not be selected: the first row is, instead.
        return proposed.count(2) != 0 ? std::set<std::size_t>{0} : proposed;
    }
    void tableViewSelectionDidChange(QWMTableView& table) override {
        log.push_back("selected " + std::to_string(*table.selectedRowIndexes().begin()));
    }
    void tableViewDoubleClicked(QWMTableView& sender) override {
        log.push_back("double " + std::to_string(*sender.clickedRow()));
    }
    void rowSaid(const std::string& what) override { log.push_back(what); }

  private:
    explicit Owner(QWComponentRef table) : QWCompositeComponent({}, std::move(table)) {}
};

std::vector<QWOpaqueValue> models(std::initializer_list<const char*> names) {
    std::vector<QWOpaqueValue> result;
    for (const char* name : names) {
        result.push_back(std::make_shared<const std::string>(name));
    }
    return result;
}

std::shared_ptr<const QWMTableComponent> table(std::vector<QWOpaqueValue> rows, std::set<std::size_t> selection,
                                               QWViewAttributeValueMap tableAttributes = {}) {
    tableAttributes.set(QWComponentDelegateAttribute(
                            "setDelegate:", {&QWSelector::of<&QWMTableViewSelectionProposal::tableViewSelectionIndexesForProposedSelection>(),
                                             &QWSelector::of<&QWMTableViewSelectionObserver::tableViewSelectionDidChange>()})
                            .first,
                        std::string("delegate"));
    tableAttributes.set(
        QWComponentDelegateAttribute("setTarget:", {&QWSelector::of<&QWMTableViewDoubleClick::tableViewDoubleClicked>()})
            .first,
        std::string("target"));
    return QWMTableComponent::newWithScrollView({}, {{}, std::move(tableAttributes)}, std::move(rows),
                                                std::move(selection), std::make_shared<Provider>(), pointsSize(200, 100));
}

class TableTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Owner::log.clear();
        window_.resize(300, 200);
    }
    void TearDown() override { QWUnmountComponents(mounted_); }

    QWMTableView* show(std::shared_ptr<const QWMTableComponent> component) {
        table_ = component;
        const QWComponentRef root = Owner::make(component);
        mounted_ = QWMountComponentLayout(root->layoutThatFits(QWSizeRange::make({}, {300, 200}), {300, 200}), &window_,
                                          mounted_, nullptr);
        auto* area = dynamic_cast<QScrollArea*>(component->viewContext().view);
        return area != nullptr ? dynamic_cast<QWMTableView*>(area->widget()) : nullptr;
    }
    void click(QWMTableView* view, QEvent::Type type, std::size_t row) {
        const QPointF at = view->rectOfRow(row).center();
        QMouseEvent event(type, at, view->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &event);
    }

    QWidget window_;
    QWMountedComponents mounted_;
    std::shared_ptr<const QWMTableComponent> table_;
};

TEST_F(TableTest, TheProviderBuildsOneRowPerModelKnowingWhetherItIsSelected) {
    const auto component = table(models({"a", "b", "c"}), {1});
    ASSERT_EQ(component->rows().size(), 3u);
    const auto& second = static_cast<const Row&>(*component->rows()[1]);
    EXPECT_EQ(second.name, "b");
    EXPECT_TRUE(second.selected);
    EXPECT_FALSE(static_cast<const Row&>(*component->rows()[0]).selected);
}

TEST_F(TableTest, OnAutomaticDimensionsTheTableTakesTheRoomOfferedOrItsRows) {
    const auto component = QWMTableComponent::newWithScrollView({}, {}, models({"a", "b"}), {}, std::make_shared<Provider>(), {});
    EXPECT_EQ(component->layoutThatFits(QWSizeRange::make({}, {120, 500}), {}).size(), (QWSize{120, 500}));
    EXPECT_EQ(component->layoutThatFits(QWSizeRange::make({}, {120, kQWInfinity}), {}).size(), (QWSize{120, 60}));
    const auto fixed = QWMTableComponent::newWithScrollView(
        {}, {{}, {{QWViewAttribute("setRowHeight:"), 44.0}}}, models({"a", "b"}), {}, std::make_shared<Provider>(), {});
    EXPECT_EQ(fixed->layoutThatFits(QWSizeRange::make({}, {120, kQWInfinity}), {}).size(), (QWSize{120, 88}));
}

TEST_F(TableTest, RowsAreMountedOneUnderTheOtherAndReusedByIndex) {
    QWMTableView* view = show(table(models({"a", "b", "c"}), {}));
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->numberOfRows(), 3u);
    EXPECT_EQ(view->rectOfRow(1), QRect(0, 30, view->width(), 30));
    QWidget* secondRowBox = view->viewOfRow(1)->findChild<QWidget*>();
    ASSERT_NE(secondRowBox, nullptr);
    EXPECT_EQ(static_cast<const Row&>(*qw_component(secondRowBox)).name, "b");

    // Rebuilt with new models: the same table view and row widgets show them.
    QWMTableView* again = show(table(models({"x", "y"}), {}));
    EXPECT_EQ(again, view);
    EXPECT_EQ(view->numberOfRows(), 2u);
    EXPECT_EQ(view->viewOfRow(1)->findChild<QWidget*>(), secondRowBox);
    EXPECT_EQ(static_cast<const Row&>(*qw_component(secondRowBox)).name, "y");
}

TEST_F(TableTest, ClicksProposeASelectionToTheDelegateAndDoubleClicksGoToTheTarget) {
    QWMTableView* view = show(table(models({"a", "b", "c"}), {}));
    click(view, QEvent::MouseButtonPress, 1);
    EXPECT_EQ(view->selectedRowIndexes(), std::set<std::size_t>{1});
    click(view, QEvent::MouseButtonPress, 2); // the delegate answers row 0 instead
    EXPECT_EQ(view->selectedRowIndexes(), std::set<std::size_t>{0});
    click(view, QEvent::MouseButtonDblClick, 1);
    EXPECT_EQ(Owner::log, (std::vector<std::string>{"proposed 1", "selected 1", "proposed 2", "selected 0", "double 1"}));

    // The builder's selection is what the table shows after the next mount.
    show(table(models({"a", "b", "c"}), {2}));
    EXPECT_EQ(view->selectedRowIndexes(), std::set<std::size_t>{2});
}

TEST_F(TableTest, ActionsFromRowsTravelUpThroughTheTable) {
    QWMTableView* view = show(table(models({"a"}), {}));
    const QWComponentRef row = qw_component(view->viewOfRow(0)->findChild<QWidget*>());
    ASSERT_TRUE(row);
    EXPECT_EQ(row->supercomponent(), table_);
    EXPECT_TRUE(QWComponentActionSend<&RowNotice::rowSaid>(row.get(), std::string("hello")));
    EXPECT_EQ(Owner::log, std::vector<std::string>{"hello"});
}

TEST_F(TableTest, UnmountingTheTableUnmountsItsRows) {
    QWMTableView* view = show(table(models({"a"}), {}));
    const QWComponentRef row = qw_component(view->viewOfRow(0)->findChild<QWidget*>());
    QWUnmountComponents(mounted_);
    mounted_.clear();
    EXPECT_FALSE(row->isMounted());
}

} // namespace
} // namespace kelvo::quiltwork
