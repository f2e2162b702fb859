#include "Model/KEValue.h"

#include "Model/KEIdentifier.h"
#include "Model/KEJSON.h"
#include "Model/KEPathModel.h"
#include "Model/KEStringUtilities.h"
#include "Model/KETypeInfo.h"

#include "Base/value.h"

#include <locale.h>
#include <stdlib.h>

#include <atomic>
#include <utility>

using kelvo::engine::Unstructured;

const KEFloatMat4 KEFloatMat4Identity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

namespace {

// Truncation toward zero that saturates at the 64-bit limits (NaN gives 0), as the engine's Value does.
std::int64_t truncateToInteger(double number) {
    return static_cast<long long>(kelvo::engine::Value(number));
}

std::string plainValueText(const KEValue& value, const KETypeInfo& typeInfo);

std::atomic<KEValueFormatterFunction>& currentFormatter() {
    static std::atomic<KEValueFormatterFunction> formatter{&plainValueText};
    return formatter;
}

// A stand-in until the port value editors' formatter installs itself: numbers in the engine's display
// form, vectors as labelled components, the other kinds by name.
std::string plainValueText(const KEValue& value, const KETypeInfo& typeInfo) {
    const auto number = [](double x) { return kelvo::engine::to_string(kelvo::engine::Value(x)); };
    const char* labels = typeInfo.subtype() == KEFloatSubtype::Color  ? "RGBA"
                         : typeInfo.subtype() == KEFloatSubtype::Size ? "WHDT"
                                                                      : "XYZW";
    const auto components = [&](std::size_t count) {
        std::string text;
        for (std::size_t i = 0; i < count; ++i) {
            text +=
                (i ? " " : "") + std::string(1, labels[i]) + ":" + number(value.valueForComponentIndex(i));
        }
        return text;
    };
    switch (typeInfo.type()) {
    case KEValueType::Float:
        return number(value.floatValue());
    case KEValueType::Vec2:
        return components(2);
    case KEValueType::Vec3:
        return components(3);
    case KEValueType::Vec4:
        return components(4);
    case KEValueType::Mat4:
        return "mat4";
    case KEValueType::Integer:
        return std::to_string(value.integerValue());
    case KEValueType::Bool:
        return value.boolValue() ? "1" : "0";
    case KEValueType::Image:
        return "image(" + std::to_string(value.opaqueValue()) + ")";
    case KEValueType::Video:
        return "video(" + std::to_string(value.opaqueValue()) + ")";
    case KEValueType::Sound:
        return "sound(" + std::to_string(value.opaqueValue()) + ")";
    case KEValueType::Model:
        return "model";
    case KEValueType::Path:
        return "path...";
    case KEValueType::String:
        return value.stringValue();
    case KEValueType::Unstructured:
        return "unstructured...";
    }
    return "??";
}

// The four doubles of an Unstructured object: a map's "X", "Y", "Z", "W", an array's first four
// elements, a number in all four; zeros for anything else. Non-numbers read as 0.
KEFloatVec4 unstructuredToVector(const Unstructured* tree) {
    if (!tree) {
        return {};
    }
    if (const Unstructured::Map* map = tree->mapPtr()) {
        const auto component = [map](const char* key) {
            auto found = map->find(key);
            return found == map->end() ? 0.0 : KEJSONDoubleValue(found->second);
        };
        return {component("X"), component("Y"), component("Z"), component("W")};
    }
    if (const Unstructured::Array* array = tree->arrayPtr()) {
        double components[4] = {};
        for (std::size_t i = 0; i < 4 && i < array->size(); ++i) {
            components[i] = KEJSONDoubleValue((*array)[i]);
        }
        return {components[0], components[1], components[2], components[3]};
    }
    if (KEJSONIsNumber(*tree)) {
        const double number = KEJSONDoubleValue(*tree);
        return {number, number, number, number};
    }
    return {};
}

// A map's "X", "Y", "Z", "W" as red, green, blue and alpha.
KEColor dictionaryToColor(const Unstructured& map) {
    const KEFloatVec4 components = unstructuredToVector(&map);
    return {components.x, components.y, components.z, components.w};
}

// The object slot's pointer of kind T when it holds a non-null one.
template <class T, class Object> const T* held(const Object& object) {
    const T* slot = std::get_if<T>(&object);
    return slot && *slot ? slot : nullptr;
}

locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

} // namespace

KEValueFormatterFunction KESetValueFormatter(KEValueFormatterFunction formatter) {
    return currentFormatter().exchange(formatter ? formatter : &plainValueText);
}

KEValue::KEValue(Passkey, KEValueType type, KEValueSubtype hint) : type_(type), hint_(hint) {}

std::shared_ptr<KEValue> KEValue::make(KEValueType type, KEValueSubtype hint) {
    return std::make_shared<KEValue>(Passkey{}, type, hint);
}

// ---- Constructors

KEValueRef KEValue::valueWithFloat(double number) {
    auto value = make(KEValueType::Float);
    value->scalar_.asFloat = number;
    return value;
}

KEValueRef KEValue::valueWithFloatVec2(KEFloatVec2 vector) {
    auto value = make(KEValueType::Vec2);
    value->scalar_.asVec2 = vector;
    return value;
}

KEValueRef KEValue::valueWithFloatVec3(KEFloatVec3 vector) {
    auto value = make(KEValueType::Vec3);
    value->scalar_.asVec3 = vector;
    return value;
}

KEValueRef KEValue::valueWithFloatVec4(KEFloatVec4 vector) {
    auto value = make(KEValueType::Vec4);
    value->scalar_.asVec4 = vector;
    return value;
}

KEValueRef KEValue::valueWithFloatMat4(const KEFloatMat4& matrix) {
    auto value = make(KEValueType::Mat4);
    value->scalar_.asMat4 = matrix;
    return value;
}

KEValueRef KEValue::valueWithInteger(std::int64_t integer) {
    auto value = make(KEValueType::Integer);
    value->scalar_.asInteger = integer;
    return value;
}

KEValueRef KEValue::valueWithBool(bool truth) {
    auto value = make(KEValueType::Bool);
    value->scalar_.asBool = truth;
    return value;
}

KEValueRef KEValue::valueWithImage(KEImageRef image, std::uint64_t opaque) {
    auto value = make(KEValueType::Image);
    value->scalar_.asOpaque = opaque;
    value->object_ = std::move(image);
    return value;
}

KEValueRef KEValue::valueWithVideoPreviewImage(KEImageRef previewImage, std::uint64_t opaque) {
    auto value = make(KEValueType::Video);
    value->scalar_.asOpaque = opaque;
    value->object_ = std::move(previewImage);
    return value;
}

KEValueRef KEValue::valueWithSoundData(KEDataRef data, std::uint64_t opaque) {
    auto value = make(KEValueType::Sound);
    value->scalar_.asOpaque = opaque;
    value->object_ = std::move(data);
    return value;
}

KEValueRef KEValue::valueWithModelData(KEDataRef data, std::uint64_t opaque) {
    auto value = make(KEValueType::Model);
    value->scalar_.asOpaque = opaque;
    value->object_ = std::move(data);
    return value;
}

KEValueRef KEValue::valueWithPath(KEPathModelRef path) {
    auto value = make(KEValueType::Path);
    value->object_ = std::move(path);
    return value;
}

KEValueRef KEValue::valueWithString(std::string text) {
    auto value = make(KEValueType::String);
    value->object_ = std::make_shared<const std::string>(std::move(text));
    return value;
}

KEValueRef KEValue::valueWithColor(const KEColor& color) {
    auto value = make(KEValueType::Vec4, KEFloatSubtype::Color);
    value->scalar_.asVec4 = {color.red, color.green, color.blue, color.alpha};
    return value;
}

KEValueRef KEValue::emptyUnstructured() {
    return make(KEValueType::Unstructured);
}

KEValueRef KEValue::valueWithUnstructured(KEUnstructuredRef tree) {
    auto value = make(KEValueType::Unstructured);
    value->object_ = std::move(tree);
    return value;
}

KEValueRef KEValue::valueWithUnstructured(const Unstructured& tree) {
    return valueWithUnstructured(std::make_shared<const Unstructured>(tree));
}

KEValueRef KEValue::defaultValueWithType(KEValueType type, KEValueSubtype) {
    switch (type) {
    case KEValueType::Float:
        return valueWithFloat(0.0);
    case KEValueType::Vec2:
        return valueWithFloatVec2({});
    case KEValueType::Vec3:
        return valueWithFloatVec3({});
    case KEValueType::Vec4:
        return valueWithFloatVec4({});
    case KEValueType::Mat4:
        return valueWithFloatMat4(KEFloatMat4Identity);
    case KEValueType::Integer:
        return valueWithInteger(0);
    case KEValueType::Bool:
        return valueWithBool(false);
    default:
        return nullptr;
    }
}

// ---- Readers

bool KEValue::isMedia() const {
    return type_ == KEValueType::Image || type_ == KEValueType::Video || type_ == KEValueType::Sound ||
           type_ == KEValueType::Model;
}

double KEValue::castStringToFloat(std::string_view text) {
    if (text.empty()) {
        return 0.0;
    }
    const std::string terminated(text); // strtod needs a terminator; an inner NUL then ends the parse early
    char* end = nullptr;
    const double number = strtod_l(terminated.c_str(), &end, cLocale());
    return end == terminated.c_str() + terminated.size() ? number : 1.0;
}

double KEValue::wholeValueScalar() const {
    switch (type_) {
    case KEValueType::Float:
        return scalar_.asFloat;
    case KEValueType::Integer:
        return static_cast<double>(scalar_.asInteger);
    case KEValueType::Bool:
        return scalar_.asBool ? 1.0 : 0.0;
    case KEValueType::String: {
        const auto* text = held<std::shared_ptr<const std::string>>(object_);
        return text ? castStringToFloat(**text) : 0.0;
    }
    default:
        return 0.0;
    }
}

std::int64_t KEValue::integerValue() const {
    switch (type_) {
    case KEValueType::Float:
        return truncateToInteger(scalar_.asFloat);
    case KEValueType::Vec2:
    case KEValueType::Vec3:
    case KEValueType::Vec4:
        return truncateToInteger(scalar_.asVec4.x);
    case KEValueType::Integer:
        return scalar_.asInteger;
    case KEValueType::Bool:
        return scalar_.asBool ? 1 : 0;
    case KEValueType::Image:
    case KEValueType::Video:
    case KEValueType::Sound:
    case KEValueType::Model:
        return scalar_.asOpaque != KEOpaqueInvalid ? 1 : 0;
    case KEValueType::String:
        return truncateToInteger(wholeValueScalar());
    case KEValueType::Unstructured: {
        const auto* tree = held<KEUnstructuredRef>(object_);
        return tree ? KEJSONIntegerValue(**tree) : 0;
    }
    default:
        return 0;
    }
}

double KEValue::floatValue() const {
    switch (type_) {
    case KEValueType::Float:
        return scalar_.asFloat;
    case KEValueType::Vec2:
    case KEValueType::Vec3:
    case KEValueType::Vec4:
        return scalar_.asVec4.x;
    case KEValueType::Integer:
    case KEValueType::Bool:
    case KEValueType::String:
        return wholeValueScalar();
    case KEValueType::Image:
    case KEValueType::Video:
    case KEValueType::Sound:
    case KEValueType::Model:
        return scalar_.asOpaque != KEOpaqueInvalid ? 1.0 : 0.0;
    case KEValueType::Unstructured: {
        const auto* tree = held<KEUnstructuredRef>(object_);
        return tree ? KEJSONDoubleValue(**tree) : 0.0;
    }
    default:
        return 0.0;
    }
}

bool KEValue::boolValue() const {
    switch (type_) {
    case KEValueType::Float:
        return scalar_.asFloat != 0.0; // NaN counts as true
    case KEValueType::Vec2:
        return scalar_.asVec2.x != 0.0 || scalar_.asVec2.y != 0.0;
    case KEValueType::Vec3:
        return scalar_.asVec3.x != 0.0 || scalar_.asVec3.y != 0.0 || scalar_.asVec3.z != 0.0;
    case KEValueType::Vec4:
        return scalar_.asVec4.x != 0.0 || scalar_.asVec4.y != 0.0 || scalar_.asVec4.z != 0.0 ||
               scalar_.asVec4.w != 0.0;
    case KEValueType::Integer:
        return scalar_.asInteger != 0;
    case KEValueType::Bool:
        return scalar_.asBool;
    case KEValueType::Image:
    case KEValueType::Video:
    case KEValueType::Sound:
    case KEValueType::Model:
        return scalar_.asOpaque != KEOpaqueInvalid;
    case KEValueType::String:
        return held<std::shared_ptr<const std::string>>(object_) != nullptr; // even an empty text
    case KEValueType::Unstructured: {
        const auto* tree = held<KEUnstructuredRef>(object_);
        return tree && (*tree)->asBool();
    }
    default:
        return false;
    }
}

KEFloatVec4 KEValue::floatVec4Value() const {
    switch (type_) {
    case KEValueType::Float:
    case KEValueType::Integer:
    case KEValueType::Bool:
    case KEValueType::String: {
        const double n = wholeValueScalar();
        return {n, n, n, n};
    }
    case KEValueType::Vec2:
        return {scalar_.asVec2.x, scalar_.asVec2.y, 0.0, 0.0};
    case KEValueType::Vec3:
        return {scalar_.asVec3.x, scalar_.asVec3.y, scalar_.asVec3.z, 0.0};
    case KEValueType::Vec4:
        return scalar_.asVec4;
    case KEValueType::Unstructured: {
        const auto* tree = held<KEUnstructuredRef>(object_);
        return unstructuredToVector(tree ? tree->get() : nullptr);
    }
    default:
        return {};
    }
}

KEFloatVec2 KEValue::floatVec2Value() const {
    const KEFloatVec4 v = floatVec4Value();
    return {v.x, v.y};
}

KEFloatVec3 KEValue::floatVec3Value() const {
    const KEFloatVec4 v = floatVec4Value();
    return {v.x, v.y, v.z};
}

KEColor KEValue::colorValue() const {
    switch (type_) {
    case KEValueType::Float:
    case KEValueType::Integer:
    case KEValueType::Bool: {
        const double grey = floatValue();
        return {grey, grey, grey, 1.0};
    }
    case KEValueType::Vec2:
        return {scalar_.asVec2.x, scalar_.asVec2.y, 0.0, 1.0};
    case KEValueType::Vec3:
        return {scalar_.asVec3.x, scalar_.asVec3.y, scalar_.asVec3.z, 1.0};
    case KEValueType::Vec4:
        return {scalar_.asVec4.x, scalar_.asVec4.y, scalar_.asVec4.z, scalar_.asVec4.w};
    default:
        break;
    }
    // Every other type looks at its object: a map, or an array holding exactly one map.
    const auto* tree = held<KEUnstructuredRef>(object_);
    if (!tree) {
        return {};
    }
    if ((*tree)->mapPtr()) {
        return dictionaryToColor(**tree);
    }
    if (const Unstructured::Array* array = (*tree)->arrayPtr();
        array && array->size() == 1 && (*array)[0].mapPtr()) {
        return dictionaryToColor((*array)[0]);
    }
    return {};
}

KEFloatMat4 KEValue::floatMat4Value() const {
    return type_ == KEValueType::Mat4 ? scalar_.asMat4 : KEFloatMat4Identity;
}

std::uint64_t KEValue::opaqueValue() const {
    return isMedia() ? scalar_.asOpaque : KEOpaqueInvalid;
}

std::uint64_t KEValue::identifierValue() const {
    if (type_ != KEValueType::Unstructured) {
        return 0;
    }
    const auto* tree = held<KEUnstructuredRef>(object_);
    return tree ? KEIdentifierValue(**tree) : 0;
}

KEImageRef KEValue::imageValue() const {
    const auto* image = std::get_if<KEImageRef>(&object_);
    return image ? *image : nullptr;
}

KEDataRef KEValue::modelValue() const {
    const auto* data = std::get_if<KEDataRef>(&object_);
    return data ? *data : nullptr;
}

KEPathModelRef KEValue::pathValue() const {
    const auto* path = std::get_if<KEPathModelRef>(&object_);
    return path ? *path : nullptr;
}

KEUnstructuredRef KEValue::unstructured() const {
    const auto* tree = std::get_if<KEUnstructuredRef>(&object_);
    return tree ? *tree : nullptr;
}

double KEValue::valueForComponentIndex(std::size_t index) const {
    const KEFloatVec4 v = floatVec4Value();
    switch (index) {
    case 0:
        return v.x;
    case 1:
        return v.y;
    case 2:
        return v.z;
    case 3:
        return v.w;
    default:
        return 0.0;
    }
}

KEValueRef KEValue::valueBySettingComponent(std::size_t index, double number) const {
    if (index > 3) {
        return nullptr;
    }
    KEFloatVec4 v = floatVec4Value();
    double* components[] = {&v.x, &v.y, &v.z, &v.w};
    switch (type_) {
    case KEValueType::Vec2:
        if (index < 2) {
            *components[index] = number;
        }
        return valueWithFloatVec2({v.x, v.y});
    case KEValueType::Vec3:
        if (index < 3) {
            *components[index] = number;
        }
        return valueWithFloatVec3({v.x, v.y, v.z});
    case KEValueType::Vec4:
        *components[index] = number;
        return valueWithFloatVec4(v);
    default:
        return nullptr;
    }
}

// ---- Equality and texts

bool KEValue::isEqualToKEValue(const KEValue& other) const {
    if (this == &other) {
        return true;
    }
    if (type_ != other.type_) {
        return false;
    }
    const Scalar& a = scalar_;
    const Scalar& b = other.scalar_;
    switch (type_) {
    case KEValueType::Float:
        return a.asFloat == b.asFloat;
    case KEValueType::Vec2:
        return a.asVec2.x == b.asVec2.x && a.asVec2.y == b.asVec2.y;
    case KEValueType::Vec3:
        return a.asVec3.x == b.asVec3.x && a.asVec3.y == b.asVec3.y && a.asVec3.z == b.asVec3.z;
    case KEValueType::Vec4:
        return a.asVec4.x == b.asVec4.x && a.asVec4.y == b.asVec4.y && a.asVec4.z == b.asVec4.z &&
               a.asVec4.w == b.asVec4.w;
    case KEValueType::Mat4:
        for (int i = 0; i < 16; ++i) {
            if (a.asMat4.m[i] != b.asMat4.m[i]) {
                return false;
            }
        }
        return true;
    case KEValueType::Integer:
        return a.asInteger == b.asInteger;
    case KEValueType::Bool:
        return a.asBool == b.asBool;
    case KEValueType::Image:
    case KEValueType::Video:
    case KEValueType::Sound:
    case KEValueType::Model:
        // The very same object: two images are never compared by content.
        return a.asOpaque == b.asOpaque && object_ == other.object_;
    case KEValueType::Path: {
        const KEPathModelRef mine = pathValue();
        const KEPathModelRef theirs = other.pathValue();
        return mine == theirs || (mine && theirs && mine->isEqualToPathModel(*theirs));
    }
    case KEValueType::Unstructured: {
        const KEUnstructuredRef mine = unstructured();
        const KEUnstructuredRef theirs = other.unstructured();
        return mine == theirs || (mine && theirs && *mine == *theirs);
    }
    case KEValueType::String: {
        const auto* mine = std::get_if<std::shared_ptr<const std::string>>(&object_);
        const auto* theirs = std::get_if<std::shared_ptr<const std::string>>(&other.object_);
        if (!mine || !theirs || !*mine || !*theirs) {
            return (!mine || !*mine) && (!theirs || !*theirs);
        }
        return *mine == *theirs || **mine == **theirs;
    }
    }
    // Types without a meaning of their own compare by everything they hold.
    return a.asOpaque == b.asOpaque && object_ == other.object_;
}

bool KEValue::isEqual(const KEValueRef& a, const KEValueRef& b) {
    if (a == b) {
        return true;
    }
    return a && b && a->isEqualToKEValue(*b);
}

std::string KEValue::stringValue() const {
    if (const auto* text = held<std::shared_ptr<const std::string>>(object_)) {
        return **text;
    }
    if (const auto* tree = held<KEUnstructuredRef>(object_); tree && (*tree)->stringPtr()) {
        return *(*tree)->stringPtr();
    }
    if (const auto* image = held<KEImageRef>(object_)) {
        return "image (" + std::to_string(scalar_.asOpaque) + ") " + (*image)->description();
    }
    const KETypeInfoRef typeInfo = KETypeInfo::typeInfoWithType(type_, hint_);
    return currentFormatter().load()(*this, *typeInfo);
}

std::string KEValue::description() const {
    const auto name = NSStringFromKEValueType(type_, hint_);
    return "<KEValue " + KEAddressText(this) + " " + std::string(name ? *name : "(null)") + " " +
           stringValue() + ">";
}
