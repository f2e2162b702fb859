// Builtin registration: how a new engine fills its BuiltinRegistry with every builtin patch kind.
//
// Each kind gets one prototype object, which evaluates every patch of the kind in every universe, and
// appends its prototype records, each with a fresh id, to the library the editor receives. The order of
// registration is the order of that library, so registerBuiltinKinds is one flat list of calls in the
// order of builtinRegistrationOrder(): adding a kind is adding its line (and its header).
//
// Four kinds exist only as records (wireless broadcaster and receiver, group input and output): a
// PatchPrototypeProvider gathers their records, which go under the splitter's id, so the splitter's one
// object evaluates their patches.

#pragma once

#include "Base/patch.h"
#include "Base/value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kelvo::engine {

class BuiltinRegistry;
class IIdGenerator;
class PatchPrototype;

// Registers every builtin kind that exists, in library order, with ids from `idGenerator`.
void registerBuiltinKinds(BuiltinRegistry& registry, IIdGenerator& idGenerator);

// The registry takes the object under the id, then appends its records with fresh ids.
void registerBuiltinKind(BuiltinRegistry& registry, IIdGenerator& idGenerator, Builtin builtin,
                         std::unique_ptr<PatchPrototype> prototype);

// The aliases followed by the group word "Math", "Conditional" or "Logic".
std::vector<std::string> mathAliases(std::vector<std::string> aliases);
std::vector<std::string> conditionalAliases(std::vector<std::string> aliases);
std::vector<std::string> logicAliases(std::vector<std::string> aliases);

// The records of a records-only kind: `Kind::prototypeByType<Type, subtype>()` (an optional Patch) for
// each value type a wireless or group port can carry, in this fixed order; model has none.
template <class Kind> class PatchPrototypeProvider {
  public:
    std::vector<Patch> prototypePatches() const {
        std::vector<Patch> records;
        const auto add = [&records](std::optional<Patch> record) {
            if (record) {
                records.push_back(std::move(*record));
            }
        };
        add(Kind::template prototypeByType<TypeFloat, SubtypeNone>());
        add(Kind::template prototypeByType<TypeVec2, SubtypeNone>());
        add(Kind::template prototypeByType<TypeVec3, SubtypeNone>());
        add(Kind::template prototypeByType<TypeVec4, SubtypeNone>());
        add(Kind::template prototypeByType<TypeVec4, SubtypeColor>());
        add(Kind::template prototypeByType<TypeMat4, SubtypeNone>());
        add(Kind::template prototypeByType<TypeBoolean, SubtypeNone>());
        add(Kind::template prototypeByType<TypeBoolean, SubtypePulse>());
        add(Kind::template prototypeByType<TypeInt, SubtypeNone>());
        add(Kind::template prototypeByType<TypeImage, SubtypeNone>());
        add(Kind::template prototypeByType<TypeVideo, SubtypeNone>());
        add(Kind::template prototypeByType<TypeSound, SubtypeNone>());
        add(Kind::template prototypeByType<TypePath, SubtypeNone>());
        add(Kind::template prototypeByType<TypeUnstructured, SubtypeNone>());
        add(Kind::template prototypeByType<TypeUnstructured, SubtypeLayer>());
        add(Kind::template prototypeByType<TypeString, SubtypeNone>());
        return records;
    }
};

} // namespace kelvo::engine
