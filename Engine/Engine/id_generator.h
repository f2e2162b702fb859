// IIdGenerator: the engine's one source of fresh 64-bit ids (prototype records, patches handed to the
// editor, ids made during evaluation). The engine owns the instance; users hold a plain pointer and never
// destroy it through this interface.

#pragma once

#include <cstdint>

namespace kelvo::engine {

class IIdGenerator {
  public:
    // A new id, different from earlier ones with overwhelming probability; 0 is not excluded.
    virtual std::uint64_t generateId() = 0;

  protected:
    ~IIdGenerator() = default;
};

} // namespace kelvo::engine
