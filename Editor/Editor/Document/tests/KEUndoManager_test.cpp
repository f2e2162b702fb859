// The document's safeguards over the undo stacks: the group count, refused undo and redo, unbalanced ends,
// the auto-close timer and the delegate.

#include "Document/KEUndoManager.h"

#include "Outcome/KEFault.h"
#include "Outcome/KELog.h"

#include "Dispatch/main_queue.h"
#include "Toolbin/notification_center.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr const char* kUnbalanced = "Unbalanced call to endUndoGrouping - this will crash so ignoring!";
constexpr const char* kUndoRefused =
    "Trying to undo with open groups - this will crash so prevent this right now!";
constexpr const char* kRedoRefused =
    "Trying to redo with open groups - this will crash so prevent this right now!";
constexpr const char* kStillOpen = "Undo group was open for over 1.000000 minutes - this is probably a bug";

struct Counter {
    KEBasicUndoManager& undoManager;
    int value = 0;
    void set(int newValue) {
        undoManager.registerUndo(this, [this, previous = value] { set(previous); });
        value = newValue;
    }
};

enum class Op { Begin, End, Set, Undo, Redo };

struct Case {
    const char* name;
    std::vector<Op> ops;
    int value;                // the counter afterwards (each Set adds one)
    std::uint64_t groupCount; // the manager's count of open groups
    bool timerArmed;
    bool canUndo;
    bool canRedo;
    const char* logged; // the one line logged, or none
};

// clang-format off
const Case kCases[] = {
    {"EndWithoutBeginIsIgnored", {Op::End}, 0, 0, false, false, false, kUnbalanced},
    {"BeginThenUndoIsRefused", {Op::Set, Op::Begin, Op::Undo}, 1, 1, true, false, false, kUndoRefused},
    {"BeginThenRedoIsRefused", {Op::Set, Op::Undo, Op::Begin, Op::Redo}, 0, 1, true, false, false, kRedoRefused},
    {"UndoWorksOnceTheGroupIsClosed", {Op::Begin, Op::Set, Op::End, Op::Undo}, 0, 0, false, false, true, nullptr},
    {"BeginTwiceEndOnceKeepsTheTimer", {Op::Begin, Op::Begin, Op::Set, Op::End}, 1, 1, true, false, false,
     nullptr},
    {"TheSecondEndStopsTheTimer", {Op::Begin, Op::Begin, Op::Set, Op::End, Op::End}, 1, 0, false, true, false,
     nullptr},
    {"AnExtraEndAfterBalancedGroupsIsIgnored", {Op::Begin, Op::Set, Op::End, Op::End}, 1, 0, false, true, false,
     kUnbalanced},
};
// clang-format on

class KEUndoManagerCase : public ::testing::TestWithParam<Case> {};

TEST_P(KEUndoManagerCase, GuardsTheStacks) {
    const Case& testCase = GetParam();
    KELogCapture log;
    KEExpectedFaults expected;
    KEUndoManager undoManager;
    Counter counter{undoManager};
    // Each registration outside a group is a step of its own, so the levels are the manager's groups.
    undoManager.setGroupsByEvent(false);
    for (const Op op : testCase.ops) {
        switch (op) {
        case Op::Begin:
            undoManager.beginUndoGrouping();
            break;
        case Op::End:
            undoManager.endUndoGrouping();
            break;
        case Op::Set:
            counter.set(counter.value + 1);
            break;
        case Op::Undo:
            undoManager.undo();
            break;
        case Op::Redo:
            undoManager.redo();
            break;
        }
    }
    EXPECT_EQ(counter.value, testCase.value);
    EXPECT_EQ(undoManager.undoGroupCount(), testCase.groupCount);
    EXPECT_EQ(undoManager.autoCloseTimerArmed(), testCase.timerArmed);
    EXPECT_EQ(undoManager.canUndo(), testCase.canUndo);
    EXPECT_EQ(undoManager.canRedo(), testCase.canRedo);
    if (testCase.logged != nullptr) {
        EXPECT_EQ(log.lines(), std::vector<std::string>{testCase.logged});
    } else {
        EXPECT_TRUE(log.lines().empty());
    }
    // An ignored end never reaches the basic manager (which would log its own line and close a level).
    EXPECT_EQ(undoManager.groupingLevel(), testCase.groupCount);
    kelvo::dispatch::mainQueue().drain();
}

INSTANTIATE_TEST_SUITE_P(Cases, KEUndoManagerCase, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Records the delegate messages it implements.
struct WillUndoOnly : KEUndoManagerDelegate {
    std::vector<std::string>& calls;
    explicit WillUndoOnly(std::vector<std::string>& calls) : calls(calls) {}
    void undoManagerWillUndo(KEUndoManager& undoManager) override {
        calls.push_back("willUndo:" + std::to_string(undoManager.canRedo()));
    }
};

struct EveryMessage : KEUndoManagerDelegate {
    std::vector<std::string>& calls;
    const int& value;
    EveryMessage(std::vector<std::string>& calls, const int& value) : calls(calls), value(value) {}
    void undoManagerWillUndo(KEUndoManager&) override {
        calls.push_back("willUndo " + std::to_string(value));
    }
    void undoManagerDidUndo(KEUndoManager&) override { calls.push_back("didUndo " + std::to_string(value)); }
    void undoManagerWillRedo(KEUndoManager&) override {
        calls.push_back("willRedo " + std::to_string(value));
    }
    void undoManagerDidRedo(KEUndoManager&) override { calls.push_back("didRedo " + std::to_string(value)); }
};

TEST(KEUndoManager, TellsTheDelegateAroundUndoAndRedo) {
    KEUndoManager undoManager;
    Counter counter{undoManager};
    std::vector<std::string> calls;
    EveryMessage delegate(calls, counter.value);
    undoManager.setDelegate(&delegate);
    counter.set(1);
    undoManager.undo();
    undoManager.redo();
    EXPECT_EQ(calls, (std::vector<std::string>{"willUndo 1", "didUndo 0", "willRedo 0", "didRedo 1"}));
    undoManager.setDelegate(nullptr);
    kelvo::dispatch::mainQueue().drain();
}

TEST(KEUndoManager, ADelegateHearsOnlyWhatItImplementsAndNoneIsNeeded) {
    KEUndoManager undoManager;
    Counter counter{undoManager};
    counter.set(1);
    undoManager.undo();
    undoManager.redo();
    EXPECT_EQ(counter.value, 1) << "undo and redo work without a delegate";

    std::vector<std::string> calls;
    WillUndoOnly delegate(calls);
    undoManager.setDelegate(&delegate);
    undoManager.undo();
    undoManager.redo();
    EXPECT_EQ(calls, std::vector<std::string>{"willUndo:0"});
    EXPECT_EQ(counter.value, 1);
    undoManager.setDelegate(nullptr);
}

TEST(KEUndoManager, ARefusedUndoTellsNoDelegate) {
    KEUndoManager undoManager;
    std::vector<std::string> calls;
    int value = 0;
    EveryMessage delegate(calls, value);
    undoManager.setDelegate(&delegate);
    KELogCapture log;
    undoManager.beginUndoGrouping();
    undoManager.undo();
    undoManager.redo();
    undoManager.endUndoGrouping();
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(log.count("with open groups"), 2u);
    undoManager.setDelegate(nullptr);
}

// Runs the Qt event loop until `done` holds, for at most `limit`.
template <class Condition> bool processEventsUntil(Condition done, std::chrono::milliseconds limit = 5s) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done() && elapsed.elapsed() < limit.count()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(1ms);
    }
    return done();
}

TEST(KEUndoManager, AGroupLeftOpenIsClosedOneLevelAfterTheLatestBegin) {
    KELogCapture log;
    KEUndoManager undoManager(50ms);
    Counter counter{undoManager};
    undoManager.beginUndoGrouping();
    counter.set(1);
    undoManager.beginUndoGrouping();
    counter.set(2);

    ASSERT_TRUE(processEventsUntil([&] { return undoManager.undoGroupCount() == 1; }));
    EXPECT_EQ(log.lines(), std::vector<std::string>{kStillOpen});
    EXPECT_EQ(undoManager.groupingLevel(), 1u);
    // The timer closed one level and is not re-armed: the outer group waits for its own end.
    EXPECT_FALSE(undoManager.autoCloseTimerArmed());
    processEventsUntil([] { return false; }, 300ms);
    EXPECT_EQ(undoManager.undoGroupCount(), 1u);
    EXPECT_EQ(log.count(kStillOpen), 1u);

    undoManager.endUndoGrouping();
    undoManager.undo();
    EXPECT_EQ(counter.value, 0);
}

TEST(KEUndoManager, TheLateEndOfAGroupTheTimerClosedIsNoFault) {
    struct Row {
        const char* name;
        int opensAfterTheTimer; // groups begun after the timer closed the first one and before its end
        std::uint64_t countAfterTheLateEnd;
    };
    const Row rows[] = {
        // A value field left open for over a minute, then left: its end arrives after the timer's.
        {"AloneItsEndIsAbsorbed", 0, 0},
        // Another edit began meanwhile: the late end closes a level, and the other edit's end is absorbed.
        {"AnotherGroupOpenedMeanwhile", 1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KELogCapture log;
        KEExpectedFaults expected;
        KEUndoManager undoManager(50ms);
        Counter counter{undoManager};
        undoManager.beginUndoGrouping();
        counter.set(1);
        ASSERT_TRUE(processEventsUntil([&] { return undoManager.undoGroupCount() == 0; }));
        for (int i = 0; i < row.opensAfterTheTimer; ++i) {
            undoManager.beginUndoGrouping();
        }
        undoManager.endUndoGrouping(); // the edit's own end
        EXPECT_EQ(undoManager.undoGroupCount(), row.countAfterTheLateEnd);
        for (int i = 0; i < row.opensAfterTheTimer; ++i) {
            undoManager.endUndoGrouping();
        }
        EXPECT_EQ(undoManager.undoGroupCount(), 0u);
        EXPECT_EQ(undoManager.groupingLevel(), 0u);
        EXPECT_EQ(log.lines(), std::vector<std::string>{kStillOpen});
        // A further end has no group behind it.
        undoManager.endUndoGrouping();
        EXPECT_EQ(log.count(kUnbalanced), 1u);
        // What the edit did undoes.
        undoManager.undo();
        EXPECT_EQ(counter.value, 0);
        kelvo::dispatch::mainQueue().drain();
    }
}

TEST(KEUndoManager, AGroupClosedByTheTimerIsLoggedAsAWarning) {
    // The program's terminal shows warnings only: this line must reach it, as the faults do.
    std::vector<std::pair<KELogLevel, std::string>> routed;
    const KELogRoute previous = KESetLogRoute(
        [&routed](KELogLevel level, std::string_view line) { routed.emplace_back(level, std::string(line)); });
    {
        KEUndoManager undoManager(50ms);
        undoManager.beginUndoGrouping();
        EXPECT_TRUE(processEventsUntil([&] { return undoManager.undoGroupCount() == 0; }));
        undoManager.endUndoGrouping();
    }
    KESetLogRoute(previous);
    ASSERT_EQ(routed.size(), 1u);
    EXPECT_EQ(routed[0].first, KELogLevel::warning);
    EXPECT_EQ(routed[0].second, kStillOpen);
    kelvo::dispatch::mainQueue().drain();
}

} // namespace
