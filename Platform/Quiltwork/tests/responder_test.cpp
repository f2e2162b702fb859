// The responder chain: component, controller, containing component ... root widget, its ancestors, the
// window, the application; actions reach the nearest responder that handles them, never the sender.

#include "Quiltwork/build_component.h"
#include "Quiltwork/component.h"
#include "Quiltwork/composite_component.h"
#include "Quiltwork/mount.h"
#include "Quiltwork/responder.h"

#include "Outcome/KELog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

namespace kelvo::quiltwork {
namespace {

// Action families.
class Ping {
  public:
    virtual ~Ping() = default;
    virtual void ping(std::vector<std::string>& log) = 0;
};

class Ask {
  public:
    virtual ~Ask() = default;
    virtual int answer(int a, int b, int c, int d, int e, int f) const = 0;
};

class Unhandled {
  public:
    virtual ~Unhandled() = default;
    virtual void nobodyHandlesThis() = 0;
};

class LeafController : public QWComponentController, public Ping {
  public:
    void ping(std::vector<std::string>& log) override { log.push_back("leaf controller"); }
};

class Leaf : public QWComponent, public Ping {
  public:
    static std::shared_ptr<const Leaf> make() {
        QWComponentScope scope(typeid(Leaf), "leaf");
        return std::shared_ptr<const Leaf>(new Leaf);
    }
    std::shared_ptr<QWComponentController> newController() const override { return std::make_shared<LeafController>(); }
    void ping(std::vector<std::string>& log) override { log.push_back("leaf"); }

  private:
    Leaf() : QWComponent(QWComponentViewConfiguration::none(), {}) {}
};

class Middle : public QWCompositeComponent, public Ask {
  public:
    static std::shared_ptr<const Middle> make(QWComponentRef child) {
        return std::shared_ptr<const Middle>(new Middle(std::move(child)));
    }
    int answer(int a, int b, int c, int d, int e, int f) const override {
        return a * 100000 + b * 10000 + c * 1000 + d * 100 + e * 10 + f;
    }

  private:
    explicit Middle(QWComponentRef child) : QWCompositeComponent(QWComponentViewConfiguration::none(), std::move(child)) {}
};

class OuterController : public QWComponentController, public Ping {
  public:
    void ping(std::vector<std::string>& log) override { log.push_back("outer controller"); }
};

class Outer : public QWCompositeComponent {
  public:
    static std::shared_ptr<const Outer> make(QWComponentRef child) {
        QWComponentScope scope(typeid(Outer), "outer");
        return std::shared_ptr<const Outer>(new Outer(std::move(child)));
    }
    std::shared_ptr<QWComponentController> newController() const override { return std::make_shared<OuterController>(); }

  private:
    explicit Outer(QWComponentRef child) : QWCompositeComponent(QWComponentViewConfiguration::none(), std::move(child)) {}
};

class PingWidget : public QWidget, public Ping {
  public:
    using QWidget::QWidget;
    void ping(std::vector<std::string>& log) override { log.push_back(objectName().toStdString()); }
};

// Redirects every search for Ping to another object.
class Redirecting : public QWidget, public QWResponder {
  public:
    using QWidget::QWidget;
    QWResponderRef targetForAction(const QWSelector& action, const QWResponderRef& sender) const override {
        if (action == QWSelector::of<&Ping::ping>()) {
            return QWResponderRef(redirect);
        }
        return QWResponder::targetForAction(action, sender);
    }
    QWidget* redirect = nullptr;
};

class ResponderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        window_.setObjectName("window");
        host_ = new PingWidget(&window_);
        host_->setObjectName("host");
        root_ = new QWidget(host_);
        const QWBuildComponentResult built =
            QWBuildComponent(nullptr, {}, [this] { return Outer::make(Middle::make(leaf_ = Leaf::make())); });
        tree_ = built.component;
        mounted_ = QWMountComponentLayout(tree_->layoutThatFits({}, {}), root_, {}, nullptr);
    }
    void TearDown() override { QWUnmountComponents(mounted_); }

    QWidget window_;
    PingWidget* host_ = nullptr;
    QWidget* root_ = nullptr;
    std::shared_ptr<const Leaf> leaf_;
    QWComponentRef tree_;
    QWMountedComponents mounted_;
};

TEST_F(ResponderTest, TheChainRunsThroughControllersAndContainersToTheApplication) {
    const auto middle = static_cast<const Outer&>(*tree_).child();
    std::vector<QWResponderRef> expected = {
        QWResponderRef(leaf_->controller()), QWResponderRef(middle.get()), QWResponderRef(tree_.get()),
        QWResponderRef(tree_->controller()), QWResponderRef(root_),        QWResponderRef(host_),
        QWResponderRef(&window_),            QWResponderRef(qApp),
    };
    std::vector<QWResponderRef> chain;
    for (QWResponderRef next = QWResponderRef(leaf_.get()).nextResponder(); next; next = next.nextResponder()) {
        chain.push_back(next);
        ASSERT_LT(chain.size(), 20u);
    }
    EXPECT_EQ(chain, expected);
}

TEST_F(ResponderTest, AnActionReachesTheNearestHandlerButNeverTheSender) {
    std::vector<std::string> log;
    EXPECT_TRUE(QWComponentActionSend<&Ping::ping>(leaf_.get(), log));
    // From the leaf controller the next handler up is the outer controller; from the root widget, the host.
    EXPECT_TRUE(QWComponentActionSend<&Ping::ping>(leaf_->controller(), log));
    EXPECT_TRUE(QWComponentActionSend<&Ping::ping>(tree_->controller(), log));
    EXPECT_EQ(log, (std::vector<std::string>{"leaf controller", "outer controller", "host"}));
}

TEST_F(ResponderTest, ActionsCarryAllTheirArgumentsAndBringBackResults) {
    const std::optional<int> answer = QWComponentActionSend<&Ask::answer>(leaf_.get(), 1, 2, 3, 4, 5, 6);
    EXPECT_EQ(answer, 123456);
}

TEST_F(ResponderTest, AnUnhandledActionIsLoggedAndReported) {
    KELogCapture log;
    EXPECT_FALSE(QWComponentActionSend<&Unhandled::nobodyHandlesThis>(leaf_.get()));
    EXPECT_EQ(log.count("Unhandled::nobodyHandlesThis"), 1u);
    EXPECT_EQ(QWComponentActionSend<&Ask::answer>(QWResponderRef(host_), 1, 1, 1, 1, 1, 1), std::nullopt);
}

TEST_F(ResponderTest, AResponderCanRedirectTheSearch) {
    Redirecting redirecting;
    auto* inside = new QWidget(&redirecting);
    PingWidget elsewhere;
    elsewhere.setObjectName("elsewhere");
    redirecting.redirect = &elsewhere;
    std::vector<std::string> log;
    EXPECT_TRUE(QWComponentActionSend<&Ping::ping>(QWResponderRef(inside), log));
    EXPECT_EQ(log, std::vector<std::string>{"elsewhere"});
    // Other actions are searched for as usual.
    EXPECT_FALSE(QWComponentActionSend<&Ask::answer>(QWResponderRef(inside), 0, 0, 0, 0, 0, 0).has_value());
}

TEST_F(ResponderTest, UnmountedComponentsEndTheChainAtTheirController) {
    QWUnmountComponents(mounted_);
    mounted_.clear();
    EXPECT_EQ(QWResponderRef(leaf_.get()).nextResponder(), QWResponderRef(leaf_->controller()));
    EXPECT_FALSE(QWResponderRef(leaf_->controller()).nextResponder());
}

TEST(Selector, NamesTheMemberFunctionAndComparesByIt) {
    EXPECT_EQ(QWSelector::of<&Ping::ping>().name(), "kelvo::quiltwork::(anonymous namespace)::Ping::ping");
    EXPECT_EQ(QWSelector::of<&Ask::answer>().name(), "kelvo::quiltwork::(anonymous namespace)::Ask::answer");
    EXPECT_EQ(QWSelector::of<&Ping::ping>(), QWSelector::of<&Ping::ping>());
    EXPECT_FALSE(QWSelector::of<&Ping::ping>() == QWSelector::of<&Unhandled::nobodyHandlesThis>());
}

} // namespace
} // namespace kelvo::quiltwork
