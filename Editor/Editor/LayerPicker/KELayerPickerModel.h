// The layer picker's rules as pure code, apart from its views: the rows of four in which the keyboard moves
// the selection, the trimmed search, the popover's size limits and width, the side the popover opens on,
// what a pick asks of the editor, and a picked group sized to the device. The views
// and the controllers of the picker only gather their inputs and call these.

#pragma once

#include "PatchLibrary/KEPatchLibrary.h"

#include "Model/KEGeometry.h"
#include "Model/KEPatchAndValuesModel.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace KELayerPickerModel {

// The keyboard's rows and the grid's columns.
inline constexpr std::size_t kColumnCount = 4;
// Tile width before the interface scale, the gaps between columns and rows, and the grids' insets.
inline constexpr double kTileWidth = 64;
inline constexpr double kTileHeight = 104;
inline constexpr double kGridItemSpacing = 12;
inline constexpr double kGridRowSpacing = 9;
inline constexpr double kGridInset = 16;
inline constexpr double kMinimumHeight = 350;
inline constexpr double kDescriptionHeight = 173;

// The entries' identifiers per group, in order.
using IdentifierGroups = std::vector<std::vector<std::uint64_t>>;
IdentifierGroups identifierGroups(const std::vector<KEPatchLibraryLayerSearchResultGroup>& groups);

// Each group's entries in rows of four from the left; every group starts a new row, so a group's last row
// holds one to four entries. Groups without entries add no row.
std::vector<std::vector<std::uint64_t>> rows(const IdentifierGroups& groups);

// The entry the arrow keys move the selection to. Only one offset may be non-zero (both non-zero is a
// programming error: logged, and the selection stays). Horizontal moves stay in the row, clamped at its
// ends; vertical moves skip rows too short for the column and stop at the first and last row. A selection
// in no row (0, or an entry no longer shown) stays.
std::uint64_t nextPatch(std::int64_t horizontalOffset, std::int64_t verticalOffset, std::uint64_t selected,
                        const IdentifierGroups& groups);

// The first entry of the first group, 0 when that group is empty or there is none.
std::uint64_t firstPatch(const std::vector<KEPatchLibraryLayerSearchResultGroup>& groups);
// The entry shown with that identifier, in group order; none when no group holds it.
KEPatchLibraryInfoRef patchInfo(const std::vector<KEPatchLibraryLayerSearchResultGroup>& groups,
                                std::uint64_t identifier);

// The search as typed without white space and newlines at either end; inner spaces stay.
std::string trimmedSearch(std::string_view text);

// The popover content's width: four tiles, three gaps and the grid's two side insets.
double contentWidth(double sizeMultiplier);
// The height the popover's content may take: at least 350 points, at most five eighths of the screen's
// height (0 without a screen: the minimum wins).
struct HeightRange {
    double minimum = 0;
    double maximum = 0;
};
HeightRange heightRange(double screenHeight);

// The popover opens above the button (the maximum-Y edge) while the window's right edge stays within 100
// points of the screen's right side, else beside it (maximum-X). No window or screen counts as zero.
enum class Edge : std::uint8_t { MaxY, MaxX };
Edge preferredEdge(double windowRightEdge, double screenWidth);

// What a pick asks of the editor, by the prototype that the library entry bears.
enum class Request : std::uint8_t { InsertPatch, ChooseImage, ChooseVideo, RunPlugin };
struct PickRequest {
    Request request = Request::InsertPatch;
    bool live = false; // images only: a linked file
};
PickRequest requestForPrototype(std::string_view prototype);

// The patch a pick hands on: the stand-in entries' patch under the real prototype (identifiers, ports and
// values kept), any other entry as it is. None stays none.
KEPatchAndValuesModelRef patchForPick(const KEPatchAndValuesModelRef& entry);

// The picked patch as the editor inserts it (the editor gives the copy fresh identifiers): a group layer or
// a viewfinder with a Size input (tag 3) gets the device's screen size as that input's value; any other
// patch, or any patch without a device, is answered as it is.
KEPatchAndValuesModelRef withDeviceSize(const KEPatchAndValuesModelRef& patch,
                                        std::optional<KESize> deviceScreenSize);

} // namespace KELayerPickerModel
