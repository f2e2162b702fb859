// KEPatchModel layout: rectangles of patches in the graph, in grid cells.

#include "Model/KEPatchModel.h"

KEPoint KEPatchModel::position() const {
    return editorData_ ? editorData_->position() : KEPoint{};
}

KERect KEPatchModel::bounds() const {
    const KEPoint centre = position();
    return {{centre.x - 10.0, centre.y - 10.0}, {20.0, 20.0}};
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
