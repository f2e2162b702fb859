#include "EditorSurface/KEPatchBackStack.h"

#include "Outcome/KELog.h"

#include <algorithm>

void KEPatchBackStack::push(std::uint64_t identifier) {
    items_.push_back(identifier);
    notify();
}

void KEPatchBackStack::resetWithRoot(std::uint64_t identifier) {
    items_ = {identifier};
    notify();
}

std::uint64_t KEPatchBackStack::pop() {
    if (!canPop()) {
        return items_.empty() ? 0 : items_.back();
    }
    items_.pop_back();
    notify();
    return items_.back();
}

void KEPatchBackStack::popToIdentifier(std::uint64_t identifier) {
    if (!canPop()) {
        return;
    }
    while (items_.size() > 1 && items_.back() != identifier) {
        items_.pop_back();
    }
    notify();
}

void KEPatchBackStack::addObserver(KEPatchBackStackObserver* observer) {
    if (!KEAssert(observer != nullptr, "Invalid parameter not satisfying: observer")) {
        return;
    }
    observers_.push_back(observer);
    observer->patchBackStackItemsChanged(*this, items_);
}

void KEPatchBackStack::removeObserver(KEPatchBackStackObserver* observer) {
    std::erase(observers_, observer);
}

void KEPatchBackStack::notify() {
    const KEIdentifierList items = items_;
    // An observer may remove itself (or another) while it is told.
    const std::vector<KEPatchBackStackObserver*> observers = observers_;
    for (KEPatchBackStackObserver* observer : observers) {
        if (std::find(observers_.begin(), observers_.end(), observer) != observers_.end()) {
            observer->patchBackStackItemsChanged(*this, items);
        }
    }
}
