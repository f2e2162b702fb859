// Signara commands from JSON bytes and from the clipboard.
//
// A command list is a JSON array of commands ({"operation": ..., "data": ...}). The legacy form, one object
// with "version", "density", "images" and "layers", becomes the list: one "initializeSignara" command, then
// an "addImage" command per image, then a "newLayer" command per layer.
//
// Outside input is bounded: more than kKESignaraMaxJSONBytes bytes, or JSON nested deeper than
// kKESignaraMaxJSONDepth arrays and objects, gives no list (as malformed JSON does).

#pragma once

#include "Model/KEImage.h"

#include "Dispatch/queue.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

inline constexpr std::size_t kKESignaraMaxJSONBytes = std::size_t{64} << 20;
inline constexpr std::size_t kKESignaraMaxJSONDepth = 128;
// Decoded image data larger than this is refused before it is decoded.
inline constexpr std::size_t kKESignaraMaxImageBytes = std::size_t{32} << 20;
// How long a paste waits for the clipboard's Signara data.
inline constexpr std::chrono::seconds kKESignaraPasteboardTimeout{15};

namespace KESignaraSerialization {
// JSON text parsed within the size and nesting limits; none for malformed, too large or too deep text.
std::optional<nlohmann::json> parseBoundedJSON(std::string_view text);
// The command list of JSON text, or none (no bytes, malformed or too large or deep JSON, a top-level value
// that is neither an array nor an object). An array is returned unchanged.
std::optional<nlohmann::json> commandsFromJSONData(const std::uint8_t* bytes, std::size_t size);
std::optional<nlohmann::json> commandsFromJSONData(std::string_view text);

// Strict standard base64 (no white space, padding only at the end); none when the text is not base64 or
// its decoded size would exceed `maxBytes` (checked before decoding).
std::optional<KEData> decodeBase64(std::string_view text, std::size_t maxBytes = kKESignaraMaxImageBytes);
} // namespace KESignaraSerialization

// The Signara data of one paste: the command list, or none when the data was no Signara JSON.
class KESignaraPasteInfo final {
  public:
    explicit KESignaraPasteInfo(std::optional<nlohmann::json> commands) : commands_(std::move(commands)) {}
    const std::optional<nlohmann::json>& commands() const { return commands_; }

    // Reads the clipboard's Signara payload without blocking the caller: `read` runs on `readQueue`
    // (the high-priority global queue in the editor) and gives the bytes, or none when the clipboard has
    // none; the bytes are parsed there too. `completion` runs exactly once on `completionQueue`: with the
    // paste info, or with none when the read did not finish within `timeout` (whatever it gives later is
    // dropped).
    using Read = std::function<std::optional<KEData>()>;
    using Completion = std::function<void(std::shared_ptr<const KESignaraPasteInfo>)>;
    static void pasteInfoFromPasteboard(Read read, kelvo::dispatch::Queue& readQueue,
                                        kelvo::dispatch::Queue& completionQueue,
                                        std::chrono::steady_clock::duration timeout, Completion completion);

  private:
    std::optional<nlohmann::json> commands_;
};
