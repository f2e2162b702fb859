// KEPathBar: the strip across the top of the patch graph: a root button, one entry per patch group entered
// (the current group last, shown but not clickable), and at the right end the field that finds patches in
// the current graph, with the position of the current result ("3 of 7"), previous and next buttons and
// Done. It keeps no model of its own: the graph gives it five inputs with updateWithItems() and hears every user
// action through its delegate.
//
// Main thread only.

#pragma once

#include "Toolbin/weak_delegate.h"

#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QToolButton;

struct KEPathBarItem {
    std::string title;
    std::uint64_t identifier = 0;

    bool operator==(const KEPathBarItem&) const = default;
};

// Held weakly.
class KEPathBarDelegate {
  public:
    virtual ~KEPathBarDelegate() = default;
    virtual void pathBarDidSelectItem(const KEPathBarItem& item) = 0;
    virtual void pathBarDidBeginSearching() = 0;
    virtual void pathBarDidEndSearching() = 0;
    // The query trimmed of blanks and line breaks; never empty.
    virtual void pathBarDidSearchForQuery(const std::string& query) = 0;
    virtual void pathBarDidClearSearchQuery() = 0;
    virtual void pathBarSelectNextSearchResult() = 0;
    virtual void pathBarSelectPreviousSearchResult() = 0;
};

class KEPathBar final : public QWidget {
  public:
    static constexpr int kHeight = 30;
    static constexpr int kSearchFieldWidth = 300;

    explicit KEPathBar(QWidget* parent = nullptr);

    KEPathBarDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(KEPathBarDelegate* delegate) { delegate_.set(delegate); }

    // Items root first; `searchResultIndex` counts from 1 as shown; `searching`: the field is being edited.
    void updateWithItems(std::vector<KEPathBarItem> items, const std::string& searchQuery, std::uint64_t searchResultCount,
                std::uint64_t searchResultIndex, bool searching);

    const std::vector<KEPathBarItem>& items() const { return items_; }
    bool isSearchExpanded() const;

    // "3 of 7"; none for no results.
    static std::optional<QString> resultText(std::uint64_t count, std::uint64_t position);
    // Blanks and line breaks removed at both ends.
    static std::string trimmedQuery(std::string_view query);

    QToolButton* rootButton() const { return root_; }
    // The entry buttons after the root, in order.
    std::vector<QToolButton*> entryButtons() const { return entries_; }
    QToolButton* searchButton() const { return searchIcon_; }
    QLineEdit* searchField() const { return field_; }
    QLabel* resultLabel() const { return result_; }
    QToolButton* previousButton() const { return previous_; }
    QToolButton* nextButton() const { return next_; }
    QToolButton* doneButton() const { return done_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void rebuildEntries();
    void queryEdited(const QString& text);
    template <class Call> void tell(Call call) {
        if (auto* delegate = delegate_.get()) {
            call(*delegate);
        }
    }

    kelvo::toolbin::WeakDelegate<KEPathBarDelegate> delegate_;
    std::vector<KEPathBarItem> items_;
    bool searching_ = false;
    bool built_ = false;

    QHBoxLayout* layout_;
    QToolButton* root_;
    QWidget* entriesBox_;
    std::vector<QToolButton*> entries_;
    QToolButton* searchIcon_;
    QWidget* expanded_;
    QLineEdit* field_;
    QLabel* result_;
    QToolButton* previous_;
    QToolButton* next_;
    QToolButton* done_;
};
