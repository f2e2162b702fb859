#pragma once

// Stand-ins for the engine services that tests and benchmarks need but do not examine: ids counted up
// from a start the test picks (so they stay apart from the ids it writes by hand), and a resource store
// that keeps nothing.

#include "Engine/id_generator.h"
#include "Engine/resource/resource_manager.h"

#include <cstdint>
#include <memory>

namespace kelvo::engine::testing {

class CountingIds final : public IIdGenerator {
  public:
    // The first id given is start + 1.
    explicit CountingIds(std::uint64_t start = 0) : last(start) {}
    std::uint64_t generateId() override { return ++last; }
    std::uint64_t last;
};

class NoResources final : public IResourceManager {
  public:
    void addResource(std::uint64_t, std::shared_ptr<const Resource>) override {}
    std::shared_ptr<const Resource> findResource(std::uint64_t) const override { return nullptr; }
};

} // namespace kelvo::engine::testing
