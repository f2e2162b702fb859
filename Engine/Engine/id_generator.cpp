#include "Engine/id_generator.h"

#include <uuid/uuid.h>

namespace kelvo::engine {

std::uint64_t UuidIdGenerator::generateId() {
    uuid_t uuid;
    uuid_generate(uuid);
    return idFromUuidBytes(std::span<const std::uint8_t, 16>(uuid, 16));
}

std::uint64_t UuidIdGenerator::idFromUuidBytes(std::span<const std::uint8_t, 16> uuid) {
    std::uint64_t id = 0;
    for (int i = 7; i >= 0; --i) {
        id = (id << 8) | uuid[static_cast<std::size_t>(i)];
    }
    return id;
}

} // namespace kelvo::engine
