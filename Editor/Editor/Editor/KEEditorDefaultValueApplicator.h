// KEEditorDefaultValueApplicator: where a value typed, scrubbed or toggled in a port's editor lands. An
// input of a layer driven by a binding or a combiner chain is written on the chain's base value instead of
// on the layer; one component of an input bound component by component is written on that component's own
// input of the binding patch. A connection into the receiving input is removed first (the user's value
// replaces it), then the model controller stores the value with its undo.
//
// A component edit needs a vector: a port whose value is no vector, or a component past the binding
// patch's inputs, is logged and left as it is instead of being cleared. Main thread only.

#pragma once

#include "Model/KEPatchModel.h"
#include "Model/KEPortBindingsState.h"
#include "Model/KEValue.h"

#include <cstddef>
#include <cstdint>
#include <memory>

class KEEditorControllerInterface;
class KEModelController;

class KEEditorDefaultValueApplicator final {
  public:
    // Neither is retained: the editor owns the applicator and outlives it.
    KEEditorDefaultValueApplicator(KEEditorControllerInterface& editor, std::weak_ptr<KEModelController> modelController);

    // None clears the stored value, so the port falls back to its default.
    void setValue(KEValueRef value, std::uint64_t port);
    void setValue(double value, std::size_t component, std::uint64_t port);

    const KEPatchModelRef& currentPatch() const { return currentPatch_; }
    void setCurrentPatch(KEPatchModelRef patch) { currentPatch_ = std::move(patch); }
    const KEPortBindingsStateRef& portBindingsState() const { return portBindingsState_; }
    void setPortBindingsState(KEPortBindingsStateRef state) { portBindingsState_ = std::move(state); }

  private:
    struct FoundPort {
        KEPortModelRef port;
        KEPatchModelRef holder;
    };
    // The port among the current patch's subpatches; logs and answers nothing when it is not there.
    FoundPort findPort(std::uint64_t port) const;
    KEPortBindingModelRef bindingFor(const FoundPort& found) const;

    KEEditorControllerInterface& editor_;
    std::weak_ptr<KEModelController> modelController_;
    KEPatchModelRef currentPatch_;
    KEPortBindingsStateRef portBindingsState_;
};
