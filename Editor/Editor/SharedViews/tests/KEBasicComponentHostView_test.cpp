// The component host view: what a layout pass builds, lays out and mounts, state updates, the delegate,
// hover notices, clicks on empty areas, and a screen of buttons with state.

#include "SharedViews/KEBasicComponentHostView.h"

#include "Quiltwork/button_component.h"
#include "Quiltwork/component.h"
#include "Quiltwork/component_attributes.h"
#include "Quiltwork/composite_component.h"
#include "Quiltwork/memoizer.h"
#include "Quiltwork/stack_layout_component.h"
#include "Quiltwork/stock_views.h"
#include "Quiltwork/text_label_component.h"

#include "Outcome/KELog.h"
#include "Paneware/KEResponderChain.h"
#include "letterset_test_fonts.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace kelvo::quiltwork;

namespace {

class TestHost : public KEBasicComponentHostView {
  public:
    std::function<QWComponentRef()> builder;
    int builds = 0;
    int outputs = 0;
    QWComponentLayout layoutDuringOutputs;
    QWComponentLayout argumentDuringOutputs;

  protected:
    QWComponentRef buildComponentFromInputs() override {
        ++builds;
        return builder ? builder() : nullptr;
    }
    void updateOutputsFromLayout(QWComponentLayout& layout, const QWMountedComponents&) override {
        ++outputs;
        layoutDuringOutputs = currentLayout();
        argumentDuringOutputs = layout;
    }
};

class RecordingDelegate : public KEBasicComponentHostViewDelegate {
  public:
    void getSizeRange(QWSizeRange& sizeRange, QWSize& parentSize, KEBasicComponentHostView&) override {
        if (range) {
            sizeRange = *range;
        }
        if (parent) {
            parentSize = *parent;
        }
    }
    void componentHostViewDidUpdate(KEBasicComponentHostView&) override { ++updates; }

    std::optional<QWSizeRange> range;
    std::optional<QWSize> parent;
    int updates = 0;
};

QWViewClass box(const char* identifier = "Box") {
    return QWViewClass(identifier, [] { return new QWidget; });
}

// Delivers the posted layout requests, as the event loop would.
void runLayoutPasses() {
    QCoreApplication::sendPostedEvents(nullptr, KEView::layoutEventType());
}

class HostViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        kelvo::letterset::testing::useTestFonts();
        host_.resize(200, 100);
    }

    // Shown in the active window and laid out, so that its tracking area hears the pointer; answers the
    // window to move the pointer in.
    QWindow* showActive() {
        // The pointer starts away from the host, which would otherwise hear of it as soon as it shows.
        QCursor::setPos(host_.geometry().bottomRight() + QPoint(100, 100));
        host_.show();
        host_.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&host_));
        runLayoutPasses();
        return host_.windowHandle();
    }

    TestHost host_;
};

TEST_F(HostViewTest, APassWithNothingMarkedDoesNothing) {
    RecordingDelegate delegate;
    host_.setDelegate(&delegate);
    host_.builder = [] { return QWComponent::newWithView({box(), {}}, {}); };
    runLayoutPasses();
    EXPECT_EQ(host_.builds, 1);
    EXPECT_EQ(delegate.updates, 1);
    host_.setNeedsLayout();
    host_.layoutIfNeeded();
    EXPECT_EQ(host_.builds, 1);
    EXPECT_EQ(host_.outputs, 1);
    EXPECT_EQ(delegate.updates, 1);
    host_.setDelegate(nullptr);
}

TEST_F(HostViewTest, WithoutADelegateTheTreeFillsTheBoundsExactly) {
    host_.builder = [] { return QWComponent::newWithView({box(), {}}, {}); };
    host_.forceComponentUpdateIfNeeded();
    EXPECT_EQ(host_.currentLayout().size(), (QWSize{200, 100}));
    EXPECT_EQ(host_.rootView()->geometry(), host_.rect());
}

TEST_F(HostViewTest, TheDelegateChoosesTheRangeAndParentSize) {
    RecordingDelegate delegate;
    delegate.range = QWSizeRange::make({0, 0}, {500, 500});
    delegate.parent = QWSize{50, 40};
    host_.setDelegate(&delegate);
    host_.builder = [] {
        return QWComponent::newWithView(
            {box(), {}}, {.width = QWRelativeDimension::percent(1), .height = QWRelativeDimension::points(30)});
    };
    host_.forceComponentUpdateIfNeeded();
    EXPECT_EQ(host_.currentLayout().size(), (QWSize{50, 30}));
    // The parent size differs from the bounds, so every pass lays out again, without a rebuild.
    host_.setNeedsLayout();
    host_.layoutIfNeeded();
    EXPECT_EQ(host_.outputs, 2);
    EXPECT_EQ(host_.builds, 1);
    EXPECT_EQ(delegate.updates, 2);
    host_.setDelegate(nullptr);
}

TEST_F(HostViewTest, ADelegateThatIsAQObjectIsForgottenWhenItGoes) {
    struct ObjectDelegate : QObject, RecordingDelegate {};
    auto* delegate = new ObjectDelegate;
    host_.setDelegate(delegate);
    EXPECT_EQ(host_.delegate(), delegate);
    host_.forceComponentUpdateIfNeeded();
    EXPECT_EQ(delegate->updates, 1);
    delete delegate;
    EXPECT_EQ(host_.delegate(), nullptr);
    host_.setNeedsComponentUpdate();
    host_.forceComponentUpdateIfNeeded(); // no call into the gone delegate
    EXPECT_EQ(host_.builds, 2);
}

TEST_F(HostViewTest, BuildingNothingMountsTheEmptyLayout) {
    host_.builder = [] { return QWComponent::newWithView({box(), {}}, {}); };
    host_.forceComponentUpdateIfNeeded();
    QPointer<QWidget> view = host_.rootView()->findChild<QWidget*>();
    ASSERT_TRUE(view);
    host_.builder = nullptr;
    host_.setNeedsComponentUpdate();
    host_.forceComponentUpdateIfNeeded();
    EXPECT_EQ(host_.currentLayout(), QWComponentLayout());
    EXPECT_TRUE(host_.mountedComponents().empty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(view);
}

TEST_F(HostViewTest, AResizeLaysOutAgainWithoutRebuilding) {
    host_.builder = [] { return QWComponent::newWithView({box(), {}}, {}); };
    host_.forceComponentUpdateIfNeeded();
    host_.resize(300, 120);
    runLayoutPasses();
    EXPECT_EQ(host_.builds, 1);
    EXPECT_EQ(host_.currentLayout().size(), (QWSize{300, 120}));
}

TEST_F(HostViewTest, RequestsBetweenTwoPassesMakeOneUpdate) {
    host_.builder = [] { return QWComponent::newWithView({box(), {}}, {}); };
    host_.forceComponentUpdateIfNeeded();
    host_.setNeedsComponentUpdate();
    host_.setNeedsComponentUpdate();
    host_.setNeedsComponentLayoutUpdate();
    runLayoutPasses();
    EXPECT_EQ(host_.builds, 2);
    EXPECT_EQ(host_.outputs, 2);
}

TEST_F(HostViewTest, WhileOutputsAreReadTheCurrentLayoutIsStillThePreviousOne) {
    host_.builder = [] { return QWComponent::newWithView({box(), {}}, {}); };
    host_.forceComponentUpdateIfNeeded();
    const QWComponentLayout first = host_.currentLayout();
    host_.setNeedsComponentUpdate();
    host_.forceComponentUpdateIfNeeded();
    EXPECT_EQ(host_.layoutDuringOutputs, first);
    EXPECT_EQ(host_.argumentDuringOutputs, host_.currentLayout());
    EXPECT_FALSE(host_.argumentDuringOutputs == first);
}

// A leaf whose state is a number.
class Counter : public QWComponent {
  public:
    static std::shared_ptr<const Counter> make(const char* name) {
        QWComponentScope scope(typeid(Counter), name, [] { return QWComponentState::make(0); });
        return std::shared_ptr<const Counter>(new Counter(*scope.state().get<int>()));
    }
    int value;

  private:
    explicit Counter(int value) : QWComponent({}, {}), value(value) {}
};

TEST_F(HostViewTest, StateUpdatesWaitForOneBuildThatAppliesThemInArrivalOrder) {
    std::vector<std::shared_ptr<const Counter>> built;
    host_.builder = [&] {
        built = {Counter::make("a"), Counter::make("b")};
        return QWStackLayoutComponent::newWithView({}, {}, {}, {{.component = built[0]}, {.component = built[1]}});
    };
    host_.forceComponentUpdateIfNeeded();
    const auto set = [](int value) {
        return [value](const QWComponentState& state) { return QWComponentState::make(*state.get<int>() * 10 + value); };
    };
    built[0]->updateState(set(1), QWStateUpdateMode::Asynchronous);
    built[1]->updateState(set(2), QWStateUpdateMode::Synchronous); // waits all the same
    built[0]->updateState(set(3), QWStateUpdateMode::Asynchronous);
    EXPECT_EQ(host_.builds, 1);
    runLayoutPasses();
    EXPECT_EQ(host_.builds, 2);
    EXPECT_EQ(built[0]->value, 13);
    EXPECT_EQ(built[1]->value, 2);
    // The updates are spent.
    host_.setNeedsComponentUpdate();
    host_.forceComponentUpdateIfNeeded();
    EXPECT_EQ(built[0]->value, 13);
}

// --- A screen of counters with buttons: each click rebuilds only its own counter ---

class CounterActions {
  public:
    virtual ~CounterActions() = default;
    virtual void increment(const QWComponent& sender) const = 0;
};

// A label showing a count and a button that increments it, in a scope of its own, memoized by name so that
// a rebuild of the screen reuses the counters whose state did not change.
class ClickCounter : public QWCompositeComponent, public CounterActions {
  public:
    static inline std::vector<std::string> made;

    static std::shared_ptr<const ClickCounter> make(const std::string& name) {
        return QWMemoize(std::make_tuple(name), [&] {
            QWComponentScope scope(typeid(ClickCounter), name, [] { return QWComponentState::make(0); });
            const int count = *scope.state().get<int>();
            made.push_back(name);
            auto label = QWMTextLabelComponent::newWithTextAttributes({.text = name + " " + std::to_string(count)}, {}, {});
            auto button = QWMButtonComponent::newWithTitle(
                "+1", QWMButtonType::MomentaryPushIn,
                {QWComponentActionAttribute(QWComponentAction::of<&CounterActions::increment>())}, {});
            return std::shared_ptr<const ClickCounter>(new ClickCounter(QWStackLayoutComponent::newWithView(
                {}, {}, {.direction = QWStackLayoutDirection::Horizontal, .spacing = 8},
                {{.component = label}, {.component = button}})));
        });
    }
    void increment(const QWComponent&) const override {
        updateState([](const QWComponentState& state) { return QWComponentState::make(*state.get<int>() + 1); },
                    QWStateUpdateMode::Asynchronous);
    }

  private:
    explicit ClickCounter(QWComponentRef child) : QWCompositeComponent({}, std::move(child)) {}
};

std::vector<QWidget*> widgetsOf(const QWidget& root) {
    std::vector<QWidget*> widgets;
    for (QWidget* widget : root.findChildren<QWidget*>()) {
        if (!widget->isHidden()) {
            widgets.push_back(widget);
        }
    }
    return widgets;
}

TEST_F(HostViewTest, AButtonClickRebuildsOnlyItsOwnScopeAndTheWidgetsStay) {
    ClickCounter::made.clear();
    host_.builder = [] {
        return QWStackLayoutComponent::newWithView({}, {}, {.spacing = 4},
                                                   {{.component = ClickCounter::make("a")},
                                                    {.component = ClickCounter::make("b")}});
    };
    host_.forceComponentUpdateIfNeeded();
    EXPECT_EQ(ClickCounter::made, (std::vector<std::string>{"a", "b"}));
    const std::vector<QWidget*> before = widgetsOf(*host_.rootView());
    ASSERT_EQ(before.size(), 4u); // two labels, two buttons

    QPushButton* secondButton = nullptr;
    for (QWidget* widget : before) {
        if (auto* button = qobject_cast<QPushButton*>(widget)) {
            secondButton = button;
        }
    }
    ASSERT_NE(secondButton, nullptr);
    secondButton->click();
    runLayoutPasses();

    EXPECT_EQ(ClickCounter::made, (std::vector<std::string>{"a", "b", "b"}));
    EXPECT_EQ(widgetsOf(*host_.rootView()), before);
    std::vector<std::string> texts;
    for (QWidget* widget : before) {
        if (auto* label = dynamic_cast<QWMTextLabelView*>(widget)) {
            texts.push_back(*label->attrs().text);
        }
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"a 0", "b 1"}));
}

TEST_F(HostViewTest, APassWithoutABuildKeepsTheMemoizedComponentsForTheNextBuild) {
    ClickCounter::made.clear();
    host_.builder = [] { return ClickCounter::make("a"); };
    host_.forceComponentUpdateIfNeeded();
    // A pass that only lays out again (as after a resize); the build after it still finds the counter.
    host_.setNeedsComponentLayoutUpdate();
    host_.forceComponentUpdateIfNeeded();
    host_.setNeedsComponentUpdate();
    host_.forceComponentUpdateIfNeeded();
    EXPECT_EQ(ClickCounter::made, std::vector<std::string>{"a"});
}

TEST_F(HostViewTest, ComponentsAskTheHostForARebuildThroughTheResponderChain) {
    std::shared_ptr<const QWComponent> leaf;
    host_.builder = [&] { return leaf = QWComponent::newWithView({box(), {}}, {}); };
    host_.forceComponentUpdateIfNeeded();
    EXPECT_TRUE(QWComponentActionSend<&KEComponentUpdateActions::setNeedsComponentUpdate>(leaf.get()));
    runLayoutPasses();
    EXPECT_EQ(host_.builds, 2);
}

TEST(HostViewResponders, BothChainsFromAMountedViewEndAtTheSameResponder) {
    QWidget window;
    auto* host = new TestHost;
    host->setParent(&window);
    host->resize(100, 100);
    std::shared_ptr<const QWComponent> leaf;
    host->builder = [&] { return leaf = QWComponent::newWithView({box(), {}}, {}); };
    host->forceComponentUpdateIfNeeded();
    QWidget* view = leaf->viewContext().view;
    ASSERT_NE(view, nullptr);

    const std::vector<QObject*> debugging = ke_responderChain(view);
    std::vector<QWResponderRef> actions;
    for (QWResponderRef next = QWResponderRef(view); next; next = next.nextResponder()) {
        actions.push_back(next);
        ASSERT_LT(actions.size(), 20u);
    }
    ASSERT_FALSE(debugging.empty());
    EXPECT_EQ(actions.back(), QWResponderRef(debugging.back()));
    EXPECT_EQ(debugging.back(), qApp);
    // The host and its window are on both.
    EXPECT_NE(std::find(debugging.begin(), debugging.end(), host), debugging.end());
    EXPECT_NE(std::find(actions.begin(), actions.end(), QWResponderRef(host)), actions.end());
    EXPECT_NE(std::find(debugging.begin(), debugging.end(), &window), debugging.end());
}

// --- Hover ---

std::vector<std::string> gHover;

class HoverView : public QWidget, public KELightweightMouseEnteredExited {
  public:
    void mouseEntered(QEvent*) override { gHover.push_back(objectName().toStdString() + " entered"); }
    void mouseExited(QEvent*) override { gHover.push_back(objectName().toStdString() + " exited"); }
};

// Passes the notice on, as a view that does not handle it would.
class PassingHoverView : public QWidget, public KELightweightMouseEnteredExited {};

QWViewClass named(const char* name, std::function<QWidget*()> make) {
    return QWViewClass(name, [name, make] {
        QWidget* view = make();
        view->setObjectName(name);
        return view;
    });
}

QWComponentSize pointsSize(double width, double height) {
    return {.width = QWRelativeDimension::points(width), .height = QWRelativeDimension::points(height)};
}

// The component at its own size in the top-left corner of the host (the root is laid out at the host's
// size exactly).
QWComponentRef topLeft(QWComponentRef component) {
    return QWStackLayoutComponent::newWithView({}, {}, {}, {{.component = std::move(component)}});
}

// A view that asks for hover notices, of the given size, with its children in a row.
QWComponentRef hoverable(const char* name, double width, double height, std::vector<QWComponentRef> children = {}) {
    std::vector<QWStackLayoutComponentChild> items;
    for (QWComponentRef& child : children) {
        items.push_back({.component = std::move(child)});
    }
    return QWStackLayoutComponent::newWithView({named(name, [] { return new HoverView; }), {}}, pointsSize(width, height),
                                               {.direction = QWStackLayoutDirection::Horizontal}, std::move(items));
}

void moveTo(QWindow* window, QPointF point) {
    QMouseEvent move(QEvent::MouseMove, point, point, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &move);
}

TEST_F(HostViewTest, HoverNoticesGoToTheViewsThatLeftAndEnteredThePointerChain) {
    // An outer view holding two inner ones side by side, each of a plain box (which does not ask).
    host_.builder = [] {
        const auto inner = [](const char* name) {
            return hoverable(name, 50, 50, {QWComponent::newWithView({box(), {}}, pointsSize(50, 50))});
        };
        return topLeft(hoverable("outer", 120, 100, {inner("left"), inner("right")}));
    };
    QWindow* window = showActive();
    ASSERT_NE(window, nullptr);
    gHover.clear();

    moveTo(window, {10, 10});
    EXPECT_EQ(gHover, (std::vector<std::string>{"left entered", "outer entered"}));
    gHover.clear();
    moveTo(window, {12, 12}); // within the same view: nothing
    EXPECT_TRUE(gHover.empty());
    moveTo(window, {60, 10}); // to the sibling: the shared ancestor hears nothing
    EXPECT_EQ(gHover, (std::vector<std::string>{"left exited", "right entered"}));
    gHover.clear();
    moveTo(window, {150, 10}); // over the root view: every view of the chain is left
    EXPECT_EQ(gHover, (std::vector<std::string>{"right exited", "outer exited"}));
    host_.hide();
}

// The pointer as the user moves it (window system moves through QTest), over a host placed inside a
// window: the notices reach the views under the pointer, also when it rests on a child that does not ask
// for them, and nothing comes from outside the host.
TEST(HostViewHover, SynthesizedPointerMovesReachTheViewsUnderThePointer) {
    kelvo::letterset::testing::useTestFonts();
    QWidget window;
    window.setGeometry(0, 0, 300, 200);
    auto* host = new TestHost;
    host->setParent(&window);
    host->setGeometry(40, 30, 200, 100);
    host->builder = [] {
        const auto inner = [](const char* name) {
            return hoverable(name, 50, 50, {QWComponent::newWithView({box(), {}}, pointsSize(30, 30))});
        };
        return topLeft(hoverable("outer", 120, 100, {inner("left"), inner("right")}));
    };
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    runLayoutPasses();
    QWindow* handle = window.windowHandle();
    const auto at = [&](int x, int y) { return QPoint(40 + x, 30 + y); }; // host to window coordinates

    struct Step {
        QPoint point;
        std::vector<std::string> notices;
    };
    const Step steps[] = {
        {QPoint(5, 5), {}},                                            // the window beside the host
        {at(10, 10), {"left entered", "outer entered"}},               // onto the plain box inside "left"
        {at(40, 40), {}},                                              // "left" itself, beside its box
        {at(60, 10), {"left exited", "right entered"}},                // the sibling's box
        {at(160, 10), {"right exited", "outer exited"}},               // the root: no component view
        {QPoint(290, 190), {}},                                        // out of the host
        {at(70, 40), {"right entered", "outer entered"}},              // straight back onto "right"
        {QPoint(5, 5), {"right exited", "outer exited"}},              // and out of the host from there
    };
    gHover.clear();
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << step.point.x() << "," << step.point.y());
        QTest::mouseMove(handle, step.point);
        EXPECT_EQ(gHover, step.notices);
        gHover.clear();
    }
}

TEST_F(HostViewTest, AViewReusedForAnotherComponentIsLeftAndEnteredAgain) {
    int version = 0;
    host_.builder = [&] { return topLeft(hoverable("only", 50 + version, 50)); };
    QWindow* window = showActive();
    moveTo(window, {10, 10});
    gHover.clear();
    ++version;
    host_.setNeedsComponentUpdate();
    host_.forceComponentUpdateIfNeeded();
    moveTo(window, {11, 10});
    EXPECT_EQ(gHover, (std::vector<std::string>{"only exited", "only entered"}));
    host_.hide();
}

TEST_F(HostViewTest, AViewThatPassesItsNoticeBackDuringAPassTripsTheAssertion) {
    KELogCapture log;
    host_.builder = [] {
        return topLeft(
            QWComponent::newWithView({named("passing", [] { return new PassingHoverView; }), {}}, pointsSize(50, 50)));
    };
    moveTo(showActive(), {10, 10});
    EXPECT_EQ(log.count("Views cannot call [super mouseEntered:] if they want simple mouse events to avoid event "
                        "bubbling back up."),
              1u);
    moveTo(host_.windowHandle(), {150, 10});
    EXPECT_EQ(log.count("[super mouseExited:]"), 1u);
    host_.hide();
}

// --- Clicks on empty areas ---

class Behind : public QWidget {
  public:
    using QWidget::QWidget;
    int presses = 0;

  protected:
    void mousePressEvent(QMouseEvent* event) override {
        ++presses;
        event->accept();
    }
};

TEST(HostViewClicks, AClickOnAnEmptyAreaReachesTheWidgetBehind) {
    QWidget window;
    window.resize(200, 100);
    auto* behind = new Behind(&window);
    behind->setGeometry(0, 0, 200, 100);
    auto* host = new TestHost;
    host->setParent(&window);
    host->setGeometry(0, 0, 200, 100);
    host->builder = [] {
        return topLeft(QWComponent::newWithView({QWViewClass("Front", [] { return new Behind; }), {}}, pointsSize(50, 50)));
    };
    window.show();
    host->forceComponentUpdateIfNeeded();
    auto* front = dynamic_cast<Behind*>(host->hitTest({10, 10}));
    ASSERT_NE(front, nullptr);
    const auto click = [&](QPointF at) {
        QMouseEvent press(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window.windowHandle(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window.windowHandle(), &release);
    };
    click({10, 10});
    EXPECT_EQ(front->presses, 1);
    EXPECT_EQ(behind->presses, 0);
    EXPECT_EQ(host->hitTest({150, 10}), nullptr);
    click({150, 10});
    EXPECT_EQ(behind->presses, 1);
    // With user interaction off, even the component view lets clicks through.
    host->setUserInteractionEnabled(false);
    EXPECT_EQ(host->hitTest({10, 10}), nullptr);
    click({10, 10});
    EXPECT_EQ(behind->presses, 2);
    EXPECT_EQ(front->presses, 1);
}

// --- Destruction ---

class Unmounted : public QWComponentController {
  public:
    static inline int unmounts = 0;
    void willUnmount() override { ++unmounts; }
};

class WithController : public QWComponent {
  public:
    static QWComponentRef make() {
        QWComponentScope scope(typeid(WithController), "c");
        return QWComponentRef(new WithController);
    }
    std::shared_ptr<QWComponentController> newController() const override { return std::make_shared<Unmounted>(); }

  private:
    WithController() : QWComponent({box(), {}}, {}) {}
};

TEST(HostViewLifetime, DestroyingTheHostUnmountsItsComponents) {
    Unmounted::unmounts = 0;
    {
        TestHost host;
        host.resize(50, 50);
        host.builder = [] { return WithController::make(); };
        host.forceComponentUpdateIfNeeded();
    }
    EXPECT_EQ(Unmounted::unmounts, 1);
}

} // namespace
