// What a document's model controller asks of its resource manager. The controller creates the manager
// on its own sync queue (the manager's consistency queue) and calls these from the threads noted.

#pragma once

#include "EngineBridge/KEDeviceDescription.h"
#include "Model/KEImage.h"
#include "Model/KEResourceInfo.h"

#include <cstdint>
#include <memory>
#include <vector>

class KEEngineBridge;
class KEDocument;

namespace kelvo::dispatch {
class SerialQueue;
}

class KEResourceManaging {
  public:
    virtual ~KEResourceManaging() = default;

    // Once, right after creation; the manager keeps a weak reference for its uploads.
    virtual void setEngineBridge(const std::shared_ptr<KEEngineBridge>& bridge) = 0;
    // On the consistency queue: resources a load found already held by the engine.
    virtual void addResourcesAlreadyInEngine(const std::vector<KEResourceInfoRef>& infos) = 0;
    // Main thread: the device whose screen scale new images take.
    virtual void setDevice(KEDeviceDescriptionRef device) = 0;
    // Any thread, the consistency queue included: the preview image of a resource, null when none.
    virtual KEImageRef previewImageForOpaque(std::uint64_t opaque) const = 0;
};

using KEResourceManagingRef = std::shared_ptr<KEResourceManaging>;
