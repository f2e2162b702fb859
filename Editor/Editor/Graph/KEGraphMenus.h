// KEGraphMenus: the graph's context menus. A right click on a node offers the patch's information, its
// loop values, renaming it, duplicating, grouping, ungrouping and deleting the selection, the patch's other
// types (its library variants), adding and removing its variable ports, and lining up the selection; a
// right click on a dot offers MIDI learning, forgetting a MIDI mapping, disconnecting and publishing the
// port. Each command is one edit (one undo step) through the editor. The entries are a pure table of what
// was clicked, so that what a menu offers is tested without a menu.
//
// KEGraphContextMenus watches the graph's canvas: a right press opens the menu of the node or dot under
// it (selecting an unselected node first), and a press on a node's loop-count badge shows its loop values.
//
// Main thread only.

#pragma once

#include "Graph/KEGraphAlign.h"
#include "GraphCore/KEGraphHitTesting.h"

#include "Model/KEPatchModel.h"
#include "Model/KETypeInfo.h"
#include "Operations/KEPatchLibraryQueries.h"

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QPoint>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class KEGraphInfoPopover;
class KEGraphLoopValuesPopover;
class KEPatchEditorViewController;

enum class KEGraphMenuCommand : std::uint8_t {
    Info,
    LoopValues,
    Rename,
    Duplicate,
    Group,
    Ungroup,
    Delete,
    ChangeType, // to the type of the entry's index
    AddInput,
    RemoveInput,
    AddOutput,
    RemoveOutput,
    AlignLeft,
    AlignRight,
    AlignTop,
    AlignBottom,
    AlignHorizontalCentres,
    AlignVerticalCentres,
    LearnMIDI,
    ForgetMIDI,
    Disconnect,
    Publish,
};

struct KEGraphMenuEntry {
    KEGraphMenuCommand command;
    std::string title;
    bool enabled = true;
    bool separatorBefore = false;
    std::string submenu{}; // the title of the submenu the entry is in; empty for the menu itself
    std::size_t index = 0; // which of the offered types, for ChangeType
    bool checked = false;

    bool operator==(const KEGraphMenuEntry&) const = default;
};

// A side of ports whose number the user chooses, within the patch's range.
struct KEGraphPortCountRange {
    bool variable = false;
    std::size_t count = 0;
    std::size_t minimum = 0;
    std::size_t maximum = 0; // 0 for no limit
};

// What a node menu depends on: the selection once the clicked node is in it. The types and port counts are
// the clicked patch's and only offered while it is the only one selected.
struct KEGraphNodeMenuContext {
    std::size_t selectedCount = 0;
    bool isLoop = false;     // the clicked node runs more than once per frame
    bool canGroup = false;   // the editor can build groups here
    bool canRename = false;  // the clicked patch takes a name of the user's
    bool canUngroup = false; // a selected patch is a group that can come apart
    std::vector<std::string> types{}; // the titles of the types the patch comes in (its library variants);
                                      // empty for a type without a name, which is not offered
    std::size_t currentType = 0;    // the patch's own among them
    KEGraphPortCountRange inputs{};
    KEGraphPortCountRange outputs{};
};

// What a port menu depends on.
struct KEGraphPortMenuContext {
    bool isInput = false;
    bool connected = false;
    bool midiMapped = false;
    bool canPublish = false;
};

std::vector<KEGraphMenuEntry> KEGraphNodeMenuEntries(const KEGraphNodeMenuContext& context);
// The range of a patch's inputs or outputs: variable when its editor data gives one.
KEGraphPortCountRange KEGraphPortCountRangeOf(const KEPatchModel& patch, bool inputs);
// The types a patch can change to: one per distinct type of its prototype's library variants, in library
// order, with the index of the patch's own (the list's size when it is not among them).
struct KEGraphTypeChoices {
    std::vector<KETypeInfoRef> types;
    std::size_t current = 0;
};
KEGraphTypeChoices KEGraphTypeChoicesOf(const KEPatchModel& patch, const KEPatchLibraryEntries& variants);
std::vector<KEGraphMenuEntry> KEGraphPortMenuEntries(const KEGraphPortMenuContext& context);
// The alignment of an align command; none for the others.
std::optional<KEGraphAlignment> KEGraphAlignmentForCommand(KEGraphMenuCommand command);

class KEGraphContextMenus final : public QObject {
  public:
    explicit KEGraphContextMenus(KEPatchEditorViewController& surface);
    ~KEGraphContextMenus() override;

    // Opens the menu of the node at a canvas point at `global`; the clicked node joins the selection as the
    // only one unless it was selected. Null when no node is there.
    QMenu* showNodeMenu(std::uint64_t patch, QPoint global);
    // Opens the menu of a port's dot at `global`.
    QMenu* showPortMenu(const KEGraphPortDot& dot, QPoint global);
    // The menu shown last, while it is open.
    QMenu* menu() const { return menu_; }

    // Carries out a command of the node menu on the selection (the patch clicked for the single-patch
    // commands), or of the port menu on the port.
    void performNodeCommand(KEGraphMenuCommand command, std::uint64_t patch, std::size_t index = 0);
    void performPortCommand(KEGraphMenuCommand command, const KEGraphPortDot& dot);

    // The loop-count badge of a node in canvas points, or none when the node shows none.
    std::optional<KERect> loopBadgeFrame(std::uint64_t patch) const;

    KEGraphInfoPopover& infoPopover() const { return *info_; }
    KEGraphLoopValuesPopover& loopValuesPopover() const { return *loops_; }

    // The surface's current patch is about to change: the loop values popover follows it (the editor's
    // information popover follows the editor).
    void currentPatchWillChange(const KEPatchModelRef& patch);
    // Closes the menu and the loop values popover (the document closes).
    void closeAll();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QMenu* popUp(const std::vector<KEGraphMenuEntry>& entries, QPoint global,
                 const std::function<void(const KEGraphMenuEntry&)>& perform);
    void align(KEGraphAlignment alignment);
    // The direct subpatch replaced by what `change` makes of it, as one step; nothing when it makes none.
    void replacePatch(std::uint64_t patch, const std::function<KEPatchModelRef(const KEPatchModel&)>& change);
    void changeType(std::uint64_t patch, std::size_t index);
    void disconnect(const KEGraphPortDot& dot);
    void publish(const KEGraphPortDot& dot);
    std::int64_t loopCountOf(std::uint64_t patch) const;
    bool canGroup() const;

    KEPatchEditorViewController& surface_;
    QPointer<QMenu> menu_;
    std::unique_ptr<KEGraphInfoPopover> info_;
    std::unique_ptr<KEGraphLoopValuesPopover> loops_;
    std::vector<KETypeInfoRef> types_; // the types the last node menu offered, in its order
};
