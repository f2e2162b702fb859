#include "LayerPicker/KELayerPickerModel.h"

#include "Model/KEPatchModel.h"
#include "Model/KEPortModel.h"
#include "Model/KEValue.h"

#include "Outcome/KELog.h"

#include <algorithm>

namespace KELayerPickerModel {

namespace {

constexpr std::uint64_t kSizePortTag = 3;
constexpr double kScreenEdgeMargin = 100;

bool isSpaceOrNewline(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

} // namespace

IdentifierGroups identifierGroups(const std::vector<KEPatchLibraryLayerSearchResultGroup>& groups) {
    IdentifierGroups result;
    result.reserve(groups.size());
    for (const KEPatchLibraryLayerSearchResultGroup& group : groups) {
        std::vector<std::uint64_t>& identifiers = result.emplace_back();
        identifiers.reserve(group.layers().size());
        for (const KEPatchLibraryInfoRef& info : group.layers()) {
            identifiers.push_back(info ? info->identifier() : 0);
        }
    }
    return result;
}

std::vector<std::vector<std::uint64_t>> rows(const IdentifierGroups& groups) {
    std::vector<std::vector<std::uint64_t>> result;
    for (const std::vector<std::uint64_t>& group : groups) {
        for (std::size_t start = 0; start < group.size(); start += kColumnCount) {
            const std::size_t end = std::min(group.size(), start + kColumnCount);
            result.emplace_back(group.begin() + static_cast<std::ptrdiff_t>(start),
                                group.begin() + static_cast<std::ptrdiff_t>(end));
        }
    }
    return result;
}

std::uint64_t nextPatch(std::int64_t horizontalOffset, std::int64_t verticalOffset, std::uint64_t selected,
                        const IdentifierGroups& groups) {
    if (!KEAssert(horizontalOffset == 0 || verticalOffset == 0,
                  "Can only move in one direction at a time.")) {
        return selected;
    }
    const std::vector<std::vector<std::uint64_t>> all = rows(groups);
    std::int64_t row = -1;
    std::int64_t column = -1;
    for (std::size_t r = 0; r < all.size() && row < 0; ++r) {
        const auto found = std::find(all[r].begin(), all[r].end(), selected);
        if (found != all[r].end()) {
            row = static_cast<std::int64_t>(r);
            column = found - all[r].begin();
        }
    }
    if (row < 0) {
        return selected;
    }
    if (horizontalOffset != 0) {
        const auto& current = all[static_cast<std::size_t>(row)];
        const std::int64_t last = static_cast<std::int64_t>(current.size()) - 1;
        return current[static_cast<std::size_t>(
            std::clamp(column + horizontalOffset, std::int64_t{0}, last))];
    }
    if (verticalOffset == 0) {
        return selected;
    }
    const auto rowCount = static_cast<std::int64_t>(all.size());
    for (std::int64_t r = row + verticalOffset; r >= 0 && r < rowCount; r += verticalOffset) {
        const auto& candidate = all[static_cast<std::size_t>(r)];
        if (column < static_cast<std::int64_t>(candidate.size())) {
            return candidate[static_cast<std::size_t>(column)];
        }
    }
    return selected;
}

std::uint64_t firstPatch(const std::vector<KEPatchLibraryLayerSearchResultGroup>& groups) {
    if (groups.empty() || groups.front().layers().empty() || !groups.front().layers().front()) {
        return 0;
    }
    return groups.front().layers().front()->identifier();
}

KEPatchLibraryInfoRef patchInfo(const std::vector<KEPatchLibraryLayerSearchResultGroup>& groups,
                                std::uint64_t identifier) {
    for (const KEPatchLibraryLayerSearchResultGroup& group : groups) {
        for (const KEPatchLibraryInfoRef& info : group.layers()) {
            if (info && info->identifier() == identifier) {
                return info;
            }
        }
    }
    return nullptr;
}

std::string trimmedSearch(std::string_view text) {
    while (!text.empty() && isSpaceOrNewline(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isSpaceOrNewline(text.back())) {
        text.remove_suffix(1);
    }
    return std::string(text);
}

double contentWidth(double sizeMultiplier) {
    const double gaps = static_cast<double>(kColumnCount - 1) * kGridItemSpacing;
    return static_cast<double>(kColumnCount) * kTileWidth * sizeMultiplier + gaps + 2 * kGridInset;
}

HeightRange heightRange(double screenHeight) {
    const double maximum = std::max(0.0, screenHeight) * 5.0 / 8.0;
    return {kMinimumHeight, std::max(kMinimumHeight, maximum)};
}

Edge preferredEdge(double windowRightEdge, double screenWidth) {
    return windowRightEdge <= screenWidth - kScreenEdgeMargin ? Edge::MaxY : Edge::MaxX;
}

PickRequest requestForPrototype(std::string_view prototype) {
    if (prototype == "fake_builtin.layer.plugin.runeSet" ||
        prototype == "fake_builtin.layer.plugin.panelSet") {
        return {Request::RunPlugin, false};
    }
    if (prototype == "fake_builtin.layer.liveImage") {
        return {Request::ChooseImage, true};
    }
    if (prototype == "builtin.layer.image") {
        return {Request::ChooseImage, false};
    }
    if (prototype == "builtin.layer.video") {
        return {Request::ChooseVideo, false};
    }
    return {Request::InsertPatch, false};
}

KEPatchAndValuesModelRef patchForPick(const KEPatchAndValuesModelRef& entry) {
    if (!entry || !entry->patch()) {
        return entry;
    }
    const std::string& prototype = entry->patch()->prototype();
    std::string real;
    if (prototype == "fake_builtin.layer.emptyImage" || prototype == "fake_builtin.layer.liveImage") {
        real = "builtin.layer.image";
    } else if (prototype == "fake_builtin.layer.emptyVideo") {
        real = "builtin.layer.video";
    } else {
        return entry;
    }
    return KEPatchAndValuesModel::modelWithPatch(entry->patch()->modelByChangingPrototype(std::move(real)),
                                                 entry->values(), entry->resources());
}

KEPatchAndValuesModelRef withDeviceSize(const KEPatchAndValuesModelRef& patch,
                                        std::optional<KESize> deviceScreenSize) {
    if (!patch || !patch->patch() || !deviceScreenSize) {
        return patch;
    }
    const std::string& prototype = patch->patch()->prototype();
    if (prototype != "builtin.layer.layer" && prototype != "lattix.layer.viewfinder") {
        return patch;
    }
    for (const KEPortModelRef& input : patch->patch()->inputs()) {
        if (input && input->tag() == kSizePortTag) {
            KEValuesMap values = patch->values();
            values[input->identifier()] =
                KEValue::valueWithFloatVec2({deviceScreenSize->width, deviceScreenSize->height});
            return KEPatchAndValuesModel::modelWithPatch(patch->patch(), std::move(values),
                                                         patch->resources());
        }
    }
    return patch;
}

} // namespace KELayerPickerModel
