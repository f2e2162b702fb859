// KESystemMakerModel: the whole state of a system maker: its information, the composition documents beside
// it that hold its components (its maker documents, filled by the maker's controller and never stored) and
// its components in the order the controller lists them. Immutable; any thread.

#pragma once

#include "SystemModels/KESystemInfoModel.h"
#include "SystemModels/KESystemMakerComponentModel.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <vector>

class KESystemMakerModel;
using KESystemMakerModelRef = std::shared_ptr<const KESystemMakerModel>;
using KESystemMakerComponentList = std::vector<KESystemMakerComponentModelRef>;

class KESystemMakerModel final {
    struct Passkey {};

  public:
    // Empty information, no maker documents, no components: a new, untitled maker.
    static KESystemMakerModelRef make();
    // `info` may be none (a maker whose "info.json" could not be read).
    static KESystemMakerModelRef newWithSystemInfo(KESystemInfoModelRef info,
                                                   std::vector<std::filesystem::path> makerDocumentURLs,
                                                   KESystemMakerComponentList components);

    KESystemMakerModel(Passkey, KESystemInfoModelRef info,
                       std::vector<std::filesystem::path> makerDocumentURLs,
                       KESystemMakerComponentList components);

    const KESystemInfoModelRef& info() const { return info_; }
    const std::vector<std::filesystem::path>& makerDocumentURLs() const { return makerDocumentURLs_; }
    const KESystemMakerComponentList& components() const { return components_; }

    // The number of components marked for export.
    std::size_t exportedComponentCount() const;

    KESystemMakerModelRef modelWithInfo(KESystemInfoModelRef info) const;
    KESystemMakerModelRef
    modelWithMakerDocumentURLs(std::vector<std::filesystem::path> makerDocumentURLs) const;
    KESystemMakerModelRef modelWithComponents(KESystemMakerComponentList components) const;

    // The same object, or equal information (two missing equal), equal document lists and components equal
    // element by element in order.
    bool isEqualToSystemMaker(const KESystemMakerModel* other) const;

  private:
    KESystemInfoModelRef info_;
    std::vector<std::filesystem::path> makerDocumentURLs_;
    KESystemMakerComponentList components_;
};
