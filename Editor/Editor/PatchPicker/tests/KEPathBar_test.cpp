#include "PatchPicker/KEPathBar.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

class RecordingDelegate final : public KEPathBarDelegate {
  public:
    std::vector<std::string> log;
    void pathBarDidSelectItem(const KEPathBarItem& item) override { log.push_back("select " + item.title); }
    void pathBarDidBeginSearching() override { log.push_back("begin"); }
    void pathBarDidEndSearching() override { log.push_back("end"); }
    void pathBarDidSearchForQuery(const std::string& query) override { log.push_back("search " + query); }
    void pathBarDidClearSearchQuery() override { log.push_back("clear"); }
    void pathBarSelectNextSearchResult() override { log.push_back("next"); }
    void pathBarSelectPreviousSearchResult() override { log.push_back("previous"); }
};

TEST(KEPathBarTexts, ResultCountAndTrimming) {
    EXPECT_EQ(KEPathBar::resultText(0, 0), std::nullopt);
    EXPECT_EQ(KEPathBar::resultText(7, 3), QStringLiteral("3 of 7"));
    const std::pair<const char*, const char*> rows[] = {
        {"  add  ", "add"}, {"\tadd\n", "add"}, {"   ", ""}, {"", ""}, {"a b", "a b"}};
    for (const auto& [query, trimmed] : rows) {
        EXPECT_EQ(KEPathBar::trimmedQuery(query), trimmed) << query;
    }
}

TEST(KEPathBar, TheRootAloneIsIdle) {
    KEPathBar bar;
    bar.updateWithItems({{"Root", 1}}, "", 0, 0, false);
    EXPECT_FALSE(bar.rootButton()->isEnabled());
    EXPECT_TRUE(bar.entryButtons().empty());
    bar.updateWithItems({}, "", 0, 0, false);
    EXPECT_FALSE(bar.rootButton()->isEnabled());
}

TEST(KEPathBar, EntriesLeadBackAndTheCurrentPatchIsShownDisabled) {
    KEPathBar bar;
    RecordingDelegate delegate;
    bar.setDelegate(&delegate);
    bar.updateWithItems({{"Root", 1}, {"Group", 2}, {"Inner", 3}}, "", 0, 0, false);
    EXPECT_TRUE(bar.rootButton()->isEnabled());
    ASSERT_EQ(bar.entryButtons().size(), 2u);
    EXPECT_EQ(bar.entryButtons()[0]->text(), "Group");
    EXPECT_TRUE(bar.entryButtons()[0]->isEnabled());
    EXPECT_FALSE(bar.entryButtons()[1]->isEnabled());
    bar.rootButton()->click();
    bar.entryButtons()[0]->click();
    EXPECT_EQ(delegate.log, (std::vector<std::string>{"select Root", "select Group"}));

    // An entry standing for the current patch is disabled wherever it is.
    bar.updateWithItems({{"Root", 1}, {"Again", 3}, {"Inner", 3}}, "", 0, 0, false);
    EXPECT_FALSE(bar.entryButtons()[0]->isEnabled());
}

TEST(KEPathBar, TheSearchFieldCollapsesOnlyWithoutQueryOrEditing) {
    KEPathBar bar;
    bar.updateWithItems({{"Root", 1}}, "", 0, 0, false);
    EXPECT_FALSE(bar.isSearchExpanded());
    bar.updateWithItems({{"Root", 1}}, "add", 7, 3, false);
    EXPECT_TRUE(bar.isSearchExpanded());
    EXPECT_EQ(bar.resultLabel()->text(), "3 of 7");
    EXPECT_FALSE(bar.resultLabel()->isHidden());
    EXPECT_FALSE(bar.doneButton()->isHidden());
    bar.updateWithItems({{"Root", 1}}, "add", 0, 0, true);
    EXPECT_TRUE(bar.resultLabel()->isHidden());
}

TEST(KEPathBar, TypingAndKeysReportTheirActions) {
    KEPathBar bar;
    RecordingDelegate delegate;
    bar.setDelegate(&delegate);
    bar.updateWithItems({{"Root", 1}}, "", 0, 0, true);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    QTest::keyClicks(bar.searchField(), " ");
    QTest::keyClicks(bar.searchField(), "add ");
    QTest::keyClick(bar.searchField(), Qt::Key_Return);
    QTest::keyClick(bar.searchField(), Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClick(bar.searchField(), Qt::Key_Escape);
    EXPECT_EQ(delegate.log, (std::vector<std::string>{"clear", "search a", "search ad", "search add", "search add",
                                                      "next", "previous", "end"}));
    EXPECT_EQ(bar.searchField()->text(), " add ");
}

TEST(KEPathBar, TheSearchIconAndButtonsReport) {
    KEPathBar bar;
    RecordingDelegate delegate;
    bar.setDelegate(&delegate);
    bar.updateWithItems({{"Root", 1}}, "", 0, 0, false);
    bar.searchButton()->click();
    bar.updateWithItems({{"Root", 1}}, "x", 2, 1, true);
    bar.previousButton()->click();
    bar.nextButton()->click();
    bar.doneButton()->click();
    EXPECT_EQ(delegate.log, (std::vector<std::string>{"begin", "previous", "next", "end"}));
}

} // namespace
