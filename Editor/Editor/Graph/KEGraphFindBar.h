// KEGraphFindBar: the path bar over the graph, with its find field. It shows the patch groups the user has
// entered (root first) and leaves groups when an enclosing one is clicked; its field finds the patches of
// the current graph by name ("3 of 7"), Return and Shift-Return step to the next and previous one, which
// is selected and scrolled into view, and Escape or Done end the finding and give the keys back to the
// graph. While finding, the results take the search-result colour on the graph, the current one outlined,
// and the other nodes are dimmed. Control-F over the graph begins finding. It is the delegate of both the bar and the search
// controller, and keeps the five values the bar is rebuilt from.
//
// Main thread only.

#pragma once

#include "PatchPicker/KEPatchSearchController.h"
#include "PatchPicker/KEPathBar.h"

#include "Model/KEPatchModel.h"

#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

class KEPatchEditorViewController;

class KEGraphFindBar final : public QWidget, private KEPathBarDelegate, private KEPatchSearchControllerDelegate {
  public:
    explicit KEGraphFindBar(KEPatchEditorViewController& surface, QWidget* parent = nullptr);
    ~KEGraphFindBar() override;

    KEPathBar* pathBar() const { return bar_; }
    KEPatchSearchController& searchController() { return search_; }
    // Focuses the find field (Control-F).
    void beginFinding();
    bool isEditing() const { return editing_; }

    // The surface's current patch is about to change (the back stack and the root are new already): the
    // path and the results follow it.
    void currentPatchWillChange(const KEPatchModelRef& patch);

    // The path of a back stack in a root: each group's name, the root's name or `rootTitle` when it has none.
    static std::vector<KEPathBarItem> pathItems(const KEIdentifierList& stack, const KEPatchModelRef& root,
                                                const std::string& rootTitle);

  private:
    // KEPathBarDelegate
    void pathBarDidSelectItem(const KEPathBarItem& item) override;
    void pathBarDidBeginSearching() override;
    void pathBarDidEndSearching() override;
    void pathBarDidSearchForQuery(const std::string& query) override;
    void pathBarDidClearSearchQuery() override;
    void pathBarSelectNextSearchResult() override;
    void pathBarSelectPreviousSearchResult() override;
    // KEPatchSearchControllerDelegate
    void searchControllerDidUpdateQuery(KEPatchSearchController& controller,
                                        const std::optional<std::string>& query) override;
    std::vector<std::uint64_t> searchControllerResultsForQuery(KEPatchSearchController& controller,
                                                               const std::string& query) override;
    void searchControllerDidUpdateSearchIndex(KEPatchSearchController& controller, std::uint64_t index,
                                              std::uint64_t resultCount) override;
    void searchControllerShouldFocusSearchResult(KEPatchSearchController& controller, std::uint64_t result) override;
    void searchControllerUpdatedSearchResults(KEPatchSearchController& controller,
                                              const std::vector<std::uint64_t>& results,
                                              bool isCurrentlySearching) override;

    void rebuild();
    // Shows the results on the graph's nodes while finding, nothing otherwise.
    void highlight();

    KEPatchEditorViewController& surface_;
    KEPathBar* bar_;
    KEPatchSearchController search_;
    KEPatchModelRef patch_; // the graph searched
    std::vector<KEPathBarItem> items_;
    std::string query_;
    std::uint64_t resultCount_ = 0;
    std::uint64_t resultIndex_ = 0;
    std::vector<std::uint64_t> results_;
    bool editing_ = false;
};
