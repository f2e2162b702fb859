#include "Resources/KEMIDIController.h"

#include "Outcome/KELog.h"

#include "Dispatch/main_queue.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

class FakeService final : public KEMIDIService {
  public:
    struct Plan {
        int clientStatus = 0;
        int outputStatus = 0;
        int inputStatus = 0;
        std::size_t sources = 2;
        std::vector<std::size_t>* connected = nullptr;
        std::function<void()>* sourcesChanged = nullptr;
        Reader* reader = nullptr;
    };
    explicit FakeService(Plan plan) : plan_(plan) {}

    int createClient(const std::string&, std::function<void()> sourcesChanged) override {
        if (plan_.sourcesChanged) {
            *plan_.sourcesChanged = std::move(sourcesChanged);
        }
        return plan_.clientStatus;
    }
    int createOutputPort(const std::string&) override { return plan_.outputStatus; }
    int createInputPort(const std::string&, Reader reader) override {
        if (plan_.reader) {
            *plan_.reader = std::move(reader);
        }
        return plan_.inputStatus;
    }
    std::size_t sourceCount() override { return plan_.sources; }
    int connectSource(std::size_t index) override {
        if (plan_.connected) {
            plan_.connected->push_back(index);
        }
        return index == 1 ? 5 : 0; // the second source refuses
    }

  private:
    Plan plan_;
};

struct Recorder final : KEMIDIControllerObserver {
    void knownMIDIChanged(float value, std::uint64_t port) override { known.emplace_back(value, port); }
    void unknownMIDIRecieved(std::int8_t controlNumber) override { unknown.push_back(controlNumber); }
    std::vector<std::pair<float, std::uint64_t>> known;
    std::vector<std::int8_t> unknown;
};

struct MIDIRig {
    KEMIDIService::Reader reader;
    std::function<void()> sourcesChanged;
    std::vector<std::size_t> connected;
    std::shared_ptr<KEMIDIController> controller;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();

    MIDIRig() {
        FakeService::Plan plan;
        plan.reader = &reader;
        plan.sourcesChanged = &sourcesChanged;
        plan.connected = &connected;
        controller = KEMIDIController::create(std::make_unique<FakeService>(plan));
        controller->addObserver(recorder);
    }
    void send(std::vector<KEMIDIPacket> packets) {
        reader(packets); // as the MIDI thread would
        kelvo::dispatch::mainQueue().drain();
    }
};

TEST(KEMIDIController, CreationConnectsEverySourceAndLogsTheOnesThatRefuse) {
    KELogCapture log;
    MIDIRig setup;
    ASSERT_NE(setup.controller, nullptr);
    EXPECT_EQ(setup.connected, (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(log.count("Error connecting source: 5"), 1u);

    setup.sourcesChanged(); // a source was plugged in: every source is connected again
    kelvo::dispatch::mainQueue().drain();
    EXPECT_EQ(setup.connected, (std::vector<std::size_t>{0, 1, 0, 1}));
}

TEST(KEMIDIController, ARefusedClientOrPortGivesNoController) {
    const std::pair<FakeService::Plan, const char*> rows[] = {
        {{.clientStatus = -10830}, "Create MIDI client error: -10830"},
        {{.outputStatus = 3}, "Create MIDI output port error: 3"},
        {{.inputStatus = 4}, "Create MIDI input port error: 4"},
    };
    for (const auto& [plan, line] : rows) {
        KELogCapture log;
        EXPECT_EQ(KEMIDIController::create(std::make_unique<FakeService>(plan)), nullptr) << line;
        EXPECT_EQ(log.count(line), 1u) << line;
    }
}

TEST(KEMIDIController, OnlyWholeControlChangesBelowTheChannelModeMessagesAreUsed) {
    MIDIRig setup;
    setup.controller->associateMIDIControlNumber(7, 1000);
    setup.send({
        {0xB0, 7, 127},        // channel 1
        {0xB9, 7, 64},         // channel 10, same controller
        {0xB0, 119, 0},        // the highest controller used
        {0xB0, 120, 1},        // channel mode: ignored
        {0xB0, 7},             // two bytes: ignored
        {0x90, 60, 100},       // note on: ignored
        {0x80, 60, 0},         // note off: ignored
        {0xB0, 0x85, 10},      // malformed data byte: ignored
        {0x90, 1, 1, 0xB0, 5}, // only the first message of a packet counts
    });
    ASSERT_EQ(setup.recorder->known.size(), 2u);
    EXPECT_FLOAT_EQ(setup.recorder->known[0].first, 1.0f);
    EXPECT_FLOAT_EQ(setup.recorder->known[1].first, 64.0f / 127.0f);
    EXPECT_EQ(setup.recorder->known[1].second, 1000u);
    EXPECT_EQ(setup.recorder->unknown, (std::vector<std::int8_t>{119}));
    EXPECT_EQ(setup.controller->controlValues().size(), 2u);
    EXPECT_FLOAT_EQ(setup.controller->controlValues().at(119), 0.0f);
    EXPECT_EQ(setup.controller->portValues(), (std::map<std::uint64_t, float>{{1000, 64.0f / 127.0f}}));
}

TEST(KEMIDIController, AControllerDrivesOnePortAndAPortOneController) {
    MIDIRig setup;
    KEMIDIController& midi = *setup.controller;
    midi.associateMIDIControlNumber(7, 1);
    midi.associateMIDIControlNumber(8, 1); // port 1 moves to controller 8
    EXPECT_EQ(midi.midiMappings(), (std::map<std::uint64_t, std::int8_t>{{1, 8}}));
    setup.send({{0xB0, 7, 10}});
    EXPECT_EQ(setup.recorder->unknown, (std::vector<std::int8_t>{7}));

    midi.associateMIDIControlNumber(8, 2); // controller 8 moves to port 2
    EXPECT_EQ(midi.midiMappings(), (std::map<std::uint64_t, std::int8_t>{{2, 8}}));

    midi.associateMIDIControlNumber(9, 3);
    midi.forgetPorts({2});
    EXPECT_EQ(midi.midiMappings(), (std::map<std::uint64_t, std::int8_t>{{3, 9}}));
    setup.send({{0xB0, 8, 1}});
    EXPECT_EQ(setup.recorder->unknown, (std::vector<std::int8_t>{7, 8}));
}

TEST(KEMIDIController, RemovedObserversHearNothingMore) {
    MIDIRig setup;
    auto second = std::make_shared<Recorder>();
    setup.controller->addObserver(second);
    setup.controller->removeObserver(setup.recorder.get());
    setup.send({{0xB0, 3, 3}});
    EXPECT_TRUE(setup.recorder->unknown.empty());
    EXPECT_EQ(second->unknown, (std::vector<std::int8_t>{3}));
}

} // namespace
