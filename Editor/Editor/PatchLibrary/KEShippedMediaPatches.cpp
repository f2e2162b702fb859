#include "PatchLibrary/KEShippedMediaPatches.h"

#include "Model/KEPatchEditorData.h"
#include "Model/KEPatchModel.h"

#include "Outcome/KELog.h"

#include "Base/unstructured.h"

#include <memory>
#include <string>
#include <utility>

namespace {

struct MediaConstant {
    const char* prototype;
    const char* name;
    KEValueType type;
};

constexpr MediaConstant kMediaConstants[] = {
    {"builtin.image", "Image", KEValueType::Image},
    {"builtin.video", "Video", KEValueType::Video},
    {"builtin.sound", "Sound", KEValueType::Sound},
};

KEPatchModelRef passThroughOfType(const std::vector<KEPatchAndValuesModelRef>& builtins, KEValueType type) {
    for (const KEPatchAndValuesModelRef& builtin : builtins) {
        const KEPatchModelRef patch = builtin ? builtin->patch() : nullptr;
        if (patch && patch->prototype() == "builtin.splitter" && patch->typeVariant() == type &&
            patch->inputs().size() == 1 && patch->outputs().size() == 1) {
            return patch;
        }
    }
    return nullptr;
}

} // namespace

std::vector<KEPatchAndValuesModelRef> KEShippedMediaPatches(const std::vector<KEPatchAndValuesModelRef>& builtins) {
    using kelvo::engine::Unstructured;
    // The pass-through's hotkey and tags are not taken: its hotkey stays the splitter's, and these are
    // hidden from the picker.
    const auto libraryInfo = std::make_shared<const Unstructured>(
        Unstructured::Map{{"tags", Unstructured(Unstructured::Array{Unstructured("hidden")})}});
    std::vector<KEPatchAndValuesModelRef> shipped;
    for (const MediaConstant& constant : kMediaConstants) {
        const KEPatchModelRef passThrough = passThroughOfType(builtins, constant.type);
        if (!passThrough) {
            KELog(std::string("The engine has no pass-through for the library patch ") + constant.prototype +
                  "; it is left out.");
            continue;
        }
        const KEPatchEditorDataRef editorData =
            (passThrough->editorData() ? passThrough->editorData()
                                       : KEPatchEditorData::editorDataWithPosition(KEPoint{}))
                ->modelWithLibraryInfo(libraryInfo);
        KEPatchModelRef patch = passThrough->copyByChangingAllIdentifiersRecursively()
                                    ->modelByChangingPrototype(constant.prototype)
                                    ->modelByChangingName(constant.name)
                                    ->modelByApplyingEditorData(editorData);
        shipped.push_back(KEPatchAndValuesModel::modelWithPatch(std::move(patch), {}));
    }
    return shipped;
}
