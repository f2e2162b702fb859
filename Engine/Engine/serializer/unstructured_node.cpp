// Unstructured trees in the graph file: maps and sequences, with every scalar tagged by its kind ("!float",
// "!int", "!id", "!str"). Scalars without a recognised tag (hand-written or older files) get their kind from
// the shape of their text.

#include "Engine/serializer/yaml_nodes.h"
#include "Engine/serializer/yaml_scalars.h"

#include <charconv>
#include <string>
#include <utility>

namespace kelvo::engine {

namespace {

constexpr std::string_view kIntTag = "tag:yaml.org,2002:int";
constexpr std::string_view kFloatTag = "tag:yaml.org,2002:float";
constexpr std::string_view kStrTag = "tag:yaml.org,2002:str";

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Length of the longest beginning of `text` that forms a decimal floating-point number: digits with one
// full stop, then an exponent only when it has a digit.
std::size_t floatPrefixLength(std::string_view text) {
    std::size_t i = 0;
    std::size_t digits = 0;
    while (i < text.size() && isDigit(text[i])) {
        ++i;
        ++digits;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0) {
        return 0;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
            ++j;
        }
        std::size_t exponentStart = j;
        while (j < text.size() && isDigit(text[j])) {
            ++j;
        }
        if (j > exponentStart) {
            i = j;
        }
    }
    return i;
}

// The kind of an untagged scalar from its text. Texts that look like a number but do not convert (a lone
// minus sign, a lone full stop, a number beyond the range of its kind) stay strings.
Unstructured fromText(std::string_view text) {
    if (text == "~") {
        return Unstructured();
    }
    if (text.empty()) {
        return Unstructured(std::string());
    }
    std::size_t scanned = 0;
    bool sawStop = false;
    while (scanned < text.size()) {
        const char c = text[scanned];
        if (isDigit(c)) {
            ++scanned;
        } else if (c == '.' && !sawStop) {
            sawStop = true;
            ++scanned;
        } else {
            break;
        }
    }
    if (sawStop) {
        std::size_t length = floatPrefixLength(text);
        double number = 0.0;
        if (length > 0) {
            auto [end, error] = std::from_chars(text.data(), text.data() + length, number);
            if (error == std::errc() && end == text.data() + length) {
                return Unstructured(number);
            }
        }
        return Unstructured(std::string(text));
    }
    if (text[0] == '-') {
        std::size_t length = 1;
        while (length < text.size() && isDigit(text[length])) {
            ++length;
        }
        long long number = 0;
        if (length > 1) {
            auto [end, error] = std::from_chars(text.data(), text.data() + length, number);
            if (error == std::errc() && end == text.data() + length) {
                return Unstructured(number);
            }
        }
        return Unstructured(std::string(text));
    }
    if (scanned == text.size()) {
        unsigned long long number = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
        if (error == std::errc() && end == text.data() + text.size()) {
            return Unstructured(number);
        }
    }
    return Unstructured(std::string(text));
}

Unstructured fromScalar(YamlNode node) {
    const YamlTag number = node.tagNumber();
    const std::string_view tag = number > kYamlStrTag ? node.tag() : std::string_view();
    const std::string_view text = node.scalar();
    if (number == kYamlIntTag || tag == kIntTag) {
        auto number = parseYamlSigned(text);
        return Unstructured(static_cast<long long>(number.value_or(0)));
    }
    if (number == kYamlIdTag) {
        auto number = parseYamlUnsigned(text);
        return Unstructured(static_cast<unsigned long long>(number.value_or(0)));
    }
    if (number == kYamlFloatTag || tag == kFloatTag) {
        return Unstructured(parseYamlDouble(text).value_or(0.0));
    }
    if (number == kYamlStrTag || tag == kStrTag) {
        return Unstructured(std::string(text));
    }
    return fromText(text);
}

} // namespace

NodeIndex unstructuredToNode(YamlDocument& document, const Unstructured& tree) {
    char buffer[kYamlNumberBufferSize];
    switch (tree.type()) {
    case Unstructured::Type::MAP: {
        NodeIndex map = document.addMap();
        for (const auto& [key, value] : *tree.mapPtr()) {
            document.setCopied(map, key, unstructuredToNode(document, value));
        }
        return map;
    }
    case Unstructured::Type::ARRAY: {
        NodeIndex sequence = document.addSequence();
        for (const Unstructured& element : *tree.arrayPtr()) {
            document.append(sequence, unstructuredToNode(document, element));
        }
        return sequence;
    }
    case Unstructured::Type::FLOAT:
        return document.addPlainScalar(formatYamlDouble(tree.asFloat(), buffer), kYamlFloatTag);
    case Unstructured::Type::INTEGER:
        return document.addPlainScalar(formatYamlSigned(tree.asInteger(), buffer), kYamlIntTag);
    case Unstructured::Type::ID:
        return document.addPlainScalar(formatYamlUnsigned(tree.asId(), buffer), kYamlIdTag);
    case Unstructured::Type::STRING:
        return document.addScalar(*tree.stringPtr(), kYamlStrTag);
    case Unstructured::Type::UNDEFINED:
    default:
        return document.addNull();
    }
}

Unstructured::Map unstructuredMapFromNode(YamlNode node) {
    Unstructured::Map map;
    for (YamlNode key = node.firstChild(); key.isDefined(); key = key.nextSibling().nextSibling()) {
        if (!key.isScalar()) {
            throw YamlReadError("a map key that is not a text (line " + std::to_string(key.line()) + ")");
        }
        // A later entry with the same key replaces the earlier one.
        map.insert_or_assign(std::string(key.scalar()), unstructuredFromNode(key.nextSibling()));
    }
    return map;
}

Unstructured unstructuredFromNode(YamlNode node) {
    switch (node.kind()) {
    case YamlNodeKind::Map:
        return Unstructured(unstructuredMapFromNode(node));
    case YamlNodeKind::Sequence: {
        Unstructured::Array array;
        array.reserve(node.size());
        for (YamlNode item : node.children()) {
            array.push_back(unstructuredFromNode(item));
        }
        return Unstructured(std::move(array));
    }
    case YamlNodeKind::Scalar:
        return fromScalar(node);
    default:
        return Unstructured();
    }
}

} // namespace kelvo::engine
