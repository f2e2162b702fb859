#include "Engine/serializer/yaml_document.h"

#include "Engine/serializer/yaml_scalars.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <utility>

namespace kelvo::engine {

namespace {

constexpr std::size_t kChunkSize = 64 * 1024;

// Tags that every document uses; interning them up front keeps the common lookups to a short scan.
const char* const kCommonTags[] = {"", "?", "!", "!float", "!int", "!id", "!str"};

} // namespace

// --- YamlNode -------------------------------------------------------------------------------------------

std::string_view YamlNode::tag() const {
    if (document_ == nullptr) {
        return {};
    }
    const auto* record = document_->record(index_);
    return record ? std::string_view(document_->tags_[record->tag]) : std::string_view();
}

std::size_t YamlNode::size() const {
    if (document_ == nullptr) {
        return 0;
    }
    const auto* record = document_->record(index_);
    if (record == nullptr || (record->kind != YamlNodeKind::Map && record->kind != YamlNodeKind::Sequence)) {
        return 0;
    }
    std::size_t children = 0;
    for (std::uint32_t child = record->first; child != YamlDocument::kNone;
         child = document_->nodes_[child].next) {
        ++children;
    }
    // A map holds its keys and values as alternating children.
    return record->kind == YamlNodeKind::Map ? children / 2 : children;
}

std::uint32_t YamlNode::line() const {
    if (document_ == nullptr) {
        return 0;
    }
    const auto* record = document_->record(index_);
    return record ? document_->lineOf(*record) : 0;
}

YamlNode YamlNode::operator[](std::string_view key) const {
    switch (kind()) {
    case YamlNodeKind::Scalar:
        throw YamlReadError("a scalar has no entry \"" + std::string(key) + "\" (line " +
                            std::to_string(line()) + ")");
    case YamlNodeKind::Map:
        break;
    default:
        return {};
    }
    const auto& nodes = document_->nodes_;
    for (std::uint32_t k = nodes[index_].first; k != YamlDocument::kNone;) {
        const auto& keyRecord = nodes[k];
        const std::uint32_t v = keyRecord.next;
        if (keyRecord.kind == YamlNodeKind::Scalar && document_->textOf(keyRecord) == key) {
            return YamlNode(document_, v);
        }
        k = v == YamlDocument::kNone ? YamlDocument::kNone : nodes[v].next;
    }
    return {};
}

YamlNode YamlNode::at(std::size_t index) const {
    switch (kind()) {
    case YamlNodeKind::Scalar:
        throw YamlReadError("a scalar has no item " + std::to_string(index) + " (line " +
                            std::to_string(line()) + ")");
    case YamlNodeKind::Sequence: {
        std::size_t position = 0;
        for (YamlNode item : children()) {
            if (position++ == index) {
                return item;
            }
        }
        return {};
    }
    case YamlNodeKind::Map: {
        const auto& nodes = document_->nodes_;
        for (std::uint32_t k = nodes[index_].first; k != YamlDocument::kNone;) {
            const auto& keyRecord = nodes[k];
            const std::uint32_t v = keyRecord.next;
            if (keyRecord.kind == YamlNodeKind::Scalar) {
                auto number = parseYamlSigned(document_->textOf(keyRecord));
                if (number && *number >= 0 && static_cast<unsigned long long>(*number) == index) {
                    return YamlNode(document_, v);
                }
            }
            k = v == YamlDocument::kNone ? YamlDocument::kNone : nodes[v].next;
        }
        return {};
    }
    default:
        return {};
    }
}

// --- YamlDocument ---------------------------------------------------------------------------------------

YamlDocument::YamlDocument() {
    for (const char* tag : kCommonTags) {
        tags_.emplace_back(tag);
    }
}

YamlDocument::YamlDocument(std::vector<std::uint8_t> source) : YamlDocument() {
    source_ = std::move(source);
}

YamlDocument::YamlDocument(YamlDocument&&) noexcept = default;
YamlDocument& YamlDocument::operator=(YamlDocument&&) noexcept = default;
YamlDocument::~YamlDocument() = default;

YamlTag YamlDocument::internTag(std::string_view tag) {
    // Nearly every tag is one of the common few at the front.
    for (std::size_t i = 0; i < std::size(kCommonTags); ++i) {
        if (tags_[i] == tag) {
            return static_cast<std::uint16_t>(i);
        }
    }
    if (auto found = tagIndex_.find(tag); found != tagIndex_.end()) {
        return found->second;
    }
    if (tags_.size() >= std::numeric_limits<std::uint16_t>::max()) {
        throw YamlReadError("too many different tags");
    }
    tags_.emplace_back(tag);
    const auto index = static_cast<std::uint16_t>(tags_.size() - 1);
    tagIndex_.emplace(tags_.back(), index);
    return index;
}

std::string_view YamlDocument::store(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    if (text.size() > kChunkSize / 4) {
        auto chunk = std::make_unique<char[]>(text.size());
        std::memcpy(chunk.get(), text.data(), text.size());
        std::string_view stored(chunk.get(), text.size());
        // Keep the current chunk the last one so that small texts go on filling it.
        chunks_.insert(chunks_.empty() ? chunks_.end() : chunks_.end() - 1, std::move(chunk));
        return stored;
    }
    if (chunks_.empty() || chunkSize_ - chunkUsed_ < text.size()) {
        chunks_.push_back(std::make_unique<char[]>(kChunkSize));
        chunkUsed_ = 0;
        chunkSize_ = kChunkSize;
    }
    char* place = chunks_.back().get() + chunkUsed_;
    std::memcpy(place, text.data(), text.size());
    chunkUsed_ += text.size();
    return std::string_view(place, text.size());
}

void YamlDocument::clear() {
    nodes_.clear();
    texts_.clear();
    payloads_.clear();
    lastChild_.clear();
    chunks_.clear();
    chunkUsed_ = 0;
    chunkSize_ = 0;
    root_ = kNone;
    textWeight_ = 0;
}

[[noreturn]] void YamlDocument::throwTooManyNodes(std::size_t limit) {
    throw YamlReadError("the graph is too large: it weighs more than " + std::to_string(limit) +
                        " values, keys and lists (an item of a list counting " +
                        std::to_string(kYamlItemWeight) + ", a text one more for every " +
                        std::to_string(kYamlTextBytesPerNode) + " bytes)");
}

std::uint32_t YamlDocument::addScalar(std::string_view text, std::string_view tag, std::uint32_t line) {
    return addScalar(text, tag.empty() ? kYamlNoTag : internTag(tag), line);
}

std::uint32_t YamlDocument::lineOf(const Record& record) const {
    switch (record.kind) {
    case YamlNodeKind::Scalar:
        if (record.text < kStoredText) {
            // Only error messages ask, so counting the lines before the text is cheap enough.
            return static_cast<std::uint32_t>(
                std::count(source_.begin(), source_.begin() + record.text, '\n') + 1);
        }
        return texts_[record.text - kStoredText].line;
    case YamlNodeKind::Null:
        return record.plain ? 0 : record.line;
    case YamlNodeKind::Sequence:
    case YamlNodeKind::Map:
        return record.line;
    default:
        return 0;
    }
}

std::uint32_t YamlDocument::addStoredScalar(const char* data, std::size_t length, YamlTag tag,
                                            std::uint32_t line) {
    if (length > std::numeric_limits<std::uint32_t>::max()) {
        throw YamlReadError("scalar too long");
    }
    if (texts_.size() >= kStoredText - 1) {
        throwTooManyNodes(kStoredText - 1);
    }
    weighText(length);
    std::uint32_t index = addRecord(YamlNodeKind::Scalar, tag);
    texts_.push_back(StoredText{data, line});
    nodes_[index].text = kStoredText + static_cast<std::uint32_t>(texts_.size() - 1);
    nodes_[index].length = static_cast<std::uint32_t>(length);
    return index;
}

std::uint32_t YamlDocument::addScalar(std::string_view text, YamlTag tag, std::uint32_t line) {
    if (text.size() > std::numeric_limits<std::uint32_t>::max()) {
        throw YamlReadError("scalar too long");
    }
    const std::string_view stored = store(text);
    return addStoredScalar(stored.data(), stored.size(), tag, line);
}

std::uint32_t YamlDocument::addLiteral(YamlKey text) {
    std::uint32_t index = addStoredScalar(text.text().data(), text.text().size(), kYamlNoTag, 0);
    nodes_[index].plain = text.plain();
    return index;
}

std::uint32_t YamlDocument::addPlainScalar(std::string_view text, YamlTag tag) {
    std::uint32_t index = addScalar(text, tag, 0);
    nodes_[index].plain = true;
    return index;
}

std::uint32_t YamlDocument::addSourceScalar(std::string_view textInSource, YamlTag tag, std::uint32_t line) {
    const auto offset = static_cast<std::size_t>(textInSource.data() - source().data());
    if (offset + textInSource.size() >= kStoredText) {
        return addStoredScalar(textInSource.data(), textInSource.size(), tag, line);
    }
    weighText(textInSource.size());
    std::uint32_t index = addRecord(YamlNodeKind::Scalar, tag);
    nodes_[index].text = static_cast<std::uint32_t>(offset);
    nodes_[index].length = static_cast<std::uint32_t>(textInSource.size());
    return index;
}

std::uint32_t YamlDocument::addShallowCopy(std::uint32_t node) {
    const Record from = nodes_[node];
    switch (from.kind) {
    case YamlNodeKind::Scalar: {
        weighText(from.length);
        std::uint32_t index = addRecord(YamlNodeKind::Scalar, from.tag);
        nodes_[index].text = from.text;
        nodes_[index].length = from.length;
        nodes_[index].plain = from.plain;
        return index;
    }
    case YamlNodeKind::Sequence:
    case YamlNodeKind::Map:
        return addCollection(from.kind, from.tag, from.line);
    default:
        return addNull(lineOf(from));
    }
}

std::uint32_t YamlDocument::addDeferred(const void* payload, YamlNodeKind kind) {
    std::uint32_t index = addRecord(YamlNodeKind::Null, kYamlNoTag);
    payloads_.push_back(payload);
    nodes_[index].plain = true;
    nodes_[index].payload = static_cast<std::uint32_t>(payloads_.size() - 1);
    nodes_[index].writtenKind = static_cast<std::uint32_t>(kind);
    return index;
}

void YamlDocument::appendFirstTime(std::uint32_t parent, std::uint32_t child) {
    if (lastChild_.size() <= parent) {
        lastChild_.resize(std::max<std::size_t>(parent + 1, nodes_.size()), kNone);
    }
    std::uint32_t last = kNone;
    if (nodes_[parent].first != kNone) {
        // A collection that a reader built: find its end once.
        for (last = nodes_[parent].first; nodes_[last].next != kNone; last = nodes_[last].next) {
        }
    }
    appendAfter(parent, last, child);
    lastChild_[parent] = child;
}

} // namespace kelvo::engine
