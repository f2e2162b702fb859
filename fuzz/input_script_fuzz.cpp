// kelvo-run's --input script: a script the reader takes holds at most its limit of list entries and
// every record it gives encodes for the wire and decodes to the same record; one it refuses says which line.
#include "fuzz_support.h"

#include "input_script.h"

#include "Wire/renderer_records.h"
#include "Wire/wire_wire.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using namespace kelvo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto parsed = run::parseInputScript(text);
    if (!parsed.ok()) {
        fuzz::check(parsed.error().message.rfind("line ", 0) == 0,
                    "a refused script does not name its line: " + parsed.error().message);
        return 0;
    }
    std::size_t entries = 0;
    for (const auto& [frame, input] : parsed.value()) {
        entries += input.touches.size() + input.trackpadTouches.size() + input.mouseHovers.size() +
                   input.keysDown.size() + input.faces.size();
        engine::WireRendererRequest request;
        request.type = engine::WireRendererRequestType::UpdateInput;
        request.updateInput = input;
        const std::vector<std::uint8_t> bytes = fuzz::encoded(request);
        fuzz::check(fuzz::isStrictMessagePack(bytes), "a scripted input encodes to bad MessagePack");
        engine::WireRendererRequest decoded;
        fuzz::check(kelvo::deserialize(decoded, bytes.size(), bytes.data()) && decoded == request,
                    "a scripted input does not come back from the wire as it went");
    }
    fuzz::check(entries <= run::kMaxInputScriptEntries, "a script holds more entries than its limit");
    return 0;
}
