#include "AppWindows/KERecentFileListComponent.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace {

namespace fs = std::filesystem;

class Responder final : public KERecentFileListComponentResponder {
  public:
    void recentFileListDidOpenFileURL(const fs::path& url) override { opened.push_back(url); }
    void recentFileListDidOpenOtherFile() override { ++openOther; }
    std::vector<fs::path> opened;
    int openOther = 0;
};

class RecentFileListTest : public testing::Test {
  protected:
    KERecentFileListComponent::RecentDocuments documents() {
        return [this] { return documents_; };
    }
    std::vector<std::string> documents_{"/Users/ann/Documents/Proto.lattix", "/Users/Other.lattix",
                                        "/Root.lattix"};
    Responder responder_;
};

TEST_F(RecentFileListTest, RowsShowNameAndLastTwoFolders) {
    KERecentFileListComponent list(&responder_, documents());
    EXPECT_EQ(list.width(), 220);
    QStringList titles, subtitles;
    for (QLabel* label : list.findChildren<QLabel*>("recentTitle")) {
        titles << label->text();
    }
    for (QLabel* label : list.findChildren<QLabel*>("recentSubtitle")) {
        subtitles << label->text();
    }
    EXPECT_EQ(titles, (QStringList{"Proto", "Other", "Root"}));
    EXPECT_EQ(subtitles, (QStringList{"ann/Documents", "/Users", ""}));
}

TEST_F(RecentFileListTest, DoubleClickOpensTheRecordedSelection) {
    KERecentFileListComponent list(&responder_, documents());
    list.tableViewDoubleClicked();
    EXPECT_TRUE(responder_.opened.empty());
    list.selectionIndexesForProposedSelection({1, 2});
    EXPECT_EQ(list.selectedIndex(), 1u);
    list.tableViewDoubleClicked();
    EXPECT_EQ(responder_.opened, (std::vector<fs::path>{"/Users/Other.lattix"}));
}

TEST_F(RecentFileListTest, EmptyOrOutOfRangeProposalsClearTheSelection) {
    KERecentFileListComponent list(&responder_, documents());
    for (const std::vector<std::uint64_t>& proposed : {std::vector<std::uint64_t>{}, std::vector<std::uint64_t>{3}}) {
        list.selectionIndexesForProposedSelection({0});
        list.selectionIndexesForProposedSelection(proposed);
        EXPECT_EQ(list.selectedIndex(), KERecentFileListComponent::kNotFound);
        list.tableViewDoubleClicked();
    }
    EXPECT_TRUE(responder_.opened.empty());
}

TEST_F(RecentFileListTest, ShrunkListMakesTheSelectionNone) {
    KERecentFileListComponent list(&responder_, documents());
    list.selectionIndexesForProposedSelection({2});
    documents_.resize(1);
    list.tableViewDoubleClicked();
    EXPECT_TRUE(responder_.opened.empty());
}

TEST_F(RecentFileListTest, SelectedRowTurnsWhite) {
    KERecentFileListComponent list(&responder_, documents());
    list.selectionIndexesForProposedSelection({0});
    // The rows of the previous build go at the next turn of the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto titles = list.findChildren<QLabel*>("recentTitle");
    ASSERT_EQ(titles.size(), 3);
    EXPECT_TRUE(titles[0]->styleSheet().contains("#ffffffff"));
    EXPECT_FALSE(titles[1]->styleSheet().contains("#ffffffff"));
}

TEST_F(RecentFileListTest, OpenOtherAsksTheResponder) {
    documents_.clear();
    KERecentFileListComponent list(&responder_, documents());
    EXPECT_EQ(list.table()->count(), 0);
    list.findChild<QPushButton*>("openOther")->click();
    EXPECT_EQ(responder_.openOther, 1);
    EXPECT_EQ(list.findChild<QPushButton*>("openOther")->text(), QStringLiteral("Open another prototype..."));
}

} // namespace
