#include "Model/KEIdentifier.h"

#include "Base/unstructured.h"

#include <pthread.h>
#include <sys/random.h>
#include <sys/types.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>

namespace {

// Never destroyed: work still running on other threads while the process exits (a patch library that was
// loading) may make identifiers after static objects are gone.
KEUUIDIdentifierSource& defaultSource() {
    static auto* source = new KEUUIDIdentifierSource;
    return *source;
}

std::atomic<KEIdentifierSource*>& currentSource() {
    static std::atomic<KEIdentifierSource*> source{&defaultSource()};
    return source;
}

// The finaliser of SplitMix64: a bijection of the 64-bit numbers (xor-shifts and odd multipliers are each
// invertible) that scatters neighbouring inputs.
std::uint64_t mix(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    x ^= x >> 31;
    return x;
}

// A keyed permutation of the 64-bit numbers: xor with the key, scramble, add a second key, scramble.
std::uint64_t permute(std::uint64_t seed, std::uint64_t x) {
    return mix(mix(x ^ seed) + (seed * 0x9e3779b97f4a7c15ULL | 1));
}

// Random bytes from the kernel's generator, drawn a buffer at a time: a system call per identifier cost
// more than the rest of an observe request. Each thread keeps its own buffer, and a forked child drops
// the one it inherited, so no two processes hand out the same bytes.
class RandomBytes {
  public:
    void take(unsigned char* out, std::size_t count) {
        if (kBufferSize - used_ < count) {
            refill();
        }
        std::memcpy(out, buffer_.data() + used_, count);
        used_ += count;
    }

    static RandomBytes& ofThisThread() {
        static std::once_flag registered;
        std::call_once(registered,
                       [] { pthread_atfork(nullptr, nullptr, [] { ofThisThread().used_ = kBufferSize; }); });
        thread_local RandomBytes bytes;
        return bytes;
    }

  private:
    static constexpr std::size_t kBufferSize = 256;

    void refill() {
        std::size_t filled = 0;
        while (filled < kBufferSize) {
            const ssize_t got = getrandom(buffer_.data() + filled, kBufferSize - filled, 0);
            if (got > 0) {
                filled += static_cast<std::size_t>(got);
            } else if (got < 0 && errno != EINTR) {
                // No random source: identifiers that may collide are worse than stopping.
                std::abort();
            }
        }
        used_ = 0;
    }

    std::array<unsigned char, kBufferSize> buffer_{};
    std::size_t used_ = kBufferSize;
};

} // namespace

std::uint64_t KEUUIDIdentifierSource::createIdentifier() {
    for (;;) {
        // The first eight bytes of a random UUID: byte 6 carries the version (4) in its high nibble.
        unsigned char bytes[8];
        RandomBytes::ofThisThread().take(bytes, sizeof bytes);
        bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
        std::uint64_t identifier = 0;
        for (int i = 7; i >= 0; --i) {
            identifier = (identifier << 8) | bytes[i];
        }
        if (identifier != 0) {
            return identifier;
        }
    }
}

std::uint64_t KEUUIDIdentifierSource::createSeed() {
    // Opened once per thread: opening the system's source took longer than the copy a seed is made for,
    // and an upgrade of a large document makes one per patch.
    thread_local std::random_device device;
    const std::uint64_t random = (static_cast<std::uint64_t>(device()) << 32) ^ device();
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    return random ^ mix(static_cast<std::uint64_t>(now));
}

std::uint64_t KESeededIdentifierSource::next() {
    std::lock_guard lock(mutex_);
    state_ += 0x9e3779b97f4a7c15ULL;
    return mix(state_);
}

std::uint64_t KESeededIdentifierSource::createIdentifier() {
    for (;;) {
        if (const std::uint64_t identifier = next()) {
            return identifier;
        }
    }
}

std::uint64_t KESeededIdentifierSource::createSeed() {
    return next();
}

KEScopedIdentifierSource::KEScopedIdentifierSource(KEIdentifierSource& source)
    : previous_(currentSource().exchange(&source)) {}

KEScopedIdentifierSource::~KEScopedIdentifierSource() {
    currentSource().store(previous_);
}

std::uint64_t KEIdentifierCreate() {
    return currentSource().load()->createIdentifier();
}

std::uint64_t randomSeedWithTime() {
    return currentSource().load()->createSeed();
}

std::uint64_t randomMappingWithSeed(std::uint64_t seed, std::uint64_t identifier) {
    // Cycle walking keeps the permutation inside the non-zero numbers: when x lands on 0, the number that
    // the permutation sends to 0 is x itself, so P(0) is free and non-zero.
    // (Identifier 0 itself, when P(0) is 0, takes P(1), which then cannot be 0.)
    const std::uint64_t mapped = permute(seed, identifier);
    if (mapped != 0) {
        return mapped;
    }
    return identifier != 0 ? permute(seed, 0) : permute(seed, 1);
}

std::uint64_t KEIdentifierValue(const kelvo::engine::Unstructured& number) {
    using Kind = kelvo::engine::Unstructured::Type;
    switch (number.type()) {
    case Kind::ID:
    case Kind::INTEGER:
    case Kind::FLOAT:
        return number.asId();
    default:
        return 0;
    }
}
