// PatchPrototype: the contract every builtin patch kind implements, and the pieces that come with it.
//
// One object per kind serves every patch of that kind in every universe, so a prototype keeps no
// per-patch data: what a patch slice must remember from one frame to the next lives in an IPersistent
// that the evaluator stores and hands back through the evaluation context (PatchPrototype::State,
// patch_state.h). The eight virtual operations answer, in slot order: whether a patch must be
// evaluated and over how many loop slices (the first four), the evaluation itself, the prototype
// records the kind offers to the editor's library, and the kind's first persistent state. Two more let a
// stateless kind evaluate all slices at once (evaluatesInBatches, evaluateBatch; slice_batch.h).
//
// Asynchronous kinds keep the result slot of their work (AsyncPromise) in their persistent state. The
// engine is single-threaded and the promise has no lock: work on another thread never touches a
// promise directly but posts its result through an AsyncResolver, which the evaluator applies on its
// own thread at the start of the next frame.

#pragma once

#include "Base/patch.h"
#include "Base/value.h"

#include <boost/any.hpp>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kelvo::engine {

class AsyncInbox;
class Evaluator;
class SliceBatch;
struct RenderLayerHierarchy;

// The state of one patch in one loop slice, kept between frames.
class IPersistent {
  public:
    // A new object of the same kind for the coming evaluation to fill; whether it copies anything from
    // this one is the kind's choice.
    virtual std::unique_ptr<IPersistent> next() const = 0;
    virtual ~IPersistent();
};

class PatchPrototype {
  public:
    class State;

    PatchPrototype() = default;
    PatchPrototype(const PatchPrototype&) = delete;
    PatchPrototype& operator=(const PatchPrototype&) = delete;
    virtual ~PatchPrototype();

    // True when an input or the patch's port count changed since the previous frame.
    virtual bool needsEvaluate(const State& state);
    // False: needsEvaluate is asked once per patch, outside any slice, and must not read slice values.
    // A kind whose decision reads ports, time, input devices or its own memory returns true and is
    // asked per slice.
    virtual bool needsEvaluateCaresAboutAnythingOtherThanPortDirtiness() const;
    // True for a kind that, evaluated again with the same inputs, the same client input (touches, keys,
    // hovers) and its own state, writes the same outputs and keeps the same state: it reads no time, no
    // frame number and nothing delivered. A prototype at rest may then go unevaluated.
    virtual bool repeatsWithUnchangedInputAndClient() const { return false; }
    // A loop-aware kind runs a single slice and reads and writes whole loops itself.
    virtual bool loopAware();
    // The number of slices: the evaluator's loopCountForPatch (longest input loop, 1 to LoopMaxCount).
    virtual std::uint64_t loopCount(const Evaluator* evaluator, const EvalPatch& patch,
                                    const RenderLayerHierarchy& renderHierarchy);
    virtual void evaluate(State& state) = 0;
    // The records offered to the editor; by default the one record of prototypePatch.
    virtual std::vector<Patch> prototypePatches();
    // By default an empty record.
    virtual Patch prototypePatch();
    // The first persistent state of a slice, owned by the caller; null for a kind without state.
    virtual std::unique_ptr<IPersistent> initialState();

    // Batched evaluation (slice_batch.h), an opt-in for stateless kinds. A kind that returns true from
    // evaluatesInBatches keeps the defaults of needsEvaluate, needsEvaluateCaresAboutAnything..., loopAware,
    // loopCount and initialState: the evaluator then decides whether the patch needs evaluating without
    // asking it, and may hand it all slices at once through evaluateBatch. evaluateBatch computes exactly
    // what evaluate would over every slice and returns true, or returns false, having written nothing, to
    // be evaluated slice by slice. By default false for both.
    virtual bool evaluatesInBatches() const;
    virtual bool evaluateBatch(SliceBatch& batch);

    // A batching kind may also offer, for the value type of its typed port, a routine that computes a
    // single slice of numbers directly: the value of the output tagged `outputTag` from the inputs'
    // numbers, in port order. The evaluator calls it when every input holds one number that needs no
    // clamping, in place of evaluateBatch, so it must give what evaluateBatch gives there. By default none.
    // `binary` names the same routine over exactly two inputs when it is one of the plain operations of
    // binaryNumbers, which the evaluator then computes in line.
    enum class NumberBinary : std::uint8_t { None, Add, Subtract, Multiply };
    struct NumberRoutine {
        double (*compute)(const double* const* inputs, std::size_t count) = nullptr;
        std::uint64_t outputTag = 0;
        NumberBinary binary = NumberBinary::None;
    };
    // The operation on two numbers, made finite (a result that is not finite reads 0) as the operator
    // kinds' floating steps are.
    static double binaryNumbers(NumberBinary binary, double a, double b) {
        const double result = binary == NumberBinary::Add        ? a + b
                              : binary == NumberBinary::Subtract ? a - b
                              : binary == NumberBinary::Multiply ? a * b
                                                                 : 0.0;
        return std::isfinite(result) ? result : 0.0;
    }
    virtual NumberRoutine numberRoutine(Type typedType, std::uint8_t typedSubtype) const;

    // Builders of the operator kinds' records: two inputs (binary_prototype, whose editor data lets the
    // editor add inputs up to 32) or one (unary_prototype), all tagged 0 and addressed by position, and
    // one output. Identifier, builtin and prototype identifier are left for the registry to fill.
    static Patch binary_prototype(const std::string& name, std::uint64_t outputTag,
                                  const Value& outputDefault, Type inputType, std::uint8_t inputSubtype,
                                  Type outputType, const std::vector<std::string>& aliases,
                                  const std::vector<std::string>& hotkeys,
                                  const std::vector<std::string>& tags);
    static Patch unary_prototype(const std::string& name, std::uint64_t outputTag, const Value& outputDefault,
                                 Type inputType, std::uint8_t inputSubtype, Type outputType,
                                 const std::vector<std::string>& aliases,
                                 const std::vector<std::string>& hotkeys,
                                 const std::vector<std::string>& tags);
};

// The kind that serves a Builtin nobody registered: never needs evaluating, evaluates to nothing.
class PatchPrototypeNull final : public PatchPrototype {
  public:
    bool needsEvaluate(const State& state) override;
    void evaluate(State& state) override;
    Patch prototypePatch() override;
};

// Lives for the whole process; the registry hands it out for unregistered Builtins.
extern PatchPrototypeNull prototypeNull;

// 0 pending; resolving code uses 1 for success and 2 for failure.
using AsyncPromiseState = std::uint8_t;

// The result slot of one asynchronous operation, shared between a patch's persistent state and the
// work that resolves it. Engine thread only: other threads resolve it through an AsyncResolver.
class AsyncPromise {
  public:
    AsyncPromiseState state() const { return state_; }
    // Sets the state, then replaces the value with a copy of the given one.
    void resolvePromiseWithState(const AsyncPromiseState& state, const boost::any& value);
    const boost::any& resolvedValue() const { return value_; }

  private:
    AsyncPromiseState state_ = 0;
    boost::any value_;
};

// What asynchronous work carries to report its result; copyable and safe to use on any thread. The
// result reaches the promise at the start of the evaluator's next frame; a result posted after the
// evaluator is gone is dropped.
class AsyncResolver {
  public:
    AsyncResolver(std::shared_ptr<AsyncInbox> inbox, std::shared_ptr<AsyncPromise> promise)
        : inbox_(std::move(inbox)), promise_(std::move(promise)) {}
    void resolve(AsyncPromiseState state, boost::any value) const;

  private:
    std::shared_ptr<AsyncInbox> inbox_;
    std::shared_ptr<AsyncPromise> promise_;
};

// The persistent state of an asynchronous kind: the promise in flight, if any. `next` starts empty, so
// a kind carries the promise forward explicitly (updateStateWithPromise) in every evaluation that
// needs it in the next frame.
class AsyncState : public IPersistent {
  public:
    std::unique_ptr<IPersistent> next() const override;

    std::shared_ptr<AsyncPromise> promise;
};

class AsyncPatchPrototype : public PatchPrototype {
  public:
    std::unique_ptr<IPersistent> initialState() override;

    // A new pending promise.
    std::shared_ptr<AsyncPromise> beginAsyncOperation(State& state);
    // Drops the caller's reference, nothing else.
    void finishAsyncOperation(State& state, std::shared_ptr<AsyncPromise> promise);
    // The promise the previous evaluation carried forward, or null.
    std::shared_ptr<AsyncPromise> getPromise(const State& state);
    // The previous state holds a promise that is no longer pending.
    bool promiseResolved(const State& state);
    // Keeps the promise for the next frame.
    void updateStateWithPromise(State& state, std::shared_ptr<AsyncPromise> promise);
    // The handle to give to work that resolves `promise` on another thread.
    AsyncResolver resolverFor(const State& state, std::shared_ptr<AsyncPromise> promise);
};

} // namespace kelvo::engine
