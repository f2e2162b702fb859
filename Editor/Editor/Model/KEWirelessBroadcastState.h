// KEWirelessBroadcastState: the wireless links of the current patch: its broadcaster patches in graph
// order and, for each wireless receiver, the broadcaster it listens to. The editor derives it from the
// current patch after every change; the model's search and grouping read it.

#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class KEPatchModel;
class KEPortModel;
class KEWirelessBroadcastState;
using KEPatchModelRef = std::shared_ptr<const KEPatchModel>;
using KEPortModelRef = std::shared_ptr<const KEPortModel>;
using KEWirelessBroadcastStateRef = std::shared_ptr<const KEWirelessBroadcastState>;

class KEWirelessBroadcastState final {
    struct Passkey {};

  public:
    using ReceiverToBroadcasterMap = std::map<std::uint64_t, std::uint64_t>;

    static KEWirelessBroadcastStateRef
    stateWithBroadcasterPatches(std::vector<KEPatchModelRef> broadcasterPatches,
                                ReceiverToBroadcasterMap receiverToBroadcasterMap);

    KEWirelessBroadcastState(Passkey, std::vector<KEPatchModelRef> broadcasterPatches,
                             ReceiverToBroadcasterMap receiverToBroadcasterMap);

    const std::vector<KEPatchModelRef>& broadcasterPatches() const { return broadcasterPatches_; }
    const ReceiverToBroadcasterMap& receiverToBroadcasterMap() const { return receiverToBroadcasterMap_; }

    // A broadcaster's output with tag 2, and a receiver's input with tag 1; none without one.
    static KEPortModelRef broadcasterPort(const KEPatchModel& broadcaster);
    static KEPortModelRef receiverPort(const KEPatchModel& receiver);

    // The broadcaster patch that the receiver listens to: none without an entry, for an entry of 0, or when
    // no listed broadcaster has the entry's identifier.
    KEPatchModelRef broadcasterForReceiver(std::uint64_t receiverIdentifier) const;
    // The last broadcaster whose name is neither empty nor the default "Untitled"; none without one.
    KEPatchModelRef broadcasterForNewReceiver() const;

    // Element-wise equal broadcaster lists and equal maps.
    bool isEqualToWirelessBroadcastState(const KEWirelessBroadcastState& other) const;

  private:
    std::vector<KEPatchModelRef> broadcasterPatches_;
    ReceiverToBroadcasterMap receiverToBroadcasterMap_;
};
