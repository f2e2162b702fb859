// GroupInputPatch and GroupOutputPatch: the records-only kinds that stand, inside a group, for one input
// or one output port of the group. A group input is fed by a connection from the group's own input port
// and passes the value to the patches inside; a group output is fed from inside and connected to the
// group's own output port. The engine knows nothing of groups: it resolves those connections by port id
// like any other, and evaluates both kinds as splitters, since their records carry the splitter's
// Builtin. Only the editor tells them apart, by their prototype identifiers.
//
// Each offers one record per pair of kPrototypePairOrder, collected by PatchPrototypeProvider. The two
// differ only in identifier, name and which port is hidden (the one facing the group's own port); the
// library tag "hidden" keeps both out of the editor's patch search.

#pragma once

#include "Engine/builtins/patch_multi_prototype.h"

#include "Base/patch.h"
#include "Base/value.h"

#include <cstdint>
#include <optional>

namespace kelvo::engine {

class GroupInputPatch {
  public:
    static constexpr bool supports(Type type, std::uint8_t subtype) { return isPrototypePair(type, subtype); }

    template <Type T, std::uint8_t S> std::optional<Patch> prototypeByType() const requires(supports(T, S)) {
        return prototypeForPair(T, S);
    }

  private:
    static Patch prototypeForPair(Type type, std::uint8_t subtype);
};

class GroupOutputPatch {
  public:
    static constexpr bool supports(Type type, std::uint8_t subtype) { return isPrototypePair(type, subtype); }

    template <Type T, std::uint8_t S> std::optional<Patch> prototypeByType() const requires(supports(T, S)) {
        return prototypeForPair(T, S);
    }

  private:
    static Patch prototypeForPair(Type type, std::uint8_t subtype);
};

} // namespace kelvo::engine
