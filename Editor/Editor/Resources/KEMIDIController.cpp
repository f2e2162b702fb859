#include "Resources/KEMIDIController.h"

#include "Outcome/KELog.h"

#include "Dispatch/main_queue.h"

#include <algorithm>
#include <utility>

std::shared_ptr<KEMIDIController> KEMIDIController::create(std::unique_ptr<KEMIDIService> service) {
    if (!service) {
        return nullptr;
    }
    auto controller = std::make_shared<KEMIDIController>(Passkey{}, std::move(service));
    const std::weak_ptr<KEMIDIController> weak = controller;
    KEMIDIService& midi = *controller->service_;
    if (const int status = midi.createClient("KEMIDIController", [weak] {
            kelvo::dispatch::mainQueue().async([weak] {
                if (const auto self = weak.lock()) {
                    self->scanSourcesAndConnect();
                }
            });
        });
        status != 0) {
        KELog("Create MIDI client error: " + std::to_string(status));
        return nullptr;
    }
    if (const int status = midi.createOutputPort("KEMIDIController out"); status != 0) {
        KELog("Create MIDI output port error: " + std::to_string(status));
        return nullptr;
    }
    if (const int status = midi.createInputPort("KEMIDIController in",
                                                [weak](const std::vector<KEMIDIPacket>& packets) {
                                                    if (const auto self = weak.lock()) {
                                                        self->midiRead(packets);
                                                    }
                                                });
        status != 0) {
        KELog("Create MIDI input port error: " + std::to_string(status));
        return nullptr;
    }
    controller->scanSourcesAndConnect();
    return controller;
}

KEMIDIController::KEMIDIController(Passkey, std::unique_ptr<KEMIDIService> service) : service_(std::move(service)) {}

void KEMIDIController::scanSourcesAndConnect() {
    const std::size_t count = service_->sourceCount();
    for (std::size_t index = 0; index < count; ++index) {
        if (const int status = service_->connectSource(index); status != 0) {
            KELog("Error connecting source: " + std::to_string(status));
        }
    }
}

void KEMIDIController::addObserver(std::shared_ptr<KEMIDIControllerObserver> observer) {
    observers_.push_back(std::move(observer));
}

void KEMIDIController::removeObserver(const KEMIDIControllerObserver* observer) {
    std::erase_if(observers_, [observer](const auto& held) { return held.get() == observer; });
}

void KEMIDIController::associateMIDIControlNumber(std::int8_t controlNumber, std::uint64_t port) {
    if (const auto driver = portToControlNumber_.find(port); driver != portToControlNumber_.end()) {
        controlNumberToPort_.erase(driver->second);
    }
    if (const auto driven = controlNumberToPort_.find(controlNumber); driven != controlNumberToPort_.end()) {
        portToControlNumber_.erase(driven->second);
    }
    controlNumberToPort_[controlNumber] = port;
    portToControlNumber_[port] = controlNumber;
}

void KEMIDIController::forgetPorts(const std::set<std::uint64_t>& ports) {
    for (const std::uint64_t port : ports) {
        if (const auto driver = portToControlNumber_.find(port); driver != portToControlNumber_.end()) {
            controlNumberToPort_.erase(driver->second);
            portToControlNumber_.erase(driver);
        }
    }
}

std::map<std::uint64_t, float> KEMIDIController::portValues() const {
    std::map<std::uint64_t, float> values;
    for (const auto& [controlNumber, value] : controlValues_) {
        if (const auto port = controlNumberToPort_.find(controlNumber); port != controlNumberToPort_.end()) {
            values[port->second] = value;
        }
    }
    return values;
}

void KEMIDIController::midiRead(const std::vector<KEMIDIPacket>& packets) {
    for (const KEMIDIPacket& packet : packets) {
        // Only control change (any of the sixteen channels), whole, on a controller below the channel-mode
        // messages (120 to 127); data bytes above 127 make the message malformed.
        if (packet.size() < 3 || (packet[0] & 0xF0) != 0xB0 || packet[1] > 119 || packet[2] > 127) {
            continue;
        }
        const auto controlNumber = static_cast<std::int8_t>(packet[1]);
        const std::uint8_t value = packet[2];
        kelvo::dispatch::mainQueue().async([weak = weak_from_this(), value, controlNumber] {
            if (const auto self = weak.lock()) {
                self->processValue(value, controlNumber);
            }
        });
    }
}

void KEMIDIController::processValue(std::uint8_t value, std::int8_t controlNumber) {
    const float stored = static_cast<float>(value) / 127.0f;
    controlValues_[controlNumber] = stored;
    const auto mapping = controlNumberToPort_.find(controlNumber);
    // A copy: an observer may remove itself while it is told.
    const auto observers = observers_;
    for (const auto& observer : observers) {
        if (mapping != controlNumberToPort_.end()) {
            observer->knownMIDIChanged(stored, mapping->second);
        } else {
            observer->unknownMIDIRecieved(controlNumber);
        }
    }
}
