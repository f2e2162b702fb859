// KESystemsListComponent: the Systems pane of the preferences window. It lists the patch sources of the
// shared patch library (the builtin ones first, then the user's patch folder and the added folders by
// name), adds a folder or a system bundle as a new source, removes an added source and shows a source's
// folder in the file browser. Adding and removing change the preference additionalPatchSources through the
// patch library; the pane reads the sources again after each. Main thread only.

#pragma once

#include "PatchLibrary/KEPatchLibrarySource.h"

#include <QWidget>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

class KESharedPatchLibrary;
class QLabel;
class QListWidget;
class QPushButton;

class KESystemsListComponent final : public QWidget {
  public:
    static constexpr std::uint64_t kNotFound = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

    // Asks the user for a folder or a system bundle to add; none: cancelled.
    using ChooseSource = std::function<std::optional<std::filesystem::path>(QWidget* parent)>;
    // Shows a folder in the file browser.
    using RevealFolder = std::function<void(const std::filesystem::path& folder)>;

    explicit KESystemsListComponent(KESharedPatchLibrary& library, QWidget* parent = nullptr);

    void setChooseSource(ChooseSource choose) { chooseSource_ = std::move(choose); }
    void setRevealFolder(RevealFolder reveal) { revealFolder_ = std::move(reveal); }

    std::uint64_t selectedSystemIndex() const { return selectedSystemIndex_; }
    const std::vector<KEPatchLibrarySourceRef>& shownSources() const { return sources_; }
    bool removeEnabled() const;

    // A selection proposed by the list (its first index counts); none beyond the end.
    void selectionIndexesForProposedSelection(const std::vector<std::uint64_t>& proposed);
    void addSystemClicked();
    void removeSystemClicked();
    // Shows the folder when something exists at the path.
    void viewSystemPathClicked(const std::filesystem::path& folder);

    // Reads the sources again and rebuilds the list.
    void setNeedsComponentUpdate();

  private:
    QWidget* rowWidget(const KEPatchLibrarySource& source, bool selected);

    KESharedPatchLibrary& library_;
    std::vector<KEPatchLibrarySourceRef> sources_;
    std::uint64_t selectedSystemIndex_ = 0;
    QListWidget* list_;
    QPushButton* remove_;
    QPushButton* add_;
    bool rebuilding_ = false;
    ChooseSource chooseSource_;
    RevealFolder revealFolder_;
};
