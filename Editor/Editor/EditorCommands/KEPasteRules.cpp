#include "EditorCommands/KEPasteRules.h"

#include "Model/KEConnectionModel.h"
#include "Model/KEPatchModel.h"
#include "Model/KEPatchPasteInfo.h"

#include "Docstore/KPlatformFileTypes.h"

#include <cmath>
#include <unordered_map>

namespace {

inline constexpr std::string_view kPNG = "public.png";
inline constexpr std::string_view kJPEG = "public.jpeg";
inline constexpr std::string_view kTIFF = "public.tiff";
inline constexpr std::string_view kPDF = "com.adobe.pdf";

// Single precision, then halves away from zero (std::round's rule).
double roundedCells(double delta) {
    return static_cast<double>(std::round(static_cast<float>(delta)));
}

} // namespace

KEPasteChoice KEChoosePaste(const KEPasteboardOffer& offer, bool alternate, bool preferSignaraOverImage) {
    if (!alternate && offer.patches) {
        return KEPasteChoice::mergePatches;
    }
    const auto imageChoice = [&] {
        if (!offer.image) {
            return KEPasteChoice::nothing;
        }
        return alternate && !offer.signara ? KEPasteChoice::imageConstantPatch : KEPasteChoice::imageLayer;
    };
    if (!offer.signara) {
        return imageChoice();
    }
    const bool preferred = alternate ? !preferSignaraOverImage : preferSignaraOverImage;
    return preferred || !offer.image ? KEPasteChoice::signaraLayers : imageChoice();
}

std::vector<std::string> KEValidPastedDataContentTypes(bool pdfFirst) {
    std::vector<std::string> types{std::string(kPNG), std::string(kJPEG), std::string(kTIFF)};
    types.insert(pdfFirst ? types.begin() : types.end(), std::string(kPDF));
    return types;
}

std::optional<std::string> KEMimeTypeForPastedContentType(std::string_view contentType) {
    static const std::unordered_map<std::string_view, std::string_view> mimeTypes{
        {kPNG, "image/png"}, {kJPEG, "image/jpeg"}, {kTIFF, "image/tiff"}, {kPDF, "application/pdf"}};
    const auto found = mimeTypes.find(contentType);
    return found == mimeTypes.end() ? std::nullopt : std::optional<std::string>(found->second);
}

KEPoint KECenteringOffset(const KERect& bounds, KEPoint target) {
    const double midX = bounds.origin.x + bounds.size.width / 2.0;
    const double midY = bounds.origin.y + bounds.size.height / 2.0;
    return KEPoint{roundedCells(target.x - midX), roundedCells(target.y - midY)};
}

KEPatchModelRef KEOffsetPasteContainer(const KEPatchModel& container, KEPoint offset) {
    KEPatchList moved;
    moved.reserve(container.subpatches().size());
    for (const KEPatchModelRef& subpatch : container.subpatches()) {
        if (subpatch->isLayer()) {
            moved.push_back(subpatch);
            continue;
        }
        const KEPoint position = subpatch->position();
        moved.push_back(subpatch->modelWithPosition(
            KEPoint{std::round(position.x + offset.x), std::round(position.y + offset.y)}));
    }
    return container.modelByChangingSubpatches(std::move(moved));
}

KEPatchModelRef KECenterPasteContainer(const KEPatchModel& container, KEPoint target) {
    const KERect bounds = KEPatchModel::boundsOfPatches(container.subpatches());
    if (bounds.isNull()) {
        return container.modelByChangingSubpatches(container.subpatches());
    }
    return KEOffsetPasteContainer(container, KECenteringOffset(bounds, target));
}

KEPatchModelRef KEMakePasteContainer(KEPatchList subpatches, KEConnectionList connections,
                                     KELayerHierarchyModelRef layerHierarchy) {
    return KEPatchModel::modelWithIdentifier(KEIdentifierCreate(), 0, std::string(), KEPatchType::Patch,
                                             std::string("paste"), {}, {}, std::move(subpatches),
                                             std::move(layerHierarchy), std::move(connections), nullptr);
}

KEPatchAndValuesModelRef KEPreparePatchAndValuesForInsertion(const KEPatchPasteInfo& info,
                                                             const KEIdentifierMap& map,
                                                             const KEPatchModel* currentPatch) {
    const KEPatchAndValuesModelRef& pasted = info.patchAndValues();
    if (!pasted || !pasted->patch()) {
        return nullptr;
    }
    const KEPatchModel& container = *pasted->patch();
    KEIdentifierList subpatches;
    for (const KEPatchModelRef& subpatch : container.subpatches()) {
        subpatches.push_back(subpatch->identifier());
    }
    const KEConnectionList entering = container.inboundConnectionsForSubpatches(subpatches);

    // Patches, ports, connections, layer nodes and the values naming copied patches, all through one map.
    const KEPatchAndValuesModelRef copy = pasted->copyByChangingAllIdentifiersRecursivelyWithMap(map);
    KEPatchModelRef patch = copy->patch();
    if (!entering.empty()) {
        // A connection from outside the copy keeps its source only where that source still stands.
        std::unordered_map<std::uint64_t, const KEConnectionModel*> enteringByMappedPort;
        for (const KEConnectionModel& connection : entering) {
            enteringByMappedPort.emplace(map(connection.toPort()), &connection);
        }
        KEConnectionList connections;
        for (const KEConnectionModel& connection : patch->connections()) {
            const auto found = enteringByMappedPort.find(connection.toPort());
            if (found == enteringByMappedPort.end()) {
                connections.push_back(connection);
                continue;
            }
            const KEConnectionModel& original = *found->second;
            if (currentPatch && currentPatch->findPatchWithIdentifier(original.fromPatch())) {
                connections.push_back(KEConnectionModel::modelWithFromPortIdentifier(
                    original.fromPort(), original.fromPatch(), connection.toPort(), connection.toPatch()));
            }
        }
        patch = patch->modelWithConnections(std::move(connections));
    }
    return KEPatchAndValuesModel::modelWithPatch(std::move(patch), copy->values());
}

std::optional<double> KEOriginScaleWithoutAsking(std::string_view contentType, double deviceScreenScale,
                                                 bool remembered, double rememberedScale) {
    if (contentType != kPDF) {
        return deviceScreenScale;
    }
    if (deviceScreenScale == 1.0) {
        return 1.0;
    }
    if (remembered) {
        return rememberedScale;
    }
    return std::nullopt;
}

std::optional<std::vector<std::string>> KEMediaPickerExtensions(std::uint64_t kind) {
    switch (kind) {
    case static_cast<std::uint64_t>(KEMediaKind::image):
        return KPlatformFileTypes::imageTypes();
    case static_cast<std::uint64_t>(KEMediaKind::video):
        return KPlatformFileTypes::videoTypes();
    case static_cast<std::uint64_t>(KEMediaKind::sound):
        return KPlatformFileTypes::audioTypes();
    case static_cast<std::uint64_t>(KEMediaKind::dataFile):
        return KPlatformFileTypes::dataTypes();
    default:
        return std::nullopt;
    }
}
