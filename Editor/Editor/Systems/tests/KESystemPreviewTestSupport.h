// What the system patch preview's tests and its screenshot program share: a patch of an example's
// composition, and a host view whose tree is one preview filling it.

#pragma once

#include "Systems/KESystemPatchPreviewComponent.h"

#include "EngineBridge/KEEngineBridge.h"
#include "Model/KEPatchModel.h"
#include "SharedViews/KEBasicComponentHostView.h"

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>

namespace kesystempreviewtest {

// The subpatch `identifier` of the composition in the example folder (its "graph"), with the
// composition's values, read by an engine of its own; none when there is no such patch.
inline KEPatchAndValuesModelRef examplePatch(const std::filesystem::path& example, std::uint64_t identifier) {
    std::ifstream file(example / "graph", std::ios::binary);
    const std::string graph((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const KEEngineBridgeRef reader = KEEngineBridge::create();
    if (!reader || graph.empty()) {
        return nullptr;
    }
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<KEResult<KELoadedComposition>> answer;
    // The answer comes on the bridge's callback queue, so waiting here blocks nothing it needs.
    reader->loadFromSerializedRepresentation(
        KESerializedMembers{{"graph", std::vector<std::uint8_t>(graph.begin(), graph.end())}},
        "com.orvanta.kelvo.composition", [&](KEResult<KELoadedComposition> result) {
            std::lock_guard lock(mutex);
            answer.emplace(std::move(result));
            changed.notify_all();
        });
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return answer.has_value(); });
    if (!answer->ok()) {
        return nullptr;
    }
    for (const KEPatchModelRef& patch : answer->value().patch->subpatches()) {
        if (patch->identifier() == identifier) {
            return KEPatchAndValuesModel::modelWithPatch(patch, answer->value().values);
        }
    }
    return nullptr;
}

// A host whose tree is one preview of `model` filling it, on `background`.
class PreviewHost final : public KEBasicComponentHostView {
  public:
    PreviewHost(KEPatchAndValuesModelRef model, kelvo::quiltwork::QWColor background)
        : model_(std::move(model)), background_(background) {}

    std::shared_ptr<const KESystemPatchPreviewComponent> preview;

    KESystemPatchPreviewComponentController* controller() const {
        return preview ? dynamic_cast<KESystemPatchPreviewComponentController*>(preview->controller()) : nullptr;
    }

  protected:
    kelvo::quiltwork::QWComponentRef buildComponentFromInputs() override {
        kelvo::quiltwork::QWComponentSize size;
        size.width = kelvo::quiltwork::QWRelativeDimension::percent(100);
        size.height = kelvo::quiltwork::QWRelativeDimension::percent(100);
        preview = KESystemPatchPreviewComponent::newWithSelectedPatch(model_, background_, size);
        return preview;
    }

  private:
    KEPatchAndValuesModelRef model_;
    kelvo::quiltwork::QWColor background_;
};

} // namespace kesystempreviewtest
