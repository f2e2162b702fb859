// KEUndoManager: the undo manager of one composition document. On top of the basic manager it guards the
// document against unbalanced grouping: it counts the groups opened through it, closes one level of a
// group still open a minute after the latest begin (a forgotten end would otherwise block undo for good),
// ignores an end with no matching begin, and refuses undo and redo while any of its groups is open. It
// tells its delegate before and after each undo and redo.
//
// A group closed by the timer may still have an owner: an edit that the editor's focus holds open (a value
// or title field left open for over a minute) ends its group when the focus moves on. That late end is
// the one the timer took ahead of time, not an unbalanced one: it is absorbed without a fault.
//
// Main thread only: the auto-close timer runs on the Qt event loop of the thread that began the group.

#pragma once

#include "ModelController/KEBasicUndoManager.h"

#include "Toolbin/weak_delegate.h"

#include <chrono>
#include <cstdint>
#include <memory>

class QTimer;
class KEUndoManager;

// Every operation is optional: the defaults do nothing.
class KEUndoManagerDelegate {
  public:
    virtual void undoManagerWillUndo(KEUndoManager& undoManager);
    virtual void undoManagerDidUndo(KEUndoManager& undoManager);
    virtual void undoManagerWillRedo(KEUndoManager& undoManager);
    virtual void undoManagerDidRedo(KEUndoManager& undoManager);

  protected:
    ~KEUndoManagerDelegate() = default;
};

class KEUndoManager final : public KEBasicUndoManager {
  public:
    // `autoCloseDelay`: how long after the latest begin an open group is closed.
    explicit KEUndoManager(std::chrono::milliseconds autoCloseDelay = std::chrono::minutes(1));
    ~KEUndoManager() override;

    void beginUndoGrouping() override;
    void endUndoGrouping() override;
    bool canUndo() const override;
    bool canRedo() const override;
    void undo() override;
    void redo() override;

    // Not kept alive; a delegate that is no QObject clears itself before it goes.
    KEUndoManagerDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(KEUndoManagerDelegate* delegate) { delegate_.set(delegate); }

    // The groups opened through this manager and not yet closed.
    std::uint64_t undoGroupCount() const { return groupCount_; }
    // Whether the auto-close timer is armed: from a begin until the count is back to 0 or it has fired.
    bool autoCloseTimerArmed() const { return timer_ != nullptr; }

  private:
    void groupStillOpenCheck();
    void dropTimer();

    std::uint64_t groupCount_ = 0;
    // Levels the timer closed whose own ends have not arrived yet.
    std::uint64_t closedAheadOfTheirEnds_ = 0;
    std::chrono::milliseconds autoCloseDelay_;
    std::unique_ptr<QTimer> timer_;
    kelvo::toolbin::WeakDelegate<KEUndoManagerDelegate> delegate_;
};
