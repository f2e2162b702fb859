// The undo stacks: groups by event and explicit, nested groups, redo, levels, names, disabled registration,
// removal and notifications, as scripts run against a one-field document whose setter registers its
// inverse (as the model controller's setters do).

#include "ModelController/KEBasicUndoManager.h"

#include "Outcome/KEFault.h"
#include "Outcome/KELog.h"

#include "Dispatch/main_queue.h"
#include "Toolbin/notification_center.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A document with one text; every set registers the set that puts the previous text back.
struct TextDocument {
    KEBasicUndoManager& undoManager;
    std::string text;

    void set(const std::string& newText) {
        undoManager.registerUndo(this, [this, previous = text] { set(previous); });
        text = newText;
    }
};

enum class Op {
    Set,
    Begin,
    End,
    Undo,
    Redo,
    EndOfTurn,
    Name,
    Levels,
    Disable,
    Enable,
    NoEventGroups,
    RemoveAll,
    RemoveTarget,
    OtherTargetSet
};

struct Step {
    Op op;
    std::string argument{};
};

struct Script {
    const char* name;
    std::vector<Step> steps;
    std::string text;
    bool canUndo;
    bool canRedo;
    std::string undoName{};
    std::string redoName{};
    std::size_t groupingLevel = 0;
};

// One line per step and per script reads best.
// clang-format off
void apply(KEBasicUndoManager& undoManager, TextDocument& document, TextDocument& other, const Step& step) {
    switch (step.op) {
    case Op::Set: document.set(step.argument); break;
    case Op::OtherTargetSet: other.set(step.argument); break;
    case Op::Begin: undoManager.beginUndoGrouping(); break;
    case Op::End: undoManager.endUndoGrouping(); break;
    case Op::Undo: undoManager.undo(); break;
    case Op::Redo: undoManager.redo(); break;
    case Op::EndOfTurn: kelvo::dispatch::mainQueue().drain(); break;
    case Op::Name: undoManager.setActionName(step.argument); break;
    case Op::Levels: undoManager.setLevelsOfUndo(std::stoul(step.argument)); break;
    case Op::Disable: undoManager.disableUndoRegistration(); break;
    case Op::Enable: undoManager.enableUndoRegistration(); break;
    case Op::NoEventGroups: undoManager.setGroupsByEvent(false); break;
    case Op::RemoveAll: undoManager.removeAllActions(); break;
    case Op::RemoveTarget: undoManager.removeAllActionsWithTarget(&document); break;
    }
}

const Script kScripts[] = {
    {"SetsOfOneTurnAreOneStep", {{Op::Set, "a"}, {Op::Set, "b"}, {Op::Undo}}, "", false, true},
    {"EachTurnIsAStep",
     {{Op::Set, "a"}, {Op::EndOfTurn}, {Op::Set, "b"}, {Op::EndOfTurn}, {Op::Undo}},
     "a", true, true},
    {"RedoPutsTheStepBack",
     {{Op::Set, "a"}, {Op::EndOfTurn}, {Op::Set, "b"}, {Op::EndOfTurn}, {Op::Undo}, {Op::Undo}, {Op::Redo}},
     "a", true, true},
    {"UndoAndRedoAlternate",
     {{Op::Set, "a"}, {Op::EndOfTurn}, {Op::Undo}, {Op::Redo}, {Op::Undo}, {Op::Redo}},
     "a", true, false},
    {"ANewRegistrationClearsRedo",
     {{Op::Set, "a"}, {Op::EndOfTurn}, {Op::Set, "b"}, {Op::EndOfTurn}, {Op::Undo}, {Op::Set, "c"},
      {Op::EndOfTurn}, {Op::Redo}},
     "c", true, false},
    {"AnExplicitGroupIsOneStep",
     {{Op::Begin}, {Op::Set, "a"}, {Op::EndOfTurn}, {Op::Set, "b"}, {Op::End}, {Op::EndOfTurn}, {Op::Undo}},
     "", false, true},
    {"NestedGroupsFoldIntoTheOuterOne",
     {{Op::Begin}, {Op::Set, "a"}, {Op::Begin}, {Op::Set, "b"}, {Op::End}, {Op::Set, "c"}, {Op::End},
      {Op::Undo}},
     "", false, true},
    {"AGroupInsideTheTurnsGroupJoinsIt",
     {{Op::Set, "a"}, {Op::Begin}, {Op::Set, "b"}, {Op::End}, {Op::EndOfTurn}, {Op::Undo}},
     "", false, true},
    {"TheTurnsGroupWaitsForAGroupInsideIt",
     {{Op::Set, "a"}, {Op::Begin}, {Op::Set, "b"}, {Op::EndOfTurn}},
     "b", false, false, "", "", 2},
    {"UndoIsRefusedWhileAGroupIsOpen",
     {{Op::Set, "a"}, {Op::EndOfTurn}, {Op::Begin}, {Op::Set, "b"}, {Op::Undo}},
     "b", true, false, "", "", 1},
    {"AnEmptyGroupIsNoStep",
     {{Op::Set, "a"}, {Op::EndOfTurn}, {Op::Begin}, {Op::End}, {Op::Undo}},
     "", false, true},
    {"AnUnbalancedEndChangesNothing",
     {{Op::End}, {Op::Set, "a"}, {Op::EndOfTurn}, {Op::End}, {Op::Undo}},
     "", false, true},
    {"LevelsKeepTheNewestSteps",
     {{Op::Levels, "2"}, {Op::Set, "a"}, {Op::EndOfTurn}, {Op::Set, "b"}, {Op::EndOfTurn}, {Op::Set, "c"},
      {Op::EndOfTurn}, {Op::Undo}, {Op::Undo}, {Op::Undo}},
     "a", false, true},
    {"LoweringLevelsDropsTheOldestSteps",
     {{Op::Set, "a"}, {Op::EndOfTurn}, {Op::Set, "b"}, {Op::EndOfTurn}, {Op::Levels, "1"}, {Op::Undo},
      {Op::Undo}},
     "a", false, true},
    {"DisabledRegistrationRecordsNothing",
     {{Op::Set, "a"}, {Op::EndOfTurn}, {Op::Disable}, {Op::Disable}, {Op::Set, "b"}, {Op::Enable},
      {Op::Set, "c"}, {Op::Enable}, {Op::Set, "d"}, {Op::EndOfTurn}, {Op::Undo}, {Op::Undo}},
     "", false, true},
    {"WithoutEventGroupsEachRegistrationIsAStep",
     {{Op::NoEventGroups}, {Op::Set, "a"}, {Op::Set, "b"}, {Op::Undo}},
     "a", true, true},
    {"NamesFollowTheirStepAcrossUndo",
     {{Op::Set, "a"}, {Op::Name, "Type"}, {Op::EndOfTurn}, {Op::Set, "b"}, {Op::Name, "Move"},
      {Op::EndOfTurn}, {Op::Undo}},
     "a", true, true, "Type", "Move"},
    {"ANameGivenAfterTheGroupClosedNamesTheLastStep",
     {{Op::Set, "a"}, {Op::EndOfTurn}, {Op::Name, "Paste"}},
     "a", true, false, "Paste", ""},
    {"TheNameOfAnOpenTurnsGroupIsTheNextUndo",
     {{Op::Set, "a"}, {Op::Name, "Type"}},
     "a", true, false, "Type", "", 1},
    {"RemoveAllEmptiesBothStacks",
     {{Op::Set, "a"}, {Op::EndOfTurn}, {Op::Set, "b"}, {Op::EndOfTurn}, {Op::Undo}, {Op::RemoveAll},
      {Op::Undo}, {Op::Redo}},
     "a", false, false},
    {"RemovingATargetKeepsTheOthersSteps",
     {{Op::Set, "a"}, {Op::EndOfTurn}, {Op::OtherTargetSet, "x"}, {Op::EndOfTurn}, {Op::RemoveTarget},
      {Op::Undo}},
     "a", false, true},
};
// clang-format on

class KEBasicUndoManagerScript : public ::testing::TestWithParam<Script> {};

TEST_P(KEBasicUndoManagerScript, EndsInTheExpectedState) {
    const Script& script = GetParam();
    KELogCapture log;
    KEExpectedFaults expected;
    KEBasicUndoManager undoManager;
    TextDocument document{undoManager, ""};
    TextDocument other{undoManager, ""};
    for (const Step& step : script.steps) {
        apply(undoManager, document, other, step);
    }
    EXPECT_EQ(document.text, script.text);
    EXPECT_EQ(undoManager.canUndo(), script.canUndo);
    EXPECT_EQ(undoManager.canRedo(), script.canRedo);
    EXPECT_EQ(undoManager.undoActionName(), script.undoName);
    EXPECT_EQ(undoManager.redoActionName(), script.redoName);
    EXPECT_EQ(undoManager.groupingLevel(), script.groupingLevel);
    // A queued turn end must not outlive the test's manager unnoticed.
    kelvo::dispatch::mainQueue().drain();
}

INSTANTIATE_TEST_SUITE_P(Scripts, KEBasicUndoManagerScript, ::testing::ValuesIn(kScripts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(KEBasicUndoManager, MenuTitlesNameTheStep) {
    KEBasicUndoManager undoManager;
    EXPECT_EQ(undoManager.undoMenuItemTitle(), "Undo");
    EXPECT_EQ(undoManager.redoMenuItemTitle(), "Redo");
    TextDocument document{undoManager, ""};
    document.set("a");
    undoManager.setActionName("Typing");
    EXPECT_EQ(undoManager.undoMenuItemTitle(), "Undo Typing");
    undoManager.undo();
    EXPECT_EQ(undoManager.undoMenuItemTitle(), "Undo");
    EXPECT_EQ(undoManager.redoMenuItemTitle(), "Redo Typing");
}

TEST(KEBasicUndoManager, TheStateMarkerComesBackWithUndoAndRedoAndIsNewForEachStep) {
    KEBasicUndoManager undoManager;
    undoManager.setGroupsByEvent(false);
    TextDocument document{undoManager, ""};
    EXPECT_EQ(undoManager.undoStateMarker(), 0u);
    document.set("a");
    const std::uint64_t afterA = undoManager.undoStateMarker();
    EXPECT_NE(afterA, 0u);
    document.set("ab");
    const std::uint64_t afterB = undoManager.undoStateMarker();
    EXPECT_NE(afterB, afterA);
    undoManager.undo();
    EXPECT_EQ(undoManager.undoStateMarker(), afterA);
    undoManager.redo();
    EXPECT_EQ(undoManager.undoStateMarker(), afterB);
    undoManager.undo();
    undoManager.undo();
    EXPECT_EQ(undoManager.undoStateMarker(), 0u);
    // A new step after undoing is a state never seen before.
    document.set("c");
    EXPECT_NE(undoManager.undoStateMarker(), afterA);
    EXPECT_NE(undoManager.undoStateMarker(), afterB);
    undoManager.removeAllActions();
    EXPECT_EQ(undoManager.undoStateMarker(), 0u);
}

TEST(KEBasicUndoManager, UndoReportsItsStateWhileItRuns) {
    KEBasicUndoManager undoManager;
    bool undoingSeen = false;
    bool redoingSeen = false;
    const auto record = [&] {
        undoingSeen = undoingSeen || undoManager.isUndoing();
        redoingSeen = redoingSeen || undoManager.isRedoing();
    };
    std::function<void()> registerRecorder = [&] {
        record();
        undoManager.registerUndo(&undoManager, registerRecorder);
    };
    undoManager.registerUndo(&undoManager, registerRecorder);
    undoManager.undo();
    EXPECT_TRUE(undoingSeen);
    EXPECT_FALSE(redoingSeen);
    undoManager.redo();
    EXPECT_TRUE(redoingSeen);
    EXPECT_FALSE(undoManager.isUndoing() || undoManager.isRedoing());
    undoManager.removeAllActions();
}

TEST(KEBasicUndoManager, PostsGroupAndChangeNotificationsInOrder) {
    KEBasicUndoManager undoManager;
    std::vector<std::string> posted;
    std::vector<kelvo::toolbin::NotificationToken> tokens;
    for (const char* name :
         {KEUndoManagerDidOpenUndoGroupNotification, KEUndoManagerWillCloseUndoGroupNotification,
          KEUndoManagerDidCloseUndoGroupNotification, KEUndoManagerWillUndoChangeNotification,
          KEUndoManagerDidUndoChangeNotification, KEUndoManagerWillRedoChangeNotification,
          KEUndoManagerDidRedoChangeNotification}) {
        tokens.push_back(kelvo::toolbin::NotificationCenter::defaultCenter().addObserver(
            name, &undoManager, nullptr,
            [&posted, &undoManager](const kelvo::toolbin::Notification& notification) {
                posted.push_back(notification.name + "@" + std::to_string(undoManager.groupingLevel()));
            }));
    }
    TextDocument document{undoManager, ""};
    undoManager.beginUndoGrouping();
    document.set("a");
    undoManager.endUndoGrouping();
    undoManager.undo();
    undoManager.redo();
    const std::vector<std::string> expected = {
        std::string(KEUndoManagerDidOpenUndoGroupNotification) + "@1",
        std::string(KEUndoManagerWillCloseUndoGroupNotification) + "@1",
        std::string(KEUndoManagerDidCloseUndoGroupNotification) + "@0",
        std::string(KEUndoManagerWillUndoChangeNotification) + "@0",
        std::string(KEUndoManagerDidUndoChangeNotification) + "@0",
        std::string(KEUndoManagerWillRedoChangeNotification) + "@0",
        std::string(KEUndoManagerDidRedoChangeNotification) + "@0",
    };
    EXPECT_EQ(posted, expected);
    undoManager.removeAllActions();
}

TEST(KEBasicUndoManager, AQueuedTurnEndOutlivingTheManagerDoesNothing) {
    {
        KEBasicUndoManager undoManager;
        undoManager.registerUndo(&undoManager, [] {});
    }
    kelvo::dispatch::mainQueue().drain();
}

} // namespace
