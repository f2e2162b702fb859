#include "Engine/builtin_registration.h"

#include "Engine/editor_data.h"
#include "Engine/evaluator/builtin_registry.h"
#include "Engine/evaluator/patch_prototype.h"
#include "Engine/id_generator.h"

// Headers of the builtin kinds, one per family, in the order their rows first appear below.
#include "Engine/builtins/math_operators.h"
#include "Engine/builtins/trigonometry.h"
#include "Engine/builtins/math_unary.h"
#include "Engine/builtins/transition.h"
#include "Engine/builtins/round_progress.h"
#include "Engine/builtins/clip_equals.h"
#include "Engine/builtins/compare_patches.h"
#include "Engine/builtins/logic_patches.h"
#include "Engine/builtins/option_picker.h"
#include "Engine/builtins/option_sender.h"
#include "Engine/builtins/switch_patches.h"
#include "Engine/builtins/pointer_patches.h"
#include "Engine/builtins/time_patches.h"
#include "Engine/builtins/date_time_formatter.h"
#include "Engine/builtins/bouncy.h"
#include "Engine/builtins/bouncy_converter.h"
#include "Engine/builtins/device_info_patch.h"
#include "Engine/builtins/keyboard_patches.h"
#include "Engine/builtins/smooth_value.h"
#include "Engine/builtins/easing_patches.h"
#include "Engine/builtins/repeating_animation.h"
#include "Engine/builtins/delay_patches.h"
#include "Engine/builtins/pulse_patches.h"
#include "Engine/builtins/momentum_scrolling.h"
#include "Engine/builtins/sample_hold.h"
#include "Engine/builtins/counter.h"
#include "Engine/builtins/random.h"
#include "Engine/builtins/combiner_patches.h"
#include "Engine/builtins/shape_patches.h"
#include "Engine/builtins/splitter.h"
#include "Engine/builtins/wireless.h"
#include "Engine/builtins/group_io.h"
#include "Engine/builtins/patch_prototype_provider.h"
#include "Engine/builtins/vector_pack.h"
#include "Engine/builtins/vector_unpack.h"
#include "Engine/builtins/color_patches.h"
#include "Engine/builtins/layer_patch.h"
#include "Engine/builtins/fill_layer_patches.h"
#include "Engine/builtins/media_layer_patches.h"
#include "Engine/builtins/shape_layer_patch.h"
#include "Engine/builtins/text_layer_patch.h"
#include "Engine/builtins/layer_info_patch.h"
#include "Engine/builtins/media_info_patches.h"
#include "Engine/builtins/text_input_patches.h"
#include "Engine/builtins/interaction_patches.h"
#include "Engine/builtins/sound_player.h"
#include "Engine/builtins/capture_patches.h"
#include "Engine/builtins/text_size.h"
#include "Engine/builtins/text_patches.h"
#include "Engine/builtins/browser_patches.h"
#include "Engine/builtins/motion_patch.h"
#include "Engine/builtins/loop_patches.h"
#include "Engine/builtins/data_file_patch.h"
#include "Engine/builtins/typed_loop_patches.h"
#include "Engine/builtins/structure_patches.h"
#include "Engine/builtins/structure_formatter.h"

#include <utility>

namespace kelvo::engine {

namespace {

std::vector<std::string> withGroupWord(std::vector<std::string> aliases, const char* word) {
    aliases.emplace_back(word);
    return aliases;
}

} // namespace

void registerBuiltinKind(BuiltinRegistry& registry, IIdGenerator& idGenerator, Builtin builtin,
                         std::unique_ptr<PatchPrototype> prototype) {
    PatchPrototype& object = *prototype;
    registry.registerBuiltin(builtin, std::move(prototype));
    registry.registerBuiltinPrototypes(builtin, idGenerator, object.prototypePatches());
}

std::vector<std::string> mathAliases(std::vector<std::string> aliases) {
    return withGroupWord(std::move(aliases), kEditorDataLibraryInfoAliasMath);
}

std::vector<std::string> conditionalAliases(std::vector<std::string> aliases) {
    return withGroupWord(std::move(aliases), kEditorDataLibraryInfoAliasConditional);
}

std::vector<std::string> logicAliases(std::vector<std::string> aliases) {
    return withGroupWord(std::move(aliases), kEditorDataLibraryInfoAliasLogic);
}

// One line per kind, in library order (builtinRegistrationOrder).
void registerBuiltinKinds(BuiltinRegistry& registry, IIdGenerator& idGenerator) {
    using Strings = std::vector<std::string>;
    const auto add = [&](Builtin builtin, std::unique_ptr<PatchPrototype> prototype) {
        registerBuiltinKind(registry, idGenerator, builtin, std::move(prototype));
    };
    // Records-only kinds: their records go under the splitter's id, which keeps the splitter's object.
    const auto addRecords = [&](Builtin builtin, std::vector<Patch> records) {
        registry.registerBuiltinPrototypes(builtin, idGenerator, records);
    };
    const Strings none;

    // clang-format off
    // Arithmetic and comparison operators carry their library names, aliases, hotkeys and tags.
    add(BuiltinMathAdd, std::make_unique<MathPatch<plus_op>>("+", mathAliases({"Add", "Plus"}), Strings{"=", "+"}, none));
    add(BuiltinMathSub, std::make_unique<MathPatch<minus_op>>("-", mathAliases({"Subtract", "Minus"}), Strings{"-"}, none));
    add(BuiltinMathMul, std::make_unique<MathPatch<mult_op>>("\u00d7", mathAliases({"Multiply", "Times"}), Strings{"x", "*"}, none));
    add(BuiltinMathDiv, std::make_unique<MathPatch<div_op>>("\u2215", mathAliases({"Divide", "Over", "\u00f7"}), Strings{"/"}, none));
    add(BuiltinMathMod, std::make_unique<MathPatch<mod_op>>("Mod", mathAliases({"Modulo", "Remainder"}), Strings{"%"}, Strings{kEditorDataLibraryInfoTagUnimportant}));
    add(BuiltinMathMin, std::make_unique<MathPatch<min_op>>("Min", mathAliases({"Minimum"}), none, none));
    add(BuiltinMathMax, std::make_unique<MathPatch<max_op>>("Max", mathAliases({"Maximum"}), none, none));
    add(BuiltinMathAtan, std::make_unique<ArctangentPatch>());
    add(BuiltinMathSin, std::make_unique<SinePatch>());
    add(BuiltinMathCos, std::make_unique<CosinePatch>());
    add(BuiltinMathLength, std::make_unique<MathPatchUnary<length_op>>("Length", Strings{"Distance"}, none, none));
    add(BuiltinTransition, std::make_unique<TransitionPatch>());
    add(BuiltinProgress, std::make_unique<ProgressPatch>());
    add(BuiltinRange, std::make_unique<ClipPatch>());
    add(BuiltinMathRound, std::make_unique<RoundPatch>());
    add(BuiltinMathPow, std::make_unique<MathPatch<pow_op>>("Power", mathAliases({"Exponent", "Squared", "Cubed"}), none, none));
    add(BuiltinMathSqrt, std::make_unique<MathPatchUnary<sqrt_op>>("\u221a", mathAliases({"Square Root", "Root", "sqrt"}), none, none));
    add(BuiltinMathAbs, std::make_unique<MathPatchUnary<abs_op>>("Absolute Value", Strings{"abs", "|"}, none, none));
    add(BuiltinCompareEq, std::make_unique<ComparePatch<eq_op>>("Equals Exactly", conditionalAliases({"="}), none, Strings{kEditorDataLibraryInfoTagUnimportant}));
    add(BuiltinCompareGt, std::make_unique<ComparePatch<gt_op>>("Greater Than", conditionalAliases({">", "Bigger Than", "More Than"}), Strings{">"}, none));
    add(BuiltinCompareLt, std::make_unique<ComparePatch<lt_op>>("Less Than", conditionalAliases({"<", "Smaller Than", "Fewer Than"}), Strings{"<"}, none));
    add(BuiltinCompareGteq, std::make_unique<ComparePatch<gteq_op>>("Greater or Equal", conditionalAliases({">=", "Greater Than or Equal To", "Bigger Than or Equal To", "More Than or Equal To"}), none, none));
    add(BuiltinCompareLteq, std::make_unique<ComparePatch<lteq_op>>("Less or Equal", conditionalAliases({"<=", "Less Than or Equal To", "Smaller Than or Equal To", "Fewer Than or Equal To"}), none, none));
    add(BuiltinCompareEqualApprox, std::make_unique<CompareEqualsApproxPatch>());
    add(BuiltinLogicOr, std::make_unique<MathPatch<or_op>>("Or", logicAliases({}), Strings{"O", "|"}, Strings{kEditorDataLibraryInfoTagImportant}));
    add(BuiltinLogicAnd, std::make_unique<MathPatch<and_op>>("And", logicAliases({}), Strings{"A", "&"}, Strings{kEditorDataLibraryInfoTagImportant}));
    add(BuiltinLogicNot, std::make_unique<MathPatchUnary<not_op>>("Not", logicAliases({"!"}), Strings{"N", "!"}, Strings{kEditorDataLibraryInfoTagImportant}));

    add(BuiltinMultiplexer, std::make_unique<OptionPickerPatch>());
    add(BuiltinDemultiplexer, std::make_unique<OptionSenderPatch>());
    add(BuiltinIndexSwitch, std::make_unique<OptionSwitchPatch>());
    add(BuiltinMouse, std::make_unique<MousePatch>());
    add(BuiltinTime, std::make_unique<TimePatch>());
    add(BuiltinTimeDevice, std::make_unique<DeviceTimePatch>());
    add(BuiltinTimeFormatter, std::make_unique<DateTimeFormatterPatch>());
    add(BuiltinDeviceInfo, std::make_unique<DeviceInfoPatch>());
    add(BuiltinDeviceButton, std::make_unique<DeviceButtonPatch>());
    add(BuiltinSwitch, std::make_unique<SwitchPatch>());
    add(BuiltinBouncy, std::make_unique<BouncyPatch>());
    add(BuiltinBouncyConverter, std::make_unique<BouncyConverterPatch>());
    add(BuiltinSmoothValue, std::make_unique<SmoothPatch>());
    add(BuiltinClassicAnimation, std::make_unique<ClassicAnimationPatch>());
    add(BuiltinRepeatingMotion, std::make_unique<RepeatingMotionPatch>());
    add(BuiltinCurve, std::make_unique<CurvePatch>());
    add(BuiltinDelay1, std::make_unique<DelayOnePatch>());
    add(BuiltinDelay, std::make_unique<DelayPatch>());
    add(BuiltinPulse, std::make_unique<PulsePatch>());
    add(BuiltinRepeatingPulse, std::make_unique<RepeatingPulsePatch>());
    add(BuiltinPulseOnStart, std::make_unique<PulseOnStartPatch>());
    add(BuiltinWaitTimer, std::make_unique<WaitPatch>());
    add(BuiltinMomentumScrolling, std::make_unique<MomentumScrollingPatch>());
    add(BuiltinSample, std::make_unique<SampleHoldPatch>());
    add(BuiltinCounter, std::make_unique<CounterPatch>());
    add(BuiltinRandom, std::make_unique<RandomPatch>());
    add(BuiltinLayerCombiner, std::make_unique<CombinerPatch>());
    add(BuiltinLayerCombinerBasic, std::make_unique<CombinerBasicPatch>());
    add(BuiltinShapeRoundRect, std::make_unique<ShapeRoundRect>());
    add(BuiltinShapeCircle, std::make_unique<ShapeCircle>());
    add(BuiltinShapeTriangle, std::make_unique<ShapeTriangle>());
    add(BuiltinShapeUnion, std::make_unique<ShapeUnion>());
    add(BuiltinShapeEllipse, std::make_unique<ShapeEllipse>());
    add(BuiltinSplitter, std::make_unique<SplitterPatch>());
    addRecords(BuiltinSplitter, PatchPrototypeProvider<WirelessBroadcasterPatch>().prototypePatches());
    addRecords(BuiltinSplitter, PatchPrototypeProvider<WirelessReceiverPatch>().prototypePatches());
    addRecords(BuiltinSplitter, PatchPrototypeProvider<GroupInputPatch>().prototypePatches());
    addRecords(BuiltinSplitter, PatchPrototypeProvider<GroupOutputPatch>().prototypePatches());
    add(BuiltinPoint, std::make_unique<MakeVec2Patch>());
    add(BuiltinPoint3D, std::make_unique<MakeVec3Patch>());
    add(BuiltinVec4, std::make_unique<MakeVec4Patch>());
    add(BuiltinGetPoint, std::make_unique<GetVec2Patch>());
    add(BuiltinGetPoint3D, std::make_unique<GetVec3Patch>());
    add(BuiltinGetVec4, std::make_unique<GetVec4Patch>());
    add(BuiltinColorRgb, std::make_unique<ColorFromRGB>());
    add(BuiltinColorHsl, std::make_unique<ColorFromHSL>());
    add(BuiltinColorHex, std::make_unique<ColorFromHex>());
    add(BuiltinColorToRgb, std::make_unique<ColorToRGB>());
    add(BuiltinColorToHsl, std::make_unique<ColorToHSL>());
    add(BuiltinColorToHex, std::make_unique<ColorToHex>());
    add(BuiltinLayerLayer, std::make_unique<LayerPatch>());
    add(BuiltinLayerSublayerPlaceholder, std::make_unique<SublayerPlaceholderLayerPatch>());
    add(BuiltinLayerVideo, std::make_unique<VideoLayerPatch>());
    add(BuiltinLayerShape, std::make_unique<ShapeLayerPatch>());
    add(BuiltinLayerModel, std::make_unique<ModelLayerPatch>());
    add(BuiltinLayerText, std::make_unique<TextLayerPatch>());
    add(BuiltinLayerFill, std::make_unique<FillLayerPatch>());
    add(BuiltinLayerParticle, std::make_unique<ParticleLayerPatch>());
    add(BuiltinLayerGradient, std::make_unique<GradientLayerPatch>());
    add(BuiltinLayerSize, std::make_unique<LayerInfoPatch>());
    add(BuiltinLayerImageInfo, std::make_unique<ImageInfoPatch>());
    add(BuiltinLayerBlur, std::make_unique<BlurLayerPatch>());
    add(BuiltinLayerTextInput, std::make_unique<TextInputLayerPatch>());
    add(BuiltinLayerInteraction, std::make_unique<InteractionPatch>());
    add(BuiltinLayerHover, std::make_unique<HoverPatch>());
    add(BuiltinLayerVideoInfo, std::make_unique<VideoInfoPatch>());
    add(BuiltinLayerTextInputInfo, std::make_unique<TextInputInfoPatch>());
    add(BuiltinSoundPlayer, std::make_unique<SoundPlayerPatch>());
    add(BuiltinHapticPlayer, std::make_unique<HapticPlayerPatch>());
    add(BuiltinCamera, std::make_unique<CameraPatch>());
    add(BuiltinMicrophone, std::make_unique<MicrophonePatch>());
    add(BuiltinTextSize, std::make_unique<TextSizePatch>());
    add(BuiltinTextLength, std::make_unique<TextLengthPatch>());
    add(BuiltinTextSubstring, std::make_unique<TextSubstringPatch>());
    add(BuiltinTrackpad, std::make_unique<TrackpadPatch>());
    add(BuiltinTouches, std::make_unique<TouchesPatch>());
    add(BuiltinKeyboard, std::make_unique<KeyboardPatch>());
    add(BuiltinBrowserChrome, std::make_unique<BrowserChromePatch>());
    add(BuiltinBrowserButtons, std::make_unique<BrowserButtonsPatch>());
    add(BuiltinMotion, std::make_unique<MotionPatch>());
    add(BuiltinStructureFormat, std::make_unique<StructureFormatter>());
    add(BuiltinStructureArrayIndex, std::make_unique<ArrayIndexPatch>());
    add(BuiltinStructureArrayAppend, std::make_unique<ArrayAppendPatch>());
    add(BuiltinStructureDictionaryKey, std::make_unique<ObjectForKeyPatch>());
    add(BuiltinStructureCount, std::make_unique<ArrayCountPatch>());
    add(BuiltinStructureDictionaryWithPortNames, std::make_unique<PortNameDictionaryPatch>());
    add(BuiltinStructureArrayBuilder, std::make_unique<ArrayBuilderPatch>());
    add(BuiltinStructureSubarray, std::make_unique<SubarrayPatch>());
    add(BuiltinLoop, std::make_unique<LoopPatch>());
    add(BuiltinLoopSum, std::make_unique<LoopSumPatch>());
    add(BuiltinLoopFromArray, std::make_unique<ArrayToLoopPatch>());
    add(BuiltinDataFile, std::make_unique<DataFilePatch>());
    add(BuiltinLoopSelect, std::make_unique<LoopFilterPatch>());
    add(BuiltinLoopAny, std::make_unique<LoopAnyPatch>());
    add(BuiltinLoopToArray, std::make_unique<LoopToArrayPatch>());
    add(BuiltinLoopBuilder, std::make_unique<LoopBuilderPatch>());
    add(BuiltinLoopCount, std::make_unique<LoopCountPatch>());
    add(BuiltinLoopSelectReorder, std::make_unique<LoopSelectPatch>());
    // clang-format on
}

} // namespace kelvo::engine
