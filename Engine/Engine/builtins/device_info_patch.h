// DeviceInfoPatch ("Device Info", Builtin 5002): the device the prototype is previewed on, from the
// engine configuration's "deviceInfo" entry that the editor sets: screen size and scale, whether it is a
// tablet (its key begins with "iPad"), whether it is held upright, whether a mouse drives it, and its
// name. Connected is always false.
//
// The entry changes rarely, so the patch evaluates only in its first frame and in the first frame begun
// after any configuration entry was set; in between its outputs keep their values.

#pragma once

#include "Engine/evaluator/patch_prototype.h"

#include <cstdint>

namespace kelvo::engine {

inline constexpr std::uint64_t kDeviceInfoConnectedTag = 101;
inline constexpr std::uint64_t kDeviceInfoScreenSizeTag = 102;
inline constexpr std::uint64_t kDeviceInfoIsTabletTag = 110;
inline constexpr std::uint64_t kDeviceInfoIsPortraitTag = 111;
inline constexpr std::uint64_t kDeviceInfoScreenScaleTag = 112;
inline constexpr std::uint64_t kDeviceInfoUsesMouseTag = 114;
inline constexpr std::uint64_t kDeviceInfoDeviceTag = 120;

class DeviceInfoPatch final : public PatchPrototype {
  public:
    // True when the configuration was last set in the previous frame.
    bool needsEvaluate(const State& state) override;
    bool needsEvaluateCaresAboutAnythingOtherThanPortDirtiness() const override { return true; }
    void evaluate(State& state) override;
    Patch prototypePatch() override;
};

} // namespace kelvo::engine
