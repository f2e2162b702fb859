#include "Document/KEUndoManager.h"

#include "Outcome/KEFault.h"
#include "Outcome/KELog.h"

#include <QTimer>

#include <charconv>
#include <string>

void KEUndoManagerDelegate::undoManagerWillUndo(KEUndoManager&) {}
void KEUndoManagerDelegate::undoManagerDidUndo(KEUndoManager&) {}
void KEUndoManagerDelegate::undoManagerWillRedo(KEUndoManager&) {}
void KEUndoManagerDelegate::undoManagerDidRedo(KEUndoManager&) {}

KEUndoManager::KEUndoManager(std::chrono::milliseconds autoCloseDelay) : autoCloseDelay_(autoCloseDelay) {}

KEUndoManager::~KEUndoManager() = default;

void KEUndoManager::beginUndoGrouping() {
    KEBasicUndoManager::beginUndoGrouping();
    ++groupCount_;
    // The timer is owned here, so it never keeps the manager alive nor calls it once it is gone.
    dropTimer();
    timer_ = std::make_unique<QTimer>();
    timer_->setSingleShot(true);
    QObject::connect(timer_.get(), &QTimer::timeout, timer_.get(), [this] { groupStillOpenCheck(); });
    timer_->start(autoCloseDelay_);
}

void KEUndoManager::endUndoGrouping() {
    if (groupCount_ == 0) {
        if (closedAheadOfTheirEnds_ != 0) {
            --closedAheadOfTheirEnds_;
            return;
        }
        KELogFault("Unbalanced call to endUndoGrouping - this will crash so ignoring!");
        return;
    }
    KEBasicUndoManager::endUndoGrouping();
    --groupCount_;
    if (groupCount_ == 0) {
        dropTimer();
    }
}

bool KEUndoManager::canUndo() const {
    return groupCount_ == 0 && KEBasicUndoManager::canUndo();
}

bool KEUndoManager::canRedo() const {
    return groupCount_ == 0 && KEBasicUndoManager::canRedo();
}

void KEUndoManager::undo() {
    if (groupCount_ != 0) {
        KELog("Trying to undo with open groups - this will crash so prevent this right now!");
        return;
    }
    if (KEUndoManagerDelegate* delegate = delegate_.get()) {
        delegate->undoManagerWillUndo(*this);
    }
    KEBasicUndoManager::undo();
    if (KEUndoManagerDelegate* delegate = delegate_.get()) {
        delegate->undoManagerDidUndo(*this);
    }
}

void KEUndoManager::redo() {
    if (groupCount_ != 0) {
        KELog("Trying to redo with open groups - this will crash so prevent this right now!");
        return;
    }
    if (KEUndoManagerDelegate* delegate = delegate_.get()) {
        delegate->undoManagerWillRedo(*this);
    }
    KEBasicUndoManager::redo();
    if (KEUndoManagerDelegate* delegate = delegate_.get()) {
        delegate->undoManagerDidRedo(*this);
    }
}

// The timer may be the one whose timeout is running: it goes once its emission is over.
void KEUndoManager::dropTimer() {
    if (timer_) {
        timer_->stop();
        timer_.release()->deleteLater();
    }
}

void KEUndoManager::groupStillOpenCheck() {
    // It fires once: deeper groups stay open until their own ends arrive.
    dropTimer();
    if (groupCount_ == 0) {
        return;
    }
    // The delay is reported as the one minute it stands for, formatted without the process locale.
    constexpr double minutes = 1.0;
    char number[32];
    const auto formatted =
        std::to_chars(number, number + sizeof number, minutes, std::chars_format::fixed, 6);
    // A warning: it tells of a path that left its group open, and reaches the terminal as faults do.
    KELog(KELogLevel::warning, "Undo group was open for over " + std::string(number, formatted.ptr) +
                                   " minutes - this is probably a bug");
    endUndoGrouping();
    ++closedAheadOfTheirEnds_;
}
