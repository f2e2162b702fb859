// BuiltinRegistry: the one prototype object of every builtin patch kind, by Builtin id, and the library of
// prototype records the engine offers to the editor. Beside it, the fixed table of Builtin ids and the
// prototype identifiers ("builtin.math.add") that name the kinds in records and documents.
//
// The engine fills the registry once at start-up, kind after kind in builtinRegistrationOrder(), and
// empties it when it shuts down. An id nobody registered is served by prototypeNull, so a document naming
// an unknown kind loads and runs with that patch inert.

#pragma once

#include "Engine/evaluator/patch_prototype.h"

#include "Base/patch.h"

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace kelvo::engine {

class IIdGenerator;

// ---- Builtin ids, grouped by thousands into families. The comment names the kind registered under
// each id; a few ids have an identifier but no kind.

// math
inline constexpr Builtin BuiltinMathAdd = 1000;    // MathPatch<plus_op>
inline constexpr Builtin BuiltinMathSub = 1001;    // MathPatch<minus_op>
inline constexpr Builtin BuiltinMathMul = 1002;    // MathPatch<mult_op>
inline constexpr Builtin BuiltinMathDiv = 1003;    // MathPatch<div_op>
inline constexpr Builtin BuiltinMathMod = 1004;    // MathPatch<mod_op>
inline constexpr Builtin BuiltinMathMin = 1005;    // MathPatch<min_op>
inline constexpr Builtin BuiltinMathMax = 1006;    // MathPatch<max_op>
inline constexpr Builtin BuiltinTransition = 1007; // TransitionPatch
inline constexpr Builtin BuiltinProgress = 1008;   // ProgressPatch
inline constexpr Builtin BuiltinRange = 1009;      // ClipPatch
inline constexpr Builtin BuiltinMathRound = 1010;  // RoundPatch
inline constexpr Builtin BuiltinMathLength = 1011; // MathPatchUnary<length_op>
inline constexpr Builtin BuiltinMathAtan = 1012;   // ArctangentPatch
inline constexpr Builtin BuiltinMathSin = 1013;    // SinePatch
inline constexpr Builtin BuiltinMathCos = 1014;    // CosinePatch
inline constexpr Builtin BuiltinMathPow = 1015;    // MathPatch<pow_op>
inline constexpr Builtin BuiltinMathSqrt = 1016;   // MathPatchUnary<sqrt_op>
inline constexpr Builtin BuiltinMathAbs = 1017;    // MathPatchUnary<abs_op>

// logic
inline constexpr Builtin BuiltinLogicOr = 2000;  // MathPatch<or_op>
inline constexpr Builtin BuiltinLogicAnd = 2001; // MathPatch<and_op>
inline constexpr Builtin BuiltinLogicNot = 2002; // MathPatchUnary<not_op>

// comparison
inline constexpr Builtin BuiltinCompareEq = 3000;          // ComparePatch<eq_op>
inline constexpr Builtin BuiltinCompareGt = 3001;          // ComparePatch<gt_op>
inline constexpr Builtin BuiltinCompareLt = 3002;          // ComparePatch<lt_op>
inline constexpr Builtin BuiltinCompareGteq = 3003;        // ComparePatch<gteq_op>
inline constexpr Builtin BuiltinCompareLteq = 3004;        // ComparePatch<lteq_op>
inline constexpr Builtin BuiltinCompareEqualApprox = 3005; // CompareEqualsApproxPatch

// state
inline constexpr Builtin BuiltinMultiplexer = 4000;        // OptionPickerPatch
inline constexpr Builtin BuiltinSplitter = 4001;           // SplitterPatch
inline constexpr Builtin BuiltinDelay1 = 4002;             // DelayOnePatch
inline constexpr Builtin BuiltinSwitch = 4003;             // SwitchPatch
inline constexpr Builtin BuiltinBouncy = 4004;             // BouncyPatch
inline constexpr Builtin BuiltinPulse = 4005;              // PulsePatch
inline constexpr Builtin BuiltinSample = 4006;             // SampleHoldPatch
inline constexpr Builtin BuiltinCounter = 4007;            // CounterPatch
inline constexpr Builtin BuiltinRepeatingPulse = 4008;     // RepeatingPulsePatch
inline constexpr Builtin BuiltinDelay = 4009;              // DelayPatch
inline constexpr Builtin BuiltinMomentumScrolling = 4010;  // MomentumScrollingPatch
inline constexpr Builtin BuiltinBouncyConverter = 4011;    // BouncyConverterPatch
inline constexpr Builtin BuiltinIndexSwitch = 4012;        // OptionSwitchPatch
inline constexpr Builtin BuiltinSmoothValue = 4013;        // SmoothPatch
inline constexpr Builtin BuiltinClassicAnimation = 4014;   // ClassicAnimationPatch
inline constexpr Builtin BuiltinRepeatingMotion = 4015;    // RepeatingMotionPatch
inline constexpr Builtin BuiltinCurve = 4016;              // CurvePatch
inline constexpr Builtin BuiltinRandom = 4017;             // RandomPatch
inline constexpr Builtin BuiltinLayerCombiner = 4018;      // CombinerPatch
inline constexpr Builtin BuiltinLayerCombinerBasic = 4019; // CombinerBasicPatch
inline constexpr Builtin BuiltinDemultiplexer = 4020;      // OptionSenderPatch
inline constexpr Builtin BuiltinPulseOnStart = 4021;       // PulseOnStartPatch
inline constexpr Builtin BuiltinWaitTimer = 4022;          // WaitPatch

// input
inline constexpr Builtin BuiltinTime = 5000;           // TimePatch
inline constexpr Builtin BuiltinMouse = 5001;          // MousePatch
inline constexpr Builtin BuiltinDeviceInfo = 5002;     // DeviceInfoPatch
inline constexpr Builtin BuiltinTrackpad = 5003;       // TrackpadPatch
inline constexpr Builtin BuiltinKeyboard = 5004;       // KeyboardPatch
inline constexpr Builtin BuiltinTouches = 5005;        // TouchesPatch
inline constexpr Builtin BuiltinBrowserChrome = 5006;  // BrowserChromePatch
inline constexpr Builtin BuiltinBrowserButtons = 5007; // BrowserButtonsPatch
inline constexpr Builtin BuiltinMotion = 5008;         // MotionPatch
inline constexpr Builtin BuiltinTimeFormatter = 5009;  // DateTimeFormatterPatch
inline constexpr Builtin BuiltinTimeDevice = 5010;     // DeviceTimePatch
inline constexpr Builtin BuiltinDeviceButton = 5011;   // DeviceButtonPatch

// shape
inline constexpr Builtin BuiltinShapeRoundRect = 6000; // ShapeRoundRect
inline constexpr Builtin BuiltinShapeRect = 6001;      // no registered kind
inline constexpr Builtin BuiltinShapeCircle = 6002;    // ShapeCircle
inline constexpr Builtin BuiltinShapeTriangle = 6003;  // ShapeTriangle
inline constexpr Builtin BuiltinShapeEllipse = 6004;   // ShapeEllipse
inline constexpr Builtin BuiltinShapeTransform = 6100; // no registered kind
inline constexpr Builtin BuiltinShapeUnion = 6101;     // ShapeUnion

// layer
inline constexpr Builtin BuiltinLayerLayer = 7000;               // LayerPatch
inline constexpr Builtin BuiltinLayerShape = 7001;               // ShapeLayerPatch
inline constexpr Builtin BuiltinLayerText = 7002;                // TextLayerPatch
inline constexpr Builtin BuiltinLayerModel = 7003;               // ModelLayerPatch
inline constexpr Builtin BuiltinLayerFill = 7004;                // FillLayerPatch
inline constexpr Builtin BuiltinLayerParticle = 7005;            // ParticleLayerPatch
inline constexpr Builtin BuiltinLayerGradient = 7006;            // GradientLayerPatch
inline constexpr Builtin BuiltinLayerVideo = 7007;               // VideoLayerPatch
inline constexpr Builtin BuiltinLayerSublayerPlaceholder = 7008; // SublayerPlaceholderLayerPatch
inline constexpr Builtin BuiltinLayerBlur = 7009;                // BlurLayerPatch
inline constexpr Builtin BuiltinLayerTextInput = 7010;           // TextInputLayerPatch
inline constexpr Builtin BuiltinLayerSize = 7100;                // LayerInfoPatch
inline constexpr Builtin BuiltinLayerVideoInfo = 7101;           // VideoInfoPatch
inline constexpr Builtin BuiltinSoundPlayer = 7102;              // SoundPlayerPatch
inline constexpr Builtin BuiltinCamera = 7103;                   // CameraPatch
inline constexpr Builtin BuiltinMicrophone = 7104;               // MicrophonePatch
inline constexpr Builtin BuiltinLayerImageInfo = 7105;           // ImageInfoPatch
inline constexpr Builtin BuiltinFaceDetection = 7106;            // no registered kind
inline constexpr Builtin BuiltinLayerTextInputInfo = 7107;       // TextInputInfoPatch
inline constexpr Builtin BuiltinHapticPlayer = 7108;             // HapticPlayerPatch
inline constexpr Builtin BuiltinTextSize = 7200;                 // TextSizePatch
inline constexpr Builtin BuiltinTextLength = 7201;               // TextLengthPatch
inline constexpr Builtin BuiltinTextSubstring = 7202;            // TextSubstringPatch

// interaction
inline constexpr Builtin BuiltinLayerInteraction = 7500; // InteractionPatch
inline constexpr Builtin BuiltinLayerHover = 7501;       // HoverPatch

// vector
inline constexpr Builtin BuiltinPoint = 8000;      // MakeVec2Patch
inline constexpr Builtin BuiltinPoint3D = 8001;    // MakeVec3Patch
inline constexpr Builtin BuiltinVec4 = 8002;       // MakeVec4Patch
inline constexpr Builtin BuiltinGetPoint = 8003;   // GetVec2Patch
inline constexpr Builtin BuiltinGetPoint3D = 8004; // GetVec3Patch
inline constexpr Builtin BuiltinGetVec4 = 8005;    // GetVec4Patch
inline constexpr Builtin BuiltinColorRgb = 8006;   // ColorFromRGB
inline constexpr Builtin BuiltinColorHsl = 8007;   // ColorFromHSL
inline constexpr Builtin BuiltinColorToRgb = 8008; // ColorToRGB
inline constexpr Builtin BuiltinColorToHsl = 8009; // ColorToHSL
inline constexpr Builtin BuiltinColorHex = 8010;   // ColorFromHex
inline constexpr Builtin BuiltinColorToHex = 8011; // ColorToHex

// structure
inline constexpr Builtin BuiltinStructureFormat = 9001;                  // StructureFormatter
inline constexpr Builtin BuiltinStructureArrayIndex = 9002;              // ArrayIndexPatch
inline constexpr Builtin BuiltinStructureDictionaryKey = 9003;           // ObjectForKeyPatch
inline constexpr Builtin BuiltinStructureCount = 9004;                   // ArrayCountPatch
inline constexpr Builtin BuiltinStructureDictionaryWithPortNames = 9005; // PortNameDictionaryPatch
inline constexpr Builtin BuiltinStructureArrayAppend = 9006;             // ArrayAppendPatch
inline constexpr Builtin BuiltinStructureArrayBuilder = 9007;            // ArrayBuilderPatch
inline constexpr Builtin BuiltinStructureSubarray = 9008;                // SubarrayPatch
inline constexpr Builtin BuiltinDataFile = 9009;                         // DataFilePatch

// loop
inline constexpr Builtin BuiltinLoop = 10000;              // LoopPatch
inline constexpr Builtin BuiltinLoopSum = 10001;           // LoopSumPatch
inline constexpr Builtin BuiltinLoopFromArray = 10004;     // ArrayToLoopPatch
inline constexpr Builtin BuiltinLoopSelect = 10005;        // LoopFilterPatch
inline constexpr Builtin BuiltinLoopAny = 10006;           // LoopAnyPatch
inline constexpr Builtin BuiltinLoopToArray = 10007;       // LoopToArrayPatch
inline constexpr Builtin BuiltinLoopBuilder = 10008;       // LoopBuilderPatch
inline constexpr Builtin BuiltinLoopCount = 10009;         // LoopCountPatch
inline constexpr Builtin BuiltinLoopSelectReorder = 10010; // LoopSelectPatch

// network
inline constexpr Builtin BuiltinNetworkRequest = 11000; // no registered kind

class BuiltinRegistry {
  public:
    using Prototypes = std::map<Builtin, std::unique_ptr<PatchPrototype>>;

    BuiltinRegistry() = default;
    BuiltinRegistry(const BuiltinRegistry&) = delete;
    BuiltinRegistry& operator=(const BuiltinRegistry&) = delete;

    // Inserts the kind, or replaces (and destroys) the one registered under that id.
    void registerBuiltin(Builtin builtin, std::unique_ptr<PatchPrototype> prototype);
    // Appends a copy of each record with a fresh id, the Builtin, and (when its own is empty) the
    // Builtin's prototype identifier. Records already registered are not looked at.
    void registerBuiltinPrototypes(Builtin builtin, IIdGenerator& idGenerator,
                                   const std::vector<Patch>& patches);
    // Destroys every prototype object and forgets every record.
    void unregisterAllBuiltins();

    // In ascending Builtin order.
    const Prototypes& builtins() const { return prototypes_; }
    // In registration order.
    const std::vector<Patch>& prototypePatches() const { return prototypePatches_; }
    // The kind registered under the id, or prototypeNull.
    PatchPrototype* builtin(Builtin builtin) const;

    // Grows whenever a prototype object is registered, replaced or destroyed, so that whoever keeps
    // prototype pointers (the evaluator does, per patch) knows when to look them up again.
    std::uint64_t generation() const { return generation_; }

  private:
    Prototypes prototypes_;
    std::vector<Patch> prototypePatches_;
    std::uint64_t generation_ = 0;
};

// The prototype identifier of a Builtin, or "" for an id outside the tables (every id above 32767).
std::string temporaryUpgradeBuiltinToPrototype(Builtin builtin);

// The Builtins of the registered kinds in the order the engine registers them at start-up (also the order
// of their records in prototypePatches). Right after BuiltinSplitter the engine also registers, under
// that id, the records of the wireless broadcaster, wireless receiver, group input and group output.
std::span<const Builtin> builtinRegistrationOrder();

} // namespace kelvo::engine
