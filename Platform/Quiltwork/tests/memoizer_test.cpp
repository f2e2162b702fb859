// Memoization: components reused by key with their scopes, rebuilt when a scope inside has an update
// waiting; layouts reused for components that ask; the integer-array hash.

#include "Quiltwork/build_component.h"
#include "Quiltwork/component.h"
#include "Quiltwork/memoizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace kelvo::quiltwork {
namespace {

class MemoListener : public QWComponentStateListener {
  public:
    void componentScopeHandleWithIdentifier(QWComponentScopeHandleIdentifier handle, QWComponentScopeRootIdentifier,
                                            QWComponentStateUpdate update, QWStateUpdateMode) override {
        pending.emplace(handle, std::move(update));
    }
    QWPendingStateUpdates pending;
};

// A leaf with scoped state that counts how often it is made and laid out.
class MemoRow : public QWComponent {
  public:
    static inline int made = 0;
    static inline int laidOut = 0;

    static std::shared_ptr<const MemoRow> make(const std::string& name, bool memoizeLayout = false) {
        QWComponentScope scope(typeid(MemoRow), name, [] { return QWComponentState::make(0); });
        ++made;
        return std::shared_ptr<const MemoRow>(new MemoRow(*scope.state().get<int>(), memoizeLayout));
    }
    static std::shared_ptr<const MemoRow> memoized(const std::string& name) {
        return QWMemoize(std::make_tuple(name), [&] { return make(name); });
    }

    int state() const { return state_; }
    bool shouldMemoizeLayout() const override { return memoizeLayout_; }
    using QWComponent::computeLayoutThatFits;
    QWComponentLayout computeLayoutThatFits(const QWSizeRange& range) const override {
        ++laidOut;
        return QWComponentLayout(self(), range.clamp({10, 10}));
    }

  private:
    MemoRow(int state, bool memoizeLayout)
        : QWComponent(QWComponentViewConfiguration::none(), {}), state_(state), memoizeLayout_(memoizeLayout) {}
    int state_;
    bool memoizeLayout_;
};

class MemoizerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        MemoRow::made = 0;
        MemoRow::laidOut = 0;
    }

    // One pass: build inside a memoizer seeded with the last pass's state.
    QWComponentRef pass(const std::function<QWComponentRef()>& builder) {
        QWComponentMemoizer memoizer(memoizerState_);
        QWBuildComponentResult result = QWBuildComponent(root_, listener_.pending, builder);
        listener_.pending.clear();
        root_ = result.scopeRoot;
        memoizerState_ = memoizer.nextMemoizerState();
        return result.component;
    }

    MemoListener listener_;
    QWComponentScopeRootRef root_ = QWComponentScopeRoot::rootWithListener(&listener_);
    QWComponentMemoizerStateRef memoizerState_;
};

TEST_F(MemoizerTest, AnEqualKeyGivesTheComponentOfTheLastPass) {
    const auto first = pass([] { return MemoRow::memoized("a"); });
    const auto second = pass([] { return MemoRow::memoized("a"); });
    EXPECT_EQ(first, second);
    EXPECT_EQ(MemoRow::made, 1);
    const auto other = pass([] { return MemoRow::memoized("b"); });
    EXPECT_NE(other, first);
    EXPECT_EQ(MemoRow::made, 2);
    // Only the last pass counts: "a" was not memoized in the pass before.
    pass([] { return MemoRow::memoized("a"); });
    EXPECT_EQ(MemoRow::made, 3);
}

TEST_F(MemoizerTest, KeysOfOtherTypesOrForOtherClassesNeverMatch) {
    pass([] { return QWMemoize(std::make_tuple(1, 2.5), [] { return MemoRow::make("x"); }); });
    // Same values, other key type.
    pass([] { return QWMemoize(std::make_tuple(1L, 2.5), [] { return MemoRow::make("x"); }); });
    EXPECT_EQ(MemoRow::made, 2);
    // Same key, another component class.
    const auto plain =
        pass([] { return QWMemoize(std::make_tuple(1L, 2.5), [] { return QWComponent::newWithView({}, {}); }); });
    EXPECT_EQ(dynamic_cast<const MemoRow*>(plain.get()), nullptr);
}

TEST_F(MemoizerTest, AComponentIsHandedOutOncePerPass) {
    pass([] {
        MemoRow::memoized("a");
        return MemoRow::memoized("b");
    });
    std::shared_ptr<const MemoRow> first;
    std::shared_ptr<const MemoRow> second;
    pass([&] {
        first = QWMemoize(std::make_tuple(std::string("same")), [] { return MemoRow::make("s1"); });
        second = QWMemoize(std::make_tuple(std::string("same")), [] { return MemoRow::make("s2"); });
        return first;
    });
    EXPECT_NE(first, second);
}

TEST_F(MemoizerTest, AReusedComponentBringsItsScopesAlong) {
    const auto first = pass([] { return MemoRow::memoized("a"); });
    const auto handle = first->scopeHandle();
    ASSERT_TRUE(handle);
    // Two passes of reuse: the scope stays in the tree, so an update sent later still applies.
    pass([] { return MemoRow::memoized("a"); });
    pass([] { return MemoRow::memoized("a"); });
    EXPECT_EQ(MemoRow::made, 1);
    first->updateState([](const QWComponentState&) { return QWComponentState::make(7); }, QWStateUpdateMode::Asynchronous);
    // The waiting update makes the factory run again, and it sees the new state.
    const auto updated = pass([] { return MemoRow::memoized("a"); });
    EXPECT_EQ(MemoRow::made, 2);
    EXPECT_EQ(static_cast<const MemoRow&>(*updated).state(), 7);
    EXPECT_EQ(updated->scopeHandle(), handle);
}

TEST_F(MemoizerTest, LayoutsAreReusedForComponentsThatAskForAnEqualRangeAndParentSize) {
    const auto row = MemoRow::make("r", true);
    const QWSizeRange range = QWSizeRange::make({0, 0}, {100, 100});
    const auto layOut = [&](QWSizeRange r, QWSize parent) {
        QWComponentMemoizer memoizer(memoizerState_);
        const QWComponentLayout layout = row->layoutThatFits(r, parent);
        memoizerState_ = memoizer.nextMemoizerState();
        return layout;
    };
    const QWComponentLayout first = layOut(range, kQWComponentParentSizeUndefined);
    // NaN parent sizes count as equal.
    EXPECT_EQ(layOut(range, kQWComponentParentSizeUndefined), first);
    EXPECT_EQ(MemoRow::laidOut, 1);
    layOut(QWSizeRange::make({0, 0}, {50, 50}), kQWComponentParentSizeUndefined);
    EXPECT_EQ(MemoRow::laidOut, 2);
    // A component that does not ask is laid out every time.
    const auto plain = MemoRow::make("p", false);
    QWComponentMemoizer memoizer(nullptr);
    plain->layoutThatFits(range, {});
    plain->layoutThatFits(range, {});
    EXPECT_EQ(MemoRow::laidOut, 4);
}

TEST_F(MemoizerTest, WithoutAMemoizerEverythingIsBuilt) {
    QWMemoize(std::make_tuple(1), [] { return MemoRow::make("a"); });
    QWMemoize(std::make_tuple(1), [] { return MemoRow::make("a"); });
    EXPECT_EQ(MemoRow::made, 2);
}

TEST(IntegerArrayHash, SameListSameHashAndOrderMatters) {
    EXPECT_EQ(QWIntegerArrayHash({1, 2, 3}), QWIntegerArrayHash({1, 2, 3}));
    const std::vector<std::vector<std::uint64_t>> lists = {
        {}, {0}, {0, 0}, {1, 2, 3}, {3, 2, 1}, {1, 2}, {2, 1}, {~0ULL}, {1, 0}, {0, 1},
    };
    std::set<std::uint64_t> hashes;
    for (const auto& list : lists) {
        hashes.insert(QWIntegerArrayHash(std::span<const std::uint64_t>(list)));
    }
    EXPECT_EQ(hashes.size(), lists.size());
}

} // namespace
} // namespace kelvo::quiltwork
