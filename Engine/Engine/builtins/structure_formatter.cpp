#include "Engine/builtins/structure_formatter.h"

#include "Engine/builtins/prototype_records.h"
#include "Engine/builtins/structure_patches.h"
#include "Engine/editor_data.h"
#include "Engine/evaluator/patch_state.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

namespace kelvo::engine {

namespace {

constexpr std::uint64_t kFormatterStructureTag = 1;
constexpr std::uint64_t kFormatterTextTag = 2;

// The growth of the indentation at each level of nesting.
constexpr char kIndentIncrement[] = "  ";

void appendIndent(std::size_t depth, std::string& out) {
    out.append(2 * depth, ' ');
}

// "%g": six significant digits, exponent form below 1e-4 and from 1e6 on; NaN is "nan" whatever its sign.
void appendFloat(double number, std::string& out) {
    if (std::isnan(number)) {
        out += "nan";
        return;
    }
    char text[32];
    const std::to_chars_result result =
        std::to_chars(text, text + sizeof text, number, std::chars_format::general, 6);
    out.append(text, result.ptr);
}

template <class Integer> void appendInteger(Integer number, std::string& out) {
    char text[24];
    const std::to_chars_result result = std::to_chars(text, text + sizeof text, number);
    out.append(text, result.ptr);
}

// `depth` levels below the top: the indentation of the value's own brackets and of its members' lines.
void append(const Unstructured& value, std::size_t depth, std::string& out) {
    if (depth > kStructureFormatterMaxDepth) {
        out += kStructureFormatterDepthMarker;
        return;
    }
    switch (value.type()) {
    case Unstructured::Type::UNDEFINED:
        out += "null";
        break;
    case Unstructured::Type::MAP:
        // A map's "{" stands where its value starts; its members follow on lines of their own.
        out += "{\n";
        for (const auto& [key, member] : *value.mapPtr()) {
            appendIndent(depth, out);
            out += kIndentIncrement;
            out += '"';
            out += key;
            out += "\": ";
            append(member, depth + 1, out);
            out += ",\n";
        }
        appendIndent(depth, out);
        out += '}';
        break;
    case Unstructured::Type::ARRAY:
        // An array writes its own indentation before "[", and its first element follows on that line.
        appendIndent(depth, out);
        out += '[';
        for (const Unstructured& element : *value.arrayPtr()) {
            appendIndent(depth, out);
            out += kIndentIncrement;
            append(element, depth + 1, out);
            out += ",\n";
        }
        appendIndent(depth, out);
        out += ']';
        break;
    case Unstructured::Type::FLOAT:
        appendFloat(value.asFloat(), out);
        break;
    case Unstructured::Type::INTEGER:
        appendInteger(value.asInteger(), out);
        break;
    case Unstructured::Type::ID:
        appendInteger(value.asId(), out);
        break;
    case Unstructured::Type::STRING:
        out += '"';
        out += *value.stringPtr();
        out += '"';
        break;
    }
}

} // namespace

std::string formatStructure(const Unstructured& tree) {
    std::string text;
    append(tree, 0, text);
    return text;
}

void StructureFormatter::evaluate(State& state) {
    const Value structure = state.read(kFormatterStructureTag);
    const TreeForm tree(structure);
    state.write(kFormatterTextTag, Value(formatStructure(*tree)));
}

Patch StructureFormatter::prototypePatch() {
    Port input = prototypePort(kFormatterStructureTag, "", TypeUnstructured, SubtypeNone, Value(Unstructured()));
    PortEditorData hidden;
    hidden.hiddenValue = true;
    input.editorData = static_cast<Unstructured::Map>(hidden);
    // The text output's default is the float 0.0, not an empty text.
    Port text = prototypePort(kFormatterTextTag, "", TypeString, SubtypeNone, Value());
    return prototypeRecord("Structure Formatter", {input}, {text},
                           libraryEditorData({}, {}, {kEditorDataLibraryInfoTagUnimportant}));
}

} // namespace kelvo::engine
