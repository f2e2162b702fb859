// KESystemMakerContentHostView: the content of a system maker's window, built declaratively from five
// inputs that the maker's controller sets. From top to bottom: the text fields of the system's information
// (name, system identifier, author, version) beside the four icon wells (large and small, 1x and 2x), the
// three-line description field, and the "Components" area (KESystemMakerDocumentList.h).
//
// The view keeps no data of its own beyond its inputs and the selected row of the list. Every change the
// user makes goes as one KESystemMakerComponentResponder message through ke_sendAction from this view, so
// it reaches the view's next responder (the maker's controller, see setNextResponder) and only that
// window's maker; the
// controller changes its model and hands the new one back through the setters, which rebuild the tree.
//
// The setters of the model and the rows rebuild only when given other objects (identity, not equality);
// a row list is the same when it holds the same row objects in the same order.
//
// Main thread only.

#pragma once

#include "Systems/KESystemMakerDocumentList.h"
#include "SystemModels/KESystemMakerModel.h"
#include "SystemModels/KESystemRow.h"

#include "SharedViews/KEBasicComponentHostView.h"
#include "SharedViews/KETextCommand.h"

#include "Paneware/KEImageView.h"

#include "Quiltwork/table_component.h"

#include <QImage>
#include <QPointer>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The actions of the view's editable text fields; `component` is the field (a KEEditableTextComponent),
// whose identifier names the field.
class KESystemMakerValueEditingResponder {
  public:
    virtual ~KESystemMakerValueEditingResponder();
    virtual void valueChangedText(const kelvo::quiltwork::QWComponent& component, const std::string& text) = 0;
    // Answer whether the command was handled (and so not performed by the field).
    virtual bool valuePreventNewLinesCommand(const kelvo::quiltwork::QWComponent& component, KETextCommand command) = 0;
    virtual bool valueAllowNewLinesCommand(const kelvo::quiltwork::QWComponent& component, KETextCommand command) = 0;
    virtual void valueEndedEditing(const kelvo::quiltwork::QWComponent& component) = 0;
    virtual void valueBeganEditing(const kelvo::quiltwork::QWComponent& component) = 0;
};

class KESystemMakerContentHostView final : public KEBasicComponentHostView,
                                           public kelvo::quiltwork::QWResponder,
                                           public KESystemMakerValueEditingResponder,
                                           public KEImageViewDelegate,
                                           public kelvo::quiltwork::QWMTableViewSelectionProposal,
                                           public kelvo::quiltwork::QWMTableViewDoubleClick,
                                           public KESystemMakerDocumentListActions {
  public:
    explicit KESystemMakerContentHostView(QWidget* parent = nullptr);
    ~KESystemMakerContentHostView() override;

    // Where the view's messages go when it does not handle them itself: `next` (the maker's controller,
    // held weakly) when one is set, else the widget around the view and its window.
    void setNextResponder(QObject* next) { nextResponder_ = next; }
    kelvo::quiltwork::QWResponderRef nextResponder() const override;

    // Inputs.
    const KESystemMakerModelRef& model() const { return model_; }
    void setModel(KESystemMakerModelRef model);
    const std::vector<KESystemRowRef>& rootRowModels() const { return rootRowModels_; }
    // An empty list clears the selection first.
    void setRootRowModels(std::vector<KESystemRowRef> rows);
    const std::optional<std::string>& editingIdentifier() const { return editingIdentifier_; }
    void setEditingIdentifier(std::optional<std::string> identifier);
    // The position of the selected row in rootRowModels (of either kind), KENotFound for none.
    std::uint64_t selectedMakerDocumentIndex() const { return selectedMakerDocumentIndex_; }
    void setSelectedMakerDocumentIndex(std::uint64_t index);
    bool updatingComponentsFromMakerDocs() const { return updatingComponentsFromMakerDocs_; }
    void setUpdatingComponentsFromMakerDocs(bool updating);

    // The list's row provider: the component of a row, none for a row of another kind.
    kelvo::quiltwork::QWComponentRef componentWithModel(const KESystemRowRef& row, bool selected) const;

    // KESystemMakerValueEditingResponder.
    void valueChangedText(const kelvo::quiltwork::QWComponent& component, const std::string& text) override;
    bool valuePreventNewLinesCommand(const kelvo::quiltwork::QWComponent& component, KETextCommand command) override;
    bool valueAllowNewLinesCommand(const kelvo::quiltwork::QWComponent& component, KETextCommand command) override;
    void valueEndedEditing(const kelvo::quiltwork::QWComponent& component) override;
    void valueBeganEditing(const kelvo::quiltwork::QWComponent& component) override;

    // KEImageViewDelegate: the wells, whose object name is their scale key.
    std::vector<std::string> allowedFileExtensionsForImageView(KEImageView& imageView) override;
    QStringList allowedPastedDataContentTypesForImageView(KEImageView& imageView) override;
    void imageViewUpdatedResourceWithURL(KEImageView& imageView, const QUrl& fileURL) override;
    void imageViewUpdatedResourceWithData(KEImageView& imageView, const QByteArray& data, const QString& type) override;
    void imageViewDidDeleteResource(KEImageView& imageView) override;

    // The list.
    std::set<std::size_t> tableViewSelectionIndexesForProposedSelection(kelvo::quiltwork::QWMTableView& tableView,
                                                                        const std::set<std::size_t>& proposed) override;
    void tableViewDoubleClicked(kelvo::quiltwork::QWMTableView& sender) override { doubleClickedListItem(sender); }
    void doubleClickedListItem(kelvo::quiltwork::QWMTableView& tableView);
    void addMakerDocumentClicked(const kelvo::quiltwork::QWComponent& sender) override;
    void removeMakerDocumentClicked(const kelvo::quiltwork::QWComponent& sender) override;
    void systemMakerRowToggledExpansion(const KESystemMakerRowComponent& row) override;
    void systemMakerComponentRowToggledExport(const KESystemMakerComponentRowComponent& row) override;

  protected:
    kelvo::quiltwork::QWComponentRef buildComponentFromInputs() override;

  private:
    class RowProvider;
    // The icon of the well's key becomes `image` (none removes it).
    void sendIcon(const KEImageRef& image, const KEImageView& well);

    KESystemMakerModelRef model_;
    std::vector<KESystemRowRef> rootRowModels_;
    std::optional<std::string> editingIdentifier_;
    std::uint64_t selectedMakerDocumentIndex_;
    bool updatingComponentsFromMakerDocs_ = false;
    QPointer<QObject> nextResponder_;
    std::shared_ptr<const RowProvider> rowProvider_;
    // The icons of the model shown last, decoded.
    std::map<KEImageRef, QImage> decodedIcons_;
};
