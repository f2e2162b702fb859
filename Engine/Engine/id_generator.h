// IIdGenerator: the engine's one source of fresh 64-bit ids (prototype records, patches handed to the
// editor, ids made during evaluation). The engine owns the instance; users hold a plain pointer.
//
// UuidIdGenerator draws each id from a fresh random UUID, so ids of different engines and sessions do not
// meet either; it keeps no state and may be called from any thread.

#pragma once

#include <cstdint>
#include <span>

namespace kelvo::engine {

class IIdGenerator {
  public:
    virtual ~IIdGenerator() = default;

    // A new id, different from earlier ones with overwhelming probability; 0 is not excluded.
    virtual std::uint64_t generateId() = 0;
};

class UuidIdGenerator final : public IIdGenerator {
  public:
    std::uint64_t generateId() override;

    // Bytes 0 to 7 of a UUID as one number, byte 0 the least significant; the rest is ignored.
    static std::uint64_t idFromUuidBytes(std::span<const std::uint8_t, 16> uuid);
};

} // namespace kelvo::engine
