#include "Model/KEJSON.h"

#include "Model/KEIdentifier.h"
#include "Outcome/KELog.h"

#include <charconv>

using kelvo::engine::Unstructured;

bool KEJSONIsNumber(const Unstructured& node) {
    switch (node.type()) {
    case Unstructured::Type::FLOAT:
    case Unstructured::Type::INTEGER:
    case Unstructured::Type::ID:
        return true;
    default:
        return false;
    }
}

double KEJSONDoubleValue(const Unstructured& node) {
    if (node.type() == Unstructured::Type::ID) {
        return static_cast<double>(node.asId());
    }
    return node.asFloat(); // FLOAT and INTEGER; 0.0 for the rest
}

std::int64_t KEJSONIntegerValue(const Unstructured& node) {
    switch (node.type()) {
    case Unstructured::Type::ID:
        return static_cast<std::int64_t>(node.asId());
    case Unstructured::Type::FLOAT:
    case Unstructured::Type::INTEGER:
        return node.asInteger(); // saturating truncation for floats
    default:
        return 0;
    }
}

namespace {

void appendQuoted(std::string& text, const std::string& string) {
    text += '"';
    for (char c : string) {
        if (c == '"' || c == '\\') {
            text += '\\';
        }
        text += c;
    }
    text += '"';
}

void appendDescription(std::string& text, const Unstructured& node, std::size_t depth) {
    if (depth > kelvo::engine::kUnstructuredMaxDepth) {
        text += "...";
        return;
    }
    char buffer[32];
    switch (node.type()) {
    case Unstructured::Type::UNDEFINED:
        text += "null";
        return;
    case Unstructured::Type::MAP: {
        text += '{';
        bool first = true;
        for (const auto& [key, value] : *node.mapPtr()) {
            text += first ? "" : ", ";
            first = false;
            appendQuoted(text, key);
            text += ": ";
            appendDescription(text, value, depth + 1);
        }
        text += '}';
        return;
    }
    case Unstructured::Type::ARRAY: {
        text += '[';
        bool first = true;
        for (const Unstructured& element : *node.arrayPtr()) {
            text += first ? "" : ", ";
            first = false;
            appendDescription(text, element, depth + 1);
        }
        text += ']';
        return;
    }
    case Unstructured::Type::FLOAT: {
        auto result = std::to_chars(buffer, buffer + sizeof buffer, node.asFloat());
        text.append(buffer, result.ptr);
        return;
    }
    case Unstructured::Type::INTEGER: {
        auto result = std::to_chars(buffer, buffer + sizeof buffer, node.asInteger());
        text.append(buffer, result.ptr);
        return;
    }
    case Unstructured::Type::ID: {
        auto result = std::to_chars(buffer, buffer + sizeof buffer, node.asId());
        text.append(buffer, result.ptr);
        return;
    }
    case Unstructured::Type::STRING:
        appendQuoted(text, *node.stringPtr());
        return;
    }
}

} // namespace

std::string KEJSONDescription(const Unstructured& node) {
    std::string text;
    appendDescription(text, node, 0);
    return text;
}

KEDictionaryReader::KEDictionaryReader(const Unstructured& dictionary, std::string_view owner)
    : map_(dictionary.mapPtr()), owner_(owner) {
    if (!map_ && dictionary.type() != Unstructured::Type::UNDEFINED) {
        KELog(std::string("Ignoring ") + std::string(owner_) + ": the stored form is not a dictionary");
    }
}

const Unstructured* KEDictionaryReader::entry(std::string_view key) const {
    if (!map_) {
        return nullptr;
    }
    auto found = map_->find(std::string(key));
    return found == map_->end() ? nullptr : &found->second;
}

void KEDictionaryReader::reject(std::string_view key, std::string_view what) const {
    std::string line = "Ignoring \"";
    line.append(key).append("\" of ").append(owner_).append(": expected ").append(what);
    KELog(line);
}

const Unstructured* KEDictionaryReader::number(std::string_view key) const {
    const Unstructured* found = entry(key);
    if (found && !KEJSONIsNumber(*found)) {
        reject(key, "a number");
        return nullptr;
    }
    return found;
}

const Unstructured::Map* KEDictionaryReader::map(std::string_view key) const {
    const Unstructured* found = entry(key);
    if (!found) {
        return nullptr;
    }
    if (!found->mapPtr()) {
        reject(key, "a dictionary");
    }
    return found->mapPtr();
}

const Unstructured::Array* KEDictionaryReader::array(std::string_view key) const {
    const Unstructured* found = entry(key);
    if (!found) {
        return nullptr;
    }
    if (!found->arrayPtr()) {
        reject(key, "a list");
    }
    return found->arrayPtr();
}

const std::string* KEDictionaryReader::string(std::string_view key) const {
    const Unstructured* found = entry(key);
    if (!found) {
        return nullptr;
    }
    if (!found->stringPtr()) {
        reject(key, "a text");
    }
    return found->stringPtr();
}

bool KEDictionaryReader::flag(std::string_view key) const {
    const Unstructured* found = number(key);
    return found && found->asBool();
}

std::uint64_t KEDictionaryReader::identifier(std::string_view key) const {
    const Unstructured* found = number(key);
    return found ? KEIdentifierValue(*found) : 0;
}
