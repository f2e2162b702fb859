// What an editor and the viewer app on an attached device say to each other over a framed stream
// (frame.h). The device listens on KelvoPeerTalkPortNumber; on every accepted connection it first sends a
// DeviceHello frame. Then the editor may send:
//   - BecomeViewer / ResignViewer (tag 0, no payload): start or stop rendering the editor's engine; while
//     a viewer, renderer messages travel both ways as RendererMessage frames (the payload is one message
//     of the renderer channel, as encoded by the wire protocol); a device whose hello offers renderer
//     deltas gets the answers to GetLayers as RendererDelta frames instead (renderer_delta.h), and sends
//     RendererDeltaReset when it could not rebuild one;
//   - Composition (payload: a zip archive of a ".kelvo" package): run it on the device; the device answers
//     with CompositionResult of the same tag, whose payload is empty on success or the error text.
// Either side sends Ping when it has sent nothing for a while; a side that hears nothing for longer than
// its timeout drops the connection.

#pragma once

#include <cstdint>

namespace kelvo::hopline {

// The port the viewer app listens on, on the device (through USB) or on loopback (kelvo-device).
inline constexpr std::uint32_t KelvoPeerTalkPortNumber = 2871;
// The protocol version this editor speaks; a device reports its own in its hello.
inline constexpr std::int64_t KNRemoteViewerAPIVersion = 123;

enum KNFrameType : std::uint32_t {
    // JSON object: "name" (string), "apiVersion" (integer), optional "model" (string), "screenSize" (two
    // numbers, points), "screenScale" (number) and "rendererDeltas" (integer, the delta form the device
    // reads). Readers pass over keys they do not know.
    KNFrameTypeDeviceHello = 100,
    KNRemoteDeviceCommandBecomeViewer = 101,
    KNRemoteDeviceCommandResignViewer = 102,
    KNFrameTypeRendererMessage = 103,
    KNFrameTypeComposition = 104,
    KNFrameTypeCompositionResult = 105,
    KNFrameTypePing = 106,
    // To a device that offered it only: one renderer message, as a delta against the one before.
    KNFrameTypeRendererDelta = 140,
    // From such a device, no payload: it refused a delta, and the next one must start afresh.
    KNFrameTypeRendererDeltaReset = 141,
};

// The largest hello a device may send.
inline constexpr std::uint32_t kKNMaxHelloBytes = 64u << 10;
// The largest composition archive a device takes.
inline constexpr std::uint32_t kKNMaxCompositionBytes = 256u << 20;

} // namespace kelvo::hopline
