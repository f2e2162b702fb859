// KERecentFileListComponent: the right-hand column of the welcome window. The recent documents, one row per
// document with its icon, its name and the last two folders above it, and under the list the button "Open
// another prototype...". A click selects a row; a double click asks for the selected document to be opened;
// the button asks for an open panel. The list opens nothing itself: it sends its two requests to its
// responder. It reads the recent documents again at every build, selection and double click, and keeps no
// copy. Main thread only.

#pragma once

#include <QWidget>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

class QListWidget;

class KERecentFileListComponentResponder {
  public:
    virtual void recentFileListDidOpenFileURL(const std::filesystem::path& url) = 0;
    virtual void recentFileListDidOpenOtherFile() = 0;

  protected:
    ~KERecentFileListComponentResponder() = default;
};

class KERecentFileListComponent final : public QWidget {
  public:
    static constexpr std::uint64_t kNotFound = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    static constexpr int kWidth = 220;

    using RecentDocuments = std::function<std::vector<std::string>()>;

    // `recentDocuments` empty: the application's recent documents list.
    KERecentFileListComponent(KERecentFileListComponentResponder* responder, RecentDocuments recentDocuments = {},
                              QWidget* parent = nullptr);

    std::uint64_t selectedIndex() const { return selectedIndex_; }
    QListWidget* table() const { return table_; }

    // The first index of a proposed selection, when it is within the list; otherwise none.
    void selectionIndexesForProposedSelection(const std::vector<std::uint64_t>& proposed);
    // Asks for the selected document (never the row under the pointer); nothing without a selection.
    void tableViewDoubleClicked();
    void openOtherClicked();

    // Reads the recent documents again and rebuilds the rows.
    void reload();

  private:
    QWidget* rowWidget(const std::string& path, bool selected) const;

    KERecentFileListComponentResponder* responder_;
    RecentDocuments recentDocuments_;
    std::uint64_t selectedIndex_ = kNotFound;
    QListWidget* table_;
    bool rebuilding_ = false;
};
