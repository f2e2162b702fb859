// Building: scopes keep state and controllers across builds, pending updates apply in the order they were
// sent, components acquire the scope of their class, the component context, nested builds.

#include "Quiltwork/build_component.h"
#include "Quiltwork/component.h"
#include "Quiltwork/component_context.h"
#include "Quiltwork/composite_component.h"
#include "Quiltwork/stack_layout_component.h"

#include "Outcome/KELog.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kelvo::quiltwork {
namespace {

class Listener : public QWComponentStateListener {
  public:
    void componentScopeHandleWithIdentifier(QWComponentScopeHandleIdentifier handle, QWComponentScopeRootIdentifier root,
                                            QWComponentStateUpdate update, QWStateUpdateMode mode) override {
        pending.emplace(handle, std::move(update));
        roots.push_back(root);
        modes.push_back(mode);
    }

    QWPendingStateUpdates pending;
    std::vector<QWComponentScopeRootIdentifier> roots;
    std::vector<QWStateUpdateMode> modes;
};

class CounterController : public QWComponentController {};

// A leaf whose state is a number, in a scope keyed by `identifier`.
class Counter : public QWComponent {
  public:
    static std::shared_ptr<const Counter> make(QWScopeIdentifier identifier, int initial = 0) {
        QWComponentScope scope(typeid(Counter), std::move(identifier), [initial] { return QWComponentState::make(initial); });
        const int* value = scope.state().get<int>();
        return std::shared_ptr<const Counter>(new Counter(value != nullptr ? *value : -1));
    }

    int value() const { return value_; }
    std::shared_ptr<QWComponentController> newController() const override {
        return std::make_shared<CounterController>();
    }

  private:
    explicit Counter(int value) : QWComponent(QWComponentViewConfiguration::none(), {}), value_(value) {}
    int value_;
};

// A composite with a scope of its own around its children, which may be Groups again.
class Group : public QWCompositeComponent {
  public:
    static std::shared_ptr<const Group> make(QWScopeIdentifier identifier,
                                             const std::function<std::vector<QWComponentRef>()>& children) {
        QWComponentScope scope(typeid(Group), std::move(identifier));
        std::vector<QWStackLayoutComponentChild> items;
        for (QWComponentRef child : children()) {
            items.push_back({.component = std::move(child)});
        }
        return std::shared_ptr<const Group>(new Group(QWStackLayoutComponent::newWithView({}, {}, {}, std::move(items))));
    }
    static std::shared_ptr<const Group> makeWithoutScope(QWComponentRef only) {
        return std::shared_ptr<const Group>(
            new Group(QWStackLayoutComponent::newWithView({}, {}, {}, {{.component = std::move(only)}})));
    }
    const QWStackLayoutComponent& stack() const { return static_cast<const QWStackLayoutComponent&>(*child()); }

  private:
    explicit Group(QWComponentRef child) : QWCompositeComponent(QWComponentViewConfiguration::none(), std::move(child)) {}
};

int valueOf(const QWComponentRef& component) {
    return static_cast<const Counter&>(*component).value();
}

QWComponentStateUpdate add(int amount) {
    return [amount](const QWComponentState& state) { return QWComponentState::make(*state.get<int>() + amount); };
}

QWComponentStateUpdate times(int factor) {
    return [factor](const QWComponentState& state) { return QWComponentState::make(*state.get<int>() * factor); };
}

class BuildTest : public ::testing::Test {
  protected:
    // Builds with the listener's pending updates, which are then spent.
    QWComponentRef build(const std::function<QWComponentRef()>& builder) {
        QWBuildComponentResult result = QWBuildComponent(root_, listener_.pending, builder);
        listener_.pending.clear();
        root_ = result.scopeRoot;
        return result.component;
    }

    Listener listener_;
    QWComponentScopeRootRef root_ = QWComponentScopeRoot::rootWithListener(&listener_);
};

TEST_F(BuildTest, ScopeStateCarriesOverByClassAndIdentifier) {
    const auto first = build([] { return Counter::make("a", 5); });
    EXPECT_EQ(valueOf(first), 5);
    first->updateState(add(2), QWStateUpdateMode::Asynchronous);

    // The initial state is not asked for again; the update applies.
    EXPECT_EQ(valueOf(build([] { return Counter::make("a", 100); })), 7);
    // Another identifier is another scope.
    EXPECT_EQ(valueOf(build([] { return Counter::make("b", 100); })), 100);
    // "a" was not built last time, so its state is gone.
    EXPECT_EQ(valueOf(build([] { return Counter::make("a", 1); })), 1);
}

TEST_F(BuildTest, PendingUpdatesApplyInArrivalOrderPerScope) {
    const auto group = build([] {
        return Group::make("g", [] { return std::vector<QWComponentRef>{Counter::make("a", 1), Counter::make("b", 3)}; });
    });
    const auto& stack = static_cast<const Group&>(*group).stack();
    const QWComponentRef a = stack.children()[0].component;
    const QWComponentRef b = stack.children()[1].component;
    a->updateState(add(1), QWStateUpdateMode::Asynchronous);     // 2
    b->updateState(times(5), QWStateUpdateMode::Synchronous);    // 15
    a->updateState(times(10), QWStateUpdateMode::Synchronous);   // 20, not 11
    ASSERT_EQ(listener_.pending.size(), 3u);
    EXPECT_EQ(listener_.modes,
              (std::vector{QWStateUpdateMode::Asynchronous, QWStateUpdateMode::Synchronous, QWStateUpdateMode::Synchronous}));
    EXPECT_EQ(listener_.roots, std::vector<QWComponentScopeRootIdentifier>(3, root_->globalIdentifier()));

    const auto rebuilt = build([] {
        return Group::make("g", [] { return std::vector<QWComponentRef>{Counter::make("a", 1), Counter::make("b", 3)}; });
    });
    const auto& next = static_cast<const Group&>(*rebuilt).stack();
    EXPECT_EQ(valueOf(next.children()[0].component), 20);
    EXPECT_EQ(valueOf(next.children()[1].component), 15);
    // Spent: a build without updates changes nothing.
    const auto again = build([] {
        return Group::make("g", [] { return std::vector<QWComponentRef>{Counter::make("a", 1), Counter::make("b", 3)}; });
    });
    EXPECT_EQ(valueOf(static_cast<const Group&>(*again).stack().children()[0].component), 20);
}

TEST_F(BuildTest, ScopesAreFoundUnderTheSameParentOnly) {
    const auto tree = [](const char* outer) {
        return [outer] {
            return Group::make(outer, [] { return std::vector<QWComponentRef>{Counter::make("x", 0)}; });
        };
    };
    const auto inP = build(tree("p"));
    static_cast<const Group&>(*inP).stack().children()[0].component->updateState(add(4), QWStateUpdateMode::Asynchronous);
    // The same class and identifier under another parent is another scope, which starts afresh; and since
    // "p" was left out of that build, its own scopes are gone too.
    const auto inQ = build(tree("q"));
    EXPECT_EQ(valueOf(static_cast<const Group&>(*inQ).stack().children()[0].component), 0);
    const auto backInP = build(tree("p"));
    EXPECT_EQ(valueOf(static_cast<const Group&>(*backInP).stack().children()[0].component), 0);
}

TEST_F(BuildTest, TheOutermostComponentOfTheScopeClassAcquiresTheScope) {
    // A Group made directly inside another Group's factory (without a scope of its own) is made first; the
    // outer Group, made last, takes the scope.
    std::shared_ptr<const Group> inner;
    const auto outer = build([&] {
        return Group::make("outer", [&] {
            inner = Group::makeWithoutScope(Counter::make("c"));
            return std::vector<QWComponentRef>{inner};
        });
    });
    ASSERT_TRUE(outer->scopeHandle());
    EXPECT_FALSE(inner->scopeHandle());
    const QWComponentRef counter = inner->stack().children()[0].component;
    ASSERT_TRUE(counter->scopeHandle());
    EXPECT_NE(counter->scopeHandle(), outer->scopeHandle());
    // A plain component made in a Counter scope is not a Counter: it acquires nothing.
    const auto plain = build([] {
        QWComponentScope scope(typeid(Counter), "p");
        return QWComponent::newWithView({}, {});
    });
    EXPECT_FALSE(plain->scopeHandle());
}

TEST_F(BuildTest, TheControllerLivesAsLongAsTheScope) {
    const auto first = build([] { return Counter::make("a"); });
    QWComponentController* controller = first->controller();
    ASSERT_NE(controller, nullptr);
    EXPECT_NE(dynamic_cast<CounterController*>(controller), nullptr);
    EXPECT_EQ(controller->component(), first);

    const auto second = build([] { return Counter::make("a"); });
    EXPECT_EQ(second->controller(), controller);
    build([] { return Counter::make("b"); });
    const auto third = build([] { return Counter::make("a"); });
    EXPECT_NE(third->controller(), nullptr);
    EXPECT_NE(third->scopeHandle()->globalIdentifier(), second->scopeHandle()->globalIdentifier());
}

TEST_F(BuildTest, ControllerStateUpdatesGoToTheListenerOfTheScopeRoot) {
    const auto counter = build([] { return Counter::make("a", 1); });
    counter->controller()->updateState(add(9), QWStateUpdateMode::Synchronous);
    ASSERT_EQ(listener_.pending.size(), 1u);
    EXPECT_EQ(listener_.pending.begin()->first, counter->scopeHandle()->globalIdentifier());
    EXPECT_EQ(*counter->controller()->state().get<int>(), 1);
    EXPECT_EQ(valueOf(build([] { return Counter::make("a", 1); })), 10);
}

TEST_F(BuildTest, UpdatesAfterTheListenerIsGoneAreDropped) {
    QWComponentRef counter;
    {
        Listener shortLived;
        counter = QWBuildComponent(QWComponentScopeRoot::rootWithListener(&shortLived), {},
                                   [] { return Counter::make("a"); })
                      .component;
    }
    counter->updateState(add(1), QWStateUpdateMode::Asynchronous); // nothing to reach, nothing happens
    EXPECT_TRUE(listener_.pending.empty());
}

TEST_F(BuildTest, ScopesOutsideABuildGiveTheirInitialStateAndKeepNothing) {
    const auto counter = Counter::make("a", 42);
    EXPECT_EQ(counter->value(), 42);
    EXPECT_FALSE(counter->scopeHandle());
    EXPECT_EQ(counter->controller(), nullptr);
}

TEST_F(BuildTest, ScopeCollisionsAreLoggedAndTheSecondKeepsNoState) {
    KELogCapture log;
    const auto build2 = [] {
        return Group::make("g", [] { return std::vector<QWComponentRef>{Counter::make("same", 1), Counter::make("same", 2)}; });
    };
    const auto first = build(build2);
    EXPECT_EQ(log.count("scope collision"), 1u);
    const auto& stack = static_cast<const Group&>(*first).stack();
    stack.children()[0].component->updateState(add(10), QWStateUpdateMode::Asynchronous);
    stack.children()[1].component->updateState(add(10), QWStateUpdateMode::Asynchronous);
    const auto second = build(build2);
    const auto& next = static_cast<const Group&>(*second).stack();
    EXPECT_EQ(valueOf(next.children()[0].component), 11);
    EXPECT_EQ(valueOf(next.children()[1].component), 2);
}

struct Props {
    std::string name;
};
struct Manager {
    int observed = 0;
};

TEST(ComponentContext, ObjectsAreFoundByTheirClassWhileStored) {
    EXPECT_EQ(QWComponentContext<Props>::get(), nullptr);
    auto outer = std::make_shared<Props>(Props{"outer"});
    {
        QWComponentContext<Props> stored(outer);
        QWComponentContext<Manager> manager(std::make_shared<Manager>());
        EXPECT_EQ(QWComponentContext<Props>::get(), outer);
        QWComponentContext<Manager>::get()->observed = 3; // mutable objects stay mutable
        EXPECT_EQ(QWComponentContext<Manager>::get()->observed, 3);
        {
            QWComponentContext<Props> inner(std::make_shared<Props>(Props{"inner"}));
            EXPECT_EQ(QWComponentContext<Props>::get()->name, "inner");
            QWComponentContext<Props> hidden(nullptr);
            EXPECT_EQ(QWComponentContext<Props>::get(), nullptr);
        }
        EXPECT_EQ(QWComponentContext<Props>::get(), outer);
        // A const class is the same class.
        EXPECT_EQ(QWComponentContext<const Props>::get()->name, "outer");
    }
    EXPECT_EQ(QWComponentContext<Props>::get(), nullptr);
}

TEST_F(BuildTest, NestedBuildsKeepTheirOwnScopes) {
    Listener innerListener;
    QWComponentScopeRootRef innerRoot = QWComponentScopeRoot::rootWithListener(&innerListener);
    QWComponentRef innerCounter;
    const auto outer = build([&] {
        auto counter = Counter::make("a", 1);
        // A build inside a build, as a controller building its own subtree does.
        QWBuildComponentResult inner = QWBuildComponent(innerRoot, {}, [] { return Counter::make("a", 50); });
        innerRoot = inner.scopeRoot;
        innerCounter = inner.component;
        return counter;
    });
    EXPECT_EQ(valueOf(outer), 1);
    EXPECT_EQ(valueOf(innerCounter), 50);
    EXPECT_NE(outer->scopeHandle(), innerCounter->scopeHandle());
    innerCounter->updateState(add(1), QWStateUpdateMode::Asynchronous);
    EXPECT_TRUE(listener_.pending.empty());
    EXPECT_EQ(innerListener.pending.size(), 1u);
}

} // namespace
} // namespace kelvo::quiltwork
