// YamlDocument: the in-memory tree of one YAML document, the form in which the graph file is built before
// it is written and held after it is read.
//
// The graph file of a large composition holds hundreds of thousands of nodes, so the tree is one flat
// vector of small records with sibling links and scalar texts in a chunked arena (or in the source text
// itself), not a graph of separately allocated nodes. Node handles (`YamlNode`) are plain (document, index)
// pairs, valid as long as their document lives and is not moved from.
//
// Reading follows yaml-cpp's data model: a node is null, a scalar with its resolved tag ("?" for a plain
// scalar without a tag, "!" for a quoted one), a sequence or a map whose keys are nodes themselves and may
// repeat. Lookups never fail on a missing key; the operations that yaml-cpp refuses on a node of the wrong
// kind raise `YamlReadError`, which the composition reader turns into a failed read.
//
// Trees built from outside input are bounded: no node lies deeper than kYamlMaxWrittenDepth (kYamlMaxDepth on
// yaml-cpp's road), and aliases cannot
// make a node contain itself or multiply the size of the text (see yaml_parser.h).

#pragma once

#include "Base/large_buffer.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kelvo::engine {

// The deepest node (the top node has depth 1) that yaml-cpp's parser accepts; its road of the reader stops
// there too.
inline constexpr std::size_t kYamlMaxDepth = 499;

// The deepest node of a document in the block style that the writer produces and the fast line reader
// reads. Deeper than yaml-cpp goes, so that every tree the engine holds (kUnstructuredMaxDepth levels, a
// port's value or editor data) can be saved and read back where it lies, below patches nested as deep as
// the engine takes them (kPatchMaxDepth, three levels each); the writer refuses anything deeper. The
// emitter and the readers recurse once a level, a few kilobytes of stack for each at most.
inline constexpr std::size_t kYamlMaxWrittenDepth = 2304;

// What a document read from outside input may cost, in units of what a node of the patch tree becomes
// once read (a record of the composition's patches and ports, with its share of the editor's copy): every
// node weighs one, a plain item of a list (a scalar or a null in a sequence) kYamlItemWeight, since it
// becomes an element of a value tree (64 bytes, copied into the composition and into the editor's answer),
// and a scalar one more for every kYamlTextBytesPerNode bytes of its text (a text costs about five to ten
// bytes for each of its own, in its copies). So the bound follows the memory a graph takes rather than
// its count of nodes: a chain of 100,000 patches (some 78 units each) reads, while a dense list of
// "0," stops at two million items and a list of texts of 63 bytes at some 760,000, each some hundred
// megabytes once read.
inline constexpr std::size_t kYamlMaxNodes = std::size_t{8} << 20;
inline constexpr std::size_t kYamlItemWeight = 4;
inline constexpr std::size_t kYamlTextBytesPerNode = 8;

enum class YamlNodeKind : std::uint8_t { Undefined, Null, Scalar, Sequence, Map };

// A tag by its number in the document's tag table. The first numbers are the same in every document.
using YamlTag = std::uint16_t;
inline constexpr YamlTag kYamlNoTag = 0;     // nulls and built nodes without a tag
inline constexpr YamlTag kYamlPlainTag = 1;  // "?": a plain scalar or collection without a tag
inline constexpr YamlTag kYamlQuotedTag = 2; // "!": a quoted scalar without a tag
inline constexpr YamlTag kYamlFloatTag = 3;  // "!float"
inline constexpr YamlTag kYamlIntTag = 4;    // "!int"
inline constexpr YamlTag kYamlIdTag = 5;     // "!id"
inline constexpr YamlTag kYamlStrTag = 6;    // "!str"

// Malformed input met while a document is read: a node of the wrong kind, an unreadable required field, a
// document nested too deeply. Never a programming error.
class YamlReadError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Characters that may stand anywhere in a plain scalar after its first one.
inline constexpr std::array<bool, 256> kYamlPlainCharacters = [] {
    std::array<bool, 256> plain{};
    for (int c = 0; c < 256; ++c) {
        plain[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    }
    for (unsigned char c : std::string_view(" _./()+-=@$%&*!?;<^~")) {
        plain[c] = true;
    }
    return plain;
}();

// Whether a plain scalar of this text may be read as something other than a string (a null, a boolean, a
// number or a date) by a YAML 1.1 or 1.2 reader. Errs toward yes: every word of both versions' boolean and
// null forms, the infinities and NaN, anything starting with four digits and '-', and any text that starts
// like a number (after a sign: a digit, or '.' and a digit) and holds nothing but the characters of
// decimal, hexadecimal, octal, binary, sexagesimal and exponent forms.
constexpr bool yamlTextResolvesToNonString(std::string_view text) {
    constexpr std::string_view kWords[] = {
        "~",   "null", "Null", "NULL", "y",    "Y",     "yes",   "Yes",   "YES", "n",  "N",  "no",
        "No",  "NO",   "true", "True", "TRUE", "false", "False", "FALSE", "on",  "On", "ON", "off",
        "Off", "OFF",  ".nan", ".NaN", ".NAN", ".inf",  ".Inf",  ".INF",  "<<",  "="};
    if (text.empty()) {
        return true;
    }
    for (std::string_view word : kWords) {
        if (text == word) {
            return true;
        }
    }
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    std::string_view body = text;
    if (body[0] == '+' || body[0] == '-') {
        body.remove_prefix(1);
    }
    if (body == ".inf" || body == ".Inf" || body == ".INF") {
        return true;
    }
    const bool startsLikeNumber =
        !body.empty() && (isDigit(body[0]) || (body[0] == '.' && body.size() > 1 && isDigit(body[1])));
    if (!startsLikeNumber) {
        return false;
    }
    if (body.size() == text.size() && text.size() >= 5 && isDigit(text[0]) && isDigit(text[1]) &&
        isDigit(text[2]) && isDigit(text[3]) && text[4] == '-') {
        return true;
    }
    for (char c : body) {
        const bool numeric = isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '_' ||
                             c == '.' || c == ':' || c == '+' || c == '-' || c == 'x' || c == 'X' ||
                             c == 'o' || c == 'O';
        if (!numeric) {
            return false;
        }
    }
    return true;
}

// Whether the text reads back unchanged when written as a plain scalar with an explicit tag: no null word,
// no indicator in front, no character that could end or change the scalar.
constexpr bool yamlTextCanStandPlain(std::string_view text) {
    if (text.empty() || text == "~" || text == "null" || text == "Null" || text == "NULL" ||
        text.substr(0, 3) == "..." || text.back() == ' ') {
        return false;
    }
    auto isAlnum = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    };
    const char first = text[0];
    const bool signedNumber =
        (first == '-' || first == '+') && text.size() > 1 && (isAlnum(text[1]) || text[1] == '.');
    if (!(isAlnum(first) || first == '_' || first == '.' || first == '/' || first == '(' || signedNumber)) {
        return false;
    }
    for (char c : text) {
        if (!kYamlPlainCharacters[static_cast<unsigned char>(c)]) {
            return false;
        }
    }
    return true;
}

// Whether the text reads back unchanged, as a string, when written as a plain scalar without a tag, as a
// key or a value, whichever YAML reader reads it: it can stand plain and no other type would take it.
constexpr bool yamlTextIsPlain(std::string_view text) {
    return yamlTextCanStandPlain(text) && !yamlTextResolvesToNonString(text);
}

// A map key written in the code: a string literal, kept by reference instead of copied into the document.
class YamlKey {
  public:
    template <std::size_t N>
    // The format's own keys (x, y, id...) keep their plain form wherever they can stand plain.
    consteval YamlKey(const char (&text)[N]) : text_(text, N - 1), plain_(yamlTextCanStandPlain(text_)) {}
    std::string_view text() const { return text_; }
    bool plain() const { return plain_; }

  private:
    std::string_view text_;
    bool plain_;
};

class YamlDocument;
class YamlEmitter;

// A handle to one node of a document, or to no node (the undefined node that a missing key gives).
class YamlNode {
  public:
    YamlNode() = default;
    YamlNode(const YamlDocument* document, std::uint32_t index) : document_(document), index_(index) {}

    YamlNodeKind kind() const;
    // A null node is defined; only a missing node is not.
    bool isDefined() const { return kind() != YamlNodeKind::Undefined; }
    bool isNull() const { return kind() == YamlNodeKind::Null; }
    bool isScalar() const { return kind() == YamlNodeKind::Scalar; }
    bool isSequence() const { return kind() == YamlNodeKind::Sequence; }
    bool isMap() const { return kind() == YamlNodeKind::Map; }

    // The text of a scalar; empty for every other kind.
    std::string_view scalar() const;
    // The resolved tag of a scalar or collection; empty for null and undefined nodes.
    std::string_view tag() const;
    YamlTag tagNumber() const;
    // Items of a sequence, entries of a map, 0 otherwise; counted, so linear in the size.
    std::size_t size() const;
    // 1-based line in the source text, 0 for built nodes.
    std::uint32_t line() const;

    // The value of the first entry whose key is a scalar with this text. A missing key, and every kind but
    // map and scalar, give the undefined node; a scalar raises YamlReadError (yaml-cpp's bad subscript).
    YamlNode operator[](std::string_view key) const;
    YamlNode operator[](const char* key) const { return (*this)[std::string_view(key)]; }
    // yaml-cpp's lookup by integer: the item at that position of a sequence, or the value of the first map
    // entry whose key reads as that number; undefined when there is none or for null and undefined nodes;
    // YamlReadError on a scalar.
    YamlNode at(std::size_t index) const;

    // Iteration over the children: the items of a sequence, or the keys and values of a map in turn.
    class ChildIterator {
      public:
        ChildIterator(const YamlDocument* document, std::uint32_t index)
            : document_(document), index_(index) {}
        YamlNode operator*() const { return YamlNode(document_, index_); }
        ChildIterator& operator++();
        bool operator!=(const ChildIterator& other) const { return index_ != other.index_; }

      private:
        const YamlDocument* document_;
        std::uint32_t index_;
    };
    struct Children {
        ChildIterator first;
        ChildIterator last;
        ChildIterator begin() const { return first; }
        ChildIterator end() const { return last; }
    };
    Children children() const;
    // The first child, undefined without one.
    YamlNode firstChild() const;
    // The next sibling inside the same parent, undefined after the last.
    YamlNode nextSibling() const;

    const YamlDocument* document() const { return document_; }
    std::uint32_t index() const { return index_; }

  private:
    const YamlDocument* document_ = nullptr;
    std::uint32_t index_ = 0xffffffffu;
};

// The nodes of one document and the storage of their texts.
class YamlDocument {
  public:
    static constexpr std::uint32_t kNone = 0xffffffffu;

    YamlDocument();
    // Keeps `source` as the storage that parsed scalars may refer to.
    explicit YamlDocument(std::vector<std::uint8_t> source);
    YamlDocument(YamlDocument&&) noexcept;
    YamlDocument& operator=(YamlDocument&&) noexcept;
    YamlDocument(const YamlDocument&) = delete;
    YamlDocument& operator=(const YamlDocument&) = delete;
    ~YamlDocument();

    YamlNode root() const { return YamlNode(this, root_); }
    void setRoot(std::uint32_t node) { root_ = node; }
    std::string_view source() const {
        return std::string_view(reinterpret_cast<const char*>(source_.data()), source_.size());
    }
    std::size_t nodeCount() const { return nodes_.size(); }

    // Building. Texts are copied into the document unless the call says they lie in source() or are
    // literals of the code.
    std::uint32_t addNull(std::uint32_t line = 0) {
        std::uint32_t index = addRecord(YamlNodeKind::Null, kYamlNoTag);
        nodes_[index].line = line;
        return index;
    }
    std::uint32_t addScalar(std::string_view text, YamlTag tag = kYamlNoTag, std::uint32_t line = 0);
    std::uint32_t addScalar(std::string_view text, std::string_view tag, std::uint32_t line = 0);
    // A scalar whose text lies in source(). Its line is found from where the text stands; `line` is kept
    // only for a text too far into a very large source to be found by offset.
    std::uint32_t addSourceScalar(std::string_view textInSource, YamlTag tag, std::uint32_t line);
    std::uint32_t addLiteral(YamlKey text);
    // A scalar whose text needs no quotes in any writer's output: a number or a name of the format.
    std::uint32_t addPlainScalar(std::string_view text, YamlTag tag = kYamlNoTag);
    std::uint32_t addSequence(YamlTag tag = kYamlNoTag, std::uint32_t line = 0) {
        return addCollection(YamlNodeKind::Sequence, tag, line);
    }
    std::uint32_t addMap(YamlTag tag = kYamlNoTag, std::uint32_t line = 0) {
        return addCollection(YamlNodeKind::Map, tag, line);
    }
    // A node like `node` without its children: a scalar shares its text.
    std::uint32_t addShallowCopy(std::uint32_t node);
    // A value that the emitter asks its YamlDeferredValues for (with `payload`, the builder's own) when it
    // reaches it, so that a large tree is never held as nodes all at once. `kind` is the kind of the value
    // that will be written (the layout of a sequence item depends on it). Reads as a null.
    std::uint32_t addDeferred(const void* payload, YamlNodeKind kind);
    // Appends a child: an item to a sequence, or a key then its value to a map. Every node is a child of at
    // most one parent.
    void append(std::uint32_t parent, std::uint32_t child) {
        if (parent < lastChild_.size() && lastChild_[parent] != kNone) {
            nodes_[lastChild_[parent]].next = child;
            lastChild_[parent] = child;
            return;
        }
        appendFirstTime(parent, child);
    }
    // The same for a reader that keeps the last child of each open collection itself: `last` is the
    // parent's last child so far (kNone for none).
    void appendAfter(std::uint32_t parent, std::uint32_t last, std::uint32_t child) {
        if (nodes_[parent].kind == YamlNodeKind::Sequence && !isCollection(nodes_[child])) {
            weighItem();
        }
        if (last == kNone) {
            nodes_[parent].first = child;
        } else {
            nodes_[last].next = child;
        }
    }
    // Appends the entry `key`: `value` to a map; the key becomes an untagged scalar.
    void set(std::uint32_t map, YamlKey key, std::uint32_t value) {
        append(map, addLiteral(key));
        append(map, value);
    }
    void setCopied(std::uint32_t map, std::string_view key, std::uint32_t value) {
        append(map, addScalar(key));
        append(map, value);
    }
    // Sets or replaces the tag of a built node.
    void setTag(std::uint32_t node, YamlTag tag) { nodes_[node].tag = tag; }
    // The number of a tag in this document's table, added when new.
    YamlTag internTag(std::string_view tag);
    void reserve(std::size_t nodes) { reserveLarge(nodes_, std::min(nodes, nodeLimit_ + 1)); }
    // Adding a node beyond `limit` (with items and texts weighed as for kYamlMaxNodes) raises
    // YamlReadError; no bound but the index's own without a call.
    void setNodeLimit(std::size_t limit) { nodeLimit_ = std::min<std::size_t>(limit, kNone - 1); }
    // Drops every node and stored text; keeps the source.
    void clear();
    // Copies text into the document's storage; the view stays valid for the document's life.
    std::string_view store(std::string_view text);

  private:
    friend class YamlNode;
    friend class YamlNode::ChildIterator;
    friend class YamlEmitter;

    // A node in 16 bytes: what a kind does not use is shared with what it does. A scalar's text is an offset
    // into the source, whose line is found from where it stands, or (with kStoredText) the number of its
    // entry in `texts_`, which keeps the line. A collection keeps its first child and line; its last child
    // is known only while it is built (by the reader that builds it, or `lastChild_`).
    struct Record {
        std::uint32_t next = kNone;
        YamlTag tag = kYamlNoTag;
        YamlNodeKind kind = YamlNodeKind::Undefined;
        // The scalar's text is known to need no quotes (literal keys, numbers); a null that is deferred
        // (its `payload` is the number of the builder's payload, its `writtenKind` the kind of the value).
        bool plain = false;
        union {
            std::uint32_t text;    // scalar
            std::uint32_t first;   // sequence, map
            std::uint32_t payload; // deferred null
        };
        union {
            std::uint32_t length;      // scalar
            std::uint32_t line;        // sequence, map, null: 1-based, 0 for built nodes
            std::uint32_t writtenKind; // deferred null
        };
    };
    static_assert(sizeof(Record) == 16);

    // A scalar text that does not lie in the first 2 GB of the source: copied, a literal of the code, or
    // read by yaml-cpp, which gives its own copy and line.
    struct StoredText {
        const char* data;
        std::uint32_t line;
    };
    static constexpr std::uint32_t kStoredText = 0x80000000u;

    std::uint32_t addRecord(YamlNodeKind kind, YamlTag tag) {
        if (nodes_.size() + textWeight_ >= nodeLimit_) {
            throwTooManyNodes(nodeLimit_);
        }
        Record& record = nodes_.emplace_back();
        record.kind = kind;
        record.tag = tag;
        return static_cast<std::uint32_t>(nodes_.size() - 1);
    }
    std::uint32_t addCollection(YamlNodeKind kind, YamlTag tag, std::uint32_t line) {
        std::uint32_t index = addRecord(kind, tag);
        nodes_[index].first = kNone;
        nodes_[index].line = line;
        return index;
    }
    std::uint32_t addStoredScalar(const char* data, std::size_t length, YamlTag tag, std::uint32_t line);
    // append() to a collection whose last child `lastChild_` does not know yet.
    void appendFirstTime(std::uint32_t parent, std::uint32_t child);
    [[noreturn]] static void throwTooManyNodes(std::size_t limit);
    // Counts what a plain item of a list costs beyond its node against the limit.
    void weighItem() {
        textWeight_ += kYamlItemWeight - 1;
        if (nodes_.size() + textWeight_ > nodeLimit_) {
            throwTooManyNodes(nodeLimit_);
        }
    }
    // Counts a scalar's text against the node limit.
    void weighText(std::size_t length) {
        textWeight_ += length / kYamlTextBytesPerNode;
        if (nodes_.size() + textWeight_ > nodeLimit_) {
            throwTooManyNodes(nodeLimit_);
        }
    }
    const Record* record(std::uint32_t index) const {
        return index < nodes_.size() ? &nodes_[index] : nullptr;
    }
    static bool isCollection(const Record& record) {
        return record.kind == YamlNodeKind::Sequence || record.kind == YamlNodeKind::Map;
    }
    // The first child of any node, kNone for scalars and nulls.
    static std::uint32_t firstOf(const Record& record) { return isCollection(record) ? record.first : kNone; }
    std::string_view textOf(const Record& record) const {
        const char* data = record.text < kStoredText
                               ? reinterpret_cast<const char*>(source_.data()) + record.text
                               : texts_[record.text - kStoredText].data;
        return std::string_view(data, record.length);
    }
    std::uint32_t lineOf(const Record& record) const;

    // A moved vector keeps its buffer, so views into it survive a move of the document.
    std::vector<std::uint8_t> source_;
    std::vector<Record> nodes_;
    std::vector<StoredText> texts_;
    std::vector<const void*> payloads_;
    // The last child of each collection that append() has added to, by node; kNone where not known.
    std::vector<std::uint32_t> lastChild_;
    // A deque keeps the texts in place as tags are added, so the index can refer to them.
    std::deque<std::string> tags_;
    std::unordered_map<std::string_view, YamlTag> tagIndex_;
    std::vector<std::unique_ptr<char[]>> chunks_;
    std::size_t chunkUsed_ = 0;
    std::size_t chunkSize_ = 0;
    std::uint32_t root_ = kNone;
    std::size_t nodeLimit_ = kNone - 1;
    std::size_t textWeight_ = 0;
};

// --- Inline accessors: the readers and the emitter call them for every node.

inline YamlNodeKind YamlNode::kind() const {
    const auto* record = document_ ? document_->record(index_) : nullptr;
    return record ? record->kind : YamlNodeKind::Undefined;
}

inline std::string_view YamlNode::scalar() const {
    const auto* record = document_ ? document_->record(index_) : nullptr;
    if (record == nullptr || record->kind != YamlNodeKind::Scalar) {
        return {};
    }
    return document_->textOf(*record);
}

inline YamlTag YamlNode::tagNumber() const {
    const auto* record = document_ ? document_->record(index_) : nullptr;
    return record ? record->tag : kYamlNoTag;
}

inline YamlNode YamlNode::firstChild() const {
    const auto* record = document_ ? document_->record(index_) : nullptr;
    return record ? YamlNode(document_, YamlDocument::firstOf(*record)) : YamlNode();
}

inline YamlNode YamlNode::nextSibling() const {
    const auto* record = document_ ? document_->record(index_) : nullptr;
    return record ? YamlNode(document_, record->next) : YamlNode();
}

inline YamlNode::Children YamlNode::children() const {
    const auto* record = document_ ? document_->record(index_) : nullptr;
    const std::uint32_t first = record ? YamlDocument::firstOf(*record) : YamlDocument::kNone;
    return {ChildIterator(document_, first), ChildIterator(document_, YamlDocument::kNone)};
}

inline YamlNode::ChildIterator& YamlNode::ChildIterator::operator++() {
    index_ = document_->nodes_[index_].next;
    return *this;
}

} // namespace kelvo::engine
