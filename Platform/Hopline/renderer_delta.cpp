#include "Hopline/renderer_delta.h"

#include "Wire/codec.h"
#include "Wire/renderer_records.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <exception>
#include <string>

namespace kelvo::hopline {

namespace {

constexpr std::size_t kHeaderSize = 12;
constexpr std::uint8_t kOpCopy = 1;
constexpr std::uint8_t kOpLiteral = 2;
// The base is indexed by blocks of this many bytes, and no copy is shorter: a copy costs nine bytes, and a
// shorter one would seldom pay for the search.
constexpr std::size_t kBlock = 16;

void putNumber(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 24));
    out.push_back(static_cast<std::uint8_t>(value >> 16));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

std::uint32_t numberAt(const std::uint8_t* bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
           (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

std::uint64_t load64(const std::uint8_t* bytes) {
    std::uint64_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

std::uint32_t blockHash(const std::uint8_t* block) {
    std::uint64_t hash = load64(block) * 0x9E3779B97F4A7C15ull ^ load64(block + 8) * 0xC2B2AE3D27D4EB4Full;
    hash ^= hash >> 29;
    hash *= 0xBF58476D1CE4E5B9ull;
    hash ^= hash >> 32;
    return static_cast<std::uint32_t>(hash);
}

// How many bytes from a and b are equal, at most `most`.
std::size_t commonLength(const std::uint8_t* a, const std::uint8_t* b, std::size_t most) {
    std::size_t length = 0;
    while (length + 8 <= most && load64(a + length) == load64(b + length)) {
        length += 8;
    }
    while (length < most && a[length] == b[length]) {
        ++length;
    }
    return length;
}

KEError refusal(const std::string& why) {
    return KEError{KNRendererDeltaErrorDomain, 1, "A renderer delta was refused: " + why, {}};
}

} // namespace

bool KNHelloOffersRendererDeltas(std::span<const std::uint8_t> helloPayload) {
    const nlohmann::json hello =
        nlohmann::json::parse(helloPayload.begin(), helloPayload.end(), nullptr, false);
    if (!hello.is_object()) {
        return false;
    }
    const auto offer = hello.find(KNHelloKeyRendererDeltas);
    // Integers only: a JSON 1.0 compares equal to 1, but it is not the form's number.
    return offer != hello.end() && offer->is_number_integer() && *offer == KNRendererDeltaFormat;
}

bool KNIsLayersAnswer(std::span<const std::uint8_t> message) {
    try {
        wire::Cursor cursor(message.data(), message.size());
        if (cursor.array("a record") < 2) {
            return false;
        }
        cursor.skip(1);
        engine::WireRendererRequestType type{};
        cursor.read(type);
        return type == engine::WireRendererRequestType::GetLayers;
    } catch (const std::exception&) {
        return false;
    }
}

void KNRendererDeltaEncoder::index() {
    const std::size_t blocks = base_.size() / kBlock;
    std::size_t size = 64;
    while (size < 2 * blocks) {
        size *= 2;
    }
    table_.assign(size, 0);
    const std::size_t mask = size - 1;
    for (std::size_t at = 0; at + kBlock <= base_.size(); at += kBlock) {
        std::uint32_t& slot = table_[blockHash(base_.data() + at) & mask];
        if (slot == 0) {
            slot = static_cast<std::uint32_t>(at + 1);
        }
    }
}

std::vector<std::uint8_t> KNRendererDeltaEncoder::encode(std::span<const std::uint8_t> message) {
    const std::uint32_t serial = nextSerial_;
    nextSerial_ = nextSerial_ == UINT32_MAX ? 1 : nextSerial_ + 1;
    std::vector<std::uint8_t> out;
    out.reserve(kHeaderSize + 256);
    putNumber(out, serial);
    putNumber(out, baseSerial_);
    putNumber(out, static_cast<std::uint32_t>(message.size()));

    const std::uint8_t* const m = message.data();
    const std::size_t n = message.size();
    const std::uint8_t* const b = base_.data();
    const std::size_t bn = base_.size();
    const auto literal = [&](std::size_t from, std::size_t to) {
        if (to > from) {
            out.push_back(kOpLiteral);
            putNumber(out, static_cast<std::uint32_t>(to - from));
            out.insert(out.end(), m + from, m + to);
        }
    };
    std::size_t t = 0;
    std::size_t pending = 0; // start of the bytes not yet written
    if (baseSerial_ != 0 && bn >= kBlock) {
        const std::size_t mask = table_.size() - 1;
        // Where the base lines up with the message after the last copy: an unchanged stretch most often
        // follows a changed one at the same distance.
        std::ptrdiff_t shift = 0;
        while (t + kBlock <= n) {
            std::size_t from = bn;
            const std::ptrdiff_t lined = static_cast<std::ptrdiff_t>(t) + shift;
            if (lined >= 0 && static_cast<std::size_t>(lined) + kBlock <= bn &&
                std::memcmp(b + lined, m + t, kBlock) == 0) {
                from = static_cast<std::size_t>(lined);
            } else if (const std::uint32_t entry = table_[blockHash(m + t) & mask];
                       entry != 0 && std::memcmp(b + entry - 1, m + t, kBlock) == 0) {
                from = entry - 1;
            }
            if (from == bn) {
                ++t;
                continue;
            }
            const std::size_t length =
                kBlock + commonLength(b + from + kBlock, m + t + kBlock, std::min(bn - from, n - t) - kBlock);
            std::size_t back = 0;
            while (back < t - pending && back < from && b[from - back - 1] == m[t - back - 1]) {
                ++back;
            }
            literal(pending, t - back);
            out.push_back(kOpCopy);
            putNumber(out, static_cast<std::uint32_t>(from - back));
            putNumber(out, static_cast<std::uint32_t>(length + back));
            shift = static_cast<std::ptrdiff_t>(from) - static_cast<std::ptrdiff_t>(t);
            t += length;
            pending = t;
        }
    }
    literal(pending, n);

    base_.assign(message.begin(), message.end());
    baseSerial_ = serial;
    index();
    return out;
}

KEResult<void> KNRendererDeltaDecoder::decode(std::span<const std::uint8_t> payload,
                                              std::uint32_t maxLength) {
    const auto refuse = [this](const std::string& why) -> KEResult<void> {
        base_.clear();
        base_.shrink_to_fit();
        baseSerial_ = 0;
        return refusal(why);
    };
    if (payload.size() < kHeaderSize) {
        return refuse("it is shorter than its header");
    }
    const std::uint32_t serial = numberAt(payload.data());
    const std::uint32_t baseSerial = numberAt(payload.data() + 4);
    const std::uint32_t length = numberAt(payload.data() + 8);
    if (serial == 0) {
        return refuse("its serial number is 0");
    }
    if (length > maxLength) {
        return refuse("its message of " + std::to_string(length) + " bytes passes the limit of " +
                      std::to_string(maxLength) + " bytes");
    }
    if (baseSerial != 0 && baseSerial != baseSerial_) {
        return refuse("it is written against message " + std::to_string(baseSerial) +
                      (baseSerial_ == 0 ? std::string(", and there is none here")
                                        : ", and the last one here is " + std::to_string(baseSerial_)));
    }
    const std::span<const std::uint8_t> base =
        baseSerial != 0 ? std::span<const std::uint8_t>(base_) : std::span<const std::uint8_t>();

    // Everything is checked before anything is written.
    std::uint64_t made = 0;
    for (std::size_t at = kHeaderSize; at < payload.size();) {
        const std::uint8_t kind = payload[at++];
        const std::size_t left = payload.size() - at;
        if (kind == kOpCopy) {
            if (left < 8) {
                return refuse("a copy runs past the frame's end");
            }
            const std::uint64_t offset = numberAt(payload.data() + at);
            const std::uint64_t count = numberAt(payload.data() + at + 4);
            at += 8;
            if (count == 0) {
                return refuse("a copy is empty");
            }
            if (baseSerial == 0) {
                return refuse("it copies from no earlier message");
            }
            if (offset + count > base.size()) {
                return refuse("it copies bytes " + std::to_string(offset) + " to " +
                              std::to_string(offset + count) + " of a message of " +
                              std::to_string(base.size()) + " bytes");
            }
            made += count;
        } else if (kind == kOpLiteral) {
            if (left < 4) {
                return refuse("a literal runs past the frame's end");
            }
            const std::uint64_t count = numberAt(payload.data() + at);
            at += 4;
            if (count == 0) {
                return refuse("a literal is empty");
            }
            if (count > payload.size() - at) {
                return refuse("a literal of " + std::to_string(count) + " bytes runs past the frame's end");
            }
            at += static_cast<std::size_t>(count);
            made += count;
        } else {
            return refuse("it holds an operation of unknown kind " + std::to_string(kind));
        }
        if (made > length) {
            return refuse("its operations make more than its length of " + std::to_string(length) + " bytes");
        }
    }
    if (made != length) {
        return refuse("its operations make " + std::to_string(made) + " bytes, not its length of " +
                      std::to_string(length));
    }

    next_.clear();
    next_.reserve(length);
    for (std::size_t at = kHeaderSize; at < payload.size();) {
        const std::uint8_t kind = payload[at++];
        if (kind == kOpCopy) {
            const std::size_t offset = numberAt(payload.data() + at);
            const std::size_t count = numberAt(payload.data() + at + 4);
            at += 8;
            next_.insert(next_.end(), base.begin() + static_cast<std::ptrdiff_t>(offset),
                         base.begin() + static_cast<std::ptrdiff_t>(offset + count));
        } else {
            const std::size_t count = numberAt(payload.data() + at);
            at += 4;
            next_.insert(next_.end(), payload.begin() + static_cast<std::ptrdiff_t>(at),
                         payload.begin() + static_cast<std::ptrdiff_t>(at + count));
            at += count;
        }
    }
    base_.swap(next_);
    baseSerial_ = serial;
    return {};
}

} // namespace kelvo::hopline
