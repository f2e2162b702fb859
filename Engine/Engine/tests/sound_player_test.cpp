// The sound player: a passive patch whose inputs renderers fetch as sound records (GetSounds).

#include "Engine/builtins/sound_player.h"

#include "Engine/evaluator/builtin_registry.h"
#include "patch_harness.h"
#include "record_expectations.h"
#include "renderer_input_rig.h"

#include "Base/unstructured.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kelvo::engine {
namespace {

using testing::CountingKind;
using testing::expectPorts;
using testing::makeTouch;
using testing::PatchHarness;
using testing::RendererInputRig;

constexpr std::uint64_t kPlayer = 10;

std::vector<SoundSettings> fetchSounds(RendererInputRig& rig) {
    WireRendererRequest request;
    request.type = WireRendererRequestType::GetSounds;
    return rig.ask(std::move(request)).getSounds.sounds.sounds;
}

TEST(SoundPlayerPatch, RecordHasFiveInputsNoOutputsAndNoEditorData) {
    const Patch record = SoundPlayerPatch().prototypePatch();
    EXPECT_EQ(record.name, "Sound Player");
    expectPorts(record.inputs, {{1, "Sound", {TypeSound, 0}, Value::Sound(0)},
                                {2, "Play", {TypeBoolean, 0}, Value(false)},
                                {3, "Reset", {TypeBoolean, SubtypePulse}, Value(false)},
                                {4, "Loop", {TypeBoolean, 0}, Value(false)},
                                {5, "Settings", {TypeUnstructured, 0}, Value(Unstructured())}});
    EXPECT_TRUE(record.outputs.empty());
    EXPECT_TRUE(record.editorData.empty());
    RendererInputRig rig;
    EXPECT_EQ(rig.make(BuiltinSoundPlayer, 1).prototype, "builtin.soundPlayer");
}

TEST(SoundPlayerPatch, IsNeverEvaluated) {
    PatchHarness harness;
    auto& kind = harness.registerKind(BuiltinSoundPlayer, std::make_unique<CountingKind<SoundPlayerPatch>>());
    harness.place(BuiltinSoundPlayer, SoundPlayerPatch().prototypePatch());
    harness.set(1, Value(true));
    for (int frame = 0; frame < 3; ++frame) {
        harness.frame();
    }
    EXPECT_EQ(kind.evaluations, 1) << "only the first frame evaluates every patch";
}

struct SettingsRow {
    const char* what;
    Value settings;
    double volume, rate, pitch, pan;
};

TEST(SoundPlayerPatch, TheRecordTakesItsNumbersFromTheSettingsMap) {
    using Map = Unstructured::Map;
    const SettingsRow rows[] = {
        {"no settings", Value(Unstructured()), 1.0, 1.0, 1.0, 0.0},
        {"volume alone", Value(Unstructured(Map{{"Volume", Unstructured(0.5)}})), 0.5, 0.0, 0.0, 0.0},
        {"an integer rate", Value(Unstructured(Map{{"Rate", Unstructured(2LL)}})), 0.0, 2.0, 0.0, 0.0},
        {"a text rate", Value(Unstructured(Map{{"Rate", Unstructured("2")}})), 0.0, 0.0, 0.0, 0.0},
        {"every key",
         Value(Unstructured(Map{{"Volume", Unstructured(0.25)},
                                {"Rate", Unstructured(1.5)},
                                {"Pitch", Unstructured(0.75)},
                                {"Pan", Unstructured(-1.0)}})),
         0.25, 1.5, 0.75, -1.0},
        {"a number", Value(Unstructured(3.0)), 0.0, 0.0, 0.0, 0.0},
        {"an array", Value(Unstructured(Unstructured::Array{Unstructured(1.0)})), 0.0, 0.0, 0.0, 0.0},
    };
    for (const SettingsRow& row : rows) {
        SCOPED_TRACE(row.what);
        RendererInputRig rig;
        rig.load({rig.make(BuiltinSoundPlayer, kPlayer)});
        rig.set(kPlayer, kSoundPlayerSettingsTag, row.settings);
        rig.set(kPlayer, kSoundPlayerSoundTag, Value::Sound(77));
        rig.set(kPlayer, kSoundPlayerLoopTag, Value(true));
        rig.step();
        const std::vector<SoundSettings> sounds = fetchSounds(rig);
        ASSERT_EQ(sounds.size(), 1u);
        EXPECT_EQ(sounds[0],
                  (SoundSettings{kPlayer, 77, false, false, true, row.volume, row.rate, row.pitch, row.pan}));
    }
}

TEST(SoundPlayerPatch, ATouchScriptedResetPulseReachesOnlyTheRecordOfItsFrame) {
    constexpr std::uint64_t kMouse = 20;
    constexpr std::uint64_t kPulse = 21;
    RendererInputRig rig;
    // Mouse Down -> Pulse "On / Off"; Pulse "Turned On" -> Reset; Mouse Down -> Play.
    rig.load({rig.make(BuiltinSoundPlayer, kPlayer), rig.make(BuiltinMouse, kMouse), rig.make(BuiltinPulse, kPulse)},
             {},
             {Connection{kMouse, kMouse * 1000 + 501, kPulse, kPulse * 1000 + 1},
              Connection{kPulse, kPulse * 1000 + 501, kPlayer, kPlayer * 1000 + 3},
              Connection{kMouse, kMouse * 1000 + 501, kPlayer, kPlayer * 1000 + 2}});
    std::string resets;
    std::string plays;
    for (int frame = 0; frame < 6; ++frame) {
        if (frame == 2) {
            rig.touches({makeTouch({.id = 1})});
        }
        if (frame == 4) {
            rig.touches({});
        }
        rig.step();
        const std::vector<SoundSettings> sounds = fetchSounds(rig);
        ASSERT_EQ(sounds.size(), 1u);
        EXPECT_EQ(sounds[0], fetchSounds(rig)[0]) << "the same record until the next frame";
        resets += sounds[0].reset ? '1' : '0';
        plays += sounds[0].play ? '1' : '0';
    }
    EXPECT_EQ(resets, "001000");
    EXPECT_EQ(plays, "001100");
}

TEST(SoundPlayerPatch, APlayerWithAMistypedPortIsLeftOutWithOneLine) {
    RendererInputRig rig;
    Patch damaged = rig.make(BuiltinSoundPlayer, kPlayer);
    std::vector<Port> inputs(damaged.inputs.begin(), damaged.inputs.end());
    inputs[4].typeInfo.type = TypeFloat; // Settings
    damaged.inputs = Array<Port>(std::move(inputs));
    rig.load({damaged, rig.make(BuiltinSoundPlayer, kPlayer + 1)});
    ::testing::internal::CaptureStdout();
    rig.step(3);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "Sound player 10 left out: its input port 5 is missing or not of type unstructured\n");
    const std::vector<SoundSettings> sounds = fetchSounds(rig);
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0].patchId, kPlayer + 1);
}

} // namespace
} // namespace kelvo::engine
