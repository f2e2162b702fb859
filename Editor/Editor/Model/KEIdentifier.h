// Identifiers of the editor model: patches, ports, layers, canvas states and resources are named by
// unsigned 64-bit numbers, and 0 means none.
//
// New identifiers and the seeds of identifier maps come from one process-wide KEIdentifierSource: random
// UUIDs normally, a seeded sequence in tests (install one with KEScopedIdentifierSource). An identifier map
// re-identifies a copy of a patch tree: under one seed it is a bijection of the non-zero identifiers that
// never yields 0, so every occurrence of one identifier in the copy maps to the same new identifier and
// two different identifiers never meet.

#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <unordered_set>
#include <vector>

namespace kelvo::engine {
class Unstructured;
}

using KEIdentifierList = std::vector<std::uint64_t>;
using KEIdentifierSet = std::unordered_set<std::uint64_t>;

// A mapping from identifier to identifier, as copies of patch trees apply it.
using KEIdentifierMap = std::function<std::uint64_t(std::uint64_t)>;

class KEIdentifierSource {
  public:
    virtual ~KEIdentifierSource() = default;
    // A new identifier, never 0.
    virtual std::uint64_t createIdentifier() = 0;
    // A new seed for an identifier map.
    virtual std::uint64_t createSeed() = 0;
};

// The default source: each identifier is the first eight bytes of a new random (version 4) UUID, read as
// a little-endian number (its random bytes drawn from the kernel's generator through a buffer per thread);
// seeds mix the clock with the system's random source. Any thread.
class KEUUIDIdentifierSource final : public KEIdentifierSource {
  public:
    std::uint64_t createIdentifier() override;
    std::uint64_t createSeed() override;
};

// A deterministic source for tests: identifiers and seeds are drawn from one sequence started by `seed`.
// Any thread.
class KESeededIdentifierSource final : public KEIdentifierSource {
  public:
    explicit KESeededIdentifierSource(std::uint64_t seed) : state_(seed) {}
    std::uint64_t createIdentifier() override;
    std::uint64_t createSeed() override;

  private:
    std::uint64_t next();
    std::mutex mutex_;
    std::uint64_t state_;
};

// Makes `source` the process's source while alive and restores the previous one afterwards.
class KEScopedIdentifierSource {
  public:
    explicit KEScopedIdentifierSource(KEIdentifierSource& source);
    ~KEScopedIdentifierSource();
    KEScopedIdentifierSource(const KEScopedIdentifierSource&) = delete;
    KEScopedIdentifierSource& operator=(const KEScopedIdentifierSource&) = delete;

  private:
    KEIdentifierSource* previous_;
};

// A new identifier from the current source; never 0.
std::uint64_t KEIdentifierCreate();

// A new seed for randomMappingWithSeed, from the current source.
std::uint64_t randomSeedWithTime();

// The image of `identifier` under the map of `seed`: for one seed, a bijection of the non-zero numbers
// onto themselves; different seeds give unrelated maps. Identifier 0 gives some non-zero number that is
// also the image of another identifier, so callers replace 0 with a new identifier before mapping.
std::uint64_t randomMappingWithSeed(std::uint64_t seed, std::uint64_t identifier);

// A number node read as an identifier: an id as it is, a signed integer with the same 64 bits (so a
// negative number stored for a large identifier reads back as that identifier), a float truncated and
// saturated to the unsigned range; 0 for anything that is no number.
std::uint64_t KEIdentifierValue(const kelvo::engine::Unstructured& number);
