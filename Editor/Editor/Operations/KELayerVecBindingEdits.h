// KELayerVecBindingEdits: the edits that drive one component of a vector layer input from an output
// port, as the scroll and kinetic switch interactions need them: per canvas state through a combiner chain
// in canvas documents, through a layer binding patch in other documents. The combiner and binding
// operations implement it; the interaction edits only choose between the two forms.

#pragma once

#include "Model/KEGeometry.h"

#include <cstddef>
#include <cstdint>
#include <memory>

class KEInsertionModel;
class KEPatchLibraryQueries;
class KEPatchModel;
class KEPortBindingModel;
class KEPortModel;
class KEValue;
using KEInsertionModelRef = std::shared_ptr<const KEInsertionModel>;
using KEPortBindingModelRef = std::shared_ptr<const KEPortBindingModel>;
using KEPortModelRef = std::shared_ptr<const KEPortModel>;
using KEValueRef = std::shared_ptr<const KEValue>;

// What a component binding edit is told: the layer input and its component, the output port (and its
// patch) that is to feed that component, the layer, the input's current binding (none when unbound) and
// where new patches go.
struct KELayerVecBindingRequest {
    KEPortModelRef layerPort;
    std::size_t component = 0;
    std::uint64_t valuePort = 0;
    std::uint64_t valuePatch = 0;
    std::shared_ptr<const KEPatchModel> layerPatch;
    KEPortBindingModelRef binding;
    KEPoint insertionPoint{};
};

class KELayerVecBindingEdits {
  public:
    virtual ~KELayerVecBindingEdits() = default;

    // Canvas documents: the component driven in `state` through a new combiner of that state.
    virtual KEInsertionModelRef addLayerVecBinding(const KEInsertionModel& model,
                                                   const KELayerVecBindingRequest& request,
                                                   std::uint64_t state,
                                                   const KEPatchLibraryQueries& library) const = 0;
    // Other documents: the component driven through a layer binding patch; `currentValue` is the layer
    // input's live value, or none.
    virtual KEInsertionModelRef legacyAddLayerVecBinding(const KEInsertionModel& model,
                                                         const KELayerVecBindingRequest& request,
                                                         const KEValueRef& currentValue,
                                                         const KEPatchLibraryQueries& library) const = 0;
};

// The edits as the insertion model carries them out: a combiner chain of the state for canvas documents,
// a component binding patch fed by the request's output for the others. Stateless; one instance serves
// every edit.
class KEInsertionModelLayerVecBindingEdits final : public KELayerVecBindingEdits {
  public:
    KEInsertionModelRef addLayerVecBinding(const KEInsertionModel& model,
                                           const KELayerVecBindingRequest& request, std::uint64_t state,
                                           const KEPatchLibraryQueries& library) const override;
    KEInsertionModelRef legacyAddLayerVecBinding(const KEInsertionModel& model,
                                                 const KELayerVecBindingRequest& request,
                                                 const KEValueRef& currentValue,
                                                 const KEPatchLibraryQueries& library) const override;
};
