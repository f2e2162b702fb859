// IResourceManager: a composition's resource store, seen through the operations the evaluation core
// needs. A composition owns its store exclusively and destroys it through this interface.

#pragma once

#include <cstdint>
#include <memory>

namespace kelvo::engine {

class Resource;

class IResourceManager {
  public:
    virtual ~IResourceManager() = default;

    // Stores the resource under the id (never 0), replacing any resource stored under it.
    virtual void addResource(std::uint64_t opaque, std::shared_ptr<const Resource> resource) = 0;
    // The resource stored under the id, or null.
    virtual std::shared_ptr<const Resource> findResource(std::uint64_t opaque) const = 0;
};

} // namespace kelvo::engine
