// StructureFormatter, "Structure Formatter": the tree on its input (tag 1) as indented, JSON-like text on
// its output (tag 2); an undefined tree gives "null".
//
// The text is the system's own, not JSON: maps list their members in key order, every member and element
// is followed by ",", strings and keys are written between double quotes without escaping, numbers as the
// C library's "%g" writes them, ids unsigned. Each level of nesting indents by two spaces. A value nested
// deeper than kStructureFormatterMaxDepth levels is written as kStructureFormatterDepthMarker, so a tree
// grown without bound (an array appended into itself frame after frame) cannot exhaust the stack.
//
// Runs once per loop slice; keeps no state.

#pragma once

#include "Engine/evaluator/patch_prototype.h"

#include "Base/patch.h"
#include "Base/unstructured.h"

#include <cstddef>
#include <string>

namespace kelvo::engine {

// As deep as trees read from documents and peers may nest: those always print whole.
inline constexpr std::size_t kStructureFormatterMaxDepth = kUnstructuredMaxDepth;
inline constexpr char kStructureFormatterDepthMarker[] = "...";

// The formatter's text of a tree.
std::string formatStructure(const Unstructured& tree);

class StructureFormatter final : public PatchPrototype {
  public:
    void evaluate(State& state) override;
    Patch prototypePatch() override;
};

} // namespace kelvo::engine
