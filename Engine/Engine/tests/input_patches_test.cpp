// The keyboard, device button, browser and device info kinds, driven through renderer requests and the
// engine configuration.

#include "Engine/builtins/browser_patches.h"
#include "Engine/builtins/device_info_patch.h"
#include "Engine/builtins/keyboard_patches.h"

#include "Engine/evaluator/builtin_registry.h"

#include "Base/unstructured.h"
#include "patch_harness.h"
#include "renderer_input_rig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvo::engine {
namespace {

using testing::identical;
using testing::RendererInputRig;

constexpr std::uint64_t kPatch = 10;

WireRendererUpdateInputRequest keys(std::vector<std::string> held) {
    WireRendererUpdateInputRequest update;
    update.keysDown = std::move(held);
    return update;
}

WireRendererUpdateInputRequest buttons(ClientButtons pressed) {
    WireRendererUpdateInputRequest update;
    update.clientButtons = pressed;
    return update;
}

// ---- Keyboard

TEST(KeyboardPatch, RecordIsAKeyDefaultingToASpaceAndADownOutput) {
    const Patch record = KeyboardPatch().prototypePatch();
    EXPECT_EQ(record.name, "Keyboard");
    ASSERT_EQ(record.inputs.size(), 1u);
    ASSERT_EQ(record.outputs.size(), 1u);
    EXPECT_EQ(record.inputs[0].tag, 1u);
    EXPECT_EQ(record.inputs[0].typeInfo.type, TypeString);
    EXPECT_TRUE(identical(record.inputs[0].defaultValue, Value(" ")));
    EXPECT_EQ(record.outputs[0].tag, 1001u);
    EXPECT_TRUE(identical(record.outputs[0].defaultValue, Value(false)));
    const Unstructured::Map info = record.editorData.at("libraryInfo").asMap();
    EXPECT_EQ(info.at("hotkeys"), Unstructured(Unstructured::Array{Unstructured("k")}));
    EXPECT_EQ(info.count("tags"), 0u) << "empty lists are left out";
}

TEST(KeyboardPatch, TheKeyIsComparedWithEachHeldKeyByteForByte) {
    struct Row {
        const char* name;
        Value key;
        std::vector<std::string> held;
        bool down;
    };
    const Row rows[] = {
        {"the default space", Value(" "), {"a", " "}, true},
        {"nothing held", Value(" "), {}, false},
        {"lower case against upper case", Value("k"), {"K"}, false},
        {"a combination", Value("Ctrl+Shift+S"), {"Ctrl+Shift+S"}, true},
        {"a combination in another case", Value("Ctrl+Shift+S"), {"ctrl+shift+s"}, false},
        {"a combination in another order", Value("Ctrl+Shift+S"), {"Shift+Ctrl+S"}, false},
        {"a trailing blank", Value("Enter"), {"Enter "}, false},
        {"composed against decomposed", Value("\u00e9"), {"e\u0301"}, false},
        {"the same bytes", Value("\u00e9"), {"\u00e9"}, true},
        // A renderer's text is made valid UTF-8 where it enters: the stray byte arrives as U+FFFD.
        {"a byte that is not text", Value("a\uFFFD"), {std::string("a\xff", 2)}, true},
        {"an empty key", Value(""), {"", "a"}, false},
        {"an integer by its digits", Value(5LL), {"5"}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RendererInputRig rig;
        rig.load({RendererInputRig::with(rig.make(BuiltinKeyboard, kPatch), kKeyboardKeyTag, row.key)});
        rig.input(keys(row.held));
        rig.step();
        EXPECT_TRUE(identical(rig.output(kPatch, kKeyboardDownTag), Value(row.down)));
    }
}

TEST(KeyboardPatch, DownIsALevelThatFollowsEveryRendererFrameByFrame) {
    RendererInputRig rig;
    rig.load({RendererInputRig::with(rig.make(BuiltinKeyboard, kPatch), kKeyboardKeyTag, Value("q"))});
    const std::size_t second = rig.attachRenderer();
    rig.input(keys({"w"}));
    rig.input(keys({"q"}), second);
    for (int frame = 0; frame < 2; ++frame) {
        rig.step();
        EXPECT_TRUE(identical(rig.output(kPatch, kKeyboardDownTag), Value(true)));
    }
    rig.input(keys({}), second);
    rig.step();
    EXPECT_TRUE(identical(rig.output(kPatch, kKeyboardDownTag), Value(false)));
}

TEST(KeyboardPatch, ALoopOfKeysGivesALoopOfDowns) {
    RendererInputRig rig;
    rig.load({rig.make(BuiltinKeyboard, kPatch)});
    rig.setLoop(kPatch, kKeyboardKeyTag, {Value("a"), Value("b"), Value("c")});
    rig.input(keys({"c", "a"}));
    rig.step();
    EXPECT_EQ(rig.outputLoop(kPatch, kKeyboardDownTag), (Loop{Value(true), Value(false), Value(true)}));
}

// ---- Device buttons and browser buttons

TEST(DeviceButtonPatch, RecordIsOneUnimportantBackPulse) {
    const Patch record = DeviceButtonPatch().prototypePatch();
    EXPECT_EQ(record.name, "Device Buttons");
    EXPECT_TRUE(record.inputs.empty());
    ASSERT_EQ(record.outputs.size(), 1u);
    EXPECT_EQ(record.outputs[0].tag, 101u);
    EXPECT_EQ(record.outputs[0].typeInfo.subtype, SubtypePulse);
    EXPECT_TRUE(identical(record.outputs[0].defaultValue, Value()));
    const Unstructured::Map info = record.editorData.at("libraryInfo").asMap();
    EXPECT_EQ(info.at("tags"), Unstructured(Unstructured::Array{Unstructured("unimportant")}));
}

TEST(BrowserButtonsPatch, RecordsAreTwoPulsesAndFourChromeInputsWithANeutralAddress) {
    const std::vector<Patch> buttons = BrowserButtonsPatch().prototypePatches();
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(buttons[0].name, "Browser Buttons");
    ASSERT_EQ(buttons[0].outputs.size(), 2u);
    EXPECT_EQ(buttons[0].outputs[0].tag, 101u);
    EXPECT_EQ(buttons[0].outputs[1].tag, 102u);
    EXPECT_TRUE(identical(buttons[0].outputs[1].defaultValue, Value()));

    const std::vector<Patch> chrome = BrowserChromePatch().prototypePatches();
    ASSERT_EQ(chrome.size(), 1u);
    EXPECT_EQ(chrome[0].name, "Browser Chrome");
    EXPECT_TRUE(chrome[0].outputs.empty());
    EXPECT_TRUE(chrome[0].editorData.empty());
    ASSERT_EQ(chrome[0].inputs.size(), 4u);
    const std::uint64_t tags[] = {100, 102, 111, 112};
    const Value defaults[] = {Value(true), Value("lattix-loft.example"), Value(false), Value(false)};
    for (std::size_t at = 0; at < 4; ++at) {
        EXPECT_EQ(chrome[0].inputs[at].tag, tags[at]);
        EXPECT_TRUE(identical(chrome[0].inputs[at].defaultValue, defaults[at]));
    }
}

TEST(ButtonPatches, EachFlagIsSetWhenAnyRendererReportsItAndClearedByInputWithoutButtons) {
    constexpr std::uint64_t kBrowser = 11;
    RendererInputRig rig;
    rig.load({rig.make(BuiltinDeviceButton, kPatch), rig.make(BuiltinBrowserButtons, kBrowser)});
    const std::size_t second = rig.attachRenderer();
    const auto flags = [&] {
        return std::vector<Value>{rig.output(kPatch, kDeviceButtonBackTag),
                                  rig.output(kBrowser, kBrowserButtonsBackTag),
                                  rig.output(kBrowser, kBrowserButtonsForwardTag)};
    };

    rig.step();
    EXPECT_EQ(flags(), (std::vector<Value>{Value(false), Value(false), Value(false)}));

    rig.input(buttons({.browserBack = true}));
    rig.input(buttons({.deviceBack = true}), second);
    rig.step();
    EXPECT_EQ(flags(), (std::vector<Value>{Value(true), Value(true), Value(false)}));
    // Levels: the same input holds them in the next frame too.
    rig.step();
    EXPECT_EQ(flags(), (std::vector<Value>{Value(true), Value(true), Value(false)}));

    rig.input(WireRendererUpdateInputRequest{}, second);
    rig.input(buttons({.browserForward = true}));
    rig.step();
    EXPECT_EQ(flags(), (std::vector<Value>{Value(false), Value(false), Value(true)}));
}

TEST(BrowserChromePatch, RenderersReceiveItsDefaultsWithTheLayers) {
    RendererInputRig rig;
    rig.load({rig.make(BuiltinBrowserChrome, kPatch)});
    EXPECT_EQ(rig.layers().browserInfo, RendererBrowserInfo{});
    rig.step();
    const RendererBrowserInfo info = rig.layers().browserInfo;
    EXPECT_TRUE(info.enabled);
    EXPECT_FALSE(info.backEnabled);
    EXPECT_FALSE(info.forwardEnabled);
    EXPECT_EQ(info.url, "lattix-loft.example");
}

// ---- Device info

Unstructured device(Unstructured::Map entries) {
    return Unstructured(std::move(entries));
}

Unstructured size(double width, double height) {
    return Unstructured(Unstructured::Array{Unstructured(width), Unstructured(height)});
}

struct DeviceRig : RendererInputRig {
    DeviceRig() { load({make(BuiltinDeviceInfo, kPatch)}); }

    // Connected, Screen Size, Screen Scale, Is iPad, Is Portrait, Uses a Mouse, Device.
    std::vector<Value> outputs() {
        std::vector<Value> values;
        for (const std::uint64_t tag :
             {kDeviceInfoConnectedTag, kDeviceInfoScreenSizeTag, kDeviceInfoScreenScaleTag,
              kDeviceInfoIsTabletTag, kDeviceInfoIsPortraitTag, kDeviceInfoUsesMouseTag,
              kDeviceInfoDeviceTag}) {
            values.push_back(output(kPatch, tag));
        }
        return values;
    }
};

void expectOutputs(const std::vector<Value>& actual, const std::vector<Value>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t at = 0; at < actual.size(); ++at) {
        EXPECT_TRUE(identical(actual[at], expected[at])) << "output " << at;
    }
}

TEST(DeviceInfoPatch, RecordHasSevenOutputsAllDefaultingToFloatZero) {
    const Patch record = DeviceInfoPatch().prototypePatch();
    EXPECT_EQ(record.name, "Device Info");
    EXPECT_TRUE(record.inputs.empty());
    EXPECT_TRUE(record.editorData.empty());
    const std::uint64_t tags[] = {101, 102, 112, 110, 111, 114, 120};
    const char* names[] = {"Connected",   "Screen Size",  "Screen Scale", "Is iPad",
                           "Is Portrait", "Uses a Mouse", "Device"};
    ASSERT_EQ(record.outputs.size(), 7u);
    for (std::size_t at = 0; at < 7; ++at) {
        EXPECT_EQ(record.outputs[at].tag, tags[at]);
        EXPECT_EQ(record.outputs[at].name, names[at]);
        EXPECT_TRUE(identical(record.outputs[at].defaultValue, Value()));
    }
}

TEST(DeviceInfoPatch, WithoutADeviceEverythingIsFalseZeroOrEmpty) {
    DeviceRig rig;
    rig.step();
    expectOutputs(rig.outputs(), {Value(false), Value(FloatVec2{0.0, 0.0}), Value(0.0), Value(false),
                                  Value(false), Value(false), Value("")});
}

TEST(DeviceInfoPatch, ReadsTheConfiguredDevice) {
    struct Row {
        const char* name;
        Unstructured::Map entries;
        std::vector<Value> expected;
    };
    const Row rows[] = {
        {"a phone",
         {{"screenSize", size(375, 667)},
          {"screenScale", Unstructured(2LL)},
          {"key", Unstructured("phone-8")},
          {"mouseInput", Unstructured(0LL)},
          {"displayName", Unstructured("Phone 8")},
          {"platform", Unstructured("other keys are ignored")}},
         {Value(false), Value(FloatVec2{375.0, 667.0}), Value(2.0), Value(false), Value(true), Value(false),
          Value("Phone 8")}},
        {"a tablet held sideways with a mouse",
         {{"screenSize", size(1024, 768)},
          {"screenScale", Unstructured(1.5)},
          {"key", Unstructured("iPadPro")},
          {"mouseInput", Unstructured(1LL)}},
         {Value(false), Value(FloatVec2{1024.0, 768.0}), Value(1.5), Value(true), Value(false), Value(true),
          Value("")}},
        {"a square screen, a lower-case key and half a mouse",
         {{"screenSize", size(500, 500)}, {"key", Unstructured("ipad")}, {"mouseInput", Unstructured(0.5)}},
         {Value(false), Value(FloatVec2{500.0, 500.0}), Value(0.0), Value(false), Value(false), Value(false),
          Value("")}},
        {"a key of three characters and a size as a map",
         {{"screenSize", device({{"X", Unstructured(10.0)}, {"Y", Unstructured(20.0)}})},
          {"key", Unstructured("iPa")}},
         {Value(false), Value(FloatVec2{10.0, 20.0}), Value(0.0), Value(false), Value(true), Value(false),
          Value("")}},
        {"entries of the wrong kinds",
         {{"screenSize", Unstructured("375x667")},
          {"screenScale", Unstructured("2")},
          {"key", Unstructured(7LL)},
          {"displayName", Unstructured(3.0)}},
         {Value(false), Value(FloatVec2{0.0, 0.0}), Value(0.0), Value(false), Value(false), Value(false),
          Value("")}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DeviceRig rig;
        rig.config().set("deviceInfo", device(row.entries));
        rig.step();
        expectOutputs(rig.outputs(), row.expected);
    }
    // A setting that is not a map reads as no device.
    DeviceRig rig;
    rig.config().set("deviceInfo", Unstructured(Unstructured::Array{Unstructured(1LL)}));
    rig.step();
    EXPECT_TRUE(identical(rig.outputs()[1], Value(FloatVec2{0.0, 0.0})));
}

TEST(DeviceInfoPatch, EvaluatesOnlyInItsFirstFrameAndInTheFrameAfterAnySetting) {
    DeviceRig rig;
    rig.config().set("deviceInfo", device({{"displayName", Unstructured("First")}}));
    rig.step();
    EXPECT_TRUE(identical(rig.outputs()[6], Value("First")));

    // Changed behind the configuration's back: nothing tells the patch, so it keeps its outputs.
    rig.config().settings["deviceInfo"] = device({{"displayName", Unstructured("Second")}});
    rig.step(3);
    EXPECT_TRUE(identical(rig.outputs()[6], Value("First")));

    // Setting any key, even to the value it had, is a change: the next frame evaluates, the one after not.
    rig.config().set("resourceCachePath", Unstructured());
    rig.step();
    EXPECT_TRUE(identical(rig.outputs()[6], Value("Second")));
    rig.config().settings["deviceInfo"] = device({{"displayName", Unstructured("Third")}});
    rig.step();
    EXPECT_TRUE(identical(rig.outputs()[6], Value("Second")));

    // Set between frames: the outputs change in the first frame begun after it, not before.
    rig.config().set("deviceInfo", device({{"displayName", Unstructured("Fourth")}}));
    EXPECT_TRUE(identical(rig.outputs()[6], Value("Second")));
    rig.step();
    EXPECT_TRUE(identical(rig.outputs()[6], Value("Fourth")));
}

TEST(DeviceInfoPatch, AnEngineWhoseConfigurationWasNeverSetEvaluatesItOnlyOnce) {
    DeviceRig rig;
    EXPECT_EQ(rig.evaluator().getLastFrameNumberConfigUpdated(), 0u) << "a defined start, not garbage";
    rig.step();
    EXPECT_TRUE(identical(rig.outputs()[6], Value("")));
    rig.config().settings["deviceInfo"] = device({{"displayName", Unstructured("Unseen")}});
    rig.step(3);
    EXPECT_TRUE(identical(rig.outputs()[6], Value("")));
}

} // namespace
} // namespace kelvo::engine
