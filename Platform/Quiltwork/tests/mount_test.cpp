// Mounting: controller events in order, widget reuse by class and position, frames, attributes, stock
// views, unmounting, and a controller that builds and mounts a tree of its own.

#include "Quiltwork/build_component.h"
#include "Quiltwork/button_component.h"
#include "Quiltwork/component.h"
#include "Quiltwork/composite_component.h"
#include "Quiltwork/inset_component.h"
#include "Quiltwork/layered_layout_components.h"
#include "Quiltwork/mount.h"
#include "Quiltwork/stack_layout_component.h"
#include "Quiltwork/static_layout_component.h"
#include "Quiltwork/stock_views.h"
#include "Quiltwork/text_label_component.h"

#include "Outcome/KELog.h"
#include "letterset_test_fonts.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kelvo::quiltwork {
namespace {

std::vector<std::string> gEvents;

class Recorder : public QWComponentController {
  public:
    void didMount() override { record("didMount"); }
    void didRemount() override { record("didRemount"); }
    void didUpdateComponent() override { record("didUpdateComponent"); }
    void willUnmount() override { record("willUnmount"); }
    void componentDidAcquireView() override { record("componentDidAcquireView"); }
    void componentWillRelinquishView() override { record("componentWillRelinquishView"); }

  private:
    void record(const std::string& event);
};

QWViewClass box(const char* identifier = "Box") {
    return QWViewClass(identifier, [] { return new QWidget; });
}

// A component with a controller, in a scope named `name`, with or without a view, around children in a
// vertical stack.
class Tracked : public QWCompositeComponent {
  public:
    static std::shared_ptr<const Tracked> make(const std::string& name, QWViewClass view = box(),
                                               std::vector<QWComponentRef> children = {}) {
        QWComponentScope scope(typeid(Tracked), name);
        std::vector<QWStackLayoutComponentChild> items;
        for (QWComponentRef& child : children) {
            items.push_back({.component = std::move(child)});
        }
        return std::shared_ptr<const Tracked>(
            new Tracked(name, {std::move(view), {}}, QWStackLayoutComponent::newWithView({}, {}, {}, std::move(items))));
    }
    const std::string& name() const { return name_; }
    std::shared_ptr<QWComponentController> newController() const override { return std::make_shared<Recorder>(); }

  private:
    Tracked(std::string name, QWComponentViewConfiguration view, QWComponentRef child)
        : QWCompositeComponent(std::move(view), std::move(child)), name_(std::move(name)) {}
    std::string name_;
};

void Recorder::record(const std::string& event) {
    const auto tracked = std::dynamic_pointer_cast<const Tracked>(component());
    gEvents.push_back((tracked ? tracked->name() : std::string("?")) + " " + event);
}

QWComponentRef sized(QWComponentRef component, double width, double height) {
    return QWStaticLayoutComponent::newWithChildren(
        {{.component = std::move(component), .size = QWRelativeSizeRange::exact({QWRelativeDimension::points(width),
                                                                                 QWRelativeDimension::points(height)})}});
}

class MountTest : public ::testing::Test {
  protected:
    void SetUp() override {
        letterset::testing::useTestFonts();
        gEvents.clear();
        root_.resize(400, 300);
    }
    void TearDown() override {
        QWUnmountComponents(mounted_);
        flushDeletes();
    }

    // Builds (keeping scopes), lays out within 400 x 300 and mounts.
    QWComponentRef show(const std::function<QWComponentRef()>& builder) {
        const QWBuildComponentResult built = QWBuildComponent(scopeRoot_, {}, builder);
        scopeRoot_ = built.scopeRoot;
        const QWComponentLayout layout =
            built.component ? built.component->layoutThatFits(QWSizeRange::make({}, {400, 300}), {400, 300})
                            : QWComponentLayout();
        mounted_ = QWMountComponentLayout(layout, &root_, mounted_, nullptr);
        return built.component;
    }
    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    std::vector<std::string> takeEvents() { return std::exchange(gEvents, {}); }

    QWidget root_;
    QWComponentScopeRootRef scopeRoot_ = QWComponentScopeRoot::rootWithListener(nullptr);
    QWMountedComponents mounted_;
};

TEST_F(MountTest, ControllersHearOfMountsRemountsUpdatesAndUnmountsInOrder) {
    struct Step {
        const char* what;
        std::function<QWComponentRef()> builder;
        std::vector<std::string> events;
    };
    const auto tree = [](QWViewClass childView) {
        return [childView] { return Tracked::make("parent", box(), {Tracked::make("child", childView)}); };
    };
    const std::vector<Step> steps = {
        {"first mount: views before children, mounts after them",
         tree(box()),
         {"parent componentDidAcquireView", "child componentDidAcquireView", "child didMount",
          "child didUpdateComponent", "parent didMount", "parent didUpdateComponent"}},
        {"rebuilt: new versions take over the same views",
         tree(box()),
         {"child didRemount", "child didUpdateComponent", "parent didRemount", "parent didUpdateComponent"}},
        {"the child's view class changes: it gives up its view for a new one",
         tree(box("OtherBox")),
         {"child componentWillRelinquishView", "child componentDidAcquireView", "child didRemount",
          "child didUpdateComponent", "parent didRemount", "parent didUpdateComponent"}},
        {"the child loses its view",
         tree(QWViewClass()),
         {"child componentWillRelinquishView", "child didRemount", "child didUpdateComponent", "parent didRemount",
          "parent didUpdateComponent"}},
        {"the child goes",
         [] { return Tracked::make("parent"); },
         {"parent didRemount", "parent didUpdateComponent", "child willUnmount"}},
        {"everything goes",
         [] { return QWComponentRef(); },
         {"parent willUnmount", "parent componentWillRelinquishView"}},
    };
    for (const Step& step : steps) {
        show(step.builder);
        EXPECT_EQ(takeEvents(), step.events) << step.what;
    }
}

TEST_F(MountTest, MountingTheSameVersionAgainIsARemountWithoutUpdate) {
    const QWBuildComponentResult built = QWBuildComponent(scopeRoot_, {}, [] { return Tracked::make("only"); });
    const QWComponentLayout layout = built.component->layoutThatFits(QWSizeRange::exact({10, 10}), {});
    mounted_ = QWMountComponentLayout(layout, &root_, mounted_, nullptr);
    takeEvents();
    mounted_ = QWMountComponentLayout(layout, &root_, mounted_, nullptr);
    EXPECT_EQ(takeEvents(), std::vector<std::string>{"only didRemount"});
}

std::vector<QWidget*> managedChildren(const QWidget& parent) {
    std::vector<QWidget*> children;
    for (QObject* child : parent.children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget != nullptr && !widget->isHidden()) {
            children.push_back(widget);
        }
    }
    return children;
}

// A leaf with a view, reused by its identity.
class Keyed : public QWComponent {
  public:
    explicit Keyed(std::uint64_t identity) : QWComponent({box("Keyed"), {}}, {}), identity_(identity) {}
    std::uint64_t viewReuseIdentity() const override { return identity_; }
    using QWComponent::computeLayoutThatFits;
    QWComponentLayout computeLayoutThatFits(const QWSizeRange&) const override {
        return QWComponentLayout(self(), {20, 10});
    }

  private:
    std::uint64_t identity_;
};

TEST_F(MountTest, AComponentWithAReuseIdentityGetsBackItsOwnWidgetWhereverItStands) {
    // Siblings in a row; the n-th would otherwise take the n-th widget of its class.
    const auto row = [](const std::vector<std::uint64_t>& identities) {
        std::vector<QWStackLayoutComponentChild> items;
        for (std::uint64_t identity : identities) {
            items.push_back({.component = std::make_shared<Keyed>(identity)});
        }
        QWStackLayoutStyle style;
        style.direction = QWStackLayoutDirection::Horizontal;
        return QWStackLayoutComponent::newWithView({}, {}, style, std::move(items));
    };
    const auto widgetsOf = [&](const std::vector<std::uint64_t>& identities) {
        const QWComponentRef tree = row(identities);
        const QWComponentLayout layout = tree->layoutThatFits(QWSizeRange::make({}, {400, 300}), {400, 300});
        mounted_ = QWMountComponentLayout(layout, &root_, mounted_, nullptr);
        flushDeletes();
        std::map<std::uint64_t, QWidget*> widgets;
        for (const QWComponentLayoutChild& child : layout.children()) {
            const auto* keyed = dynamic_cast<const Keyed*>(child.layout.component().get());
            widgets[keyed->viewReuseIdentity()] = keyed->viewContext().view;
        }
        return widgets;
    };
    const std::map<std::uint64_t, QWidget*> first = widgetsOf({1, 2, 3});
    // A sibling comes in front, one goes: the others keep their widgets, now at other places.
    const std::map<std::uint64_t, QWidget*> second = widgetsOf({7, 1, 3});
    EXPECT_EQ(second.at(1), first.at(1));
    EXPECT_EQ(second.at(3), first.at(3));
    EXPECT_NE(second.at(7), first.at(2)); // a new one gets a widget of its own
    EXPECT_EQ(second.at(1)->geometry().x(), 20);
    EXPECT_EQ(managedChildren(root_).size(), 3u); // the widget of 2 went
}

TEST_F(MountTest, APartMountedBesideLeavesTheRestAloneAndTheNextMountKeepsItsWidget) {
    const auto first = std::make_shared<Keyed>(1);
    const auto second = std::make_shared<Keyed>(2);
    const auto third = std::make_shared<Keyed>(3);
    const auto mountRow = [&](std::vector<QWComponentRef> parts) {
        std::vector<QWStackLayoutComponentChild> items;
        for (QWComponentRef& part : parts) {
            items.push_back({.component = std::move(part)});
        }
        QWStackLayoutStyle style;
        style.direction = QWStackLayoutDirection::Horizontal;
        const QWComponentRef row = QWStackLayoutComponent::newWithView({}, {}, style, std::move(items));
        mounted_ = QWMountComponentLayout(row->layoutThatFits(QWSizeRange::make({}, {400, 300}), {400, 300}),
                                          &root_, mounted_, nullptr);
        flushDeletes();
        return row;
    };
    const QWComponentRef row = mountRow({first, second});
    QWidget* firstView = first->viewContext().view;
    QWidget* secondView = second->viewContext().view;
    ASSERT_TRUE(firstView && secondView);

    // Beside them, at a place of its own: they keep their widgets and frames, it goes on top.
    const QWMountedComponents beside = QWMountComponentLayoutBeside(
        third->layoutThatFits(QWSizeRange::unconstrained(), kQWComponentParentSizeUndefined), {50, 5}, &root_,
        row);
    flushDeletes();
    EXPECT_EQ(beside, QWMountedComponents{third});
    QWidget* thirdView = third->viewContext().view;
    ASSERT_NE(thirdView, nullptr);
    EXPECT_EQ(thirdView->geometry(), QRect(50, 5, 20, 10));
    EXPECT_EQ(third->supercomponent(), row);
    EXPECT_EQ(managedChildren(root_), (std::vector<QWidget*>{firstView, secondView, thirdView}));
    EXPECT_TRUE(first->isMounted());
    EXPECT_EQ(first->viewContext().view, firstView);
    EXPECT_EQ(firstView->geometry(), QRect(0, 0, 20, 10));

    // Told of it, the next mount of a tree that holds it keeps its widget, at the place the tree gives.
    mounted_.insert(beside.begin(), beside.end());
    mountRow({first, second, third});
    EXPECT_EQ(third->viewContext().view, thirdView);
    EXPECT_EQ(thirdView->geometry(), QRect(40, 0, 20, 10));
    EXPECT_EQ(managedChildren(root_), (std::vector<QWidget*>{firstView, secondView, thirdView}));

    // A mount without it unmounts it, and its widget goes.
    const QPointer<QWidget> gone = thirdView;
    mountRow({first, second});
    EXPECT_FALSE(third->isMounted());
    EXPECT_FALSE(gone);
    EXPECT_EQ(first->viewContext().view, firstView);
}

// A component with a view that leaves its children alone when its layout below did not change.
class Unit : public QWCompositeComponent {
  public:
    static std::shared_ptr<const Unit> make(std::vector<QWComponentRef> children) {
        std::vector<QWStackLayoutComponentChild> items;
        for (QWComponentRef& child : children) {
            items.push_back({.component = std::move(child), .flexGrow = true});
        }
        return std::shared_ptr<const Unit>(
            new Unit({box("Unit"), {}}, QWStackLayoutComponent::newWithView({}, {}, {}, std::move(items))));
    }
    bool remountsChildrenOnlyWhenChanged() const override { return true; }

  private:
    Unit(QWComponentViewConfiguration view, QWComponentRef child)
        : QWCompositeComponent(std::move(view), std::move(child)) {}
};

TEST_F(MountTest, AUnitWhoseLayoutBelowDidNotChangeLeavesItsChildrenAlone) {
    QWComponentRef unit;
    const QWBuildComponentResult built = QWBuildComponent(scopeRoot_, {}, [&] {
        unit = Unit::make({Tracked::make("first"), Tracked::make("second")});
        return unit;
    });
    scopeRoot_ = built.scopeRoot;
    const auto layoutAt = [&](double height) { return unit->layoutThatFits(QWSizeRange::exact({100, height}), {}); };
    const QWComponentLayout tall = layoutAt(100);
    mounted_ = QWMountComponentLayout(tall, &root_, mounted_, nullptr);
    takeEvents();
    QWidget* unitView = unit->viewContext().view;
    ASSERT_NE(unitView, nullptr);
    const std::vector<QWidget*> views = managedChildren(*unitView);
    ASSERT_EQ(views.size(), 2u);

    struct Step {
        const char* what;
        QWComponentLayout layout;
        std::vector<std::string> events;
    };
    const std::vector<Step> steps = {
        {"the same layout: the children hear nothing", tall, {}},
        {"the same layout laid out again: the same", layoutAt(100), {}},
        {"another height moves the second child: both are mounted again",
         layoutAt(60),
         {"first didRemount", "second didRemount"}},
        {"and left alone once more", layoutAt(60), {}},
    };
    for (const Step& step : steps) {
        mounted_ = QWMountComponentLayout(step.layout, &root_, mounted_, nullptr);
        EXPECT_EQ(takeEvents(), step.events) << step.what;
        // The children stay mounted, on the same views, at their frames.
        EXPECT_EQ(mounted_.size(), 6u) << step.what; // the unit, its stack, two children with their stacks
        EXPECT_EQ(managedChildren(*unitView), views) << step.what;
        EXPECT_EQ(views[1]->geometry().y(), static_cast<int>(step.layout.size().height / 2)) << step.what;
    }

    // Children left alone are still known to the mount: they are unmounted when the unit goes.
    mounted_ = QWMountComponentLayout(QWComponentLayout(), &root_, mounted_, nullptr);
    const std::vector<std::string> events = takeEvents();
    EXPECT_NE(std::find(events.begin(), events.end(), "first willUnmount"), events.end());
    EXPECT_NE(std::find(events.begin(), events.end(), "second willUnmount"), events.end());
}


QWComponentRef labels(const std::vector<std::string>& texts) {
    std::vector<QWStackLayoutComponentChild> items;
    for (const std::string& text : texts) {
        items.push_back({.component = QWMTextLabelComponent::newWithTextAttributes({.text = text}, {}, {})});
    }
    return QWStackLayoutComponent::newWithView({}, {}, {}, std::move(items));
}

TEST_F(MountTest, WidgetsAreReusedByClassAndPosition) {
    show([] { return labels({"a", "b", "c"}); });
    const std::vector<QWidget*> first = managedChildren(root_);
    ASSERT_EQ(first.size(), 3u);

    // New components, same classes and places: the same widgets, showing the new texts.
    show([] { return labels({"x", "y", "z"}); });
    EXPECT_EQ(managedChildren(root_), first);
    EXPECT_EQ(dynamic_cast<QWMTextLabelView*>(first[1])->attrs().text, "y");

    // One more: the first three keep their widgets, the fourth gets a new one.
    show([] { return labels({"x", "y", "z", "w"}); });
    const std::vector<QWidget*> four = managedChildren(root_);
    ASSERT_EQ(four.size(), 4u);
    EXPECT_EQ(std::vector<QWidget*>(four.begin(), four.begin() + 3), first);

    // Fewer: the widgets of the places that are gone are destroyed.
    QPointer<QWidget> third = first[2];
    QPointer<QWidget> fourth = four[3];
    show([] { return labels({"x", "y"}); });
    flushDeletes();
    EXPECT_FALSE(third);
    EXPECT_FALSE(fourth);
    EXPECT_EQ(managedChildren(root_), std::vector<QWidget*>(first.begin(), first.begin() + 2));
}

TEST_F(MountTest, AViewOfAnotherClassAtAPlaceIsANewWidget) {
    show([] { return QWMButtonComponent::newWithTitle("Push", QWMButtonType::MomentaryPushIn, {}, {}); });
    QPointer<QWidget> push = managedChildren(root_).at(0);
    EXPECT_NE(qobject_cast<QPushButton*>(push), nullptr);
    EXPECT_EQ(qobject_cast<QPushButton*>(push)->text(), "Push");
    show([] { return QWMButtonComponent::newWithTitle("Check", QWMButtonType::Switch, {}, {}); });
    flushDeletes();
    EXPECT_FALSE(push);
    auto* check = qobject_cast<QCheckBox*>(managedChildren(root_).at(0));
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->text(), "Check");
}

TEST_F(MountTest, FramesAreTheLayoutsRoundedToWholePointsInTheParentView) {
    // Three boxes of 10.4 points side by side inside a view inset by 2.5 points: edges that touch in the
    // layout touch on screen, and children are placed in their parent view's coordinates.
    show([] {
        std::vector<QWStackLayoutComponentChild> boxes;
        for (int i = 0; i < 3; ++i) {
            boxes.push_back({.component = QWComponent::newWithView({box("Leaf"), {}}, {.width = QWRelativeDimension::points(10.4),
                                                                                        .height = QWRelativeDimension::points(5)})});
        }
        auto row = QWStackLayoutComponent::newWithView({box("Row"), {}}, {},
                                                      {.direction = QWStackLayoutDirection::Horizontal}, std::move(boxes));
        return QWInsetComponent::newWithInsets({2.5, 2.5, 0, 0}, row);
    });
    const std::vector<QWidget*> rows = managedChildren(root_);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->geometry(), QRect(3, 3, 31, 5)); // 2.5 .. 33.7 and 2.5 .. 7.5, rounded
    const std::vector<QWidget*> leaves = managedChildren(*rows[0]);
    ASSERT_EQ(leaves.size(), 3u);
    // Absolute edges 2.5, 12.9, 23.3, 33.7 round to 3, 13, 23, 34; within the row from 3.
    EXPECT_EQ(leaves[0]->geometry(), QRect(0, 0, 10, 5));
    EXPECT_EQ(leaves[1]->geometry(), QRect(10, 0, 10, 5));
    EXPECT_EQ(leaves[2]->geometry(), QRect(20, 0, 11, 5));
}

// A leaf with edge insets in its layout.
class Outset : public QWComponent {
  public:
    static QWComponentRef make() { return QWComponentRef(new Outset); }
    using QWComponent::computeLayoutThatFits;
    QWComponentLayout computeLayoutThatFits(const QWSizeRange& range) const override {
        return QWComponentLayout(self(), range.clamp({20, 10}), {}, {0, -2, 1, -2});
    }

  private:
    Outset() : QWComponent({box("Outset"), {}}, {}) {}
};

TEST_F(MountTest, EdgeInsetsMoveTheViewOutsideOrInsideItsFrame) {
    show([] { return QWInsetComponent::newWithInsets({10, 10, 0, 0}, Outset::make()); });
    EXPECT_EQ(managedChildren(root_).at(0)->geometry(), QRect(8, 10, 24, 9));
}

TEST_F(MountTest, ViewsAreStackedInMountingOrder) {
    const auto layered = [](bool overlay) {
        return [overlay] {
            auto base = QWComponent::newWithView({box("Base"), {}}, {});
            auto extra = QWComponent::newWithView({box("Extra"), {}}, {});
            return overlay ? QWComponentRef(QWOverlayLayoutComponent::newWithComponent(sized(base, 50, 50), extra))
                           : QWComponentRef(QWBackgroundLayoutComponent::newWithComponent(sized(base, 50, 50), extra));
        };
    };
    show(layered(true));
    std::vector<QWidget*> order = managedChildren(root_);
    ASSERT_EQ(order.size(), 2u);
    QWidget* base = order[0];
    QWidget* extra = order[1];
    EXPECT_EQ(qw_component(base)->viewConfiguration().viewClass.identifier(), "Base");
    // As a background the extra view goes under: the same widgets, restacked.
    show(layered(false));
    order = managedChildren(root_);
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(qw_component(order[0])->viewConfiguration().viewClass.identifier(), "Extra");
    EXPECT_EQ(qw_component(order[1])->viewConfiguration().viewClass.identifier(), "Base");
    EXPECT_EQ(order[0], extra);
    EXPECT_EQ(order[1], base);
}

TEST_F(MountTest, AttributesApplyOnChangeAndComeOffWhenNoLongerGiven) {
    int applied = 0;
    int unapplied = 0;
    const QWViewAttribute custom("custom", [&](QWidget*, const QWAttributeValue&) { ++applied; },
                                 [&](QWidget*, const QWAttributeValue&) { ++unapplied; });
    const auto withAttributes = [](QWViewAttributeValueMap attributes) {
        return [attributes] { return QWComponent::newWithView({box(), attributes}, {}); };
    };
    show(withAttributes({{custom, std::int64_t{1}}, {QWViewAttribute("setToolTip:"), std::string("tip")},
                         {QWViewAttribute("setEnabled:"), false}}));
    QWidget* view = managedChildren(root_).at(0);
    EXPECT_EQ(view->toolTip(), "tip");
    EXPECT_FALSE(view->isEnabled());
    EXPECT_EQ(applied, 1);

    show(withAttributes({{custom, std::int64_t{1}}, {QWViewAttribute("setToolTip:"), std::string("tip")}}));
    EXPECT_EQ(applied, 1); // same value: not applied again
    EXPECT_TRUE(view->isEnabled()); // no longer given: the widget's own value is back

    show(withAttributes({{custom, std::int64_t{2}}}));
    EXPECT_EQ(applied, 2);
    EXPECT_EQ(view->toolTip(), "");
    show(withAttributes({}));
    EXPECT_EQ(unapplied, 1);
    EXPECT_EQ(managedChildren(root_).at(0), view);
}

TEST_F(MountTest, SetterAttributesReachQtPropertiesAndUnknownOnesAreLoggedOnce) {
    KELogCapture log;
    const auto button = [] {
        return QWMButtonComponent::newWithTitle(
            "Go", QWMButtonType::PushOnPushOff,
            {{QWViewAttribute("setState:"), std::int64_t{1}}, {QWViewAttribute("setNoSuchThing:"), true}}, {});
    };
    show(button);
    auto* push = qobject_cast<QPushButton*>(managedChildren(root_).at(0));
    ASSERT_NE(push, nullptr);
    EXPECT_TRUE(push->isChecked());
    show(button);
    EXPECT_EQ(log.count("setNoSuchThing:"), 1u);
}

TEST_F(MountTest, ViewContextIsTheOwnViewOrThePlaceInTheEnclosingView) {
    std::shared_ptr<const Tracked> inner;
    const auto outer = show([&] {
        inner = Tracked::make("inner", QWViewClass());
        return QWInsetComponent::newWithInsets({5, 7, 0, 0}, Tracked::make("outer", box(), {sized(inner, 30, 20)}));
    });
    const auto outerComponent = std::static_pointer_cast<const QWInsetComponent>(outer)->child();
    const QWComponentViewContext own = outerComponent->viewContext();
    ASSERT_NE(own.view, nullptr);
    EXPECT_EQ(own.frame.origin, (QWPoint{0, 0}));
    EXPECT_EQ(own.view->pos(), QPoint(7, 5));
    const QWComponentViewContext placed = inner->viewContext();
    EXPECT_EQ(placed.view, own.view);
    EXPECT_EQ(placed.frame, (QWRect{{0, 0}, {30, 20}}));
    EXPECT_EQ(inner->controller()->view(), nullptr);
    EXPECT_EQ(outerComponent->controller()->view(), own.view);
    // inner, in the static layout that sizes it, in the outer component's stack, in the outer component.
    EXPECT_EQ(inner->supercomponent()->supercomponent()->supercomponent(), outerComponent);
}

TEST_F(MountTest, UnmountingHidesWidgetsThatTheNextMountShowsAgain) {
    const auto component = show([] { return Tracked::make("t"); });
    QWidget* view = managedChildren(root_).at(0);
    takeEvents();
    QWUnmountComponents(mounted_);
    EXPECT_EQ(takeEvents(), (std::vector<std::string>{"t willUnmount", "t componentWillRelinquishView"}));
    EXPECT_TRUE(view->isHidden());
    EXPECT_EQ(qw_component(view), nullptr);
    EXPECT_FALSE(component->isMounted());

    mounted_.clear();
    show([] { return Tracked::make("t"); });
    EXPECT_FALSE(view->isHidden());
    EXPECT_EQ(takeEvents(),
              (std::vector<std::string>{"t componentDidAcquireView", "t didMount", "t didUpdateComponent"}));
}

TEST_F(MountTest, AnEmptyLayoutUnmountsAndDestroysEverything) {
    show([] { return labels({"a", "b"}); });
    QPointer<QWidget> first = managedChildren(root_).at(0);
    show([] { return QWComponentRef(); });
    flushDeletes();
    EXPECT_FALSE(first);
    EXPECT_TRUE(mounted_.empty());
}

// A component whose view keeps its content in an inner widget (as a scroll view keeps its document view),
// made on first use and sized to the component's layout.
class Framed : public QWCompositeComponent {
  public:
    static QWComponentRef make(QWComponentRef child) { return QWComponentRef(new Framed(std::move(child))); }
    QWidget* childMountView(QWidget* view, const QWComponentLayout& layout) const override {
        auto* inner = view->findChild<QWidget*>("inner", Qt::FindDirectChildrenOnly);
        if (inner == nullptr) {
            inner = new QWidget(view);
            inner->setObjectName("inner");
            inner->move(5, 5);
            inner->show();
        }
        inner->resize(static_cast<int>(layout.size().width), static_cast<int>(layout.size().height));
        return inner;
    }

  private:
    explicit Framed(QWComponentRef child) : QWCompositeComponent({box("Frame"), {}}, std::move(child)) {}
};

TEST_F(MountTest, ChildrenGoIntoTheInnerWidgetThatTheirParentNames) {
    QWComponentRef leaf;
    const auto mountFramed = [&] {
        show([&] {
            leaf = QWComponent::newWithView({box("Leaf"), {}}, {.width = QWRelativeDimension::points(20),
                                                                .height = QWRelativeDimension::points(8)});
            return QWInsetComponent::newWithInsets({10, 10, 0, 0}, Framed::make(QWInsetComponent::newWithInsets(
                                                                       {4, 3, 0, 0}, sized(leaf, 20, 8))));
        });
    };
    mountFramed();
    const std::vector<QWidget*> frames = managedChildren(root_);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0]->geometry(), QRect(10, 10, 23, 12));
    auto* inner = frames[0]->findChild<QWidget*>("inner", Qt::FindDirectChildrenOnly);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->size(), QSize(23, 12));
    // Placed relative to the component's frame, inside the inner widget and not beside it.
    const std::vector<QWidget*> leaves = managedChildren(*inner);
    ASSERT_EQ(leaves.size(), 1u);
    EXPECT_EQ(leaves[0]->geometry(), QRect(3, 4, 20, 8));
    EXPECT_EQ(leaf->viewContext().view, leaves[0]);
    EXPECT_EQ(managedChildren(*frames[0]), std::vector<QWidget*>{inner});

    // A new version reuses the widgets inside the inner widget.
    mountFramed();
    flushDeletes();
    EXPECT_EQ(managedChildren(root_), frames);
    EXPECT_EQ(managedChildren(*inner), leaves);
}

// A controller that builds and mounts a tree of its own inside its component's view, as hosts of live
// editors do: the inner tree's actions go on to the outer component.
class Notice {
  public:
    virtual ~Notice() = default;
    virtual void notice(std::vector<std::string>& log) = 0;
};

class NestingController : public QWComponentController, public QWComponentStateListener {
  public:
    void didMount() override { mountInner(); }
    void didRemount() override { mountInner(); }
    void componentWillRelinquishView() override {
        QWUnmountComponents(mounted_);
        mounted_.clear();
    }
    void componentScopeHandleWithIdentifier(QWComponentScopeHandleIdentifier handle, QWComponentScopeRootIdentifier,
                                            QWComponentStateUpdate update, QWStateUpdateMode) override {
        pending_.emplace(handle, std::move(update));
    }

    QWComponentRef inner;

  private:
    void mountInner() {
        const QWBuildComponentResult built =
            QWBuildComponent(root_, pending_, [] { return Tracked::make("inner leaf"); });
        pending_.clear();
        root_ = built.scopeRoot;
        inner = built.component;
        mounted_ = QWMountComponentLayout(inner->layoutThatFits(QWSizeRange::exact({10, 10}), {}), view(), mounted_,
                                          component());
    }

    QWComponentScopeRootRef root_ = QWComponentScopeRoot::rootWithListener(this);
    QWPendingStateUpdates pending_;
    QWMountedComponents mounted_;
};

class Nesting : public QWComponent {
  public:
    static std::shared_ptr<const Nesting> make() {
        QWComponentScope scope(typeid(Nesting), "host");
        return std::shared_ptr<const Nesting>(new Nesting);
    }
    std::shared_ptr<QWComponentController> newController() const override {
        return std::make_shared<NestingController>();
    }

  private:
    Nesting() : QWComponent({box("Host"), {}}, {}) {}
};

class NoticingParent : public QWCompositeComponent, public Notice {
  public:
    static QWComponentRef make(QWComponentRef child) { return QWComponentRef(new NoticingParent(std::move(child))); }
    void notice(std::vector<std::string>& log) override { log.push_back("parent"); }

  private:
    explicit NoticingParent(QWComponentRef child) : QWCompositeComponent({}, std::move(child)) {}
};

TEST_F(MountTest, AControllerMountsATreeOfItsOwnWhoseActionsGoOnToItsComponent) {
    std::shared_ptr<const Nesting> host;
    show([&] { return NoticingParent::make(sized(host = Nesting::make(), 10, 10)); });
    auto* controller = dynamic_cast<NestingController*>(host->controller());
    ASSERT_NE(controller, nullptr);
    ASSERT_TRUE(controller->inner);
    // The inner tree is mounted inside the host's view.
    EXPECT_EQ(controller->inner->viewContext().view->parentWidget(), host->viewContext().view);
    EXPECT_EQ(takeEvents(), (std::vector<std::string>{"inner leaf componentDidAcquireView", "inner leaf didMount",
                                                      "inner leaf didUpdateComponent"}));
    std::vector<std::string> log;
    EXPECT_TRUE(QWComponentActionSend<&Notice::notice>(controller->inner.get(), log));
    EXPECT_EQ(log, std::vector<std::string>{"parent"});
    // The host giving up its view unmounts the inner tree.
    show([] { return QWComponentRef(); });
    EXPECT_EQ(takeEvents(), (std::vector<std::string>{"inner leaf willUnmount", "inner leaf componentWillRelinquishView"}));
}

} // namespace
} // namespace kelvo::quiltwork
