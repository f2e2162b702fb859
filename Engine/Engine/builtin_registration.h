// Builtin registration: how a new engine fills its BuiltinRegistry with every builtin patch kind.
//
// Each kind gets one prototype object, which evaluates every patch of the kind in every universe, and
// appends its prototype records, each with a fresh id, to the library the editor receives. The order of
// registration is the order of that library, so registerBuiltinKinds is one flat list of calls in the
// order of builtinRegistrationOrder(): adding a kind is adding its line (and its header).
//
// Four kinds exist only as records (wireless broadcaster and receiver, group input and output): a
// PatchPrototypeProvider (builtins/patch_prototype_provider.h) gathers their records, which go under the
// splitter's id, so the splitter's one object evaluates their patches.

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

} // namespace kelvo::engine
