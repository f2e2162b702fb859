// The "Components" area of a system maker's window: the table of the maker's composition documents, each
// followed by the components found in it, the loading overlay shown over the table while the documents
// load, and the bar under it with the count of exported components and the remove and add buttons.
//
// The builders are plain functions of their inputs. The rows are KESystemRow values, already filtered to
// what is shown; the row provider (the content host view) turns each into one of the two row components
// below. Each click becomes an action up the component responder chain, where the host view turns it into
// one message to the maker's controller:
//   disclosure arrow -> toggleSystemExpansion (document row) -> systemMakerRowToggledExpansion
//   check box        -> toggleExport (component row)         -> systemMakerComponentRowToggledExport
//   add, remove      -> addMakerDocumentClicked, removeMakerDocumentClicked
// Selection proposals and double clicks of the table are forwarded up the same chain
// (QWMTableViewSelectionProposal, QWMTableViewDoubleClick).
//
// Main thread only.

#pragma once

#include "SystemModels/KESystemRow.h"

#include "Quiltwork/composite_component.h"
#include "Quiltwork/table_component.h"

#include <QWidget>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class KESystemMakerRowComponent;
class KESystemMakerComponentRowComponent;
class QTimer;

// What a row component sends up to the host of the list, and what the bar's buttons send.
class KESystemMakerDocumentListActions {
  public:
    virtual ~KESystemMakerDocumentListActions();
    virtual void systemMakerRowToggledExpansion(const KESystemMakerRowComponent& row) = 0;
    virtual void systemMakerComponentRowToggledExport(const KESystemMakerComponentRowComponent& row) = 0;
    virtual void addMakerDocumentClicked(const kelvo::quiltwork::QWComponent& sender) = 0;
    virtual void removeMakerDocumentClicked(const kelvo::quiltwork::QWComponent& sender) = 0;
};

// The action of a document row's disclosure arrow.
class KESystemMakerRowActions {
  public:
    virtual ~KESystemMakerRowActions();
    virtual void toggleSystemExpansion(const kelvo::quiltwork::QWComponent& sender) = 0;
};

// The action of a component row's export check box.
class KESystemMakerComponentRowActions {
  public:
    virtual ~KESystemMakerComponentRowActions();
    virtual void toggleExport(const kelvo::quiltwork::QWComponent& sender) = 0;
};

// A document row: disclosure arrow, the document's icon and its name without the extension, 44 points high.
class KESystemMakerRowComponent final : public kelvo::quiltwork::QWCompositeComponent, public KESystemMakerRowActions {
  public:
    static std::shared_ptr<const KESystemMakerRowComponent> newWithURL(const std::filesystem::path& url, bool expanded,
                                                                       bool selected);

    const std::filesystem::path& URL() const { return url_; }

    void toggleSystemExpansion(const kelvo::quiltwork::QWComponent& sender) override;

    KESystemMakerRowComponent(kelvo::quiltwork::QWComponentRef child, std::filesystem::path url);

  private:
    std::filesystem::path url_;
};

// A component row, indented under its document: export check box (disabled for an invalid row), the name
// over the prototype (or a notice for an invalid row) and the platform, 40 points high.
class KESystemMakerComponentRowComponent final : public kelvo::quiltwork::QWCompositeComponent,
                                                 public KESystemMakerComponentRowActions {
  public:
    static std::shared_ptr<const KESystemMakerComponentRowComponent>
    newWithName(const std::string& name, const std::string& prototype, const std::optional<std::string>& platform,
                std::uint64_t identifier, bool valid, bool exported, bool selected);

    std::uint64_t identifier() const { return identifier_; }

    void toggleExport(const kelvo::quiltwork::QWComponent& sender) override;

    KESystemMakerComponentRowComponent(kelvo::quiltwork::QWComponentRef child, std::uint64_t identifier);

  private:
    std::uint64_t identifier_;
};

// The name a document row shows: the file name without its last extension.
std::string KESystemMakerDocumentDisplayName(const std::filesystem::path& url);
// The bar's label: "Exporting 1 component", "Exporting 2 components".
std::string KESystemMakerExportingText(std::uint64_t exportedCount);
// The notice an invalid component row shows instead of its prototype.
std::string KESystemMakerInvalidComponentNotice();

// The table (full width, 300 points high). `selectedIndex` KENotFound selects nothing. Its rows come from
// `rowProvider`, each model being a KESystemRowRef.
kelvo::quiltwork::QWComponentRef
makerDocumentListComponent(const std::vector<KESystemRowRef>& rows, std::uint64_t selectedIndex,
                           std::shared_ptr<const kelvo::quiltwork::QWMTableComponentCellProvider> rowProvider);
// The loading overlay: a spinner over "Refreshing Component List.", centred.
kelvo::quiltwork::QWComponentRef refreshingComponentsComponent();
// The bar: the exported count, then the remove button (enabled as asked) and the add button at the right.
kelvo::quiltwork::QWComponentRef makerDocumentAddRemoveButtonsComponent(std::uint64_t exportedCount,
                                                                        bool removeEnabled);

