#include "PatchPicker/KEPatchSearchController.h"

std::int64_t KEPatchSearchController::wrappedIndex(std::int64_t index, std::uint64_t count) {
    if (count == 0) {
        return 0;
    }
    if (index < 0) {
        return static_cast<std::int64_t>(count) - 1;
    }
    return static_cast<std::uint64_t>(index) >= count ? 0 : index;
}

void KEPatchSearchController::updateSearchResultsWithQuery(const std::optional<std::string>& query) {
    if (currentQuery_ && query && *currentQuery_ == *query) {
        return;
    }
    currentQuery_ = query;
    std::vector<std::uint64_t> results;
    if (query && !query->empty() && delegate_) {
        results = delegate_->searchControllerResultsForQuery(*this, *query);
    }
    if (delegate_) {
        delegate_->searchControllerDidUpdateQuery(*this, query);
        delegate_->searchControllerUpdatedSearchResults(*this, results, searching_);
    }
    searchIndex_ = 0;
    if (delegate_) {
        delegate_->searchControllerDidUpdateSearchIndex(*this, 0, results.size());
    }
    currentSearchResults_ = std::move(results);
}

void KEPatchSearchController::refreshSearchResults() {
    if (!currentQuery_ || currentQuery_->empty() || !delegate_) {
        return;
    }
    std::vector<std::uint64_t> results = delegate_->searchControllerResultsForQuery(*this, *currentQuery_);
    searchIndex_ = wrappedIndex(searchIndex_, results.size());
    delegate_->searchControllerUpdatedSearchResults(*this, results, searching_);
    delegate_->searchControllerDidUpdateSearchIndex(*this, static_cast<std::uint64_t>(searchIndex_), results.size());
    currentSearchResults_ = std::move(results);
}

void KEPatchSearchController::updateSearchResultsWithNextResultInDirection(std::uint64_t direction) {
    if (!hasResults()) {
        return;
    }
    if (!searching_) {
        searching_ = true;
        if (delegate_) {
            delegate_->searchControllerUpdatedSearchResults(*this, *currentSearchResults_, true);
        }
    }
    searchIndex_ = wrappedIndex(searchIndex_ + (direction == 0 ? 1 : -1), resultCount());
    if (delegate_) {
        delegate_->searchControllerDidUpdateSearchIndex(*this, static_cast<std::uint64_t>(searchIndex_), resultCount());
        delegate_->searchControllerShouldFocusSearchResult(
            *this, (*currentSearchResults_)[static_cast<std::size_t>(searchIndex_)]);
    }
}

void KEPatchSearchController::updateSearchResultsWithResultAtIndex(std::uint64_t index) {
    if (!hasResults()) {
        return;
    }
    searchIndex_ = wrappedIndex(static_cast<std::int64_t>(index), resultCount());
    if (delegate_) {
        delegate_->searchControllerDidUpdateSearchIndex(*this, static_cast<std::uint64_t>(searchIndex_), resultCount());
    }
}

void KEPatchSearchController::beginSearching() {
    searching_ = true;
    if (!hasResults() || !delegate_) {
        return;
    }
    searchIndex_ = wrappedIndex(searchIndex_, resultCount());
    delegate_->searchControllerUpdatedSearchResults(*this, *currentSearchResults_, true);
    delegate_->searchControllerDidUpdateSearchIndex(*this, static_cast<std::uint64_t>(searchIndex_), resultCount());
    delegate_->searchControllerShouldFocusSearchResult(*this,
                                                       (*currentSearchResults_)[static_cast<std::size_t>(searchIndex_)]);
}

void KEPatchSearchController::endSearching() {
    searching_ = false;
    if (hasResults() && delegate_) {
        delegate_->searchControllerUpdatedSearchResults(*this, *currentSearchResults_, false);
    }
}
