// What the graph shows while something is dragged over it and no edit is made yet: the wires of nodes
// being dragged, redrawn to the places the nodes have reached.
//
// Main thread only; stateless.

#pragma once

#include "Graph/KEPatchEditorView.h"

#include "Model/KEIdentifier.h"

#include <vector>

// The wires with each end that belongs to one of `patches` moved by `delta` (view points); a wire between
// two moved patches moves whole. Wires of other patches are answered as they are.
std::vector<KEGraphWire> KEGraphWiresByMovingPatches(const std::vector<KEGraphWire>& wires,
                                                     const KEIdentifierList& patches, KEPoint delta);
