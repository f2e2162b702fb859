// Finding port value editors by position in the laid-out trees of the surfaces:
// - findNextEditingPortInDirection: where Tab or Shift-Tab moves keyboard editing, among the editable port
//   values of the focused patch's node, layer row or layer port inspector (or the canvas's combiner value
//   stacks);
// - portVecValueIndexAtPoint and portValueHostIndexAtPoint: which vector component lies under a point, for
//   a connection dragged over a layer port.
//
// Pure functions over layouts already computed; they change nothing. Main thread only (layouts hold
// components).

#pragma once

#include "Values/KEPortValueHostComponent.h"
#include "Values/KEVecValueComponent.h"

#include "GraphCore/KEComponentIndexPath.h"
#include "Model/KEEditorFocus.h"

#include "Quiltwork/component_layout.h"

#include <cstdint>
#include <memory>

class KEPatchModel;

// Tab moves forward, Shift-Tab backward. The select-next action carries true for Tab: receivers pass
// Forward for true.
enum class KEPortTabbingDirection : std::uint8_t { Forward = 0, Backward = 1 };

// A component that holds port values of one patch: patch nodes, layer rows and layer port inspectors answer
// the patch or layer they show; the canvas's combiner value stacks say so instead. Tab navigation searches
// the holders of the focused patch.
class KEPortValueContainer {
  public:
    virtual ~KEPortValueContainer() = default;
    // The patch or layer shown; 0 for none.
    virtual std::uint64_t portValueContainerPatch() const { return 0; }
    // A combiner value stack of the canvas: searched whenever the canvas has the focus.
    virtual bool isCanvasCombinerValuesStack() const { return false; }
};

// The path of the port value to edit next, or none. Each holder of the focused patch (the whole layout
// when no patch is selected) lists its hosts that can have focus in layout order; the pick is the
// neighbour of the focused value's host in `direction`, wrapping round. A later holder that yields a pick
// replaces an earlier one. Without a host of the focused value, the first host forward and the last
// backward is picked. A host of the whole focused port counts as the focused one when the focus names a
// component that no host shows alone (a vector in a patch node). `currentPatch` is not consulted.
KEComponentIndexPathRef findNextEditingPortInDirection(
    const KEEditorFocusRef& focus, const std::shared_ptr<const KEPatchModel>& currentPatch,
    KEPortTabbingDirection direction, const kelvo::quiltwork::QWComponentLayout& layout);

// The vector component under `point` (in the coordinates of the layout's root) in a vector editor's layout,
// or KENotFound. A label's or value's frame reaches 3 points further right, so the gap after a label counts
// for it; when frames overlap the last one in layout order wins. `editor` is not consulted.
std::uint64_t portVecValueIndexAtPoint(const kelvo::quiltwork::QWComponentLayout& layout,
                                       kelvo::quiltwork::QWPoint point, const KEVecValueComponent* editor);
// The same in the editor that the host's controller mounted (`point` in the host's frame); KENotFound for a
// host that is not mounted.
std::uint64_t portValueHostIndexAtPoint(kelvo::quiltwork::QWPoint point,
                                        const KEPortValueHostComponent& host);
