// The editor bridge fed arbitrary editor messages against the graph of every builtin, a frame stepped after
// each: no crash, every answer decodes, every frame's render hierarchy equals one built whole, and nothing
// is written outside the engine's cache folder.
#include "engine_sandbox.h"
#include "fuzz_support.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A fresh engine for every input, so that a finding replays alone.
    kelvo::fuzz::EngineSandbox sandbox;
    for (const auto& message : kelvo::fuzz::splitMessages(data, size)) {
        sandbox.sendEditor(message);
        sandbox.stepFrame();
    }
    sandbox.checkConfined();
    return 0;
}
