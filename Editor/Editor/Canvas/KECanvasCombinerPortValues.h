// The rows of the combiner port values column beside the focused canvas state's screen: for that state,
// every layer input driven by a combiner, grouped by layer. A row names the combiner's Value input (tag 3),
// its Type input (tag 4, "=" or "+"; may be missing), the index path the value's editor edits through (the
// canvas, the combiner, the value port, the vector component or KENotFound for a whole port, input) and
// its title. Rows within a layer are in ascending title order (case-sensitive: upper case first).
//
// Groups are ordered by layer identifier: one group per layer, in an order that does not depend on the
// layers' names.

#pragma once

#include "GraphCore/KEComponentIndexPath.h"
#include "Model/KEPatchModel.h"
#include "Model/KEPortModel.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class KEPortBindingsState;

struct KECombinerValuePortData {
    KEPortModelRef valuePort;
    KEPortModelRef typePort;
    KEComponentIndexPathRef path;
    std::string title;
};

struct KELayerKey {
    std::uint64_t layerId = 0;
    std::string name;
    // By identifier alone: a layer is one group whatever its name.
    bool operator<(const KELayerKey& other) const { return layerId < other.layerId; }
};

using KECombinerPortValuesGroups = std::map<KELayerKey, std::vector<KECombinerValuePortData>>;

namespace KECanvasCombinerPortValues {

inline constexpr std::uint64_t kValuePortTag = 3;
inline constexpr std::uint64_t kTypePortTag = 4;

// The rows of `state` from the bindings state (none gives no groups), searching `root`'s subpatches for
// each combiner's layer. A combiner whose layer is not a subpatch of the root, or without a Value input,
// gives no row.
KECombinerPortValuesGroups groupCombinersByLayerKey(std::uint64_t state, const KEPortBindingsState* bindings,
                                                    const KEPatchModelRef& root);

// "Switch : NAME", the column's last line for a state reached through a switch patch.
std::string switchTitle(const std::string& switchName);

} // namespace KECanvasCombinerPortValues
