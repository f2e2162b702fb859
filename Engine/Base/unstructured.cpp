#include "Base/unstructured.h"

#include <boost/variant/get.hpp>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

namespace kelvo::engine {

namespace {

// Truncation toward zero that saturates instead of being undefined: NaN gives 0.
long long truncateUnstructuredToInteger(double number) {
    if (number != number) {
        return 0;
    }
    if (number >= 9223372036854775808.0) { // 2^63
        return std::numeric_limits<long long>::max();
    }
    if (number <= -9223372036854775808.0) {
        return std::numeric_limits<long long>::min();
    }
    return static_cast<long long>(number);
}

// Negative numbers and NaN give 0; 2^64 and above give the largest id.
unsigned long long truncateToId(double number) {
    if (!(number > -1.0)) {
        return 0;
    }
    if (number >= 18446744073709551616.0) { // 2^64
        return std::numeric_limits<unsigned long long>::max();
    }
    return static_cast<unsigned long long>(number);
}

// Component `index` (x, y, z, w) of a vector conversion.
double vectorComponent(const Unstructured& node, std::size_t index) {
    static const char* const keys[] = {"X", "Y", "Z", "W"};
    switch (node.type()) {
    case Unstructured::Type::MAP: {
        const Unstructured::Map& map = *node.mapPtr();
        auto found = map.find(keys[index]);
        return found == map.end() ? 0.0 : found->second.asFloat();
    }
    case Unstructured::Type::ARRAY: {
        const Unstructured::Array& array = *node.arrayPtr();
        return index < array.size() ? array[index].asFloat() : 0.0;
    }
    case Unstructured::Type::FLOAT:
    case Unstructured::Type::INTEGER:
        return node.asFloat();
    default:
        return 0.0;
    }
}

// a + b without wrapping past the largest count.
std::uint32_t saturatingAdd(std::uint32_t a, std::uint32_t b) {
    return b > UINT32_MAX - a ? UINT32_MAX : a + b;
}

} // namespace

void Unstructured::countChildren() {
    std::uint32_t nodes = 1;
    std::uint32_t deepest = 0;
    const auto count = [&](const Unstructured& child) {
        nodes = saturatingAdd(nodes, child.nodeCount_);
        deepest = std::max(deepest, saturatingAdd(child.depth_, 1));
    };
    if (const Map* map = mapPtr()) {
        for (const auto& entry : *map) {
            count(entry.second);
        }
    } else if (const Array* array = arrayPtr()) {
        for (const Unstructured& element : *array) {
            count(element);
        }
    }
    nodeCount_ = nodes;
    depth_ = deepest;
}

void Unstructured::countText() {
    const std::size_t extra = stringPtr()->size() / kTextBytesPerNode;
    nodeCount_ = extra >= UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(extra) + 1;
}

Unstructured::Unstructured(Map map) : storage_(std::move(map)) {
    countChildren();
}
Unstructured::Unstructured(Array array) : storage_(std::move(array)) {
    countChildren();
}
Unstructured::Unstructured(std::string string) : storage_(std::move(string)) {
    countText();
}
Unstructured::Unstructured(const char* string) : storage_(std::string(string)) {
    countText();
}
Unstructured::Unstructured(long long integer) : storage_(integer) {}
Unstructured::Unstructured(double number) : storage_(number) {}
Unstructured::Unstructured(unsigned long long id) : storage_(id) {}
Unstructured::Unstructured(const Value& value) : Unstructured(value.asUnstructured()) {}

Unstructured::Unstructured(const Unstructured&) = default;
Unstructured& Unstructured::operator=(const Unstructured&) = default;

// A moved-from container is left empty, and its counts must say so.
Unstructured::Unstructured(Unstructured&& other) noexcept
    : storage_(std::move(other.storage_)), nodeCount_(other.nodeCount_), depth_(other.depth_) {
    other.nodeCount_ = 1;
    other.depth_ = 0;
}

Unstructured& Unstructured::operator=(Unstructured&& other) noexcept {
    storage_ = std::move(other.storage_);
    nodeCount_ = other.nodeCount_;
    depth_ = other.depth_;
    if (&other != this) {
        other.nodeCount_ = 1;
        other.depth_ = 0;
    }
    return *this;
}
Unstructured::~Unstructured() = default;

Unstructured Unstructured::Undefined() {
    return Unstructured();
}

Unstructured::Type Unstructured::type() const {
    return static_cast<Type>(storage_.which());
}

bool Unstructured::operator==(const Unstructured& other) const {
    if (storage_.which() != other.storage_.which()) {
        return false;
    }
    switch (type()) {
    case Type::UNDEFINED:
        return true;
    case Type::MAP: {
        // std::map's == walks both in key order and compares keys and values pairwise.
        return *mapPtr() == *other.mapPtr();
    }
    case Type::ARRAY:
        return *arrayPtr() == *other.arrayPtr();
    case Type::FLOAT:
        return boost::get<double>(storage_) == boost::get<double>(other.storage_);
    case Type::INTEGER:
        return boost::get<long long>(storage_) == boost::get<long long>(other.storage_);
    case Type::ID:
        return boost::get<unsigned long long>(storage_) == boost::get<unsigned long long>(other.storage_);
    case Type::STRING:
        return *stringPtr() == *other.stringPtr();
    }
    return false;
}

bool Unstructured::operator!=(const Unstructured& other) const {
    return !(*this == other);
}

Unstructured::Map Unstructured::asMap() const {
    const Map* map = mapPtr();
    return map ? *map : Map();
}

Unstructured::Array Unstructured::asArray() const {
    const Array* array = arrayPtr();
    return array ? *array : Array();
}

std::string Unstructured::asString() const {
    const std::string* string = stringPtr();
    return string ? *string : std::string();
}

const Unstructured::Map* Unstructured::mapPtr() const {
    return boost::get<Map>(&storage_);
}

const Unstructured::Array* Unstructured::arrayPtr() const {
    return boost::get<Array>(&storage_);
}

const std::string* Unstructured::stringPtr() const {
    return boost::get<std::string>(&storage_);
}

long long Unstructured::asInteger() const {
    switch (type()) {
    case Type::FLOAT:
        return truncateUnstructuredToInteger(boost::get<double>(storage_));
    case Type::INTEGER:
        return boost::get<long long>(storage_);
    default:
        return 0;
    }
}

double Unstructured::asFloat() const {
    switch (type()) {
    case Type::FLOAT:
        return boost::get<double>(storage_);
    case Type::INTEGER:
        return static_cast<double>(boost::get<long long>(storage_));
    default:
        return 0.0;
    }
}

unsigned long long Unstructured::asId() const {
    switch (type()) {
    case Type::FLOAT:
        return truncateToId(boost::get<double>(storage_));
    case Type::INTEGER:
        return static_cast<unsigned long long>(boost::get<long long>(storage_));
    case Type::ID:
        return boost::get<unsigned long long>(storage_);
    default:
        return 0;
    }
}

bool Unstructured::asBool() const {
    switch (type()) {
    case Type::UNDEFINED:
        return false;
    case Type::MAP:
    case Type::ARRAY:
        return true;
    case Type::FLOAT:
        return boost::get<double>(storage_) != 0.0;
    case Type::INTEGER:
        return boost::get<long long>(storage_) != 0;
    case Type::ID:
        return boost::get<unsigned long long>(storage_) != 0;
    case Type::STRING:
        return !stringPtr()->empty();
    }
    return false;
}

Unstructured::operator FloatVec2() const {
    return FloatVec2{vectorComponent(*this, 0), vectorComponent(*this, 1)};
}

Unstructured::operator FloatVec3() const {
    return FloatVec3{vectorComponent(*this, 0), vectorComponent(*this, 1), vectorComponent(*this, 2)};
}

Unstructured::operator FloatVec4() const {
    return FloatVec4{vectorComponent(*this, 0), vectorComponent(*this, 1), vectorComponent(*this, 2),
                     vectorComponent(*this, 3)};
}

Unstructured::Map Unstructured::removeEmptyValues(const Map& map) {
    Map result;
    for (const auto& [key, value] : map) {
        const bool empty = (value.mapPtr() && value.mapPtr()->empty()) ||
                           (value.arrayPtr() && value.arrayPtr()->empty()) ||
                           (value.stringPtr() && value.stringPtr()->empty());
        if (!empty) {
            result.emplace_hint(result.end(), key, value);
        }
    }
    return result;
}

} // namespace kelvo::engine
