// A demonstration system maker for the programs that show one: two composition documents in a folder
// ("Buttons.kelvo" with two components of "com.lattix.kit" and a plain group, "Cards.lattix" with one
// component) and the maker "Buttons Kit" beside them, with the secondary button excluded from export.

#pragma once

#include "Systems/KESystemFormats.h"
#include "SystemModels/KESystemInfoModel.h"
#include "SystemModels/KESystemMakerComponentModel.h"
#include "SystemModels/KESystemMakerModel.h"
#include "Systems/tests/KESystemMakerDocuments.h"

#include "PatchLibrary/tests/KEPatchLibraryDocuments.h"

#include <filesystem>

namespace kesystemmakertest {

// Writes the maker folder `maker` and its documents into the folder that holds it. False when a document or
// the maker could not be written.
inline bool writeExampleMaker(const std::filesystem::path& maker) {
    const std::filesystem::path folder = maker.parent_path();
    const std::string buttons = makerGraph(100, {{11, "Primary Button", "com.lattix.kit.primary", "iOS"},
                                                 {12, "Secondary Button", "com.lattix.kit.secondary", "iOS"},
                                                 {13, "Scratch Group", "", ""}});
    const std::string cards = makerGraph(200, {{21, "Profile Card", "com.lattix.kit.card", "Android"}});
    if (!kelibrarytest::writeLibraryDocument(folder / "Buttons.kelvo", buttons) ||
        !kelibrarytest::writeLibraryDocument(folder / "Cards.lattix", cards)) {
        return false;
    }
    const auto info = KESystemInfoModel::newWithName("Buttons Kit", "Buttons and cards for every screen.",
                                                     "Lattix Design", "1.0", "com.lattix.kit", {});
    const KESystemMakerComponentList components = {
        KESystemMakerComponentModel::modelWithIdentifier(12, "Secondary Button", folder / "Buttons.kelvo", false)};
    return static_cast<bool>(
        KESystemFormats::writeSystemMaker(*KESystemMakerModel::newWithSystemInfo(info, {}, components), maker));
}

} // namespace kesystemmakertest
