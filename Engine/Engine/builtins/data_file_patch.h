// DataFilePatch ("Data File", Builtin 9009): the parsed content of a data-file resource as a tree.
//
// Its one hidden input names the resource by id; its one output carries the tree the resource was
// parsed into when it was built (a JSON file's content; the undefined tree for a file that is empty, not
// JSON or malformed). Anything else on the input (no id, an id no resource has, a resource of another
// kind) gives the undefined tree. It evaluates in every frame, so the output follows the store at once.

#pragma once

#include "Engine/evaluator/patch_prototype.h"

#include "Base/value.h"

#include <cstdint>
#include <memory>

namespace kelvo::engine {

class Resource;

inline constexpr std::uint64_t kDataFileResourceTag = 10;
inline constexpr std::uint64_t kDataFileContentTag = 100;

// The tree one slice last put on the output and the resource it came from, so that an unchanged
// resource hands on the same shared tree instead of a new copy every frame.
class DataFilePatchState final : public IPersistent {
  public:
    std::unique_ptr<IPersistent> next() const override;

    std::weak_ptr<const Resource> source;
    Value content;
};

class DataFilePatch final : public PatchPrototype {
  public:
    // Always.
    bool needsEvaluate(const State& state) override;
    void evaluate(State& state) override;
    Patch prototypePatch() override;
    std::unique_ptr<IPersistent> initialState() override;
};

} // namespace kelvo::engine
