// KEPatchSearchController: the state of finding patches in the graph: the query of the path bar's search
// field, the matching results, the index of the current result and whether the user is stepping through
// them. Its delegate (the graph view) supplies the results of a query and shows what it is told; the
// controller fixes the order of those reports and keeps the index inside the results, wrapping at both
// ends.
//
// Main thread only.

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class KEPatchSearchController;

// Held as a plain pointer: the delegate clears it before it goes.
class KEPatchSearchControllerDelegate {
  public:
    virtual ~KEPatchSearchControllerDelegate() = default;
    virtual void searchControllerDidUpdateQuery(KEPatchSearchController& controller,
                                                const std::optional<std::string>& query) = 0;
    // The results of a non-empty query (patch identifiers).
    virtual std::vector<std::uint64_t> searchControllerResultsForQuery(KEPatchSearchController& controller,
                                                                       const std::string& query) = 0;
    virtual void searchControllerDidUpdateSearchIndex(KEPatchSearchController& controller, std::uint64_t index,
                                                      std::uint64_t resultCount) = 0;
    virtual void searchControllerShouldFocusSearchResult(KEPatchSearchController& controller,
                                                         std::uint64_t result) = 0;
    virtual void searchControllerUpdatedSearchResults(KEPatchSearchController& controller,
                                                      const std::vector<std::uint64_t>& results,
                                                      bool isCurrentlySearching) = 0;
};

enum class KEPatchSearchDirection : std::uint64_t { next = 0, previous = 1 };

class KEPatchSearchController final {
  public:
    KEPatchSearchControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(KEPatchSearchControllerDelegate* delegate) { delegate_ = delegate; }

    const std::optional<std::string>& currentQuery() const { return currentQuery_; }
    const std::optional<std::vector<std::uint64_t>>& currentSearchResults() const { return currentSearchResults_; }
    bool isSearching() const { return searching_; }
    std::int64_t searchIndex() const { return searchIndex_; }

    // A new query (none clears it); the same present query again does nothing.
    void updateSearchResultsWithQuery(const std::optional<std::string>& query);
    // Asks again for the current query's results (the current patch changed).
    void refreshSearchResults();
    // Steps to the next or previous result, entering searching first; any direction other than 0 is
    // previous.
    void updateSearchResultsWithNextResultInDirection(std::uint64_t direction);
    // Selects a result by index (read as signed), without focusing it.
    void updateSearchResultsWithResultAtIndex(std::uint64_t index);
    void beginSearching();
    void endSearching();

    // The index kept inside `count` results: none gives 0, a negative index the last, one past the end
    // (or more) the first.
    static std::int64_t wrappedIndex(std::int64_t index, std::uint64_t count);

  private:
    std::uint64_t resultCount() const { return currentSearchResults_ ? currentSearchResults_->size() : 0; }
    bool hasResults() const { return currentSearchResults_ && !currentSearchResults_->empty(); }

    bool searching_ = false;
    std::int64_t searchIndex_ = 0;
    KEPatchSearchControllerDelegate* delegate_ = nullptr;
    std::optional<std::string> currentQuery_;
    std::optional<std::vector<std::uint64_t>> currentSearchResults_;
};
