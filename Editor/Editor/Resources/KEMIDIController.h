// KEMIDIController: control-change input from every MIDI source of the machine, mapped to ports. It keeps the
// latest value of each controller number, a two-way mapping between controller numbers and ports (a
// controller drives at most one port and a port is driven by at most one controller), and tells its
// observers on the main thread that a mapped controller moved (with its port) or that an unmapped one did.
// Mappings and values live only as long as the controller.
//
// The controller reads MIDI through a KEMIDIService (rtmidi by default), which calls midiRead on its own
// thread; each usable message is moved to the main queue at once. Everything else runs on the main thread.

#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class KEMIDIControllerObserver {
  public:
    virtual ~KEMIDIControllerObserver() = default;
    // A mapped controller moved: its value (0 to 1) and the port it drives.
    virtual void knownMIDIChanged(float value, std::uint64_t port) = 0;
    // A controller without a mapping moved.
    virtual void unknownMIDIRecieved(std::int8_t controlNumber) = 0;
};

// One MIDI packet: the bytes of one or more messages; only the first is looked at.
using KEMIDIPacket = std::vector<std::uint8_t>;

// What the controller needs of the platform's MIDI service. Status codes: 0 success, anything else the
// service's error.
class KEMIDIService {
  public:
    using Reader = std::function<void(const std::vector<KEMIDIPacket>& packets)>;
    virtual ~KEMIDIService() = default;
    // `sourcesChanged` is called (on any thread) when a source appears or goes.
    virtual int createClient(const std::string& name, std::function<void()> sourcesChanged) = 0;
    virtual int createOutputPort(const std::string& name) = 0;
    // `reader` is called on the service's MIDI thread with the packets of connected sources.
    virtual int createInputPort(const std::string& name, Reader reader) = 0;
    virtual std::size_t sourceCount() = 0;
    // Connects the source to the input port; connecting again replaces the earlier connection.
    virtual int connectSource(std::size_t index) = 0;
};

// The machine's MIDI service through rtmidi (ALSA sequencer on Linux).
std::unique_ptr<KEMIDIService> KEMakeRtMidiService();

class KEMIDIController : public std::enable_shared_from_this<KEMIDIController> {
    struct Passkey {};

  public:
    // Main thread. Null, after one log line with the status, when the service refuses the client or a port.
    static std::shared_ptr<KEMIDIController> create(std::unique_ptr<KEMIDIService> service = KEMakeRtMidiService());
    KEMIDIController(Passkey, std::unique_ptr<KEMIDIService> service);
    KEMIDIController(const KEMIDIController&) = delete;
    KEMIDIController& operator=(const KEMIDIController&) = delete;

    // Main thread. Observers are held strongly, in the order added.
    void addObserver(std::shared_ptr<KEMIDIControllerObserver> observer);
    void removeObserver(const KEMIDIControllerObserver* observer);
    void associateMIDIControlNumber(std::int8_t controlNumber, std::uint64_t port);
    void forgetPorts(const std::set<std::uint64_t>& ports);
    const std::map<std::int8_t, float>& controlValues() const { return controlValues_; }
    // Port to latest value, for every controller that has both a value and a mapping.
    std::map<std::uint64_t, float> portValues() const;
    const std::map<std::uint64_t, std::int8_t>& midiMappings() const { return portToControlNumber_; }

    // The service's MIDI thread: control changes (any channel, controllers 0 to 119, three bytes) are posted
    // to the main queue in packet order; everything else is ignored.
    void midiRead(const std::vector<KEMIDIPacket>& packets);

  private:
    void scanSourcesAndConnect();
    void processValue(std::uint8_t value, std::int8_t controlNumber);

    std::unique_ptr<KEMIDIService> service_;
    std::map<std::int8_t, std::uint64_t> controlNumberToPort_;
    std::map<std::uint64_t, std::int8_t> portToControlNumber_;
    std::vector<std::shared_ptr<KEMIDIControllerObserver>> observers_;
    std::map<std::int8_t, float> controlValues_;
};
