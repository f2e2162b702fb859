#include "EditorSurface/KEEditorShortcutRouter.h"

#include <gtest/gtest.h>

#include <QKeyEvent>

#include <string>
#include <vector>

namespace {

class Handler final : public KEEditorHotkeyHandler {
  public:
    Handler(std::string takes, bool special = false) : takes_(std::move(takes)), special_(special) {}
    bool handleSpecialHotkeyWithEvent(const QKeyEvent&) override {
        ++specialAsked;
        return special_;
    }
    bool handleHotkey(std::string_view characters, bool isARepeat) override {
        heard.emplace_back(characters);
        repeats.push_back(isARepeat);
        return characters == takes_;
    }
    std::vector<std::string> heard;
    std::vector<bool> repeats;
    int specialAsked = 0;

  private:
    std::string takes_;
    bool special_;
};

struct Row {
    const char* name;
    const char* typed;
    bool capsLockWithoutShift;
    const char* heard; // nullptr: nobody is asked
    bool beeps;
};

TEST(KEEditorShortcutRouter, RoutesTypedTextAndBeepsWhenNobodyTakesIt) {
    const Row rows[] = {
        {"taken by the first", "a", false, "a", false},
        {"taken by the second", "b", false, "b", false},
        {"nobody", "z", false, "z", true},
        {"trimmed", "  b\n", false, "b", false},
        {"white space only", " \t\n", false, nullptr, false},
        {"caps lock lowercases", "A", true, "a", false},
        {"shift keeps the capital", "A", false, "A", true},
    };
    for (const Row& row : rows) {
        int beeps = 0;
        KEEditorShortcutRouter router([&] { ++beeps; });
        Handler first("a");
        Handler second("b");
        router.addHandlerForHotkeys(&first);
        router.addHandlerForHotkeys(&second);
        router.addHandlerForHotkeys(&first);
        router.addHandlerForHotkeys(nullptr);
        const bool taken = router.handleHotkey(row.typed, row.capsLockWithoutShift, false);
        EXPECT_EQ(taken, row.heard != nullptr && !row.beeps) << row.name;
        EXPECT_EQ(beeps, row.beeps ? 1 : 0) << row.name;
        if (row.heard) {
            ASSERT_EQ(first.heard.size(), 1u) << row.name;
            EXPECT_EQ(first.heard.front(), row.heard) << row.name;
        } else {
            EXPECT_TRUE(first.heard.empty()) << row.name;
        }
        // The second is asked only when the first did not take it.
        EXPECT_EQ(second.heard.size(), first.heard.size() == 1 && first.heard.front() != "a" ? 1u : 0u) << row.name;
    }
}

TEST(KEEditorShortcutRouter, TheRepeatFlagAndRemovedHandlers) {
    int beeps = 0;
    KEEditorShortcutRouter router([&] { ++beeps; });
    Handler handler(".");
    router.addHandlerForHotkeys(&handler);
    EXPECT_TRUE(router.handleHotkey(".", false, true));
    EXPECT_EQ(handler.repeats, std::vector<bool>{true});
    router.removeHandlerForHotkeys(&handler);
    EXPECT_FALSE(router.handleHotkey(".", false, false));
    EXPECT_EQ(beeps, 1);
}

TEST(KEEditorShortcutRouter, SpecialKeysStopAtTheFirstHandlerThatTakesThem) {
    KEEditorShortcutRouter router([] {});
    Handler refuses("", false);
    Handler takes("", true);
    Handler last("", true);
    router.addHandlerForHotkeys(&refuses);
    router.addHandlerForHotkeys(&takes);
    router.addHandlerForHotkeys(&last);
    const QKeyEvent event(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_TRUE(router.handleSpecialHotkeysWithEvent(event));
    EXPECT_EQ(refuses.specialAsked, 1);
    EXPECT_EQ(takes.specialAsked, 1);
    EXPECT_EQ(last.specialAsked, 0);
    KEEditorShortcutRouter empty([] {});
    EXPECT_FALSE(empty.handleSpecialHotkeysWithEvent(event));
}

TEST(KEEditorShortcutRouter, AKeyEventCarriesItsTextAndRepeat) {
    int beeps = 0;
    KEEditorShortcutRouter router([&] { ++beeps; });
    Handler handler("q");
    router.addHandlerForHotkeys(&handler);
    const QKeyEvent event(QEvent::KeyPress, Qt::Key_Q, Qt::NoModifier, QStringLiteral("q"), true);
    EXPECT_TRUE(router.handleHotkey(event));
    EXPECT_EQ(handler.repeats, std::vector<bool>{true});
    EXPECT_EQ(beeps, 0);
}

} // namespace
