// WirelessBroadcasterPatch and WirelessReceiverPatch: the records-only kinds of a wireless link. A link is
// an ordinary connection, within one patch, from a broadcaster's output (tag 2) to a receiver's input
// (tag 1); both ports are marked hidden, so the editor draws the link as none. The engine evaluates both
// ends as splitters (their records carry the splitter's Builtin), so a receiver repeats its broadcaster's
// value converted to its own type. The editor tells them apart by their prototype identifiers and finds
// them by their hotkeys, "w" and "W".
//
// Each offers one record per pair of kPrototypePairOrder, collected by PatchPrototypeProvider.

#pragma once

#include "Engine/builtins/patch_multi_prototype.h"

#include "Base/patch.h"
#include "Base/value.h"

#include <cstdint>
#include <optional>

namespace kelvo::engine {

class WirelessBroadcasterPatch {
  public:
    static constexpr bool supports(Type type, std::uint8_t subtype) { return isPrototypePair(type, subtype); }

    template <Type T, std::uint8_t S> std::optional<Patch> prototypeByType() const requires(supports(T, S)) {
        return prototypeForPair(T, S);
    }

  private:
    static Patch prototypeForPair(Type type, std::uint8_t subtype);
};

class WirelessReceiverPatch {
  public:
    static constexpr bool supports(Type type, std::uint8_t subtype) { return isPrototypePair(type, subtype); }

    template <Type T, std::uint8_t S> std::optional<Patch> prototypeByType() const requires(supports(T, S)) {
        return prototypeForPair(T, S);
    }

  private:
    static Patch prototypeForPair(Type type, std::uint8_t subtype);
};

} // namespace kelvo::engine
