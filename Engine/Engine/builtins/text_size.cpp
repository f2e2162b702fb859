#include "Engine/builtins/text_size.h"

#include "Engine/builtins/prototype_records.h"
#include "Engine/builtins/text_patches.h"
#include "Engine/evaluator/patch_state.h"

#include "Letterset/text_builder.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace kelvo::engine {

namespace {

constexpr std::uint64_t kFontNameTag = 1;
constexpr std::uint64_t kFontSizeTag = 2;
constexpr std::uint64_t kBoxSizeTag = 3;
constexpr std::uint64_t kTextSizeTextTag = 5;
constexpr std::uint64_t kCharacterSpacingTag = 6;
constexpr std::uint64_t kLineHeightTag = 7;
constexpr std::uint64_t kParagraphSpacingTag = 8;
constexpr std::uint64_t kSizeTag = 101;

constexpr std::uint8_t kTextSubtypeSize = 2;
constexpr std::uint8_t kSubtypeFontName = 1;
constexpr std::uint8_t kSubtypeCharacterSpacing = 11;

// The platform the measured text is meant for, passed on to the text stack.
constexpr char kNativePlatform[] = "OSX";

double withoutNaN(double number) {
    return std::isnan(number) ? 0.0 : number;
}

// A range port whose minimum, and whose "automatic" value, is 0.
Port automaticZeroPort(std::uint64_t tag, const char* name) {
    Port port = prototypePort(tag, name, TypeFloat, 0, Value(0.0));
    port.typeInfo.minimumValue = Value(0.0);
    port.typeInfo.autoSentinelValue = Value(0.0);
    return port;
}

} // namespace

TextSizePatchState::TextSizePatchState(std::shared_ptr<letterset::KTTextBuilder> builder)
    : builder(std::move(builder)) {}

TextSizePatchState::~TextSizePatchState() = default;

std::unique_ptr<IPersistent> TextSizePatchState::next() const {
    return std::make_unique<TextSizePatchState>(builder);
}

void TextSizePatch::evaluate(State& state) {
    const auto* previous = dynamic_cast<const TextSizePatchState*>(state.previousState);
    letterset::KTTextBuilder* builder = previous != nullptr ? previous->builder.get() : nullptr;
    if (builder == nullptr) {
        state.write(kSizeTag, Value(FloatVec2{}));
        return;
    }

    builder->setText(static_cast<std::string>(state.read(kTextSizeTextTag)));
    std::string fontName = static_cast<std::string>(state.read(kFontNameTag));
    builder->setFontName(isValidUtf8(fontName) ? std::optional<std::string>(std::move(fontName))
                                               : std::nullopt);
    builder->setFontSize(static_cast<double>(state.read(kFontSizeTag)));
    builder->setPlatformName(kNativePlatform);
    builder->setCharacterSpacing(static_cast<double>(state.read(kCharacterSpacingTag)));
    builder->setLineHeight(static_cast<double>(state.read(kLineHeightTag)));
    builder->setParagraphSpacing(static_cast<double>(state.read(kParagraphSpacingTag)));

    const FloatVec2 box = static_cast<FloatVec2>(state.read(kBoxSizeTag));
    const letterset::KTRect rect = builder->boundingRectWithSize({withoutNaN(box.x), withoutNaN(box.y)});
    state.write(kSizeTag, Value(FloatVec2{rect.width, rect.height}));
}

Patch TextSizePatch::prototypePatch() {
    const Value automaticSpacing(letterset::kKTTextAutoCharacterSpacingSentinalValue);
    Port spacing = prototypePort(kCharacterSpacingTag, "Character Spacing", TypeFloat,
                                 kSubtypeCharacterSpacing, automaticSpacing);
    spacing.typeInfo.autoSentinelValue = automaticSpacing;
    return prototypeRecord(
        "Text Size",
        {prototypePort(kBoxSizeTag, "Box Size", TypeVec2, kTextSubtypeSize, Value(FloatVec2{})),
         prototypePort(kTextSizeTextTag, "Text", TypeString, 0, Value("Hello World")),
         prototypePort(kFontNameTag, "Font Name", TypeString, kSubtypeFontName, Value("HelveticaNeue-Bold")),
         prototypePort(kFontSizeTag, "Font Size", TypeFloat, 0, Value(50.0)), std::move(spacing),
         automaticZeroPort(kLineHeightTag, "Line Height"),
         automaticZeroPort(kParagraphSpacingTag, "Paragraph Spacing")},
        {prototypePort(kSizeTag, "Size", TypeVec2, kTextSubtypeSize, Value(FloatVec2{}))});
}

std::unique_ptr<IPersistent> TextSizePatch::initialState() {
    return std::make_unique<TextSizePatchState>(letterset::KTTextBuilder::create());
}

} // namespace kelvo::engine
