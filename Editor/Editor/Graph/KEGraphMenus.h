// KEGraphMenus: the graph's context menus. A right click on a node offers the patch's information, its
// loop values, duplicating, grouping, deleting and lining up the selection; a right click on a dot offers
// MIDI learning, forgetting a MIDI mapping, disconnecting and publishing the port. Each command is one
// edit (one undo step) through the editor. The entries are a pure table of what was clicked, so that what a
// menu offers is tested without a menu.
//
// KEGraphContextMenus watches the graph's canvas: a right press opens the menu of the node or dot under
// it (selecting an unselected node first), and a press on a node's loop-count badge shows its loop values.
//
// Main thread only.

#pragma once

#include "Graph/KEGraphAlign.h"
#include "Graph/KEGraphHitTesting.h"

#include "Model/KEPatchModel.h"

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
    Duplicate,
    Group,
    Delete,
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

    bool operator==(const KEGraphMenuEntry&) const = default;
};

// What a node menu depends on: the selection once the clicked node is in it.
struct KEGraphNodeMenuContext {
    std::size_t selectedCount = 0;
    bool isLoop = false;   // the clicked node runs more than once per frame
    bool canGroup = false; // the editor can build groups here
};

// What a port menu depends on.
struct KEGraphPortMenuContext {
    bool isInput = false;
    bool connected = false;
    bool midiMapped = false;
    bool canPublish = false;
};

std::vector<KEGraphMenuEntry> KEGraphNodeMenuEntries(const KEGraphNodeMenuContext& context);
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
    void performNodeCommand(KEGraphMenuCommand command, std::uint64_t patch);
    void performPortCommand(KEGraphMenuCommand command, const KEGraphPortDot& dot);

    // The loop-count badge of a node in canvas points, or none when the node shows none.
    std::optional<KERect> loopBadgeFrame(std::uint64_t patch) const;

    KEGraphInfoPopover& infoPopover() const { return *info_; }
    KEGraphLoopValuesPopover& loopValuesPopover() const { return *loops_; }

    // The surface's current patch is about to change: the popovers follow it.
    void currentPatchWillChange(const KEPatchModelRef& patch);
    // Closes the menu and the popovers (the document closes).
    void closeAll();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QMenu* popUp(const std::vector<KEGraphMenuEntry>& entries, QPoint global,
                 const std::function<void(KEGraphMenuCommand)>& perform);
    void align(KEGraphAlignment alignment);
    void group();
    void disconnect(const KEGraphPortDot& dot);
    void publish(const KEGraphPortDot& dot);
    std::int64_t loopCountOf(std::uint64_t patch) const;
    bool canGroup() const;

    KEPatchEditorViewController& surface_;
    QPointer<QMenu> menu_;
    std::unique_ptr<KEGraphInfoPopover> info_;
    std::unique_ptr<KEGraphLoopValuesPopover> loops_;
};
