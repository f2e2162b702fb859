#include "Engine/evaluator/builtin_registry.h"

#include "Engine/id_generator.h"

#include <array>
#include <utility>

namespace kelvo::engine {

void BuiltinRegistry::registerBuiltin(Builtin builtin, std::unique_ptr<PatchPrototype> prototype) {
    prototypes_[builtin] = std::move(prototype);
    ++generation_;
}

void BuiltinRegistry::registerBuiltinPrototypes(Builtin builtin, IIdGenerator& idGenerator,
                                                const std::vector<Patch>& patches) {
    for (const Patch& patch : patches) {
        Patch& record = prototypePatches_.emplace_back(patch);
        record.identifier = idGenerator.generateId();
        record.builtin = builtin;
        if (record.prototype.empty()) {
            record.prototype = temporaryUpgradeBuiltinToPrototype(builtin);
        }
    }
}

void BuiltinRegistry::unregisterAllBuiltins() {
    prototypes_.clear();
    prototypePatches_.clear();
    ++generation_;
}

PatchPrototype* BuiltinRegistry::builtin(Builtin builtin) const {
    const auto found = prototypes_.find(builtin);
    if (found == prototypes_.end() || !found->second) {
        return &prototypeNull;
    }
    return found->second.get();
}

std::string temporaryUpgradeBuiltinToPrototype(Builtin builtin) {
    // Read as a signed 16-bit number: nothing above 32767 has an identifier.
    const auto id = static_cast<std::int16_t>(builtin);
    if (id < 0) {
        return {};
    }
    switch (static_cast<Builtin>(id)) {
    case BuiltinMathAdd:
        return "builtin.math.add";
    case BuiltinMathSub:
        return "builtin.math.sub";
    case BuiltinMathMul:
        return "builtin.math.mul";
    case BuiltinMathDiv:
        return "builtin.math.div";
    case BuiltinMathMod:
        return "builtin.math.mod";
    case BuiltinMathMin:
        return "builtin.math.min";
    case BuiltinMathMax:
        return "builtin.math.max";
    case BuiltinTransition:
        return "builtin.transition";
    case BuiltinProgress:
        return "builtin.progress";
    case BuiltinRange:
        return "builtin.range";
    case BuiltinMathRound:
        return "builtin.math.round";
    case BuiltinMathLength:
        return "builtin.math.length";
    case BuiltinMathAtan:
        return "builtin.math.atan";
    case BuiltinMathSin:
        return "builtin.math.sin";
    case BuiltinMathCos:
        return "builtin.math.cos";
    case BuiltinMathPow:
        return "builtin.math.pow";
    case BuiltinMathSqrt:
        return "builtin.math.sqrt";
    case BuiltinMathAbs:
        return "builtin.math.abs";
    case BuiltinLogicOr:
        return "builtin.logic.or";
    case BuiltinLogicAnd:
        return "builtin.logic.and";
    case BuiltinLogicNot:
        return "builtin.logic.not";
    case BuiltinCompareEq:
        return "builtin.compare.eq";
    case BuiltinCompareGt:
        return "builtin.compare.gt";
    case BuiltinCompareLt:
        return "builtin.compare.lt";
    case BuiltinCompareGteq:
        return "builtin.compare.gteq";
    case BuiltinCompareLteq:
        return "builtin.compare.lteq";
    case BuiltinCompareEqualApprox:
        return "builtin.compare.equalApprox";
    case BuiltinMultiplexer:
        return "builtin.multiplexer";
    case BuiltinSplitter:
        return "builtin.splitter";
    case BuiltinDelay1:
        return "builtin.delay1";
    case BuiltinSwitch:
        return "builtin.switch";
    case BuiltinBouncy:
        return "builtin.bouncy";
    case BuiltinPulse:
        return "builtin.pulse";
    case BuiltinSample:
        return "builtin.sample";
    case BuiltinCounter:
        return "builtin.counter";
    case BuiltinRepeatingPulse:
        return "builtin.repeatingPulse";
    case BuiltinDelay:
        return "builtin.delay";
    case BuiltinMomentumScrolling:
        return "builtin.momentumScrolling";
    case BuiltinBouncyConverter:
        return "builtin.bouncyConverter";
    case BuiltinIndexSwitch:
        return "builtin.indexSwitch";
    case BuiltinSmoothValue:
        return "builtin.smoothValue";
    case BuiltinClassicAnimation:
        return "builtin.classicAnimation";
    case BuiltinRepeatingMotion:
        return "builtin.repeatingMotion";
    case BuiltinCurve:
        return "builtin.curve";
    case BuiltinRandom:
        return "builtin.random";
    case BuiltinDemultiplexer:
        return "builtin.demultiplexer";
    case BuiltinPulseOnStart:
        return "builtin.pulseOnStart";
    case BuiltinWaitTimer:
        return "builtin.waitTimer";
    case BuiltinTime:
        return "builtin.time";
    case BuiltinMouse:
        return "builtin.mouse";
    case BuiltinDeviceInfo:
        return "builtin.deviceInfo";
    case BuiltinTrackpad:
        return "builtin.trackpad";
    case BuiltinKeyboard:
        return "builtin.keyboard";
    case BuiltinTouches:
        return "builtin.touches";
    case BuiltinBrowserChrome:
        return "builtin.browser.chrome";
    case BuiltinBrowserButtons:
        return "builtin.browser.buttons";
    case BuiltinMotion:
        return "builtin.motion";
    case BuiltinTimeFormatter:
        return "builtin.time.formatter";
    case BuiltinTimeDevice:
        return "builtin.time.device";
    case BuiltinDeviceButton:
        return "builtin.deviceButton";
    case BuiltinShapeRoundRect:
        return "builtin.shape.roundRect";
    case BuiltinShapeRect:
        return "builtin.shape.rect";
    case BuiltinShapeCircle:
        return "builtin.shape.circle";
    case BuiltinShapeTriangle:
        return "builtin.shape.triangle";
    case BuiltinShapeEllipse:
        return "builtin.shape.ellipse";
    case BuiltinShapeTransform:
        return "builtin.shape.transform";
    case BuiltinShapeUnion:
        return "builtin.shape.union";
    case BuiltinLayerLayer:
        return "builtin.layer.layer";
    case BuiltinLayerShape:
        return "builtin.layer.shape";
    case BuiltinLayerText:
        return "builtin.layer.text";
    case BuiltinLayerModel:
        return "builtin.layer.model";
    case BuiltinLayerFill:
        return "builtin.layer.fill";
    case BuiltinLayerParticle:
        return "builtin.layer.particle";
    case BuiltinLayerGradient:
        return "builtin.layer.gradient";
    case BuiltinLayerVideo:
        return "builtin.layer.video";
    case BuiltinLayerSublayerPlaceholder:
        return "builtin.layer.sublayerPlaceholder";
    case BuiltinLayerBlur:
        return "private.layer.blur";
    case BuiltinLayerTextInput:
        return "builtin.layer.textInput";
    case BuiltinLayerSize:
        return "builtin.layer.size";
    case BuiltinLayerVideoInfo:
        return "builtin.layer.videoInfo";
    case BuiltinSoundPlayer:
        return "builtin.soundPlayer";
    case BuiltinCamera:
        return "builtin.camera";
    case BuiltinMicrophone:
        return "builtin.microphone";
    case BuiltinLayerImageInfo:
        return "builtin.layer.imageInfo";
    case BuiltinFaceDetection:
        return "builtin.faceDetection";
    case BuiltinLayerTextInputInfo:
        return "builtin.layer.textInput.info";
    case BuiltinHapticPlayer:
        return "builtin.hapticPlayer";
    case BuiltinTextSize:
        return "builtin.textSize";
    case BuiltinTextLength:
        return "builtin.textLength";
    case BuiltinTextSubstring:
        return "builtin.textSubstring";
    case BuiltinLayerInteraction:
        return "builtin.layer.interaction";
    case BuiltinLayerHover:
        return "builtin.layer.hover";
    case BuiltinPoint:
        return "builtin.point";
    case BuiltinPoint3D:
        return "builtin.point3D";
    case BuiltinVec4:
        return "builtin.vec4";
    case BuiltinGetPoint:
        return "builtin.getPoint";
    case BuiltinGetPoint3D:
        return "builtin.getPoint3D";
    case BuiltinGetVec4:
        return "builtin.getVec4";
    case BuiltinColorRgb:
        return "builtin.color.rgb";
    case BuiltinColorHsl:
        return "builtin.color.hsl";
    case BuiltinColorToRgb:
        return "builtin.color.toRgb";
    case BuiltinColorToHsl:
        return "builtin.color.toHsl";
    case BuiltinColorHex:
        return "builtin.color.hex";
    case BuiltinColorToHex:
        return "builtin.color.toHex";
    case BuiltinStructureFormat:
        return "builtin.structure.format";
    case BuiltinStructureArrayIndex:
        return "builtin.structure.array.index";
    case BuiltinStructureDictionaryKey:
        return "builtin.structure.dictionary.key";
    case BuiltinStructureCount:
        return "builtin.structure.count";
    case BuiltinStructureDictionaryWithPortNames:
        return "builtin.structure.dictionary.withPortNames";
    case BuiltinStructureArrayAppend:
        return "builtin.structure.array.append";
    case BuiltinStructureArrayBuilder:
        return "builtin.structure.array.builder";
    case BuiltinStructureSubarray:
        return "builtin.structure.subarray";
    case BuiltinDataFile:
        return "builtin.dataFile";
    case BuiltinLoop:
        return "builtin.loop";
    case BuiltinLoopSum:
        return "builtin.loop.sum";
    case BuiltinLoopFromArray:
        return "builtin.loop.fromArray";
    case BuiltinLoopSelect:
        return "builtin.loop.select";
    case BuiltinLoopAny:
        return "builtin.loop.any";
    case BuiltinLoopToArray:
        return "builtin.loop.toArray";
    case BuiltinLoopBuilder:
        return "builtin.loop.builder";
    case BuiltinLoopCount:
        return "builtin.loop.count";
    case BuiltinLoopSelectReorder:
        return "builtin.loop.selectReorder";
    case BuiltinNetworkRequest:
        return "builtin.network.request";
    case BuiltinLayerCombiner:
    case BuiltinLayerCombinerBasic:
        return "builtin.layer.combiner";
    default:
        return {};
    }
}

std::span<const Builtin> builtinRegistrationOrder() {
    static constexpr std::array kOrder = {
        BuiltinMathAdd,
        BuiltinMathSub,
        BuiltinMathMul,
        BuiltinMathDiv,
        BuiltinMathMod,
        BuiltinMathMin,
        BuiltinMathMax,
        BuiltinMathAtan,
        BuiltinMathSin,
        BuiltinMathCos,
        BuiltinMathLength,
        BuiltinTransition,
        BuiltinProgress,
        BuiltinRange,
        BuiltinMathRound,
        BuiltinMathPow,
        BuiltinMathSqrt,
        BuiltinMathAbs,
        BuiltinCompareEq,
        BuiltinCompareGt,
        BuiltinCompareLt,
        BuiltinCompareGteq,
        BuiltinCompareLteq,
        BuiltinCompareEqualApprox,
        BuiltinLogicOr,
        BuiltinLogicAnd,
        BuiltinLogicNot,
        BuiltinMultiplexer,
        BuiltinDemultiplexer,
        BuiltinIndexSwitch,
        BuiltinMouse,
        BuiltinTime,
        BuiltinTimeDevice,
        BuiltinTimeFormatter,
        BuiltinDeviceInfo,
        BuiltinDeviceButton,
        BuiltinSwitch,
        BuiltinBouncy,
        BuiltinBouncyConverter,
        BuiltinSmoothValue,
        BuiltinClassicAnimation,
        BuiltinRepeatingMotion,
        BuiltinCurve,
        BuiltinDelay1,
        BuiltinDelay,
        BuiltinPulse,
        BuiltinRepeatingPulse,
        BuiltinPulseOnStart,
        BuiltinWaitTimer,
        BuiltinMomentumScrolling,
        BuiltinSample,
        BuiltinCounter,
        BuiltinRandom,
        BuiltinLayerCombiner,
        BuiltinLayerCombinerBasic,
        BuiltinShapeRoundRect,
        BuiltinShapeCircle,
        BuiltinShapeTriangle,
        BuiltinShapeUnion,
        BuiltinShapeEllipse,
        BuiltinSplitter,
        BuiltinPoint,
        BuiltinPoint3D,
        BuiltinVec4,
        BuiltinGetPoint,
        BuiltinGetPoint3D,
        BuiltinGetVec4,
        BuiltinColorRgb,
        BuiltinColorHsl,
        BuiltinColorHex,
        BuiltinColorToRgb,
        BuiltinColorToHsl,
        BuiltinColorToHex,
        BuiltinLayerLayer,
        BuiltinLayerSublayerPlaceholder,
        BuiltinLayerVideo,
        BuiltinLayerShape,
        BuiltinLayerModel,
        BuiltinLayerText,
        BuiltinLayerFill,
        BuiltinLayerParticle,
        BuiltinLayerGradient,
        BuiltinLayerSize,
        BuiltinLayerImageInfo,
        BuiltinLayerBlur,
        BuiltinLayerTextInput,
        BuiltinLayerInteraction,
        BuiltinLayerHover,
        BuiltinLayerVideoInfo,
        BuiltinLayerTextInputInfo,
        BuiltinSoundPlayer,
        BuiltinHapticPlayer,
        BuiltinCamera,
        BuiltinMicrophone,
        BuiltinTextSize,
        BuiltinTextLength,
        BuiltinTextSubstring,
        BuiltinTrackpad,
        BuiltinTouches,
        BuiltinKeyboard,
        BuiltinBrowserChrome,
        BuiltinBrowserButtons,
        BuiltinMotion,
        BuiltinStructureFormat,
        BuiltinStructureArrayIndex,
        BuiltinStructureArrayAppend,
        BuiltinStructureDictionaryKey,
        BuiltinStructureCount,
        BuiltinStructureDictionaryWithPortNames,
        BuiltinStructureArrayBuilder,
        BuiltinStructureSubarray,
        BuiltinLoop,
        BuiltinLoopSum,
        BuiltinLoopFromArray,
        BuiltinDataFile,
        BuiltinLoopSelect,
        BuiltinLoopAny,
        BuiltinLoopToArray,
        BuiltinLoopBuilder,
        BuiltinLoopCount,
        BuiltinLoopSelectReorder,
    };
    static_assert(kOrder.size() == 121);
    return kOrder;
}

} // namespace kelvo::engine
