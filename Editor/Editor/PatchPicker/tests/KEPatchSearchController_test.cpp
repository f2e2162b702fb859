#include "PatchPicker/KEPatchSearchController.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

// Answers queries from a table and writes down every report, in order.
class RecordingDelegate final : public KEPatchSearchControllerDelegate {
  public:
    std::map<std::string, std::vector<std::uint64_t>> answers;
    std::vector<std::string> log;

    void searchControllerDidUpdateQuery(KEPatchSearchController&, const std::optional<std::string>& query) override {
        log.push_back("query " + query.value_or("(none)"));
    }
    std::vector<std::uint64_t> searchControllerResultsForQuery(KEPatchSearchController&,
                                                               const std::string& query) override {
        log.push_back("ask " + query);
        return answers[query];
    }
    void searchControllerDidUpdateSearchIndex(KEPatchSearchController&, std::uint64_t index,
                                              std::uint64_t count) override {
        log.push_back("index " + std::to_string(index) + " of " + std::to_string(count));
    }
    void searchControllerShouldFocusSearchResult(KEPatchSearchController&, std::uint64_t result) override {
        log.push_back("focus " + std::to_string(result));
    }
    void searchControllerUpdatedSearchResults(KEPatchSearchController&, const std::vector<std::uint64_t>& results,
                                              bool searching) override {
        log.push_back("results " + std::to_string(results.size()) + (searching ? " searching" : ""));
    }
};

class KEPatchSearch : public testing::Test {
  protected:
    KEPatchSearch() {
        delegate_.answers["add"] = {11, 12, 13};
        controller_.setDelegate(&delegate_);
    }
    std::vector<std::string> take() { return std::exchange(delegate_.log, {}); }

    RecordingDelegate delegate_;
    KEPatchSearchController controller_;
};

TEST(KEPatchSearchWrap, TheWrapRule) {
    struct Row {
        std::int64_t index;
        std::uint64_t count;
        std::int64_t wrapped;
    };
    const Row rows[] = {{0, 0, 0}, {5, 0, 0},  {-1, 0, 0}, {-1, 3, 2}, {-7, 3, 2},
                        {0, 3, 0}, {2, 3, 2},  {3, 3, 0},  {9, 3, 0}};
    for (const Row& row : rows) {
        EXPECT_EQ(KEPatchSearchController::wrappedIndex(row.index, row.count), row.wrapped)
            << row.index << " of " << row.count;
    }
}

TEST_F(KEPatchSearch, ANewQueryReportsInOrderAndTheSameQueryNothing) {
    controller_.updateSearchResultsWithQuery("add");
    EXPECT_EQ(take(), (std::vector<std::string>{"ask add", "query add", "results 3", "index 0 of 3"}));
    controller_.updateSearchResultsWithQuery("add");
    EXPECT_TRUE(take().empty());
    controller_.updateSearchResultsWithQuery(std::nullopt);
    EXPECT_EQ(take(), (std::vector<std::string>{"query (none)", "results 0", "index 0 of 0"}));
    controller_.updateSearchResultsWithQuery(std::nullopt);
    EXPECT_EQ(take().size(), 3u);
}

TEST_F(KEPatchSearch, AnEmptyQueryClearsAndSteppingThenDoesNothing) {
    controller_.updateSearchResultsWithQuery("add");
    take();
    controller_.updateSearchResultsWithQuery("");
    EXPECT_EQ(take(), (std::vector<std::string>{"query ", "results 0", "index 0 of 0"}));
    controller_.updateSearchResultsWithNextResultInDirection(0);
    EXPECT_TRUE(take().empty());
}

TEST_F(KEPatchSearch, SteppingWrapsAndFocusesAfterEnteringSearching) {
    controller_.updateSearchResultsWithQuery("add");
    take();
    controller_.updateSearchResultsWithNextResultInDirection(1);
    EXPECT_EQ(take(), (std::vector<std::string>{"results 3 searching", "index 2 of 3", "focus 13"}));
    controller_.updateSearchResultsWithNextResultInDirection(0);
    EXPECT_EQ(take(), (std::vector<std::string>{"index 0 of 3", "focus 11"}));
    controller_.updateSearchResultsWithNextResultInDirection(7);
    EXPECT_EQ(take(), (std::vector<std::string>{"index 2 of 3", "focus 13"}));
}

TEST_F(KEPatchSearch, SelectingByIndexReadsItAsSigned) {
    controller_.updateSearchResultsWithQuery("add");
    take();
    controller_.updateSearchResultsWithResultAtIndex(UINT64_MAX);
    EXPECT_EQ(take(), (std::vector<std::string>{"index 2 of 3"}));
    controller_.updateSearchResultsWithResultAtIndex(3);
    EXPECT_EQ(take(), (std::vector<std::string>{"index 0 of 3"}));
}

TEST_F(KEPatchSearch, ARefreshKeepsTheIndexInRange) {
    controller_.updateSearchResultsWithQuery("add");
    controller_.updateSearchResultsWithResultAtIndex(2);
    take();
    delegate_.answers["add"] = {11, 12};
    controller_.refreshSearchResults();
    EXPECT_EQ(take(), (std::vector<std::string>{"ask add", "results 2", "index 0 of 2"}));
    delegate_.answers["add"] = {};
    controller_.refreshSearchResults();
    EXPECT_EQ(take(), (std::vector<std::string>{"ask add", "results 0", "index 0 of 0"}));
}

TEST_F(KEPatchSearch, BeginAndEndSearching) {
    controller_.updateSearchResultsWithQuery("add");
    take();
    controller_.beginSearching();
    EXPECT_EQ(take(), (std::vector<std::string>{"results 3 searching", "index 0 of 3", "focus 11"}));
    EXPECT_TRUE(controller_.isSearching());
    controller_.endSearching();
    EXPECT_EQ(take(), (std::vector<std::string>{"results 3"}));
    EXPECT_FALSE(controller_.isSearching());
}

} // namespace
