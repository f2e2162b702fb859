// The "Port Setup" page of a patch being authored: on the left the table of its ports ("Inputs", the
// inputs, "+ Add Input", "Outputs", the outputs, "+ Add Output"), reordered by dragging within a side; on
// the right the inspector of the selected port, or a hint. The page never changes the document: each edit
// makes a whole new patch and hands it to the edits sink; whoever owns the page gives it the merged patch
// back with setPatchModel(). The selection survives that while the patch keeps its identifier.

#pragma once

#include "Values/PortConfiguration/KEPortConfigurationEdits.h"
#include "Values/PortConfiguration/KEPortConfigurationResponders.h"
#include "Values/PortConfiguration/KEPortConfigurationRows.h"
#include "Values/PortConfiguration/KERowDragListModel.h"

#include "Values/KEMediaPreviewComponentResponder.h"
#include "Values/KEValueFormatter.h"

#include <QPointer>
#include <QTableView>
#include <QWidget>

#include <functional>
#include <memory>

class KEExternalMediaCoordinator;
class KEPortInspector;
class KEProspectiveResource;
class KEResourceManager;
class QLabel;
class QMessageBox;

// Where the page's edits go: each is the whole changed patch.
class KEPortConfigurationSink {
  public:
    virtual ~KEPortConfigurationSink() = default;
    virtual void patchConfigurationDidUpdatePatch(const KEPatchModelRef& patch) = 0;
};

// A sink that makes each edit one insertion model of the current patch (which is or holds the authored
// patch) and hands it on, as the editor inserts it; an edit of a patch the current patch no longer holds
// is dropped.
class KEPortConfigurationInsertionSink final : public KEPortConfigurationSink {
  public:
    KEPortConfigurationInsertionSink(std::function<KEPatchModelRef()> currentPatch,
                                     std::function<void(const KEInsertionModelRef&)> insert)
        : currentPatch_(std::move(currentPatch)), insert_(std::move(insert)) {}
    void patchConfigurationDidUpdatePatch(const KEPatchModelRef& patch) override;

  private:
    std::function<KEPatchModelRef()> currentPatch_;
    std::function<void(const KEInsertionModelRef&)> insert_;
};

// The table's rows as a list model with drag and drop of port rows within their side.
class KEPortTableModel final : public KERowDragListModel {
  public:
    explicit KEPortTableModel(QObject* parent);
    void setPatch(const KEPatchModelRef& patch);
    const std::vector<KEPortTableRow>& rows() const { return rows_; }
    // Called with each accepted move.
    std::function<void(const KEPortTableMove&)> moved;

    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

  protected:
    bool canDragRow(std::size_t row) const override;
    // Above a row of the same side; below the last row is past the table.
    bool canMoveRow(std::size_t source, int row) const override;
    void dropRow(std::size_t source, int row) override;

  private:
    KEPatchModelRef patch_;
    std::vector<KEPortTableRow> rows_;
};

class KEPortConfigurationPage final : public QWidget,
                                      public KEPortConfigurationInspectorResponder,
                                      public KEMediaPreviewComponentResponder {
  public:
    // `sink` must outlive the page; the resource manager may be none (media defaults are then refused).
    KEPortConfigurationPage(KEPatchModelRef patch, KEPortConfigurationSink* sink,
                            std::shared_ptr<KEResourceManager> resourceManager, KEValueFormatterRef formatter,
                            QWidget* parent = nullptr);
    ~KEPortConfigurationPage() override;

    void setPatchModel(KEPatchModelRef patch);
    const KEPatchModelRef& patchModel() const { return patch_; }
    // The editor's media picker, origin scale of pasted images and pasted types; a coordinator that is not
    // a QObject must outlive the page. Without one the page shows
    // its own file dialog, takes no pasted data and leaves a pasted image's scale to the device's.
    void setMediaCoordinator(KEExternalMediaCoordinator* coordinator);
    const KEPortConfigurationState& state() const { return state_; }

    QTableView* table() const { return table_; }
    KEPortTableModel* tableModel() const { return model_; }
    KEPortInspector* inspector() const { return inspector_; }
    QLabel* hint() const { return hint_; }
    // The last message that explains a refused media default, while it is shown.
    QMessageBox* mediaError() const;

    // The add rows.
    void addInputClicked();
    void addOutputClicked();

    // ---- KEPortConfigurationInspectorResponder: each acts on the selected port.
    void portConfigurationInspectorDidEditName(QObject*, const std::string& name) override;
    void portConfigurationInspectorDidEditCategory(QObject*, const std::string& category) override;
    void portConfigurationInspectorDidEditType(QObject*, KEValueType type, KEValueSubtype subtype) override;
    void portConfigurationInspectorDidEditTag(QObject*, std::uint64_t tag) override;
    void portConfigurationInspectorDidEditHideShowValue(QObject*, bool hidden) override;
    void portConfigurationInspectorDidEditValue(QObject*, KEPortInspectorValue which, const KEValueRef& value) override;
    void portConfigurationInspectorDidEditEnumOptions(QObject*, const std::vector<std::string>& options) override;
    void portConfigurationInspectorDidRemovePort(QObject*) override;

    // ---- KEMediaPreviewComponentResponder: the default value of the selected port, whatever port is named.
    std::vector<std::string> validFileExtensionsForMediaPreviewOfType(KEResourceType type) override;
    std::vector<std::string> validPastedDataContentTypesForMediaPreview() override;
    void mediaPreviewRemovedMediaForPort(std::uint64_t port) override;
    void mediaPreviewWasUpdatedWithURL(const std::string& fileURL, std::uint64_t port) override;
    void mediaPreviewWasUpdatedWithData(const KEDataRef& data, const std::string& type, const std::string& fileName,
                                        std::uint64_t port) override;
    void mediaPreviewOfTypeWasDoubleClickedForPort(KEResourceType type, std::uint64_t port) override;

  private:
    void refresh();
    void selectionProposed();
    void commit(const std::optional<KEPortConfigurationCommit>& commit);
    std::uint64_t selectedPort() const;
    KEExternalMediaCoordinator* mediaCoordinator() const;
    void updateMedia(const std::shared_ptr<KEProspectiveResource>& resource);
    void refuseMedia(const std::string& why);

    KEPatchModelRef patch_;
    KEPortConfigurationSink* sink_;
    std::shared_ptr<KEResourceManager> resourceManager_;
    KEExternalMediaCoordinator* mediaCoordinator_ = nullptr;
    // The coordinator as an object when it is one, so that one destroyed first is not called.
    QPointer<QObject> mediaCoordinatorObject_;
    bool mediaCoordinatorIsObject_ = false;
    KEValueFormatterRef formatter_;
    KEPortConfigurationState state_;

    KEPortTableModel* model_;
    QTableView* table_;
    QWidget* pane_;
    QLabel* hint_;
    KEPortInspector* inspector_;
    QPointer<QMessageBox> mediaError_;
    bool updating_ = false;
};
