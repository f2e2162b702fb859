// KEPatchBackStack: the patch groups the user has entered, root first; the last entry is the editor's
// current patch. Observers (held without being retained; one removes itself before it goes) get the whole
// list after every change and once when they register. Main thread only.

#pragma once

#include "Model/KEIdentifier.h"

#include <cstdint>
#include <vector>

class KEPatchBackStack;

class KEPatchBackStackObserver {
  public:
    virtual void patchBackStackItemsChanged(KEPatchBackStack& stack, const KEIdentifierList& items) = 0;

  protected:
    ~KEPatchBackStackObserver() = default;
};

class KEPatchBackStack final {
  public:
    void push(std::uint64_t identifier);
    void resetWithRoot(std::uint64_t identifier);
    // Removes the top entry unless it is the root, and returns the new top (the root, or 0 when empty, when
    // nothing could be popped; then nobody is told).
    std::uint64_t pop();
    // Pops down to `identifier`, never below the root (an identifier not on the stack leaves the root).
    // Tells the observers even when nothing was removed; nothing happens on a stack that cannot pop.
    void popToIdentifier(std::uint64_t identifier);
    bool canPop() const { return items_.size() > 1; }
    const KEIdentifierList& identifiers() const { return items_; }

    // A null observer is refused (logged). Registering sends it the current list at once.
    void addObserver(KEPatchBackStackObserver* observer);
    // One not registered is ignored.
    void removeObserver(KEPatchBackStackObserver* observer);

  private:
    void notify();

    KEIdentifierList items_;
    std::vector<KEPatchBackStackObserver*> observers_;
};
