// KEPatchModel layout: rectangles of patches in the graph, in grid cells.

#include "Model/KEPatchModel.h"

KERect KEPatchModel::bounds() const {
    const KEPoint position = editorData_ ? editorData_->position() : KEPoint{};
    return {{position.x - 10.0, position.y - 10.0}, {20.0, 20.0}};
}

KERect KEPatchModel::boundsOfPatches(const KEPatchList& patches) {
    if (patches.empty()) {
        return {};
    }
    KERect united = KERect::null();
    for (const KEPatchModelRef& patch : patches) {
        if (!patch->isLayer()) {
            united = united.unionWith(patch->bounds());
        }
    }
    return united;
}
