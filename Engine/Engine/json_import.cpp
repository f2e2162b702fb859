#include "Engine/json_import.h"

#include "Base/log_sink.h"
#include "Base/utf8.h"
#include "Base/value_budget.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

namespace kelvo::engine {
namespace {

std::string tooDeep() {
    return "nesting deeper than " + std::to_string(kUnstructuredMaxDepth) + " levels";
}

// A non-negative integer: INTEGER when it fits the signed range, else ID.
Unstructured fromUnsigned(std::uint64_t value) {
    if (value <= static_cast<std::uint64_t>(std::numeric_limits<long long>::max())) {
        return Unstructured(static_cast<long long>(value));
    }
    return Unstructured(static_cast<unsigned long long>(value));
}

// Builds the tree straight from the reader's events, with an explicit stack so that depth costs no
// native stack and can be refused at the limit.
class TreeBuilder {
  public:
    using json = nlohmann::json;

    // Refuses, as it reads, a tree that goes past the value budget's node count.
    explicit TreeBuilder(bool withinBudget) : withinBudget_(withinBudget) {}

    bool null() { return add(Unstructured::Undefined()); }
    bool boolean(bool value) { return add(Unstructured(value ? 1LL : 0LL)); }
    bool number_integer(json::number_integer_t value) {
        return add(Unstructured(static_cast<long long>(value)));
    }
    bool number_unsigned(json::number_unsigned_t value) { return add(fromUnsigned(value)); }
    bool number_float(json::number_float_t value, const json::string_t&) {
        return add(Unstructured(static_cast<double>(value)));
    }
    bool string(json::string_t& value) {
        if (withinBudget_ && value.size() >= kLongestBudgetText) {
            return refuse("a text of " + std::to_string(value.size()) +
                              " bytes, more than a tree within the value budget holds",
                          true);
        }
        return add(Unstructured(std::move(value)));
    }
    bool binary(json::binary_t&) { return refuse("binary values are not JSON"); }

    bool start_object(std::size_t) { return open(Unstructured::Type::MAP); }
    bool key(json::string_t& key) {
        frames_.back().key = std::move(key);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(Unstructured::Type::ARRAY); }
    bool end_array() { return close(); }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
        return refuse(error.what());
    }

    const std::string& error() const { return error_; }
    bool overBudget() const { return overBudget_; }
    Unstructured take() { return std::move(result_); }

  private:
    struct Frame {
        Unstructured::Type kind;
        Unstructured::Map map;
        Unstructured::Array array;
        std::string key;
    };

    // A text this long weighs, beside the container it must lie in, more than the node budget.
    static constexpr std::size_t kLongestBudgetText =
        std::size_t{kValueMaxTreeNodes - 1} * Unstructured::kTextBytesPerNode;

    bool refuse(std::string description, bool overBudget = false) {
        if (error_.empty()) {
            error_ = std::move(description);
            overBudget_ = overBudget;
        }
        return false;
    }

    // Weighs a node as the budget does (budgetWeight) and refuses past the budget.
    bool weigh(const Unstructured& node) {
        if (!withinBudget_) {
            return true;
        }
        nodes_ += node.nodeCount();
        if (nodes_ > kValueMaxTreeNodes) {
            return refuse(
                "more than " + std::to_string(kValueMaxTreeNodes) + " values, past the value budget", true);
        }
        return true;
    }

    // A scalar read.
    bool add(Unstructured node) { return weigh(node) && attach(std::move(node)); }

    // Puts a node into the container being read; a container was weighed as it was read.
    bool attach(Unstructured node) {
        if (frames_.empty()) {
            return refuse("the top-level value is neither an object nor an array");
        }
        if (frames_.size() > kUnstructuredMaxDepth) {
            return refuse(tooDeep());
        }
        Frame& frame = frames_.back();
        if (frame.kind == Unstructured::Type::MAP) {
            // A key met again replaces the earlier value, which no longer weighs.
            const auto [slot, added] = frame.map.try_emplace(std::move(frame.key));
            if (!added && withinBudget_) {
                nodes_ -= std::min<std::uint64_t>(nodes_, slot->second.nodeCount());
            }
            slot->second = std::move(node);
            frame.key.clear();
        } else {
            frame.array.push_back(std::move(node));
        }
        return true;
    }

    bool open(Unstructured::Type kind) {
        // A node's depth is the number of containers around it; the root is at depth 0.
        if (frames_.size() > kUnstructuredMaxDepth) {
            return refuse(tooDeep());
        }
        if (!weigh(Unstructured())) {
            return false;
        }
        frames_.push_back(Frame{kind, {}, {}, {}});
        return true;
    }

    bool close() {
        Frame frame = std::move(frames_.back());
        frames_.pop_back();
        Unstructured node = frame.kind == Unstructured::Type::MAP ? Unstructured(std::move(frame.map))
                                                                  : Unstructured(std::move(frame.array));
        if (frames_.empty()) {
            result_ = std::move(node);
            return true;
        }
        return attach(std::move(node));
    }

    std::vector<Frame> frames_;
    Unstructured result_;
    std::string error_;
    const bool withinBudget_;
    bool overBudget_ = false;
    std::uint64_t nodes_ = 0; // the weight of every node read so far
};

Unstructured fromObject(const nlohmann::json& object, std::size_t depth) {
    using json = nlohmann::json;
    if (depth > kUnstructuredMaxDepth) {
        logLine("Invalid object in unstructured data: " + tooDeep());
        return Unstructured::Undefined();
    }
    switch (object.type()) {
    case json::value_t::object: {
        Unstructured::Map map;
        for (const auto& [key, value] : object.items()) {
            map[key] = fromObject(value, depth + 1);
        }
        return Unstructured(std::move(map));
    }
    case json::value_t::array: {
        Unstructured::Array array;
        array.reserve(object.size());
        for (const json& element : object) {
            array.push_back(fromObject(element, depth + 1));
        }
        return Unstructured(std::move(array));
    }
    case json::value_t::boolean:
        return Unstructured(object.get<bool>() ? 1LL : 0LL);
    case json::value_t::number_integer:
        return Unstructured(static_cast<long long>(object.get<json::number_integer_t>()));
    case json::value_t::number_unsigned:
        return fromUnsigned(object.get<json::number_unsigned_t>());
    case json::value_t::number_float:
        return Unstructured(static_cast<double>(object.get<json::number_float_t>()));
    case json::value_t::string:
        return Unstructured(object.get_ref<const json::string_t&>());
    case json::value_t::null:
        return Unstructured::Undefined();
    case json::value_t::binary:
    case json::value_t::discarded:
        break;
    }
    logLine(std::string("Invalid object in unstructured data: ") + object.type_name());
    return Unstructured::Undefined();
}

} // namespace

Unstructured parseJSONToUnstructured(const std::vector<std::uint8_t>& bytes) {
    return parseJSONToUnstructured(std::span<const std::uint8_t>(bytes), nullptr);
}

namespace {

// Reads the JSON text; on failure, the description and whether the text is past the value budget.
struct Parsed {
    Unstructured tree;
    bool ok = false;
    bool overBudget = false;
    std::string description;
};

Parsed parse(std::span<const std::uint8_t> data, bool withinBudget) {
    // A data file that is not UTF-8 (Latin-1 text, say) is read with each ill-formed part as U+FFFD rather
    // than refused, so every text of the tree is UTF-8.
    const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
    std::string repaired;
    if (!isValidUtf8(text)) {
        repaired = validUtf8(text);
        data = std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(repaired.data()),
                                             repaired.size());
    }
    TreeBuilder builder(withinBudget);
    Parsed parsed;
    try {
        parsed.ok = nlohmann::json::sax_parse(data.begin(), data.end(), &builder);
    } catch (const std::exception& exception) {
        // The reader reports through parse_error; only allocation failures and the like throw.
        parsed.ok = false;
        parsed.description = exception.what();
    }
    if (!parsed.ok) {
        if (!builder.error().empty()) {
            parsed.description = builder.error();
            parsed.overBudget = builder.overBudget();
        }
        parsed.tree = Unstructured::Undefined();
        return parsed;
    }
    parsed.tree = builder.take();
    return parsed;
}

} // namespace

Unstructured parseJSONToUnstructured(std::span<const std::uint8_t> data, std::string* error) {
    Parsed parsed = parse(data, false);
    if (!parsed.ok) {
        logLine("Failed to parse JSON from data with error: " + parsed.description);
        if (error != nullptr) {
            *error = std::move(parsed.description);
        }
    }
    return std::move(parsed.tree);
}

Unstructured parseJSONDataFile(std::span<const std::uint8_t> data, std::string* error) {
    Parsed parsed;
    if (data.size() > kDataFileMaxBytes) {
        parsed.overBudget = true;
        parsed.description = "it is " + std::to_string(data.size()) + " bytes long, more than the " +
                             std::to_string(kDataFileMaxBytes) +
                             " bytes a data file may have within the value budget";
    } else {
        parsed = parse(data, true);
        if (parsed.ok) {
            return std::move(parsed.tree);
        }
    }
    logLine(parsed.overBudget ? "A data file is not read: " + parsed.description
                              : "Failed to parse JSON from data with error: " + parsed.description);
    if (error != nullptr) {
        *error = std::move(parsed.description);
    }
    return Unstructured::Undefined();
}

Unstructured unstructuredFromObject(const nlohmann::json& object) {
    return fromObject(object, 0);
}

bool isEq(const char* a, const char* b) {
    const std::size_t length = std::strlen(a);
    return length == std::strlen(b) && std::memcmp(a, b, length) == 0;
}

} // namespace kelvo::engine
