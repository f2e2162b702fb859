// KEBasicUndoManager: the undo and redo stacks of one document, as groups of recorded actions.
//
// An undo action is a function that puts something back; registering it while an action of the undo stack
// runs records it on the redo stack instead, so an undo that re-registers its inverse yields the redo (and
// the redo's re-registration the undo again). A group collects every action registered while it is open;
// nested groups fold into the group around them, and only a top-level group that closes with at least one
// action becomes one step of the stack. A new registration outside undo and redo clears the redo stack.
//
// Grouping by event (on by default): an action registered while no group is open opens a group of its own
// that closes when the main queue has run the work queued before it, so every registration of one turn
// of the main thread becomes one step. Without it, such an action is a step by itself.
//
// Undo and redo are refused (logged, nothing changes) while a group opened by beginUndoGrouping is still
// open; the group opened by an event is closed first. Unbalanced ends are logged and ignored.
//
// Notifications go to the default notification centre with this manager as sender, on the main thread:
// a group opened or closed (groupingLevel() gives its depth), and before and after each undo and redo.
//
// Main thread only. Not copyable; the subclass KEUndoManager adds the document's safeguards.

#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

inline constexpr const char* KEUndoManagerDidOpenUndoGroupNotification =
    "KEUndoManagerDidOpenUndoGroupNotification";
inline constexpr const char* KEUndoManagerWillCloseUndoGroupNotification =
    "KEUndoManagerWillCloseUndoGroupNotification";
inline constexpr const char* KEUndoManagerDidCloseUndoGroupNotification =
    "KEUndoManagerDidCloseUndoGroupNotification";
inline constexpr const char* KEUndoManagerWillUndoChangeNotification =
    "KEUndoManagerWillUndoChangeNotification";
inline constexpr const char* KEUndoManagerDidUndoChangeNotification =
    "KEUndoManagerDidUndoChangeNotification";
inline constexpr const char* KEUndoManagerWillRedoChangeNotification =
    "KEUndoManagerWillRedoChangeNotification";
inline constexpr const char* KEUndoManagerDidRedoChangeNotification =
    "KEUndoManagerDidRedoChangeNotification";

class KEBasicUndoManager {
  public:
    using Action = std::function<void()>;

    KEBasicUndoManager();
    virtual ~KEBasicUndoManager();
    KEBasicUndoManager(const KEBasicUndoManager&) = delete;
    KEBasicUndoManager& operator=(const KEBasicUndoManager&) = delete;

    // ======== Registration

    // Records `action` in the open group (see the file comment). `target` names whoever the action works
    // on, for removeAllActionsWithTarget; it is never dereferenced. Nothing while registration is disabled.
    void registerUndo(const void* target, Action action);

    // Registration is disabled while the count of disables exceeds that of enables.
    void disableUndoRegistration();
    void enableUndoRegistration();
    bool isUndoRegistrationEnabled() const { return disabledCount_ == 0; }

    // Empties both stacks and the open groups; the grouping level stays as it is, so open groups still
    // close with their own ends.
    void removeAllActions();
    // Removes every action registered with `target`; steps left without actions go.
    void removeAllActionsWithTarget(const void* target);

    // ======== Groups

    virtual void beginUndoGrouping();
    virtual void endUndoGrouping();
    // The number of open groups, the one opened by an event included.
    std::size_t groupingLevel() const { return openGroups_.size(); }
    bool groupsByEvent() const { return groupsByEvent_; }
    void setGroupsByEvent(bool groupsByEvent);

    // ======== Undo and redo

    virtual bool canUndo() const;
    virtual bool canRedo() const;
    virtual void undo();
    virtual void redo();
    // Names the state the recorded steps have reached: the top undo step's state, 0 when the undo stack is
    // empty. Undoing a step and redoing it gives the same marker again; every new step a new one. A document
    // keeps the marker of its last save to tell whether it has changes.
    std::uint64_t undoStateMarker() const { return undoStack_.empty() ? 0 : undoStack_.back().state; }
    bool isUndoing() const { return undoing_; }
    bool isRedoing() const { return redoing_; }

    // The most steps each stack keeps (the oldest go first); 0 keeps every step.
    std::size_t levelsOfUndo() const { return levelsOfUndo_; }
    void setLevelsOfUndo(std::size_t levels);

    // ======== Names

    // Names the step being built: the open top-level group, else the step undo would take back. An undo
    // or redo carries its step's name to the step it records.
    void setActionName(std::string name);
    // The name of the step undo (redo) would take back; empty when it has none.
    std::string undoActionName() const;
    std::string redoActionName() const;
    // "Undo" or "Undo <name>", "Redo" or "Redo <name>", translated.
    std::string undoMenuItemTitle() const;
    std::string redoMenuItemTitle() const;

  private:
    struct Entry {
        const void* target;
        Action action;
    };
    struct Group {
        std::vector<Entry> entries;
        std::string actionName;
        // The document state the group leads to on the undo stack (or back to, on the redo stack).
        std::uint64_t state = 0;
    };
    enum class Side { Undo, Redo };

    void openGroup();
    void closeGroup();
    void closeEventGroup();
    void scheduleEventGroupClose();
    bool explicitGroupsOpen() const;
    const Group* nextUndoStep() const;
    void push(std::deque<Group>& stack, Group group);
    void replay(Side side);
    void post(const char* notification) const;

    std::deque<Group> undoStack_;
    std::deque<Group> redoStack_;
    // Innermost last. The first was opened by an event when eventGroupOpen_.
    std::vector<Group> openGroups_;
    bool eventGroupOpen_ = false;
    bool eventGroupCloseScheduled_ = false;
    bool groupsByEvent_ = true;
    bool undoing_ = false;
    bool redoing_ = false;
    std::size_t disabledCount_ = 0;
    std::size_t levelsOfUndo_ = 0;
    std::uint64_t lastState_ = 0;
    // Queued closes hold it weakly: they do nothing once the manager is gone.
    std::shared_ptr<KEBasicUndoManager*> self_;
};
