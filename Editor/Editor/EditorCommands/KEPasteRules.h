// KEPasteRules: the decisions of the editor's clipboard commands that need no window: which kind of
// clipboard content a paste takes, the image types accepted and their MIME forms, where pasted patches go
// (centred in the graph, or moved beside the originals), the pasted patches under fresh identifiers, the
// origin scale of pasted image data when no question is needed, and the file extensions of each media kind.
// Pure functions; any thread.

#pragma once

#include "Model/KEGeometry.h"
#include "Model/KEIdentifier.h"
#include "Model/KEPatchAndValuesModel.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class KEConnectionModel;
class KELayerHierarchyModel;
class KEPatchModel;
class KEPatchPasteInfo;
using KEConnectionList = std::vector<KEConnectionModel>;
using KELayerHierarchyModelRef = std::shared_ptr<const KELayerHierarchyModel>;
using KEPatchList = std::vector<KEPatchModelRef>;

// What a paste does with the clipboard's content.
enum class KEPasteChoice {
    nothing,
    mergePatches,       // the copied patches, centred in the graph
    signaraLayers,      // the design tool's layers, through the layer import
    imageLayer,         // the first accepted image as an image layer
    imageConstantPatch, // the first accepted image as a constant image patch
};

struct KEPasteboardOffer {
    bool patches = false;
    bool signara = false;
    bool image = false; // any of the accepted image types
};

// The ordinary paste (alternate false) or the alternate paste (true) for what the clipboard offers, with
// the preference `pastePreferSignaraOverImage`.
KEPasteChoice KEChoosePaste(const KEPasteboardOffer& offer, bool alternate, bool preferSignaraOverImage);

// The design tool's layer data as a pasteboard type.
inline constexpr std::string_view kKESignaraPasteboardType = "com.orvanta.signara";

// PNG, JPEG and TIFF in this order, with PDF last, or first when `pdfFirst` (the preference
// `pasteAsPDFDataWhenAvailable`). Content types ("public.png", ...).
std::vector<std::string> KEValidPastedDataContentTypes(bool pdfFirst);
// The MIME type other applications put such data under ("image/png", ...); none for another type.
std::optional<std::string> KEMimeTypeForPastedContentType(std::string_view contentType);

// The move that puts the middle of `bounds` (grid cells) on `target`: each difference in single
// precision, rounded to the nearest whole cell, halves away from zero.
KEPoint KECenteringOffset(const KERect& bounds, KEPoint target);
// The move of a duplicate: 20 cells right and 20 down.
inline constexpr KEPoint kKEDuplicateOffset{20.0, 20.0};
// The container with every subpatch that is not a layer moved by `offset` and rounded to whole cells;
// layers keep their positions.
KEPatchModelRef KEOffsetPasteContainer(const KEPatchModel& container, KEPoint offset);
// The container centred on `target` (KECenteringOffset of its non-layer subpatches' bounds). Unchanged
// when it has no such subpatch.
KEPatchModelRef KECenterPasteContainer(const KEPatchModel& container, KEPoint target);

// The container copy makes: a fresh identifier, named "paste", no ports, the copied patches, their
// connections and the copied part of the layer tree.
KEPatchModelRef KEMakePasteContainer(KEPatchList subpatches, KEConnectionList connections,
                                     KELayerHierarchyModelRef layerHierarchy);

// The pasted patches and values under the identifiers of `map`, for pasting into `currentPatch`: a
// connection that fed a copied patch from outside the copy comes back when `currentPatch` still holds its
// source patch, and is dropped otherwise; values that name a copied patch follow it. No resources. None
// without a container patch.
KEPatchAndValuesModelRef KEPreparePatchAndValuesForInsertion(const KEPatchPasteInfo& info,
                                                             const KEIdentifierMap& map,
                                                             const KEPatchModel* currentPatch);

// The origin scale of pasted image data when it needs no question: the device's scale for anything but
// PDF; for PDF 1 on a 1x device, else the remembered scale when one is remembered. None: ask the user.
std::optional<double> KEOriginScaleWithoutAsking(std::string_view contentType, double deviceScreenScale,
                                                 bool remembered, double rememberedScale);

// Media kinds, numbered as resource types.
enum class KEMediaKind : std::uint64_t { image = 1, model = 2, video = 3, sound = 4, dataFile = 5 };
// The file extensions the media picker offers for a kind; none for a kind it does not pick (3D models and
// unknown numbers).
std::optional<std::vector<std::string>> KEMediaPickerExtensions(std::uint64_t kind);
