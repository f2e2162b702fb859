// LayerPatch: the group, image and rectangle layers, and the base class of every layer patch kind.
//
// Layer patches are passive. They never ask to be evaluated and compute nothing: what a layer looks like
// is the values of its input ports, which the render hierarchy reads by tag after every frame. A port's
// tag always names the same layer property in every layer kind (1 enable, 2 position, 3 size, 7 opacity,
// 160 to 163 the shadow, ...), and the tags, types and port order are a contract shared with the render
// hierarchy, the editor and stored documents. The builders below make the port sets that every layer
// prototype is assembled from, so each set is written down once.

#pragma once

#include "Engine/evaluator/patch_prototype.h"

#include "Base/patch.h"
#include "Base/unstructured.h"

#include <vector>

namespace kelvo::engine {

// Builtin 7000; its records are "Group", "Image File" and "Rectangle". A LayerPatch that has subpatches
// of its own is a component: the render hierarchy shows its own layer tree in its place.
class LayerPatch : public PatchPrototype {
  public:
    // False whatever changed.
    bool needsEvaluate(const State& state) override;
    // Does nothing.
    void evaluate(State& state) override;
    std::vector<Patch> prototypePatches() override;
};

// ---- Port builders; each call makes a new port with id 0.

// Tag 7 "Opacity": float from 0 to 1, default 1.
Port makeOpacityPort();
// Tag 160 "Color", 161 "Opacity", 163 "Radius", 162 "Offset", all in the category "Shadow". The opacity
// and radius defaults are the integers 0 and 1, as documents store them.
Port makeShadowColorPort();
Port makeShadowOpacityPort();
Port makeShadowRadiusPort();
Port makeShadowOffsetPort();

// Tag 1 "Enable", true: the first input of every layer prototype.
Port makeLayerEnablePort();
// Position (2), Anchor (14), Size (3), Opacity (7), Scale (13), Rotation (4), Pivot (5).
std::vector<Port> makeLayerGeometryPorts();
// Tags 160, 161, 163, 162 (not tag order).
std::vector<Port> makeLayerShadowPorts();

// A prototype port: id 0, the given tag, name, type and default; no bounds and no editor data.
Port makeLayerPort(std::uint64_t tag, const char* name, Type type, std::uint8_t subtype, Value defaultValue);
// Port editor data holding only the category; patch editor data holding only the one library tag.
Unstructured::Map portCategory(const char* name);
Unstructured::Map libraryTagged(const char* tag);

} // namespace kelvo::engine
