// KEPortValueObserver: something on a surface that shows the live value of a port (a value editor, a layer
// preview) and wants to hear when that value changes without its surface rebuilding.
//
// Managers do not keep their observers alive. An observer instead unregisters itself from every manager
// that still holds it when it is destroyed, so no manager ever calls a destroyed observer, however the
// observer is owned. Main thread only, like the managers.

#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class KEValue;
class KEPortValuesManager;
using KEValueRef = std::shared_ptr<const KEValue>;

class KEPortValueObserver {
  public:
    KEPortValueObserver(const KEPortValueObserver&) = delete;
    KEPortValueObserver& operator=(const KEPortValueObserver&) = delete;

    // The port's new value; null when the port left the values.
    virtual void setValue(const KEValueRef& value, std::uint64_t port) = 0;

  protected:
    KEPortValueObserver() = default;
    virtual ~KEPortValueObserver();

  private:
    friend class KEPortValuesManager;
    // The managers that hold at least one registration of this observer.
    std::vector<KEPortValuesManager*> managers_;
};
