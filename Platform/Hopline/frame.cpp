#include "Hopline/frame.h"

#include <algorithm>
#include <string>

namespace kelvo::hopline {

namespace {

void putUInt32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 24));
    out.push_back(static_cast<std::uint8_t>(value >> 16));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

std::uint32_t getUInt32(const std::uint8_t* bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
           (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

// Growth of a payload as it arrives, never more than its bytes so far plus this much.
constexpr std::size_t kReserveStep = 1u << 20;

} // namespace

std::vector<std::uint8_t> KNEncodeFrame(std::uint32_t type, std::uint32_t tag,
                                        std::span<const std::uint8_t> payload) {
    std::vector<std::uint8_t> out;
    out.reserve(kKNFrameHeaderSize + payload.size());
    putUInt32(out, type);
    putUInt32(out, tag);
    putUInt32(out, static_cast<std::uint32_t>(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

KEResult<std::vector<KNFrame>> KNFrameReader::read(std::span<const std::uint8_t> bytes) {
    if (failed_) {
        return error_;
    }
    std::vector<KNFrame> frames;
    while (!bytes.empty()) {
        if (!inPayload_) {
            const std::size_t take = std::min(kKNFrameHeaderSize - headerFill_, bytes.size());
            std::copy_n(bytes.begin(), take, header_ + headerFill_);
            headerFill_ += take;
            bytes = bytes.subspan(take);
            if (headerFill_ < kKNFrameHeaderSize) {
                break;
            }
            current_ = KNFrame{getUInt32(header_), getUInt32(header_ + 4), {}};
            payloadLength_ = getUInt32(header_ + 8);
            if (payloadLength_ > maxPayload_) {
                failed_ = true;
                error_ = KEError{KNFrameErrorDomain,
                                 KNFrameErrorTooLarge,
                                 "A frame of " + std::to_string(payloadLength_) +
                                     " bytes passes the limit of " + std::to_string(maxPayload_) + " bytes",
                                 {}};
                return error_;
            }
            inPayload_ = true;
        }
        std::vector<std::uint8_t>& payload = current_.payload;
        const std::size_t take = std::min<std::size_t>(payloadLength_ - payload.size(), bytes.size());
        if (payload.size() + take > payload.capacity()) {
            payload.reserve(
                std::min<std::size_t>(payloadLength_, payload.size() + std::max(take, kReserveStep)));
        }
        payload.insert(payload.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take));
        bytes = bytes.subspan(take);
        if (payload.size() == payloadLength_) {
            frames.push_back(std::move(current_));
            current_ = KNFrame{};
            headerFill_ = 0;
            inPayload_ = false;
        }
    }
    return frames;
}

KEResult<void> KNFrameReader::finish() const {
    if (failed_) {
        return error_;
    }
    if (pendingBytes() > 0) {
        return KEError{KNFrameErrorDomain,
                       KNFrameErrorTruncated,
                       "The stream ended inside a frame, after " + std::to_string(pendingBytes()) +
                           " of its bytes",
                       {}};
    }
    return {};
}

} // namespace kelvo::hopline
