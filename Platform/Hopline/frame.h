// Frames: how messages travel over a byte stream to and from an attached device. Each frame is a header of
// three unsigned 32-bit numbers in network byte order (type, tag, payload length) followed by the payload.
// The type says what the payload is (remote_device_protocol.h), the tag pairs an answer with its request.
//
// The peer is outside input: KNFrameReader refuses a header whose length passes its limit before anything
// is allocated for the payload, and grows the payload only as its bytes really arrive, so that a peer that
// announces a large frame and sends nothing costs nothing. A stream that ends inside a frame is truncated.

#pragma once

#include "Outcome/KEError.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kelvo::hopline {

inline constexpr std::size_t kKNFrameHeaderSize = 12;
// The largest payload an editor takes from a device: renderer requests and device descriptions are small.
inline constexpr std::uint32_t kKNDefaultMaxPayload = 16u << 20;
inline constexpr const char* KNFrameErrorDomain = "com.orvanta.kelvo.frames";
enum KNFrameErrorCode : std::int64_t {
    KNFrameErrorTooLarge = 1,
    KNFrameErrorTruncated = 2,
};

struct KNFrame {
    std::uint32_t type = 0;
    std::uint32_t tag = 0;
    std::vector<std::uint8_t> payload;
};

// The header and the payload as they go on the stream. The payload must not pass 4 GiB - 1 bytes.
std::vector<std::uint8_t> KNEncodeFrame(std::uint32_t type, std::uint32_t tag,
                                        std::span<const std::uint8_t> payload);

class KNFrameReader {
  public:
    explicit KNFrameReader(std::uint32_t maxPayload = kKNDefaultMaxPayload) : maxPayload_(maxPayload) {}

    // Takes the next bytes of the stream, in any split, and gives the frames they complete, in order. After
    // an error the reader stays failed and gives the same error again.
    KEResult<std::vector<KNFrame>> read(std::span<const std::uint8_t> bytes);
    // The stream ended: an error when it stopped inside a frame.
    KEResult<void> finish() const;

    // Bytes taken towards the frame under way (header included); 0 between frames.
    std::size_t pendingBytes() const { return headerFill_ + current_.payload.size(); }

  private:
    std::uint32_t maxPayload_;
    std::uint8_t header_[kKNFrameHeaderSize] = {};
    std::size_t headerFill_ = 0;
    bool inPayload_ = false;
    std::uint32_t payloadLength_ = 0;
    KNFrame current_;
    bool failed_ = false;
    KEError error_;
};

} // namespace kelvo::hopline
