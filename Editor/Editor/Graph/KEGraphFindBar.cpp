#include "Graph/KEGraphFindBar.h"

#include "Graph/KEPatchEditorViewController.h"

#include "EditorSurface/KEPatchBackStack.h"

#include <QLineEdit>
#include <QShortcut>
#include <QVBoxLayout>

KEGraphFindBar::KEGraphFindBar(KEPatchEditorViewController& surface, QWidget* parent)
    : QWidget(parent), surface_(surface), bar_(new KEPathBar(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bar_);
    bar_->setDelegate(this);
    search_.setDelegate(this);
    auto* find = new QShortcut(QKeySequence::Find, &surface_);
    find->setContext(Qt::WidgetWithChildrenShortcut);
    connect(find, &QShortcut::activated, this, &KEGraphFindBar::beginFinding);
    rebuild();
}

KEGraphFindBar::~KEGraphFindBar() {
    search_.setDelegate(nullptr);
    bar_->setDelegate(nullptr);
}

std::vector<KEPathBarItem> KEGraphFindBar::pathItems(const KEIdentifierList& stack, const KEPatchModelRef& root,
                                                     const std::string& rootTitle) {
    std::vector<KEPathBarItem> items;
    if (!root) {
        return items;
    }
    for (const std::uint64_t identifier : stack) {
        const KEPatchModelRef patch =
            identifier == root->identifier() ? root : root->findPatchRecursivelyWithIdentifier(identifier);
        if (!patch) {
            continue;
        }
        const bool isRoot = patch == root;
        items.push_back({isRoot && patch->name().empty() ? rootTitle : patch->name(), identifier});
    }
    return items;
}

void KEGraphFindBar::currentPatchWillChange(const KEPatchModelRef& patch) {
    patch_ = patch;
    if (surface_.patchBackStack()) {
        items_ = pathItems(surface_.patchBackStack()->identifiers(), surface_.root(),
                           surface_.editor() ? surface_.editor()->documentTitle() : std::string());
    }
    search_.refreshSearchResults();
    rebuild();
}

void KEGraphFindBar::beginFinding() {
    pathBarDidBeginSearching();
    bar_->searchField()->selectAll();
}

void KEGraphFindBar::rebuild() {
    bar_->updateWithItems(items_, query_, resultCount_, resultCount_ ? resultIndex_ + 1 : 0, editing_);
}

// ======== Path bar

void KEGraphFindBar::pathBarDidSelectItem(const KEPathBarItem& item) {
    if (KEEditorControllerInterface* editor = surface_.editor()) {
        editor->popCurrentPatchToIdentifier(item.identifier);
    }
}

void KEGraphFindBar::pathBarDidBeginSearching() {
    editing_ = true;
    rebuild();
    search_.beginSearching();
}

void KEGraphFindBar::pathBarDidEndSearching() {
    editing_ = false;
    search_.endSearching();
    rebuild();
    highlight();
    surface_.editorView()->setFocus(Qt::OtherFocusReason);
}

void KEGraphFindBar::pathBarDidSearchForQuery(const std::string& query) {
    search_.updateSearchResultsWithQuery(query);
}

void KEGraphFindBar::pathBarDidClearSearchQuery() {
    search_.updateSearchResultsWithQuery(std::string());
}

void KEGraphFindBar::pathBarSelectNextSearchResult() {
    search_.updateSearchResultsWithNextResultInDirection(static_cast<std::uint64_t>(KEPatchSearchDirection::next));
}

void KEGraphFindBar::pathBarSelectPreviousSearchResult() {
    search_.updateSearchResultsWithNextResultInDirection(
        static_cast<std::uint64_t>(KEPatchSearchDirection::previous));
}

// ======== Search controller

void KEGraphFindBar::searchControllerDidUpdateQuery(KEPatchSearchController&, const std::optional<std::string>& query) {
    query_ = query.value_or(std::string());
    rebuild();
}

std::vector<std::uint64_t> KEGraphFindBar::searchControllerResultsForQuery(KEPatchSearchController&,
                                                                          const std::string& query) {
    const KEPatchModelRef& patch = patch_ ? patch_ : surface_.currentPatch();
    std::vector<std::uint64_t> results;
    if (!patch) {
        return results;
    }
    const KEGraphPropsRef& props = surface_.props();
    for (const KEPatchModelRef& found : patch->findSubpatchesMatchingSearchQuery(
             query, surface_.prototypeNameLookup().get(), props ? props->wirelessBroadcastState().get() : nullptr)) {
        results.push_back(found->identifier());
    }
    return results;
}

void KEGraphFindBar::searchControllerDidUpdateSearchIndex(KEPatchSearchController&, std::uint64_t index,
                                                          std::uint64_t resultCount) {
    resultIndex_ = index;
    resultCount_ = resultCount;
    rebuild();
    highlight();
}

void KEGraphFindBar::searchControllerShouldFocusSearchResult(KEPatchSearchController&, std::uint64_t result) {
    if (KEEditorControllerInterface* editor = surface_.editor()) {
        editor->focusGraphPatch(result);
    }
    // Selecting scrolls once the graph is laid out again; a result selected already is scrolled to now.
    if (const auto frame = surface_.editorView()->hostView()->snapshot()->frameOfPatch(result)) {
        surface_.editorView()->scrollRectToVisible(*frame);
    }
}

void KEGraphFindBar::searchControllerUpdatedSearchResults(KEPatchSearchController&,
                                                          const std::vector<std::uint64_t>& results, bool) {
    results_ = results;
    highlight();
}

void KEGraphFindBar::highlight() {
    KEGraphSearchHighlight shown;
    shown.searching = search_.isSearching() && !query_.empty();
    if (shown.searching) {
        shown.results = results_;
        if (resultIndex_ < results_.size()) {
            shown.current = results_[resultIndex_];
        }
    }
    surface_.editorView()->hostView()->setSearchHighlight(std::move(shown));
}
