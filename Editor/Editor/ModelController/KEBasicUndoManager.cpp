#include "ModelController/KEBasicUndoManager.h"

#include "Model/KELocalization.h"

#include "Outcome/KEFault.h"
#include "Outcome/KELog.h"

#include "Dispatch/main_queue.h"
#include "Toolbin/notification_center.h"

#include <algorithm>
#include <iterator>
#include <utility>

KEBasicUndoManager::KEBasicUndoManager() : self_(std::make_shared<KEBasicUndoManager*>(this)) {}

KEBasicUndoManager::~KEBasicUndoManager() = default;

// ======== Registration

void KEBasicUndoManager::registerUndo(const void* target, Action action) {
    if (!isUndoRegistrationEnabled() || !action) {
        return;
    }
    bool ownStep = false;
    if (openGroups_.empty()) {
        openGroup();
        if (groupsByEvent_) {
            eventGroupOpen_ = true;
            scheduleEventGroupClose();
        } else {
            ownStep = true;
        }
    }
    if (!undoing_ && !redoing_) {
        redoStack_.clear();
    }
    openGroups_.back().entries.push_back(Entry{target, std::move(action)});
    if (ownStep) {
        closeGroup();
    }
}

void KEBasicUndoManager::disableUndoRegistration() {
    ++disabledCount_;
}

void KEBasicUndoManager::enableUndoRegistration() {
    if (disabledCount_ == 0) {
        KELogFault("enableUndoRegistration called without a matching disableUndoRegistration");
        return;
    }
    --disabledCount_;
}

void KEBasicUndoManager::removeAllActions() {
    undoStack_.clear();
    redoStack_.clear();
    for (Group& group : openGroups_) {
        group.entries.clear();
    }
}

void KEBasicUndoManager::removeAllActionsWithTarget(const void* target) {
    const auto dropTarget = [target](Group& group) {
        std::erase_if(group.entries, [target](const Entry& entry) { return entry.target == target; });
        return group.entries.empty();
    };
    std::erase_if(undoStack_, dropTarget);
    std::erase_if(redoStack_, dropTarget);
    for (Group& group : openGroups_) {
        dropTarget(group);
    }
}

// ======== Groups

void KEBasicUndoManager::beginUndoGrouping() {
    openGroup();
    post(KEUndoManagerDidOpenUndoGroupNotification);
}

void KEBasicUndoManager::endUndoGrouping() {
    if (openGroups_.empty()) {
        KELogFault("endUndoGrouping called with no open undo group");
        return;
    }
    post(KEUndoManagerWillCloseUndoGroupNotification);
    closeGroup();
    post(KEUndoManagerDidCloseUndoGroupNotification);
    // The event's group waited for the groups inside it.
    if (eventGroupOpen_ && openGroups_.size() == 1) {
        scheduleEventGroupClose();
    }
}

void KEBasicUndoManager::setGroupsByEvent(bool groupsByEvent) {
    groupsByEvent_ = groupsByEvent;
}

void KEBasicUndoManager::openGroup() {
    openGroups_.emplace_back();
}

void KEBasicUndoManager::closeGroup() {
    Group group = std::move(openGroups_.back());
    openGroups_.pop_back();
    if (openGroups_.empty()) {
        eventGroupOpen_ = false;
        if (!group.entries.empty()) {
            if (group.state == 0) {
                group.state = ++lastState_;
            }
            push(undoing_ ? redoStack_ : undoStack_, std::move(group));
        }
        return;
    }
    Group& parent = openGroups_.back();
    std::move(group.entries.begin(), group.entries.end(), std::back_inserter(parent.entries));
    if (parent.actionName.empty()) {
        parent.actionName = std::move(group.actionName);
    }
}

void KEBasicUndoManager::closeEventGroup() {
    if (!eventGroupOpen_ || openGroups_.size() != 1) {
        return;
    }
    post(KEUndoManagerWillCloseUndoGroupNotification);
    closeGroup();
    post(KEUndoManagerDidCloseUndoGroupNotification);
}

void KEBasicUndoManager::scheduleEventGroupClose() {
    if (eventGroupCloseScheduled_) {
        return;
    }
    eventGroupCloseScheduled_ = true;
    kelvo::dispatch::mainQueue().async([weak = std::weak_ptr<KEBasicUndoManager*>(self_)] {
        if (const auto self = weak.lock()) {
            (*self)->eventGroupCloseScheduled_ = false;
            (*self)->closeEventGroup();
        }
    });
}

bool KEBasicUndoManager::explicitGroupsOpen() const {
    return openGroups_.size() > (eventGroupOpen_ ? 1u : 0u);
}

// ======== Undo and redo

const KEBasicUndoManager::Group* KEBasicUndoManager::nextUndoStep() const {
    if (eventGroupOpen_ && openGroups_.size() == 1 && !openGroups_.front().entries.empty()) {
        return &openGroups_.front();
    }
    return undoStack_.empty() ? nullptr : &undoStack_.back();
}

bool KEBasicUndoManager::canUndo() const {
    return nextUndoStep() != nullptr;
}

bool KEBasicUndoManager::canRedo() const {
    return !redoStack_.empty();
}

void KEBasicUndoManager::undo() {
    if (explicitGroupsOpen()) {
        KELog("undo called with an open undo group; ignored");
        return;
    }
    closeEventGroup();
    if (undoStack_.empty()) {
        return;
    }
    post(KEUndoManagerWillUndoChangeNotification);
    replay(Side::Undo);
    post(KEUndoManagerDidUndoChangeNotification);
}

void KEBasicUndoManager::redo() {
    if (explicitGroupsOpen()) {
        KELog("redo called with an open undo group; ignored");
        return;
    }
    closeEventGroup();
    if (redoStack_.empty()) {
        return;
    }
    post(KEUndoManagerWillRedoChangeNotification);
    replay(Side::Redo);
    post(KEUndoManagerDidRedoChangeNotification);
}

// Runs the top step of one stack, last action first, collecting what the actions register into a step of
// the same name on the other stack.
void KEBasicUndoManager::replay(Side side) {
    std::deque<Group>& stack = side == Side::Undo ? undoStack_ : redoStack_;
    Group step = std::move(stack.back());
    stack.pop_back();
    bool& flag = side == Side::Undo ? undoing_ : redoing_;
    flag = true;
    openGroup();
    openGroups_.back().actionName = step.actionName;
    openGroups_.back().state = step.state;
    for (auto entry = step.entries.rbegin(); entry != step.entries.rend(); ++entry) {
        entry->action();
    }
    // An action that opened groups and left them open leaves them to their own ends.
    while (openGroups_.size() > 1) {
        KELogFault("An undo action left an undo group open; closing it");
        closeGroup();
    }
    closeGroup();
    flag = false;
}

void KEBasicUndoManager::push(std::deque<Group>& stack, Group group) {
    stack.push_back(std::move(group));
    while (levelsOfUndo_ != 0 && stack.size() > levelsOfUndo_) {
        stack.pop_front();
    }
}

void KEBasicUndoManager::setLevelsOfUndo(std::size_t levels) {
    levelsOfUndo_ = levels;
    for (std::deque<Group>* stack : {&undoStack_, &redoStack_}) {
        while (levelsOfUndo_ != 0 && stack->size() > levelsOfUndo_) {
            stack->pop_front();
        }
    }
}

// ======== Names

void KEBasicUndoManager::setActionName(std::string name) {
    if (!openGroups_.empty()) {
        openGroups_.front().actionName = std::move(name);
    } else if (!undoStack_.empty()) {
        undoStack_.back().actionName = std::move(name);
    }
}

std::string KEBasicUndoManager::undoActionName() const {
    const Group* step = nextUndoStep();
    return step ? step->actionName : std::string();
}

std::string KEBasicUndoManager::redoActionName() const {
    return redoStack_.empty() ? std::string() : redoStack_.back().actionName;
}

namespace {

std::string menuItemTitle(const char* command, const std::string& actionName) {
    std::string title = KELocalizedString(command);
    if (!actionName.empty()) {
        title += ' ';
        title += actionName;
    }
    return title;
}

} // namespace

std::string KEBasicUndoManager::undoMenuItemTitle() const {
    return menuItemTitle("Undo", undoActionName());
}

std::string KEBasicUndoManager::redoMenuItemTitle() const {
    return menuItemTitle("Redo", redoActionName());
}

void KEBasicUndoManager::post(const char* notification) const {
    kelvo::toolbin::NotificationCenter::defaultCenter().post(notification, this);
}
