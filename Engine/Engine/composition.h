// Composition: the engine's document. The root patch the editor last sent and its evaluation copy, the
// library patches registered by name, the port values set from the editor (saved with the document) and
// the document's resource store, which the composition owns. Every universe's evaluator reads the one
// composition of its engine.
//
// Changes notify `CompositionEvent::Changed` (root replaced, stored values set or cleared); the renderer
// bridge notifies `DidExecute` after each frame of the default universe.

#pragma once

#include "Engine/observable.h"

#include "Base/patch.h"
#include "Base/value.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace kelvo::engine {

class IResourceManager;

enum class CompositionEvent : std::int32_t {
    Changed = 0,
    DidExecute = 1,
};

// The stored port values, in ascending port id.
class ValueStore {
  public:
    using Map = std::map<std::uint64_t, Value>;
    using const_iterator = Map::const_iterator;

    // A read-only view of every entry; valid until the store changes.
    struct Range {
        const_iterator first;
        const_iterator last;
        std::size_t count;
        const_iterator begin() const { return first; }
        const_iterator end() const { return last; }
        std::size_t size() const { return count; }
    };

    void set(std::uint64_t portId, Value value);
    // The map becomes the whole content.
    void setValues(Map values);
    std::optional<Value> get(std::uint64_t portId) const;
    // Every stored value equal to `from` becomes `to`.
    void replaceValue(const Value& from, const Value& to);
    void erase(std::uint64_t portId);
    void clear();

    Range values() const { return Range{values_.begin(), values_.end(), values_.size()}; }
    const_iterator begin() const { return values_.begin(); }
    const_iterator end() const { return values_.end(); }

  private:
    Map values_;
};

class Composition : public Observable<Composition, CompositionEvent> {
  public:
    explicit Composition(std::unique_ptr<IResourceManager> resourceManager);
    ~Composition() override;

    std::uint64_t id() const { return id_; }

    // Replaces the root (its evaluation copy is remade when next asked for) when `patch` differs from the
    // root; then notifies Changed. An equal patch changes nothing.
    void setRootPatch(const Patch& patch);
    void setRootPatch(Patch&& patch);
    const Patch& rootPatch() const { return rootPatch_; }
    // Counts the root's replacements: while it stays, the root is the very record it was, which readers
    // that check every frame compare instead of the whole tree.
    std::uint64_t rootGeneration() const { return rootGeneration_; }
    // The evaluation copy of the current root; the evaluator links its ports in place. Made when first
    // asked for after the root changed: a composition that only carries a document being read never
    // evaluates, and the copy of a large tree costs about as much as reading it.
    EvalPatch& rootEvalPatch();
    const EvalPatch& rootEvalPatch() const;

    void setLibraryPatch(const Patch& patch, const std::string& name);
    std::optional<Patch> getLibraryPatch(const std::string& name) const;

    IResourceManager* resourceManager() const { return resourceManager_.get(); }
    const ValueStore* setValuesStore() const { return valueStore_.get(); }

    // Each notifies Changed.
    void setValue(std::uint64_t portId, Value value);
    // Replaces every stored value: ports absent from the map lose theirs.
    void setValues(ValueStore::Map values);
    void clearValue(std::uint64_t portId);

    std::optional<Value> getValue(std::uint64_t portId) const;
    ValueStore::Range values() const { return valueStore_->values(); }
    // No notification.
    void replaceValue(const Value& from, const Value& to);
    void clearValues();

    void notifyDidExecute();

  private:
    template <typename P> void replaceRoot(P&& patch);
    void refreshRootEvalPatch() const;

    // Declared so that destruction runs resource store, library patches, value store, evaluation copy,
    // root, and the observer table (the base) last.
    std::uint64_t id_ = 0;
    Patch rootPatch_;
    std::uint64_t rootGeneration_ = 0;
    mutable EvalPatch rootEvalPatch_;
    mutable bool rootEvalPatchStale_ = false;
    std::unique_ptr<ValueStore> valueStore_;
    std::map<std::string, Patch> libraryPatches_;
    std::unique_ptr<IResourceManager> resourceManager_;
};

} // namespace kelvo::engine
