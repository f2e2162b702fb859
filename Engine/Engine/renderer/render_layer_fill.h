// LayerBinding: the fill step of the render hierarchy, which writes the fields of a RenderLayer that
// depend on the kind of layer from the evaluated input (and a few output) ports of its layer patch.
//
// Each kind reads a fixed list of ports by tag (its "needs"): required ports, optional ports that fall
// back to a default when absent or declared with another type, resource ports, and the shadow ports that
// only matter when the shadow opacity is above 0. A binding finds those ports and the loops they read
// once, so filling a loop slice is only indexing and converting; the render hierarchy keeps one binding
// per layer patch for a whole build, and the loops it points at stay put until the frame's end is over.
//
// A document may carry a layer patch that lacks a required port or declares it with another type. Such
// a layer is left out of the hierarchy with one printed line per build instead of being read through a
// port that is not there.

#pragma once

#include "Engine/evaluator/execution_state.h"
#include "Wire/renderer_records.h"

#include "Base/patch.h"
#include "Base/value.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace kelvo::engine {

// The kinds of layer the fill step tells apart; Plain covers the group, image, rectangle, sublayer
// placeholder and any patch that is not a layer kind.
enum class LayerKind : std::uint8_t {
    Plain,
    Shape,
    Text,
    TextInput,
    Model,
    Fill,
    Particle,
    Gradient,
    Video,
    Blur,
};

LayerKind layerKindForBuiltin(Builtin builtin);

class LayerBinding {
  public:
    // The most ports any kind reads (the video layer).
    static constexpr std::size_t kMaxReads = 24;

    // Forgets the previous patch. The patch and the state must outlive the binding.
    void bind(const ExecutionState& state, const EvalPatch& patch);

    const EvalPatch& patch() const { return *patch_; }

    // Finds the Enable port and the kind's ports and the loops they read, in one pass over the inputs;
    // with `countLoops`, also the patch's own loop count. Later calls only add the count when asked.
    void resolve(bool countLoops);

    // The longest loop on the patch's inputs, at least 1 and at most LoopMaxCount; needs resolve(true).
    std::size_t ownLoopCount() const { return loopCount_; }

    // In-port 1 "Enable" at the slice: true when the patch has no boolean port with that tag.
    bool enabled(std::size_t slice) const;

    // False when a required port is missing or declared with another type; the first call that finds so
    // prints a line.
    bool prepare();

    // Writes the kind-dependent fields of the record for the slice; identity fields are left alone.
    // Needs a successful prepare.
    void fill(std::size_t slice, RenderLayer& layer);

    // Whether some resolve counted the loops.
    bool counted() const { return counted_; }
    // Whether prepare or fill can print a line for this patch: a required port is missing, or a shadow
    // port is missing while the shadow opacity has one. Needs resolve.
    bool mayReport() const;

  private:
    // A port's loop and the type it is cast to, or nothing.
    struct PortRead {
        const Loop* loop = nullptr;
        const TypeInfo* typeInfo = nullptr;
    };
    static constexpr std::uint8_t kNoNeed = 0xff;

    const Value& at(std::size_t read, std::size_t slice) const;
    bool has(std::size_t read) const { return reads_[read].loop != nullptr; }
    double number(std::size_t read, std::size_t slice, double fallback) const;
    long long integer(std::size_t read, std::size_t slice, long long fallback) const;
    FloatVec2 vec2(std::size_t read, std::size_t slice, FloatVec2 fallback) const;
    FloatVec3 vec3(std::size_t read, std::size_t slice, FloatVec3 fallback) const;
    FloatVec4 vec4(std::size_t read, std::size_t slice, FloatVec4 fallback) const;
    std::uint64_t resource(std::size_t read, std::size_t slice, Type type) const;

    void fillGeometry(std::size_t slice, RenderLayer& layer);
    void fillShadow(std::size_t slice, RenderLayer& layer);
    void fillShape(std::size_t slice, RenderLayer& layer);
    void fillText(std::size_t slice, RenderLayer& layer);
    void fillVideo(std::size_t slice, RenderLayer& layer);
    void fillParticles(std::size_t slice, RenderLayer& layer);
    void fillGradient(std::size_t slice, RenderLayer& layer);

    const ExecutionState* state_ = nullptr;
    const EvalPatch* patch_ = nullptr;
    LayerKind kind_ = LayerKind::Plain;
    bool resolved_ = false;
    bool counted_ = false;
    bool reported_ = false;              // the missing required port was printed
    bool shadowReported_ = false;        // the missing shadow port was printed
    std::uint8_t missingNeed_ = kNoNeed; // the first required need without a port of its type
    std::size_t loopCount_ = 1;
    PortRead enable_;
    std::array<PortRead, kMaxReads> reads_{};
};

} // namespace kelvo::engine
