// Attributes that connect widgets to components: control actions, click gestures and delegate forwarding.

#include "Quiltwork/build_component.h"
#include "Quiltwork/button_component.h"
#include "Quiltwork/click_gesture_recognizer.h"
#include "Quiltwork/component_attributes.h"
#include "Quiltwork/composite_component.h"
#include "Quiltwork/mount.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QWidget>
#include <QWindow>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kelvo::quiltwork {
namespace {

class TapHandler {
  public:
    virtual ~TapHandler() = default;
    virtual void tapped(const QWComponent& sender) const = 0;
};

class GestureHandler {
  public:
    virtual ~GestureHandler() = default;
    virtual void gestured(const QWComponent& sender, QWGestureRecognizer& gesture) const = 0;
};

class DataSource {
  public:
    virtual ~DataSource() = default;
    virtual int numberOfRows() const = 0;
    virtual std::string titleOfRow(int row) const = 0;
};

// Handles what its children send, and remembers who sent it.
class Parent : public QWCompositeComponent, public TapHandler, public GestureHandler, public DataSource {
  public:
    static inline std::vector<const QWComponent*> tapsFrom;
    static inline std::vector<QWGestureRecognizerState> gestures;

    static QWComponentRef make(QWComponentRef child) { return QWComponentRef(new Parent(std::move(child))); }
    void tapped(const QWComponent& sender) const override { tapsFrom.push_back(&sender); }
    void gestured(const QWComponent&, QWGestureRecognizer& gesture) const override {
        gestures.push_back(gesture.state());
    }
    int numberOfRows() const override { return 3; }
    std::string titleOfRow(int row) const override { return "row " + std::to_string(row); }

  private:
    explicit Parent(QWComponentRef child) : QWCompositeComponent({}, std::move(child)) {}
};

// A button component that handles its own tap.
class SelfTapping : public QWComponent, public TapHandler {
  public:
    static inline int taps = 0;
    static QWComponentRef make() { return QWComponentRef(new SelfTapping); }
    void tapped(const QWComponent&) const override { ++taps; }

  private:
    SelfTapping()
        : QWComponent({QWViewClass("Button", [] { return new QPushButton; }),
                       {QWComponentActionAttribute(QWComponentAction::of<&TapHandler::tapped>())}},
                      {.width = QWRelativeDimension::points(40), .height = QWRelativeDimension::points(20)}) {}
};

class DelegatingWidget : public QWidget, public QWDelegatingView {
  public:
    void setComponentDelegateForwarder(const std::string& slot,
                                       std::shared_ptr<QWComponentDelegateForwarder> forwarder) override {
        forwarders[slot] = std::move(forwarder);
    }
    std::map<std::string, std::shared_ptr<QWComponentDelegateForwarder>> forwarders;
};

class AttributesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Parent::tapsFrom.clear();
        Parent::gestures.clear();
        SelfTapping::taps = 0;
        window_.resize(200, 100);
    }
    void TearDown() override { QWUnmountComponents(mounted_); }

    void show(const QWComponentRef& component) {
        mounted_ = QWMountComponentLayout(component->layoutThatFits(QWSizeRange::make({}, {200, 100}), {200, 100}),
                                          &window_, mounted_, nullptr);
    }
    QWidget* onlyChild() {
        const auto children = window_.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        return children.size() == 1 ? children.front() : nullptr;
    }

    QWidget window_;
    QWMountedComponents mounted_;
};

QWComponentRef button(const char* title, bool withAction = true) {
    QWViewAttributeValueMap attributes;
    if (withAction) {
        attributes.set(QWComponentActionAttribute(QWComponentAction::of<&TapHandler::tapped>()).first, {});
    }
    return QWMButtonComponent::newWithTitle(title, QWMButtonType::MomentaryPushIn, std::move(attributes), {});
}

TEST_F(AttributesTest, AControlActionTravelsUpFromTheComponentNowOnItsWidget) {
    QWComponentRef first = button("one");
    show(Parent::make(first));
    auto* push = qobject_cast<QPushButton*>(onlyChild());
    ASSERT_NE(push, nullptr);
    push->click();
    ASSERT_EQ(Parent::tapsFrom.size(), 1u);
    EXPECT_EQ(Parent::tapsFrom[0], first.get());

    // The widget is reused for a new version of the button: it sends for that one.
    QWComponentRef second = button("two");
    show(Parent::make(second));
    ASSERT_EQ(onlyChild(), push);
    push->click();
    ASSERT_EQ(Parent::tapsFrom.size(), 2u);
    EXPECT_EQ(Parent::tapsFrom[1], second.get());

    // Without the attribute the click sends nothing.
    show(Parent::make(button("three", false)));
    push->click();
    EXPECT_EQ(Parent::tapsFrom.size(), 2u);
}

TEST_F(AttributesTest, AComponentMayHandleItsOwnControlAction) {
    show(Parent::make(SelfTapping::make()));
    qobject_cast<QPushButton*>(onlyChild())->click();
    EXPECT_EQ(SelfTapping::taps, 1);
    EXPECT_TRUE(Parent::tapsFrom.empty());
}

TEST_F(AttributesTest, DelegateForwardersPassListedMessagesToTheNearestComponentThatAnswers) {
    const auto component = QWComponent::newWithView(
        {QWViewClass("Delegating", [] { return new DelegatingWidget; }),
         {QWComponentDelegateAttribute("setDataSource:", {&QWSelector::of<&DataSource::numberOfRows>()})}},
        {});
    show(Parent::make(component));
    auto* view = dynamic_cast<DelegatingWidget*>(onlyChild());
    ASSERT_NE(view, nullptr);
    const auto& forwarder = view->forwarders.at("setDataSource:");
    ASSERT_TRUE(forwarder);
    EXPECT_EQ(forwarder->view(), view);
    EXPECT_EQ(forwarder->forward<&DataSource::numberOfRows>(), 3);
    // Not listed: not forwarded, though the parent would answer.
    EXPECT_FALSE(forwarder->respondsTo(QWSelector::of<&DataSource::titleOfRow>()));
    EXPECT_EQ(forwarder->forward<&DataSource::titleOfRow>(1), std::nullopt);

    // A reused widget without the attribute loses its forwarder.
    show(Parent::make(QWComponent::newWithView({QWViewClass("Delegating", [] { return new DelegatingWidget; }), {}}, {})));
    EXPECT_FALSE(view->forwarders.at("setDataSource:"));
}

// Recognizers have no meta-object of their own, so they are found by their C++ class.
const QWClickGestureRecognizer* clickRecognizerOf(const QWidget* view) {
    for (QObject* child : view->children()) {
        if (const auto* recognizer = dynamic_cast<const QWClickGestureRecognizer*>(child)) {
            return recognizer;
        }
    }
    return nullptr;
}

void sendMouse(QWindow* window, QEvent::Type type, QPointF at, ulong time) {
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, at, Qt::LeftButton, buttons, Qt::NoModifier);
    event.setTimestamp(time);
    QCoreApplication::sendEvent(window, &event);
}

TEST_F(AttributesTest, AClickGestureSendsItsActionWithTheRecognizer) {
    const auto clickable = [] {
        return Parent::make(QWComponent::newWithView(
            {QWViewClass("Box", [] { return new QWidget; }),
             {QWComponentClickGestureAttribute(QWComponentGestureAction::of<&GestureHandler::gestured>())}},
            {.width = QWRelativeDimension::points(50), .height = QWRelativeDimension::points(50)}));
    };
    show(clickable());
    window_.show();
    QWindow* window = window_.windowHandle();
    ASSERT_NE(window, nullptr);
    QWidget* view = onlyChild();
    const QWClickGestureRecognizer* recognizer = clickRecognizerOf(view);
    ASSERT_NE(recognizer, nullptr);

    sendMouse(window, QEvent::MouseButtonPress, {10, 10}, 100);
    sendMouse(window, QEvent::MouseButtonRelease, {11, 10}, 150);
    EXPECT_EQ(Parent::gestures, std::vector<QWGestureRecognizerState>{QWGestureRecognizerState::Ended});
    EXPECT_EQ(recognizer->state(), QWGestureRecognizerState::Possible);

    // Remounting keeps the recognizer; a click outside the view is not its business.
    show(clickable());
    EXPECT_EQ(clickRecognizerOf(view), recognizer);
    sendMouse(window, QEvent::MouseButtonPress, {150, 80}, 300);
    sendMouse(window, QEvent::MouseButtonRelease, {150, 80}, 350);
    EXPECT_EQ(Parent::gestures.size(), 1u);
    window_.hide();
}

} // namespace
} // namespace kelvo::quiltwork
