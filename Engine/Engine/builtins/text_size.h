// TextSizePatch, "Text Size": the width and height a text takes when laid out with a font, a size,
// character spacing, line height and paragraph spacing inside a box, as the text stack that renders it
// measures (Letterset's KTTextBuilder). It lays nothing out itself.
//
// Each patch slice keeps its own builder for its lifetime, in a TextSizePatchState; every evaluation
// passes every setting again and measures once. The patch is measured again only when an input changed.

#pragma once

#include "Engine/evaluator/patch_prototype.h"

#include "Base/patch.h"

#include <memory>

namespace kelvo::letterset {
class KTTextBuilder;
}

namespace kelvo::engine {

class TextSizePatchState final : public IPersistent {
  public:
    explicit TextSizePatchState(std::shared_ptr<letterset::KTTextBuilder> builder);
    ~TextSizePatchState() override;

    // Another reference to the same builder.
    std::unique_ptr<IPersistent> next() const override;

    // Null when the text stack could not make one: the patch then measures (0, 0).
    std::shared_ptr<letterset::KTTextBuilder> builder;
};

class TextSizePatch final : public PatchPrototype {
  public:
    void evaluate(State& state) override;
    Patch prototypePatch() override;
    // A state with a new builder.
    std::unique_ptr<IPersistent> initialState() override;
};

} // namespace kelvo::engine
