// The browser kinds, for a prototype framed as a web page in a browser: BrowserChromePatch ("Browser
// Chrome", Builtin 5006) holds the wish (shown, the address, whether back and forward are enabled) and
// computes nothing; the engine reads its inputs by tag (100, 102, 111, 112) after every frame and sends
// them to renderers. BrowserButtonsPatch ("Browser Buttons", Builtin 5007) reports clicks on the
// renderer's back and forward buttons, as levels, in every frame.

#pragma once

#include "Engine/evaluator/patch_prototype.h"

#include <cstdint>
#include <vector>

namespace kelvo::engine {

inline constexpr std::uint64_t kBrowserChromeEnableTag = 100;
inline constexpr std::uint64_t kBrowserChromeUrlTag = 102;
inline constexpr std::uint64_t kBrowserChromeEnableBackTag = 111;
inline constexpr std::uint64_t kBrowserChromeEnableForwardTag = 112;

inline constexpr std::uint64_t kBrowserButtonsBackTag = 101;
inline constexpr std::uint64_t kBrowserButtonsForwardTag = 102;

// The URL a new browser chrome shows: a bare host name under a top-level domain reserved for examples,
// so that it names nobody's real site.
inline constexpr char kBrowserChromeDefaultUrl[] = "lattix-loft.example";

class BrowserChromePatch final : public PatchPrototype {
  public:
    // Passive: false, and evaluating does nothing.
    bool needsEvaluate(const State& state) override;
    void evaluate(State& state) override;
    std::vector<Patch> prototypePatches() override;
};

class BrowserButtonsPatch final : public PatchPrototype {
  public:
    bool needsEvaluate(const State& state) override;
    void evaluate(State& state) override;
    std::vector<Patch> prototypePatches() override;
};

} // namespace kelvo::engine
