// DevicePeer: kelvo-device's side of the connection, what the viewer app on a phone does. It listens on a
// loopback port and serves each editor connection in a session of its own (at most a few at a time):
// the hello first (which offers renderer deltas), then
//   - a Composition frame: the archive is unpacked and run by kelvo-run's runner with the command line's
//     options, and a CompositionResult of the same tag says whether it ran;
//   - BecomeViewer: a renderer draws the editor's engine over the connection's renderer messages (and
//     writes its frames when --png is given), until ResignViewer or the end of the connection; the
//     answers to its GetLayers requests come as deltas, which its relay rebuilds.
// A connection that says nothing for ten seconds is dropped, as the editor drops a silent device.

#pragma once

#include "device_options.h"

#include "Outcome/KEError.h"

#include <atomic>
#include <cstdint>

namespace kelvo::device {

class DevicePeer {
  public:
    explicit DevicePeer(DeviceOptions options) : options_(std::move(options)) {}
    ~DevicePeer();
    DevicePeer(const DevicePeer&) = delete;
    DevicePeer& operator=(const DevicePeer&) = delete;

    // Binds 127.0.0.1 and listens; the port it got, or why not.
    KEResult<std::uint16_t> listen();
    // Serves connections until the listener fails. Blocks.
    void serve();

  private:
    void serveConnection(int socket);

    DeviceOptions options_;
    int listener_ = -1;
    std::atomic<int> sessions_ = 0;
};

} // namespace kelvo::device
