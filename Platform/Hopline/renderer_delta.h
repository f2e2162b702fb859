// Renderer deltas: the engine's answer to a device's GetLayers request, sent as what changed since the
// answer sent before it on the same link. A drag of one layer among thousands changes a few bytes of an
// answer of hundreds of kilobytes; the rest goes as copies of the previous answer's bytes.
//
// Only a device that offers it in its hello gets them (KNHelloOffersRendererDeltas): any other keeps
// getting each message whole, in a RendererMessage frame. The payload of a RendererDelta frame is
// (unsigned 32-bit numbers, network byte order):
//   serial       this message's number on the link, never 0
//   base serial  the number of the message it is written against; 0: none (the first, or a fresh start)
//   length       the message's length in bytes
// then operations until the payload ends, each a kind byte:
//   1 copy:     offset, count: the base message's bytes [offset, offset + count)
//   2 literal:  count, then count bytes
// The message rebuilt is byte for byte the one the editor's end was given, and becomes the base of the
// next delta. Other renderer messages keep going whole and leave the base alone.
//
// The decoder reads outside input: every offset, count and length is checked (against the base, the
// payload, the message length and the channel's payload limit) before a byte is written, so a delta that
// claims a large message costs nothing until it proves it. A refused delta also drops the base, so that
// what follows it is refused until the editor starts afresh, which the device asks for with a
// RendererDeltaReset frame (a device whose relay began anew has no base either).

#pragma once

#include "Outcome/KEError.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kelvo::hopline {

inline constexpr const char* KNRendererDeltaErrorDomain = "com.orvanta.kelvo.rendererDelta";

// The hello key by which a device offers to take renderer deltas, and the one form of them it may name.
inline constexpr const char* KNHelloKeyRendererDeltas = "rendererDeltas";
inline constexpr std::int64_t KNRendererDeltaFormat = 1;

// Whether a device's hello payload offers the delta form this side writes. Anything else (no key, another
// value, a hello that is not a JSON object) means no.
bool KNHelloOffersRendererDeltas(std::span<const std::uint8_t> helloPayload);

// Whether a renderer message is the engine's answer to GetLayers: the messages sent as deltas.
bool KNIsLayersAnswer(std::span<const std::uint8_t> message);

// The editor's end of one link: each message encoded against the one before it.
class KNRendererDeltaEncoder {
  public:
    // The payload of a RendererDelta frame for `message`, which then becomes the base. `message` must be
    // shorter than 4 GiB.
    std::vector<std::uint8_t> encode(std::span<const std::uint8_t> message);

  private:
    void index();

    std::vector<std::uint8_t> base_;
    std::uint32_t baseSerial_ = 0;
    std::uint32_t nextSerial_ = 1;
    std::vector<std::uint32_t> table_; // block hash -> base offset + 1; 0: none
};

// The device's end of one link.
class KNRendererDeltaDecoder {
  public:
    // Rebuilds the message of a RendererDelta payload, of at most `maxLength` bytes, into message(); it
    // becomes the base. A refusal says why and forgets the base.
    KEResult<void> decode(std::span<const std::uint8_t> payload, std::uint32_t maxLength);
    // The last message rebuilt; empty after a refusal.
    const std::vector<std::uint8_t>& message() const { return base_; }

  private:
    std::vector<std::uint8_t> base_;
    std::vector<std::uint8_t> next_;
    std::uint32_t baseSerial_ = 0; // 0: no base
};

} // namespace kelvo::hopline
