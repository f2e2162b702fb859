// The structure kinds: they read, cut, count and build unstructured trees (parsed data files, editor data,
// the arrays of Loop to Array). Each runs once per loop slice and writes one tree per slice.
//
// - ArrayIndexPatch, "Object At Index": the element of Array (tag 1) at Index (tag 2), or, when Array is
//   a map, its member under the index's decimal text; the undefined tree otherwise. No wrap-around.
// - ObjectForKeyPatch, "Structure Key": the member of Map (tag 1) under Key (tag 2), compared byte for
//   byte; the undefined tree when absent or when Map is no map.
// - SubarrayPatch, "Subarray": the run of Length (tag 3) elements of Array (tag 1) from Location (tag 2),
//   Location kept within the array (past the end it names the last element) and the run cut at the end.
// - ArrayCountPatch, "Array Count": the number of elements of an array or members of a map; 0 otherwise.
// - ArrayBuilderPatch, "Array Builder": the tree forms of all its inputs, in input order, as one array.
// - ArrayAppendPatch, "Array Append": the array on Array (tag 1) with Item (tag 2) added at its end while
//   Append (tag 3) is on, unchanged while it is off. It runs only when Array changes or Append rises, so
//   holding Append on appends once, not once per frame.
// - PortNameDictionaryPatch, "Settings Dictionary": a map from the names of its inputs to their values,
//   each converted to its port's type and then to its tree form; unnamed inputs are left out and of
//   inputs sharing a name the last wins.
//
// Values are read as trees with Value's tree form: a number, vector or text becomes its node, matrices,
// media and paths the undefined node. Indices and int ports become integers by loopInteger. No kind
// keeps state; one object serves every patch of its kind.

#pragma once

#include "Engine/evaluator/patch_prototype.h"

#include "Base/patch.h"
#include "Base/unstructured.h"
#include "Base/value.h"

namespace kelvo::engine {

// The tree form of a Value, read in place when the Value holds a tree (so a large array is not copied
// for a look), converted otherwise. The Value must outlive the view.
class TreeForm {
  public:
    explicit TreeForm(const Value& value) : tree_(value.asTree()) {
        if (tree_ == nullptr) {
            converted_ = value.asUnstructured();
            tree_ = &converted_;
        }
    }
    TreeForm(const TreeForm&) = delete;
    TreeForm& operator=(const TreeForm&) = delete;

    const Unstructured& operator*() const { return *tree_; }
    const Unstructured* operator->() const { return tree_; }

  private:
    Unstructured converted_;
    const Unstructured* tree_;
};

class ArrayIndexPatch final : public PatchPrototype {
  public:
    void evaluate(State& state) override;
    Patch prototypePatch() override;
};

class ObjectForKeyPatch final : public PatchPrototype {
  public:
    void evaluate(State& state) override;
    Patch prototypePatch() override;
};

class SubarrayPatch final : public PatchPrototype {
  public:
    void evaluate(State& state) override;
    Patch prototypePatch() override;
};

class ArrayCountPatch final : public PatchPrototype {
  public:
    void evaluate(State& state) override;
    Patch prototypePatch() override;
};

class ArrayBuilderPatch final : public PatchPrototype {
  public:
    void evaluate(State& state) override;
    Patch prototypePatch() override;
};

class ArrayAppendPatch final : public PatchPrototype {
  public:
    // Array changed, or Append is on in this slice and changed.
    bool needsEvaluate(const State& state) override;
    bool needsEvaluateCaresAboutAnythingOtherThanPortDirtiness() const override;
    void evaluate(State& state) override;
    Patch prototypePatch() override;
};

class PortNameDictionaryPatch final : public PatchPrototype {
  public:
    void evaluate(State& state) override;
    Patch prototypePatch() override;
};

} // namespace kelvo::engine
