// Sections: text screening and UTF-8; the fast line reader; the yaml-cpp event road; quoting and the
// emitter; the loaders.

#include "Engine/serializer/yaml_parser.h"

#include "Base/utf8.h"

#include <yaml-cpp/depthguard.h>
#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/exceptions.h>
#include <yaml-cpp/mark.h>
#include <yaml-cpp/parser.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <istream>
#include <optional>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

namespace kelvo::engine {

namespace {

constexpr std::uint32_t kNone = YamlDocument::kNone;

// Keys longer than this are written in explicit form ("? key"), which the fast reader leaves to yaml-cpp.
constexpr std::size_t kLongestImplicitKey = 1000;

// Why a text that nests beyond the depth a road reads is refused.
std::string tooDeepText(std::size_t limit = kYamlMaxDepth) {
    return "the document nests deeper than " + std::to_string(limit) + " levels";
}

// --- Text screening and UTF-8 ---------------------------------------------------------------------------

// Decodes one UTF-8 sequence at `position`; returns its length, or 0 when it is not well-formed (overlong,
// surrogate, beyond U+10FFFF, cut short).
std::size_t decodeUtf8(std::string_view text, std::size_t position, char32_t& codePoint) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(position);
    std::size_t length;
    char32_t value;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
    } else {
        return 0;
    }
    if (position + length > text.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        unsigned char next = byte(position + i);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        value = (value << 6) | (next & 0x3F);
    }
    if ((length == 3 && value < 0x800) || (length == 4 && (value < 0x10000 || value > 0x10FFFF)) ||
        (value >= 0xD800 && value <= 0xDFFF)) {
        return 0;
    }
    codePoint = value;
    return length;
}

void yamlAppendUtf8(std::string& out, char32_t codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

// A scalar as yaml-cpp gives it, with the escapes "\\N" and "\\_" (which it writes as the single bytes 0x85
// and 0xA0) as the UTF-8 of U+0085 and U+00A0. The text it read was valid UTF-8, so those bytes, standing
// outside any sequence, are the only ill-formed parts; any other would become U+FFFD.
std::string escapesAsUtf8(std::string_view scalar) {
    std::string out;
    out.reserve(scalar.size() + 8);
    std::size_t i = 0;
    while (i < scalar.size()) {
        const auto c = static_cast<unsigned char>(scalar[i]);
        char32_t codePoint = 0;
        const std::size_t length = c < 0x80 ? 1 : decodeUtf8(scalar, i, codePoint);
        if (length > 0) {
            out.append(scalar.substr(i, length));
            i += length;
            continue;
        }
        yamlAppendUtf8(out, c == 0x85 || c == 0xA0 ? static_cast<char32_t>(c) : char32_t{0xFFFD});
        ++i;
    }
    return out;
}

// Code points that YAML treats as line breaks or marks, or that are not printable: the fast reader leaves
// texts holding them raw to yaml-cpp, and the emitter escapes them.
bool isSpecialCodePoint(char32_t codePoint) {
    return (codePoint >= 0x80 && codePoint <= 0x9F) || codePoint == 0x2028 || codePoint == 0x2029 ||
           codePoint == 0xFEFF || codePoint == 0xFFFE || codePoint == 0xFFFF;
}

// Byte classes of the screen: printable ASCII, line feed, refused, first byte of a UTF-8 sequence.
enum : std::uint8_t { kPrintable, kLineFeed, kRefused, kMultiByte };

constexpr std::array<std::uint8_t, 256> kByteClasses = [] {
    std::array<std::uint8_t, 256> classes{};
    for (int c = 0; c < 256; ++c) {
        classes[c] = c == '\n'               ? kLineFeed
                     : c < 0x20 || c == 0x7F ? kRefused
                     : c >= 0x80             ? kMultiByte
                                             : kPrintable;
    }
    return classes;
}();

// The fast reader takes only texts of printable characters and line feeds, well-formed UTF-8, with no
// blank at the end of a line. Gives the number of line feeds, or nothing for a text it leaves to yaml-cpp.
std::optional<std::size_t> screenText(std::string_view text) {
    std::size_t lineFeeds = 0;
    std::size_t i = 0;
    const std::size_t size = text.size();
    while (i < size) {
        while (i < size && kByteClasses[static_cast<unsigned char>(text[i])] == kPrintable) {
            ++i;
        }
        if (i == size) {
            break;
        }
        switch (kByteClasses[static_cast<unsigned char>(text[i])]) {
        case kLineFeed:
            if (i > 0 && text[i - 1] == ' ') {
                return std::nullopt;
            }
            ++lineFeeds;
            ++i;
            break;
        case kMultiByte: {
            char32_t codePoint;
            const std::size_t length = decodeUtf8(text, i, codePoint);
            if (length == 0 || isSpecialCodePoint(codePoint)) {
                return std::nullopt;
            }
            i += length;
            break;
        }
        default:
            return std::nullopt;
        }
    }
    if (!text.empty() && text.back() == ' ') {
        return std::nullopt;
    }
    return lineFeeds;
}

// Characters that end or break a plain scalar or key somewhere inside it.
constexpr std::array<bool, 256> kPlainBreaks = [] {
    std::array<bool, 256> breaks{};
    for (unsigned char c : std::string_view(":#[]{},")) {
        breaks[c] = true;
    }
    return breaks;
}();

bool isNullText(std::string_view text) {
    return text == "~" || text == "null" || text == "Null" || text == "NULL";
}

// --- The fast line reader -------------------------------------------------------------------------------

// Thrown inside the fast reader when it gives up; never leaves this file.
struct GiveUp {};

class FastReader {
  public:
    FastReader(YamlDocument& document, std::string_view text) : document_(document), text_(text) {}

    void run() {
        std::size_t position = 0;
        while (position < text_.size()) {
            std::size_t end = text_.find('\n', position);
            if (end == std::string_view::npos) {
                end = text_.size();
            }
            ++line_;
            readLine(text_.substr(position, end - position));
            position = end + 1;
        }
        if (stack_.empty()) {
            throw GiveUp{};
        }
        if (pending_) {
            attach(stack_.back(), document_.addNull(line_));
        }
    }

  private:
    struct Frame {
        std::uint32_t node;
        std::uint32_t indent;
        std::uint32_t depth;
        bool isMap;
        bool indentless;
        std::uint32_t last = kNone;
    };

    void readLine(std::string_view line) {
        std::size_t indent = 0;
        while (indent < line.size() && line[indent] == ' ') {
            ++indent;
        }
        if (indent == line.size()) {
            return; // blank line
        }
        std::string_view content = line.substr(indent);
        // A comment line reads as a blank one, whatever its indentation: no line this reader takes is
        // inside a scalar that a comment could be part of. A long run of them is no reason to read the
        // whole text again on the slow road.
        if (content[0] == '#') {
            return;
        }
        if (content.substr(0, 3) == "---" || content.substr(0, 3) == "...") {
            throw GiveUp{};
        }
        const bool isItem = content == "-" || content.substr(0, 2) == "- ";
        const auto column = static_cast<std::uint32_t>(indent);

        if (stack_.empty()) {
            if (rootDone_ || column != 0) {
                throw GiveUp{};
            }
            rootDone_ = true;
            std::uint32_t root =
                isItem ? document_.addSequence(kYamlPlainTag, line_) : document_.addMap(kYamlPlainTag, line_);
            document_.setRoot(root);
            stack_.push_back(Frame{root, 0, 1, !isItem, false});
        } else {
            // A line deeper than the one before, which ended in a scalar, would continue that scalar.
            if (lastLineInline_ && column > lastInlineIndent_) {
                throw GiveUp{};
            }
            if (pending_) {
                Frame& owner = stack_.back();
                pending_ = false;
                if (column > owner.indent || (column == owner.indent && owner.isMap && isItem)) {
                    std::uint32_t depth = owner.depth + 1;
                    checkDepth(depth + 1);
                    std::uint32_t node = isItem ? document_.addSequence(kYamlPlainTag, line_)
                                                : document_.addMap(kYamlPlainTag, line_);
                    bool indentless = column == owner.indent;
                    attach(owner, node);
                    stack_.push_back(Frame{node, column, depth, !isItem, indentless});
                } else {
                    attach(owner, document_.addNull(line_));
                }
            }
            while (!stack_.empty()) {
                const Frame& top = stack_.back();
                if (top.indent > column || (top.indentless && top.indent == column && !isItem)) {
                    stack_.pop_back();
                    continue;
                }
                break;
            }
            if (stack_.empty() || stack_.back().indent != column) {
                throw GiveUp{};
            }
        }

        const std::size_t frame = stack_.size() - 1;
        if (stack_[frame].isMap) {
            if (isItem) {
                throw GiveUp{};
            }
            readEntry(frame, content);
        } else {
            if (!isItem) {
                throw GiveUp{};
            }
            readItem(frame, content, column);
        }
    }

    void readEntry(std::size_t frame, std::string_view content) {
        std::size_t afterKey = 0;
        std::uint32_t key = readKey(content, afterKey);
        checkDepth(stack_[frame].depth + 1);
        attach(stack_[frame], key);
        std::string_view rest = content.substr(afterKey);
        std::size_t spaces = 0;
        while (spaces < rest.size() && rest[spaces] == ' ') {
            ++spaces;
        }
        rest.remove_prefix(spaces);
        if (rest.empty()) {
            pending_ = true;
            lastLineInline_ = false;
            return;
        }
        attach(stack_[frame], readInlineValue(rest, stack_[frame].depth + 1));
        lastLineInline_ = true;
        lastInlineIndent_ = stack_[frame].indent;
    }

    void readItem(std::size_t frame, std::string_view content, std::uint32_t column) {
        std::string_view rest = content.substr(1);
        std::size_t spaces = 0;
        while (spaces < rest.size() && rest[spaces] == ' ') {
            ++spaces;
        }
        rest.remove_prefix(spaces);
        if (rest.empty()) {
            pending_ = true;
            lastLineInline_ = false;
            return;
        }
        if (rest == "-" || rest.substr(0, 2) == "- ") {
            throw GiveUp{};
        }
        const std::uint32_t depth = stack_[frame].depth + 1;
        checkDepth(depth);
        if (looksLikeEntry(rest)) {
            checkDepth(depth + 1);
            std::uint32_t map = document_.addMap(kYamlPlainTag, line_);
            attach(stack_[frame], map);
            auto mapColumn = static_cast<std::uint32_t>(column + 1 + spaces);
            stack_.push_back(Frame{map, mapColumn, depth, true, false});
            readEntry(stack_.size() - 1, rest);
            return;
        }
        attach(stack_[frame], readInlineValue(rest, depth));
        lastLineInline_ = true;
        lastInlineIndent_ = stack_[frame].indent;
    }

    // Whether an item's content starts a compact map: a key followed by ": " or a final ":".
    static bool looksLikeEntry(std::string_view text) {
        if (text[0] == '"' || text[0] == '\'') {
            std::size_t end = quotedLength(text);
            return end < text.size() && text[end] == ':' && (end + 1 == text.size() || text[end + 1] == ' ');
        }
        return findKeyEnd(text) != std::string_view::npos;
    }

    // Length of the quoted scalar at the start of `text`, quotes included; npos when it does not close on
    // this line.
    static std::size_t quotedLength(std::string_view text) {
        const char quote = text[0];
        for (std::size_t i = 1; i < text.size(); ++i) {
            if (quote == '"' && text[i] == '\\') {
                ++i;
                continue;
            }
            if (text[i] == quote) {
                if (quote == '\'' && i + 1 < text.size() && text[i + 1] == '\'') {
                    ++i;
                    continue;
                }
                return i + 1;
            }
        }
        return std::string_view::npos;
    }

    // Position of the ':' that ends a plain key: the first one followed by a blank or the end of the line.
    static std::size_t findKeyEnd(std::string_view text) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (!kPlainBreaks[static_cast<unsigned char>(text[i])]) {
                continue;
            }
            if (text[i] == ':' && (i + 1 == text.size() || text[i + 1] == ' ')) {
                return i;
            }
            if (text[i] == '#' && i > 0 && text[i - 1] == ' ') {
                return std::string_view::npos;
            }
        }
        return std::string_view::npos;
    }

    std::uint32_t readKey(std::string_view content, std::size_t& afterKey) {
        const char first = content[0];
        const bool quoted = first == '"' || first == '\'';
        const std::size_t end = quoted ? quotedLength(content) : findKeyEnd(content);
        // yaml-cpp refuses implicit keys longer than about 1024 characters; leave those to it.
        if (end == std::string_view::npos || end == 0 || end > kLongestImplicitKey) {
            throw GiveUp{};
        }
        if (quoted) {
            if (end >= content.size() || content[end] != ':' ||
                (end + 1 < content.size() && content[end + 1] != ' ')) {
                throw GiveUp{};
            }
            afterKey = end + 1;
            return readQuoted(content.substr(0, end));
        }
        std::string_view key = content.substr(0, end);
        if (!plainStartOk(key) || !plainBodyOk(key) || key.back() == ' ') {
            throw GiveUp{};
        }
        afterKey = end + 1;
        return plainScalar(key);
    }

    // Inline value after "key: " or "- ", at `depth`: a scalar, possibly tagged, an empty flow collection or
    // a flat flow sequence.
    std::uint32_t readInlineValue(std::string_view text, std::uint32_t depth) {
        if (text == "[]") {
            return document_.addSequence(kYamlPlainTag, line_);
        }
        if (text == "{}") {
            return document_.addMap(kYamlPlainTag, line_);
        }
        if (text[0] == '[') {
            return readFlatFlowSequence(text, depth);
        }
        if (text[0] == '!') {
            std::string tag;
            std::size_t length = readTag(text, tag);
            std::string_view rest = text.substr(length);
            std::size_t spaces = 0;
            while (spaces < rest.size() && rest[spaces] == ' ') {
                ++spaces;
            }
            if (spaces == 0 || spaces == rest.size()) {
                throw GiveUp{};
            }
            rest.remove_prefix(spaces);
            // A tagged scalar is never null, whatever its text.
            std::uint32_t node = scalarValue(rest, false);
            document_.setTag(node, document_.internTag(tag));
            return node;
        }
        return scalarValue(text);
    }

    // A one-line flow sequence of short plain words, as positions are often written ("[30, -8]"): the items
    // are letters, digits and ".+-_" only, so that none can be anything but a plain scalar in flow context.
    // Anything else (nesting, quotes, an empty item, a comment after it) is left to yaml-cpp.
    std::uint32_t readFlatFlowSequence(std::string_view text, std::uint32_t depth) {
        if (text.size() < 3 || text.back() != ']') {
            throw GiveUp{};
        }
        checkDepth(depth + 1);
        // Items become nodes as they are found, none kept aside: a line can hold millions of them, and the
        // document's node limit refuses the line once it holds too many. Giving up midway drops them all.
        const std::uint32_t sequence = document_.addSequence(kYamlPlainTag, line_);
        std::uint32_t last = kNone;
        std::string_view inner = text.substr(1, text.size() - 2);
        for (;;) {
            const std::size_t comma = inner.find(',');
            std::string_view item = inner.substr(0, comma);
            while (!item.empty() && item.front() == ' ') {
                item.remove_prefix(1);
            }
            while (!item.empty() && item.back() == ' ') {
                item.remove_suffix(1);
            }
            const bool word = !item.empty() && std::ranges::all_of(item, [](char c) {
                return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '+' || c == '-' || c == '_';
            });
            // A '-' or '.' alone, or '-' before anything but a word character, is an indicator, not text.
            if (!word || (item.size() == 1 && !std::isalnum(static_cast<unsigned char>(item[0])))) {
                throw GiveUp{};
            }
            const std::uint32_t node = plainScalar(item);
            document_.appendAfter(sequence, last, node);
            last = node;
            if (comma == std::string_view::npos) {
                break;
            }
            inner.remove_prefix(comma + 1);
        }
        return sequence;
    }

    // A scalar filling the rest of the line.
    std::uint32_t scalarValue(std::string_view text, bool mayBeNull = true) {
        const char first = text[0];
        if (first == '"' || first == '\'') {
            if (quotedLength(text) != text.size()) {
                throw GiveUp{};
            }
            return readQuoted(text);
        }
        if (!plainStartOk(text) || !plainBodyOk(text)) {
            throw GiveUp{};
        }
        // A plain scalar may not end in ':' (that would be a key).
        if (text.back() == ':') {
            throw GiveUp{};
        }
        if (!mayBeNull) {
            return document_.addSourceScalar(text, kYamlPlainTag, line_);
        }
        return plainScalar(text);
    }

    std::uint32_t plainScalar(std::string_view text) {
        if (isNullText(text)) {
            return document_.addNull(line_);
        }
        return document_.addSourceScalar(text, kYamlPlainTag, line_);
    }

    // The first character of a plain scalar: no indicator, except '-' before a non-blank.
    static bool plainStartOk(std::string_view text) {
        const char c = text[0];
        switch (c) {
        case '-':
            return text.size() > 1 && text[1] != ' ';
        case '?':
        case ':':
        case ',':
        case '[':
        case ']':
        case '{':
        case '}':
        case '#':
        case '&':
        case '*':
        case '!':
        case '|':
        case '>':
        case '\'':
        case '"':
        case '%':
        case '@':
        case '`':
            return false;
        default:
            return true;
        }
    }

    // No ": " and no " #" inside; flow indicators are left to yaml-cpp.
    static bool plainBodyOk(std::string_view text) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            if (!kPlainBreaks[static_cast<unsigned char>(c)]) {
                continue;
            }
            if (c == ':') {
                if (i + 1 < text.size() && text[i + 1] == ' ') {
                    return false;
                }
            } else if (c != '#' || (i > 0 && text[i - 1] == ' ')) {
                return false;
            }
        }
        return true;
    }

    // A tag in verbatim (!<...>), secondary (!!suffix) or primary (!suffix) notation; returns its length.
    static std::size_t readTag(std::string_view text, std::string& tag) {
        auto isSuffixChar = [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                   c == '_' || c == '.';
        };
        if (text.substr(0, 2) == "!<") {
            std::size_t end = text.find('>', 2);
            if (end == std::string_view::npos || end == 2) {
                throw GiveUp{};
            }
            std::string_view inner = text.substr(2, end - 2);
            // URI characters, as yaml-cpp accepts them; escapes and brackets are left to it.
            for (char c : inner) {
                const bool uriChar = isSuffixChar(c) ||
                                     std::string_view("#;/?:@&=+$,!~*'()").find(c) != std::string_view::npos;
                if (!uriChar) {
                    throw GiveUp{};
                }
            }
            tag.assign(inner);
            return end + 1;
        }
        std::size_t start = text.substr(0, 2) == "!!" ? 2 : 1;
        std::size_t end = start;
        while (end < text.size() && isSuffixChar(text[end])) {
            ++end;
        }
        if (end == start || (end < text.size() && text[end] != ' ')) {
            throw GiveUp{};
        }
        tag = start == 2 ? "tag:yaml.org,2002:" : "!";
        tag.append(text.substr(start, end - start));
        return end;
    }

    // A quoted scalar spanning all of `text`, quotes included.
    std::uint32_t readQuoted(std::string_view text) {
        std::string_view inner = text.substr(1, text.size() - 2);
        if (text[0] == '\'') {
            if (inner.find('\'') == std::string_view::npos) {
                return document_.addSourceScalar(inner, kYamlQuotedTag, line_);
            }
            std::string value;
            for (std::size_t i = 0; i < inner.size(); ++i) {
                value += inner[i];
                if (inner[i] == '\'') {
                    ++i; // the doubled quote
                }
            }
            return document_.addScalar(value, kYamlQuotedTag, line_);
        }
        if (inner.find('\\') == std::string_view::npos) {
            return document_.addSourceScalar(inner, kYamlQuotedTag, line_);
        }
        std::string value;
        for (std::size_t i = 0; i < inner.size(); ++i) {
            if (inner[i] != '\\') {
                value += inner[i];
                continue;
            }
            if (++i >= inner.size()) {
                throw GiveUp{};
            }
            std::size_t hexDigits = 0;
            switch (inner[i]) {
            case '0':
                value += '\0';
                break;
            case 'a':
                value += '\a';
                break;
            case 'b':
                value += '\b';
                break;
            case 't':
                value += '\t';
                break;
            case 'n':
                value += '\n';
                break;
            case 'v':
                value += '\v';
                break;
            case 'f':
                value += '\f';
                break;
            case 'r':
                value += '\r';
                break;
            case 'e':
                value += '\x1b';
                break;
            case ' ':
                value += ' ';
                break;
            case '"':
                value += '"';
                break;
            case '/':
                value += '/';
                break;
            case '\\':
                value += '\\';
                break;
            case 'N':
                yamlAppendUtf8(value, 0x85);
                break;
            case '_':
                yamlAppendUtf8(value, 0xA0);
                break;
            case 'L':
                yamlAppendUtf8(value, 0x2028);
                break;
            case 'P':
                yamlAppendUtf8(value, 0x2029);
                break;
            case 'x':
                hexDigits = 2;
                break;
            case 'u':
                hexDigits = 4;
                break;
            case 'U':
                hexDigits = 8;
                break;
            default:
                throw GiveUp{};
            }
            if (hexDigits > 0) {
                char32_t codePoint = 0;
                if (i + hexDigits >= inner.size()) {
                    throw GiveUp{};
                }
                for (std::size_t k = 1; k <= hexDigits; ++k) {
                    const char c = inner[i + k];
                    int digit = (c >= '0' && c <= '9')   ? c - '0'
                                : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                                : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                         : -1;
                    if (digit < 0) {
                        throw GiveUp{};
                    }
                    codePoint = codePoint * 16 + static_cast<char32_t>(digit);
                }
                if ((codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF) {
                    throw GiveUp{};
                }
                yamlAppendUtf8(value, codePoint);
                i += hexDigits;
            }
        }
        return document_.addScalar(value, kYamlQuotedTag, line_);
    }

    void attach(Frame& frame, std::uint32_t node) {
        document_.appendAfter(frame.node, frame.last, node);
        frame.last = node;
    }

    // Beyond what the writer produces: yaml-cpp, whose limit is lower, would refuse the text as well.
    static void checkDepth(std::uint32_t depth) {
        if (depth > kYamlMaxWrittenDepth) {
            throw YamlReadError(tooDeepText(kYamlMaxWrittenDepth));
        }
    }

    YamlDocument& document_;
    std::string_view text_;
    std::vector<Frame> stack_;
    std::uint32_t line_ = 0;
    bool rootDone_ = false;
    bool pending_ = false;
    bool lastLineInline_ = false;
    std::uint32_t lastInlineIndent_ = 0;
};

// --- The yaml-cpp event road ----------------------------------------------------------------------------

class YamlTreeBuilder : public YAML::EventHandler {
  public:
    YamlTreeBuilder(YamlDocument& document, std::size_t nodeBudget) : document_(document), budget_(nodeBudget) {}

    void OnDocumentStart(const YAML::Mark&) override {}
    void OnDocumentEnd() override {}

    void OnNull(const YAML::Mark& mark, YAML::anchor_t anchor) override {
        std::uint32_t node = document_.addNull(lineOf(mark));
        place(node);
        remember(anchor, node, true);
    }

    void OnAlias(const YAML::Mark& mark, YAML::anchor_t anchor) override {
        if (anchor >= anchors_.size() || anchors_[anchor].node == kNone) {
            throw YamlReadError("alias to an unknown anchor at line " + std::to_string(lineOf(mark)));
        }
        if (!anchors_[anchor].complete) {
            throw YamlReadError("alias at line " + std::to_string(lineOf(mark)) +
                                " refers to a node that contains it");
        }
        place(copy(anchors_[anchor].node, nextDepth()));
    }

    void OnScalar(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                  const std::string& value) override {
        std::uint32_t node = isValidUtf8(value)
                                 ? document_.addScalar(value, tag, lineOf(mark))
                                 : document_.addScalar(escapesAsUtf8(value), tag, lineOf(mark));
        place(node);
        remember(anchor, node, true);
    }

    void OnSequenceStart(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                         YAML::EmitterStyle::value) override {
        open(document_.addSequence(document_.internTag(tag), lineOf(mark)), anchor);
    }
    void OnSequenceEnd() override { close(); }

    void OnMapStart(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                    YAML::EmitterStyle::value) override {
        open(document_.addMap(document_.internTag(tag), lineOf(mark)), anchor);
    }
    void OnMapEnd() override { close(); }

  private:
    struct Anchor {
        std::uint32_t node = kNone;
        bool complete = false;
    };
    struct Open {
        std::uint32_t node;
        YAML::anchor_t anchor;
        std::size_t depth;
        std::uint32_t last = kNone;
    };

    static std::uint32_t lineOf(const YAML::Mark& mark) {
        return mark.line < 0 ? 0 : static_cast<std::uint32_t>(mark.line) + 1;
    }

    std::size_t nextDepth() const { return open_.empty() ? 1 : open_.back().depth + 1; }

    void spend(std::size_t nodes) {
        if (nodes > budget_) {
            throw YamlReadError("aliases expand the document beyond its size");
        }
        budget_ -= nodes;
    }

    void place(std::uint32_t node) {
        spend(1);
        if (nextDepth() > kYamlMaxDepth) {
            throw YamlReadError(tooDeepText());
        }
        if (open_.empty()) {
            if (document_.root().isDefined()) {
                throw YamlReadError("more than one top-level node");
            }
            document_.setRoot(node);
        } else {
            Open& parent = open_.back();
            document_.appendAfter(parent.node, parent.last, node);
            parent.last = node;
        }
    }

    void open(std::uint32_t node, YAML::anchor_t anchor) {
        std::size_t depth = nextDepth();
        place(node);
        remember(anchor, node, false);
        open_.push_back(Open{node, anchor, depth});
    }

    void close() {
        if (open_.empty()) {
            throw YamlReadError("unbalanced collection end");
        }
        Open closed = open_.back();
        open_.pop_back();
        if (closed.anchor != YAML::NullAnchor && closed.anchor < anchors_.size()) {
            anchors_[closed.anchor].complete = true;
        }
    }

    void remember(YAML::anchor_t anchor, std::uint32_t node, bool complete) {
        if (anchor == YAML::NullAnchor) {
            return;
        }
        // yaml-cpp numbers anchors from 1 in the order in which they appear, so ids stay below the
        // number of nodes.
        if (anchor > anchors_.size() + budget_) {
            throw YamlReadError("too many anchors");
        }
        if (anchor >= anchors_.size()) {
            anchors_.resize(anchor + 1);
        }
        anchors_[anchor] = Anchor{node, complete};
    }

    // A copy of the finished subtree at `source`, its top at `depth`; iterative, charged to the budget.
    std::uint32_t copy(std::uint32_t source, std::size_t depth) {
        struct Step {
            std::uint32_t from;
            std::uint32_t toParent;
            std::size_t depth;
        };
        std::uint32_t top = kNone;
        std::vector<Step> steps{Step{source, kNone, depth}};
        // The copied collections whose children are still being copied, each with its last child so far.
        // Steps go depth first, so a step's parent is the innermost of them that it has not finished.
        struct OpenCopy {
            std::uint32_t node;
            std::uint32_t last;
        };
        std::vector<OpenCopy> openCopies;
        while (!steps.empty()) {
            Step step = steps.back();
            steps.pop_back();
            if (step.depth > kYamlMaxDepth) {
                throw YamlReadError(tooDeepText());
            }
            YamlNode from(&document_, step.from);
            const std::uint32_t to = document_.addShallowCopy(step.from);
            if (step.toParent == kNone) {
                top = to;
            } else {
                while (openCopies.back().node != step.toParent) {
                    openCopies.pop_back();
                }
                document_.appendAfter(step.toParent, openCopies.back().last, to);
                openCopies.back().last = to;
                spend(1);
            }
            if (from.firstChild().isDefined()) {
                openCopies.push_back(OpenCopy{to, kNone});
            }
            // Children are pushed in reverse so that they are copied, and appended, in order.
            std::vector<std::uint32_t> children;
            for (YamlNode child : from.children()) {
                children.push_back(child.index());
            }
            for (auto it = children.rbegin(); it != children.rend(); ++it) {
                steps.push_back(Step{*it, to, step.depth + 1});
            }
        }
        return top;
    }

    YamlDocument& document_;
    std::size_t budget_;
    std::vector<Open> open_;
    std::vector<Anchor> anchors_;
};

// --- Quoting ----------------------------------------------------------------------------------------------

// Appends the double-quoted form of `text`: escapes for quotes, backslashes, control characters and the
// code points YAML reads as breaks or marks; a byte that is not part of UTF-8 becomes the code point of
// its number.
void appendQuoted(std::string& out, std::string_view text) {
    static const char hex[] = "0123456789ABCDEF";
    out += '"';
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F) {
            if (c == '"' || c == '\\') {
                out += '\\';
            }
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        if (c < 0x80) {
            switch (c) {
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\0':
                out += "\\0";
                break;
            default:
                out += "\\x";
                out += hex[c >> 4];
                out += hex[c & 0xF];
            }
            ++i;
            continue;
        }
        char32_t codePoint;
        const std::size_t length = decodeUtf8(text, i, codePoint);
        if (length == 0) {
            // Each stray byte as the code point of its number: two texts that differ only in such bytes
            // stay apart (keys of one map would otherwise merge into one entry), where U+FFFD joined them.
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 0xF];
            ++i;
            continue;
        }
        if (isSpecialCodePoint(codePoint)) {
            if (codePoint <= 0xFF) {
                out += "\\x";
                out += hex[codePoint >> 4];
                out += hex[codePoint & 0xF];
            } else {
                out += "\\u";
                for (int shift = 12; shift >= 0; shift -= 4) {
                    out += hex[(codePoint >> shift) & 0xF];
                }
            }
        } else {
            out.append(text.substr(i, length));
        }
        i += length;
    }
    out += '"';
}

} // namespace

// --- The emitter ----------------------------------------------------------------------------------------

// Walks the records of a document and writes them in block style straight into the output bytes.
class YamlEmitter {
  public:
    YamlEmitter(const YamlDocument& document, std::vector<std::uint8_t>& out, YamlDeferredValues* deferred)
        : document_(document), nodes_(document.nodes_), out_(out), deferred_(deferred) {}

    // Writes one value at the position; returns the depth of the deepest node written.
    std::size_t value(std::uint32_t index, YamlValuePosition position) {
        deepest_ = position.depth;
        writeValue(index, position.column, position.depth, position.beforeBlock);
        return deepest_;
    }

    // Writes the root; returns the depth of the deepest node written.
    std::size_t root(std::uint32_t index) {
        if (isBlock(nodes_[index])) {
            block(index, 0, 1);
        } else {
            inlineValue(nodes_[index]);
            put('\n');
        }
        return deepest_;
    }

  private:
    using Record = YamlDocument::Record;

    bool isDeferred(const Record& record) const {
        return record.kind == YamlNodeKind::Null && record.plain && deferred_ != nullptr;
    }
    YamlNodeKind writtenKind(const Record& record) const {
        return isDeferred(record) ? static_cast<YamlNodeKind>(record.writtenKind) : record.kind;
    }

    static bool isBlock(const Record& record) { return YamlDocument::firstOf(record) != YamlDocument::kNone; }

    void put(char c) { out_.push_back(static_cast<std::uint8_t>(c)); }
    void put(std::string_view text) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
        out_.insert(out_.end(), bytes, bytes + text.size());
    }

    void indent(std::size_t columns) {
        static constexpr std::string_view spaces =
            "                                                                ";
        for (; columns > spaces.size(); columns -= spaces.size()) {
            put(spaces);
        }
        put(spaces.substr(0, columns));
    }

    // A non-empty map or sequence at `depth` whose first line starts at the cursor, in column `column`.
    void block(std::uint32_t index, std::size_t column, std::size_t depth) {
        deepest_ = std::max(deepest_, depth + 1);
        const Record& collection = nodes_[index];
        bool first = true;
        if (collection.kind == YamlNodeKind::Map) {
            for (std::uint32_t key = collection.first; key != YamlDocument::kNone;) {
                const std::uint32_t value = nodes_[key].next;
                if (!first) {
                    indent(column);
                }
                first = false;
                writeKey(nodes_[key], column);
                put(':');
                if (value == YamlDocument::kNone) {
                    put(" ~\n");
                    break;
                }
                writeValue(value, column, depth + 1, '\n');
                key = nodes_[value].next;
            }
            return;
        }
        for (std::uint32_t item = collection.first; item != YamlDocument::kNone; item = nodes_[item].next) {
            if (!first) {
                indent(column);
            }
            first = false;
            put('-');
            // A map item starts on the dash's line; a sequence item on the next line.
            writeValue(item, column, depth + 1, writtenKind(nodes_[item]) == YamlNodeKind::Map ? ' ' : '\n');
        }
    }

    // The value after a key's ':' or an item's '-'; `beforeBlock` says how a block collection starts.
    void writeValue(std::uint32_t index, std::size_t column, std::size_t depth, char beforeBlock) {
        const Record& record = nodes_[index];
        if (isDeferred(record)) {
            const void* payload = document_.payloads_[record.payload];
            deepest_ = std::max(deepest_, deferred_->write(payload, {column, depth, beforeBlock}, out_));
            return;
        }
        if (!isBlock(record)) {
            deepest_ = std::max(deepest_, depth);
            put(' ');
            inlineValue(record);
            put('\n');
            return;
        }
        put(beforeBlock);
        if (beforeBlock == '\n') {
            indent(column + 2);
        }
        block(index, column + 2, depth);
    }

    // Whether a scalar goes out plain. Numbers and the format's own names always do. A scalar that was
    // read plain does wherever it can stand plain, and then reads as it did; so does one whose explicit
    // tag decides its type. A text that must read as a string (built, or read quoted) does only when no
    // YAML 1.1 or 1.2 reader would take it for anything else.
    static bool writesPlain(const Record& record, std::string_view text) {
        if (record.plain) {
            return true;
        }
        if (record.tag == kYamlNoTag || record.tag == kYamlQuotedTag) {
            return yamlTextIsPlain(text);
        }
        return yamlTextCanStandPlain(text);
    }

    void writeKey(const Record& key, std::size_t column) {
        if (key.kind != YamlNodeKind::Scalar) {
            put('~');
            return;
        }
        const std::string_view text = document_.textOf(key);
        const bool plain = writesPlain(key, text);
        if (plain && text.size() <= kLongestImplicitKey) {
            put(text);
            return;
        }
        quoted_.clear();
        if (plain) {
            quoted_ = text;
        } else {
            appendQuoted(quoted_, text);
        }
        if (quoted_.size() > kLongestImplicitKey) {
            put("? ");
            put(quoted_);
            put('\n');
            indent(column);
        } else {
            put(quoted_);
        }
    }

    void inlineValue(const Record& record) {
        switch (record.kind) {
        case YamlNodeKind::Scalar: {
            if (record.tag != kYamlNoTag && record.tag != kYamlPlainTag && record.tag != kYamlQuotedTag) {
                put("!<");
                put(document_.tags_[record.tag]);
                put("> ");
            }
            const std::string_view text = document_.textOf(record);
            if (writesPlain(record, text)) {
                put(text);
            } else {
                quoted_.clear();
                appendQuoted(quoted_, text);
                put(quoted_);
            }
            return;
        }
        case YamlNodeKind::Map:
            put("{}");
            return;
        case YamlNodeKind::Sequence:
            put("[]");
            return;
        default:
            put('~');
            return;
        }
    }

    const YamlDocument& document_;
    const std::vector<Record>& nodes_;
    std::vector<std::uint8_t>& out_;
    YamlDeferredValues* deferred_;
    std::string quoted_;
    std::size_t deepest_ = 1;
};

namespace {

// Reads the document's source on the fast road; leaves the document without nodes when it gives up. A
// text it reads but refuses (one with more nodes than the document takes) is not given up: `error` says
// why, and the document is left without nodes.
bool readFast(YamlDocument& document, std::string& error) {
    const std::string_view source = document.source();
    const std::optional<std::size_t> lineFeeds = screenText(source);
    if (!lineFeeds) {
        return false;
    }
    // The nodes are sized once, so that no growth copies them. A line adds at most four (the collection
    // that a key or item left open on the line before, an item's map, a key and its value) and every node
    // but the root and a final null takes at least one character of its own. Pages of the reservation
    // that the document does not fill are never touched.
    document.reserve(std::min(4 * (*lineFeeds + 1), source.size()) + 2);
    try {
        FastReader(document, source).run();
        return true;
    } catch (const GiveUp&) {
        document.clear();
        return false;
    } catch (const YamlReadError& refused) {
        document.clear();
        error = refused.what();
        return true;
    }
}

// An input stream over bytes held elsewhere, so that yaml-cpp reads the source without a copy.
class MemoryBuffer : public std::streambuf {
  public:
    explicit MemoryBuffer(std::string_view text) {
        char* begin = const_cast<char*>(text.data());
        setg(begin, begin, begin + text.size());
    }
};

// Reads the document's source through yaml-cpp; returns the error text, empty on success.
std::string readWithYamlCpp(YamlDocument& document) {
    const std::string_view source = document.source();
    try {
        MemoryBuffer buffer(source);
        std::istream stream(&buffer);
        YAML::Parser parser(stream);
        YamlTreeBuilder builder(document, 2 * source.size() + 1024);
        parser.HandleNextDocument(builder);
        return {};
    } catch (const YAML::DeepRecursion&) {
        // yaml-cpp refuses the level beyond our own bound itself and calls the text a "bad file".
        document.clear();
        return tooDeepText();
    } catch (const YAML::Exception& error) {
        document.clear();
        return error.what();
    } catch (const YamlReadError& error) {
        document.clear();
        return error.what();
    }
}

std::vector<std::uint8_t> bytesOf(std::string_view text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

} // namespace

bool loadYamlFast(std::string_view text, YamlDocument& document) {
    document = YamlDocument(bytesOf(text));
    std::string error;
    return readFast(document, error) && error.empty();
}

YamlLoadResult loadYamlWithYamlCpp(std::string_view text) {
    YamlLoadResult result{YamlDocument(bytesOf(text)), {}};
    result.error = readWithYamlCpp(result.document);
    return result;
}

YamlLoadResult loadYaml(std::vector<std::uint8_t> text, std::size_t nodeLimit) {
    // Text that is not UTF-8 is read with each ill-formed part as U+FFFD, so that every scalar is UTF-8.
    const std::string_view view(reinterpret_cast<const char*>(text.data()), text.size());
    if (!isValidUtf8(view)) {
        text = bytesOf(validUtf8(view));
    }
    YamlLoadResult result{YamlDocument(std::move(text)), {}};
    result.document.setNodeLimit(nodeLimit);
    if (!readFast(result.document, result.error)) {
        result.error = readWithYamlCpp(result.document);
    }
    return result;
}

YamlLoadResult loadYaml(std::string_view text, std::size_t nodeLimit) {
    return loadYaml(bytesOf(text), nodeLimit);
}

YamlText emitYaml(const YamlDocument& document, YamlDeferredValues* deferred, std::size_t expectedBytes) {
    YamlText result;
    const YamlNode root = document.root();
    if (root.isDefined()) {
        // Most nodes take a short line of their own.
        result.bytes.reserve(std::max(document.nodeCount() * 16, expectedBytes));
        result.depth = YamlEmitter(document, result.bytes, deferred).root(root.index());
    }
    return result;
}

std::size_t emitYamlValue(const YamlDocument& document, std::uint32_t node, YamlValuePosition position,
                          std::vector<std::uint8_t>& out, YamlDeferredValues* deferred) {
    return YamlEmitter(document, out, deferred).value(node, position);
}

std::size_t yamlDepth(YamlNode node) {
    if (!node.isDefined()) {
        return 0;
    }
    std::size_t deepest = 0;
    std::vector<std::pair<YamlNode, std::size_t>> pending{{node, 1}};
    while (!pending.empty()) {
        auto [current, depth] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, depth);
        for (YamlNode child : current.children()) {
            pending.emplace_back(child, depth + 1);
        }
    }
    return deepest;
}

} // namespace kelvo::engine
