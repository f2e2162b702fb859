#include "Engine/builtins/browser_patches.h"

#include "Engine/builtins/prototype_records.h"
#include "Engine/evaluator/patch_state.h"

namespace kelvo::engine {

bool BrowserChromePatch::needsEvaluate(const State&) {
    return false;
}

void BrowserChromePatch::evaluate(State&) {}

std::vector<Patch> BrowserChromePatch::prototypePatches() {
    // No tag 101.
    std::vector<Port> inputs{
        prototypePort(kBrowserChromeEnableTag, "Enable", TypeBoolean, SubtypeNone, Value(true)),
        prototypePort(kBrowserChromeUrlTag, "URL", TypeString, SubtypeNone, Value(kBrowserChromeDefaultUrl)),
        prototypePort(kBrowserChromeEnableBackTag, "Enable Back", TypeBoolean, SubtypeNone, Value(false)),
        prototypePort(kBrowserChromeEnableForwardTag, "Enable Forward", TypeBoolean, SubtypeNone,
                      Value(false)),
    };
    return {prototypeRecord("Browser Chrome", std::move(inputs), {})};
}

bool BrowserButtonsPatch::needsEvaluate(const State&) {
    return true;
}

void BrowserButtonsPatch::evaluate(State& state) {
    const ClientButtons& buttons = state.clientButtons();
    state.write(kBrowserButtonsBackTag, Value(buttons.browserBack));
    state.write(kBrowserButtonsForwardTag, Value(buttons.browserForward));
}

std::vector<Patch> BrowserButtonsPatch::prototypePatches() {
    std::vector<Port> outputs{
        prototypePort(kBrowserButtonsBackTag, "Back", TypeBoolean, SubtypePulse, Value()),
        prototypePort(kBrowserButtonsForwardTag, "Forward", TypeBoolean, SubtypePulse, Value()),
    };
    return {prototypeRecord("Browser Buttons", {}, std::move(outputs))};
}

} // namespace kelvo::engine
