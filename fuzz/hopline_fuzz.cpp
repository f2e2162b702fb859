// The framed stream to and from an attached device, as either end reads what the other sent: the bytes
// are fed to the frame reader in pieces of the sizes the input's first bytes give, and every frame must
// come out the same as from the whole stream at once, within the reader's payload limit. A device's hello
// frame is read as the editor reads it, where the fuzz build has the editor's device manager. The
// RendererDelta frames of the stream are rebuilt in order as a device's relay rebuilds them, within the
// same limit, and every frame's payload, taken as a renderer message, must come back byte for byte from
// the editor's delta of it against the one before.
#include "fuzz_support.h"

#include "Hopline/frame.h"
#include "Hopline/remote_device_protocol.h"
#include "Hopline/renderer_delta.h"

#if KELVO_FUZZ_HELLO
#include "RemoteDevices/KEDeviceManager.h"
#endif

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

using namespace kelvo;
using namespace kelvo::hopline;

namespace {

// A small limit, so that refusing a frame too large is reached often; the limit is what the reader holds to.
constexpr std::uint32_t kFuzzMaxPayload = 1 << 16;

struct Read {
    std::vector<KNFrame> frames;
    bool failed = false;
    bool truncated = false;
};

// Pieces of sizes[i] + 1 bytes, then the rest at once once the sizes run out; with `byByte`, one byte at a
// time.
Read readInPieces(std::span<const std::uint8_t> stream, std::span<const std::uint8_t> sizes, bool byByte = false) {
    KNFrameReader reader(kFuzzMaxPayload);
    Read read;
    std::size_t at = 0;
    std::size_t next = 0;
    while (at < stream.size() && !read.failed) {
        const std::size_t piece = byByte              ? 1
                                  : next < sizes.size() ? std::size_t{sizes[next++]} + 1
                                                        : stream.size() - at;
        const std::size_t length = std::min(piece, stream.size() - at);
        auto frames = reader.read(stream.subspan(at, length));
        at += length;
        if (!frames.ok()) {
            read.failed = true;
            break;
        }
        for (KNFrame& frame : frames.value()) {
            fuzz::check(frame.payload.size() <= kFuzzMaxPayload, "a frame passed the reader's payload limit");
            read.frames.push_back(std::move(frame));
        }
        fuzz::check(reader.pendingBytes() <= kKNFrameHeaderSize + kFuzzMaxPayload,
                    "the reader holds more than one frame's bytes");
    }
    read.truncated = !read.failed && !reader.finish().ok();
    return read;
}

bool sameFrames(const std::vector<KNFrame>& a, const std::vector<KNFrame>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const KNFrame& x, const KNFrame& y) {
        return x.type == y.type && x.tag == y.tag && x.payload == y.payload;
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // The first byte says how many of the following bytes are piece sizes; the rest is the stream.
    const std::size_t count = std::min<std::size_t>(data[0], size - 1);
    const std::span<const std::uint8_t> sizes(data + 1, count);
    const std::span<const std::uint8_t> stream(data + 1 + count, size - 1 - count);

    // Read a byte at a time, the reader gives every frame before the one it refuses; a read of a larger
    // piece that ends in a refusal gives none of that piece's frames, so the frames of other splits are a
    // prefix of these, and all of them where nothing was refused.
    const Read bytes = readInPieces(stream, {}, true);
    for (const Read& split : {readInPieces(stream, {}), readInPieces(stream, sizes)}) {
        fuzz::check(split.failed == bytes.failed && split.truncated == bytes.truncated,
                    "the reader's verdict depends on how the stream was split");
        const bool prefix = split.frames.size() <= bytes.frames.size() &&
                            sameFrames(split.frames, std::vector<KNFrame>(bytes.frames.begin(),
                                                                          bytes.frames.begin() + split.frames.size()));
        fuzz::check(prefix && (bytes.failed || split.frames.size() == bytes.frames.size()),
                    "the frames depend on how the stream was split");
    }

    KNRendererDeltaDecoder relay;
    KNRendererDeltaEncoder editor;
    KNRendererDeltaDecoder device;
    for (const KNFrame& frame : bytes.frames) {
        if (frame.type == KNFrameTypeRendererDelta) {
            const bool rebuilt = relay.decode(frame.payload, kFuzzMaxPayload).ok();
            fuzz::check(relay.message().size() <= kFuzzMaxPayload, "a delta rebuilt more than the limit");
            fuzz::check(rebuilt || relay.message().empty(), "a refused delta left a message behind");
            if (rebuilt) {
                const std::uint32_t length = std::uint32_t{frame.payload[8]} << 24 |
                                             std::uint32_t{frame.payload[9]} << 16 |
                                             std::uint32_t{frame.payload[10]} << 8 | frame.payload[11];
                fuzz::check(relay.message().size() == length, "a delta rebuilt another length than it named");
            }
        }
        const std::vector<std::uint8_t> delta = editor.encode(frame.payload);
        fuzz::check(device.decode(delta, kFuzzMaxPayload).ok() && device.message() == frame.payload,
                    "a message did not come back from its delta");
        // What a reader takes writes back to the same bytes.
        const std::vector<std::uint8_t> again = KNEncodeFrame(frame.type, frame.tag, frame.payload);
        KNFrameReader reader(kFuzzMaxPayload);
        auto reread = reader.read(again);
        fuzz::check(reread.ok() && reread.value().size() == 1 && sameFrames(reread.value(), {frame}),
                    "a frame does not read back as it was written");
#if KELVO_FUZZ_HELLO
        if (frame.type == KNFrameTypeDeviceHello && frame.payload.size() <= kKNMaxHelloBytes) {
            auto device = KEDeviceFromHello(frame, KERemoteDevice{});
            // The names a device gives are shown in menus: they are cut to a length a menu can hold.
            if (device.ok()) {
                fuzz::check(device.value().name.size() <= 200 &&
                                (!device.value().model || device.value().model->size() <= 200),
                            "a hello's name or model was kept at any length");
            }
        }
#endif
    }
    return 0;
}
