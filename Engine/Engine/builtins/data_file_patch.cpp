#include "Engine/builtins/data_file_patch.h"

#include "Engine/builtins/prototype_records.h"
#include "Engine/builtins/slice_states.h"
#include "Engine/editor_data.h"
#include "Engine/evaluator/patch_state.h"
#include "Engine/resource/resource.h"

#include "Base/unstructured.h"

#include <utility>
#include <vector>

namespace kelvo::engine {

std::unique_ptr<IPersistent> DataFilePatchState::next() const {
    return std::make_unique<DataFilePatchState>();
}

std::unique_ptr<IPersistent> DataFilePatch::initialState() {
    return std::make_unique<DataFilePatchState>();
}

bool DataFilePatch::needsEvaluate(const State&) {
    return true;
}

void DataFilePatch::evaluate(State& state) {
    static const Value kUndefined{Unstructured()};
    const std::uint64_t id = state.read(kDataFileResourceTag).asUnstructured().asId();
    const std::shared_ptr<const Resource> resource = id != 0 ? state.findResource(id) : nullptr;
    const std::shared_ptr<const IDataFileResource> dataFile = resource ? resource->asDataFile() : nullptr;
    DataFilePatchState* next = nextStateOf<DataFilePatchState>(state);
    if (dataFile == nullptr) {
        state.write(kDataFileContentTag, kUndefined);
        return;
    }
    const DataFilePatchState& previous = previousStateOf<DataFilePatchState>(state);
    const bool same = !previous.source.owner_before(resource) && !resource.owner_before(previous.source);
    Value content = same ? previous.content : Value(dataFile->parsed());
    state.write(kDataFileContentTag, content);
    if (next != nullptr) {
        next->source = resource;
        next->content = std::move(content);
    }
}

Patch DataFilePatch::prototypePatch() {
    Port resource =
        prototypePort(kDataFileResourceTag, "", TypeUnstructured, SubtypeNone, Value(Unstructured()));
    PortEditorData hidden;
    hidden.hidden = true;
    resource.editorData = static_cast<Unstructured::Map>(hidden);
    std::vector<Port> outputs{
        prototypePort(kDataFileContentTag, "", TypeUnstructured, SubtypeNone, Value(Unstructured()))};
    return prototypeRecord("Data File", {std::move(resource)}, std::move(outputs),
                           libraryEditorData({}, {}, {kEditorDataLibraryInfoTagHidden}));
}

} // namespace kelvo::engine
