#include "Model/KEWirelessBroadcastState.h"

#include "Model/KEPatchModel.h"

#include <utility>

KEWirelessBroadcastStateRef
KEWirelessBroadcastState::stateWithBroadcasterPatches(std::vector<KEPatchModelRef> broadcasterPatches,
                                                      ReceiverToBroadcasterMap receiverToBroadcasterMap) {
    return std::make_shared<const KEWirelessBroadcastState>(Passkey{}, std::move(broadcasterPatches),
                                                            std::move(receiverToBroadcasterMap));
}

KEWirelessBroadcastState::KEWirelessBroadcastState(Passkey, std::vector<KEPatchModelRef> broadcasterPatches,
                                                   ReceiverToBroadcasterMap receiverToBroadcasterMap)
    : broadcasterPatches_(std::move(broadcasterPatches)),
      receiverToBroadcasterMap_(std::move(receiverToBroadcasterMap)) {}

KEPortModelRef KEWirelessBroadcastState::broadcasterPort(const KEPatchModel& broadcaster) {
    return broadcaster.findOutputPortWithTag(2);
}

KEPortModelRef KEWirelessBroadcastState::receiverPort(const KEPatchModel& receiver) {
    return receiver.findInputPortWithTag(1);
}

KEPatchModelRef KEWirelessBroadcastState::broadcasterForReceiver(std::uint64_t receiverIdentifier) const {
    const auto entry = receiverToBroadcasterMap_.find(receiverIdentifier);
    if (entry == receiverToBroadcasterMap_.end() || entry->second == 0) {
        return nullptr;
    }
    for (const KEPatchModelRef& broadcaster : broadcasterPatches_) {
        if (broadcaster->identifier() == entry->second) {
            return broadcaster;
        }
    }
    return nullptr;
}

KEPatchModelRef KEWirelessBroadcastState::broadcasterForNewReceiver() const {
    for (auto broadcaster = broadcasterPatches_.rbegin(); broadcaster != broadcasterPatches_.rend();
         ++broadcaster) {
        const std::string& name = (*broadcaster)->name();
        if (!name.empty() && name != "Untitled") {
            return *broadcaster;
        }
    }
    return nullptr;
}

bool KEWirelessBroadcastState::isEqualToWirelessBroadcastState(const KEWirelessBroadcastState& other) const {
    if (this == &other) {
        return true;
    }
    if (receiverToBroadcasterMap_ != other.receiverToBroadcasterMap_ ||
        broadcasterPatches_.size() != other.broadcasterPatches_.size()) {
        return false;
    }
    for (std::size_t i = 0; i < broadcasterPatches_.size(); ++i) {
        if (!KEPatchModel::isEqual(broadcasterPatches_[i], other.broadcasterPatches_[i])) {
            return false;
        }
    }
    return true;
}
