#include "LayerImport/KESignaraSerialization.h"

#include "Dispatch/after.h"

#include <array>
#include <atomic>

namespace KESignaraSerialization {

namespace {

// Whether the JSON text nests arrays and objects at most `limit` deep (brackets inside strings do not
// count). Malformed text is left to the parser.
bool nestingWithinLimit(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) {
                return false;
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return true;
}

nlohmann::json command(const char* operation, nlohmann::json data) {
    return nlohmann::json{{"operation", operation}, {"data", std::move(data)}};
}

} // namespace

std::optional<nlohmann::json> parseBoundedJSON(std::string_view text) {
    if (text.empty() || text.size() > kKESignaraMaxJSONBytes || !nestingWithinLimit(text, kKESignaraMaxJSONDepth)) {
        return std::nullopt;
    }
    nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
    if (parsed.is_discarded()) {
        return std::nullopt;
    }
    return parsed;
}

std::optional<nlohmann::json> commandsFromJSONData(std::string_view text) {
    std::optional<nlohmann::json> bounded = parseBoundedJSON(text);
    if (!bounded) {
        return std::nullopt;
    }
    nlohmann::json parsed = std::move(*bounded);
    if (parsed.is_array()) {
        return parsed;
    }
    if (!parsed.is_object()) {
        return std::nullopt;
    }
    nlohmann::json initialize = nlohmann::json::object();
    if (const auto version = parsed.find("version"); version != parsed.end()) {
        initialize["version"] = *version;
    }
    const auto density = parsed.find("density");
    initialize["density"] = density != parsed.end() ? *density : nlohmann::json(1);
    nlohmann::json commands = nlohmann::json::array({command("initializeSignara", std::move(initialize))});
    // Values of "images" and "layers" that are no arrays add no commands.
    for (const auto& [key, operation] : {std::pair{"images", "addImage"}, std::pair{"layers", "newLayer"}}) {
        const auto list = parsed.find(key);
        if (list != parsed.end() && list->is_array()) {
            for (const nlohmann::json& element : *list) {
                commands.push_back(command(operation, element));
            }
        }
    }
    return commands;
}

std::optional<nlohmann::json> commandsFromJSONData(const std::uint8_t* bytes, std::size_t size) {
    if (!bytes) {
        return std::nullopt;
    }
    return commandsFromJSONData(std::string_view(reinterpret_cast<const char*>(bytes), size));
}

std::optional<KEData> decodeBase64(std::string_view text, std::size_t maxBytes) {
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=') {
        padding = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
    }
    const std::size_t decodedSize = text.size() / 4 * 3 - padding;
    if (decodedSize > maxBytes) {
        return std::nullopt;
    }
    static const std::array<int, 256> table = [] {
        std::array<int, 256> t{};
        t.fill(-1);
        const std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (std::size_t i = 0; i < alphabet.size(); ++i) {
            t[static_cast<unsigned char>(alphabet[i])] = static_cast<int>(i);
        }
        return t;
    }();
    KEData out;
    out.reserve(decodedSize);
    const std::size_t dataLength = text.size() - padding;
    std::uint32_t accumulator = 0;
    int bits = 0;
    for (std::size_t i = 0; i < dataLength; ++i) {
        const int value = table[static_cast<unsigned char>(text[i])];
        if (value < 0) {
            return std::nullopt;
        }
        accumulator = (accumulator << 6) | static_cast<std::uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>((accumulator >> bits) & 0xFF));
        }
    }
    // The bits that padding leaves over must be zero in canonical base64.
    if (bits > 0 && (accumulator & ((1u << bits) - 1)) != 0) {
        return std::nullopt;
    }
    return out;
}

} // namespace KESignaraSerialization

void KESignaraPasteInfo::pasteInfoFromPasteboard(Read read, kelvo::dispatch::Queue& readQueue,
                                                 kelvo::dispatch::Queue& completionQueue,
                                                 std::chrono::steady_clock::duration timeout,
                                                 Completion completion) {
    struct State {
        std::atomic<bool> finished{false};
        Completion completion;
    };
    auto state = std::make_shared<State>();
    state->completion = std::move(completion);
    readQueue.async([state, read = std::move(read), &completionQueue] {
        const std::optional<KEData> bytes = read ? read() : std::nullopt;
        auto info = std::make_shared<const KESignaraPasteInfo>(
            bytes ? KESignaraSerialization::commandsFromJSONData(bytes->data(), bytes->size()) : std::nullopt);
        if (!state->finished.exchange(true)) {
            completionQueue.async([state, info] { state->completion(info); });
        }
    });
    kelvo::dispatch::after(timeout, completionQueue, [state] {
        if (!state->finished.exchange(true)) {
            state->completion(nullptr);
        }
    });
}
