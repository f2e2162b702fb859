#include "Values/PortConfiguration/KEPortConfigurationPage.h"

#include "Values/PortConfiguration/KEPortInspector.h"

#include "EditorCommands/KEDialogButtonComponent.h"
#include "Operations/KEInsertionModel.h"
#include "Resources/KEProspectiveResource.h"
#include "Resources/KEResourceManager.h"
#include "SharedViews/KEColors.h"
#include "SharedViews/KEFonts.h"

#include "Docstore/KPlatformFileTypes.h"
#include "Model/KELocalization.h"
#include "Quiltwork/qt_values.h"

#include <QApplication>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QUrl>

namespace {

constexpr int kKindRole = Qt::UserRole + 1;

// A row's text inset: 20 points on the left, 2 above, 10 below a heading and 2 below anything else.
class PortRowDelegate final : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const auto kind = static_cast<KEPortTableRowKind>(index.data(kKindRole).toInt());
        const bool selected = (option.state & QStyle::State_Selected) != 0;
        if (selected) {
            painter->fillRect(option.rect, option.palette.highlight());
        }
        QColor color = kind == KEPortTableRowKind::Header
                           ? KEColors::ovePortConfigurationPopoverSubtitleColor().qColor()
                           : (selected ? QColor(Qt::white) : KEColors::ovePortConfigurationPopoverContentColor().qColor());
        painter->save();
        painter->setPen(color);
        painter->setFont(QWQtFont(KEFonts::oveRegularSystemControlFont()));
        const int bottom = kind == KEPortTableRowKind::Header ? 10 : 2;
        painter->drawText(option.rect.adjusted(20, 2, 0, -bottom), Qt::AlignLeft | Qt::AlignVCenter,
                          index.data(Qt::DisplayRole).toString());
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const auto kind = static_cast<KEPortTableRowKind>(index.data(kKindRole).toInt());
        const QFontMetrics metrics(QWQtFont(KEFonts::oveRegularSystemControlFont()));
        return {option.rect.width(), metrics.height() + 2 + (kind == KEPortTableRowKind::Header ? 10 : 2)};
    }
};

QString localized(const char* text) {
    return QString::fromStdString(KELocalizedString(text));
}

} // namespace

// ---- Sink

void KEPortConfigurationInsertionSink::patchConfigurationDidUpdatePatch(const KEPatchModelRef& patch) {
    if (const KEInsertionModelRef model = KEPortConfigurationEdits::insertionModel(currentPatch_(), patch)) {
        insert_(model);
    }
}

// ---- Table model

KEPortTableModel::KEPortTableModel(QObject* parent) : KERowDragListModel(KEPortRowMimeType, parent) {}

void KEPortTableModel::setPatch(const KEPatchModelRef& patch) {
    if (patch == patch_) {
        return;
    }
    std::vector<KEPortTableRow> rows = patch ? KEPortTableRowsForPatch(*patch) : std::vector<KEPortTableRow>{};
    const std::size_t count = rows.size();
    replaceRows(count, [&] {
        patch_ = patch;
        rows_ = std::move(rows);
    });
}

QVariant KEPortTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || static_cast<std::size_t>(index.row()) >= rows_.size()) {
        return {};
    }
    const KEPortTableRow& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(row.title);
    case kKindRole:
        return static_cast<int>(row.kind);
    default:
        return {};
    }
}

Qt::ItemFlags KEPortTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::ItemIsDropEnabled;
    }
    if (static_cast<std::size_t>(index.row()) < rows_.size() &&
        rows_[static_cast<std::size_t>(index.row())].kind == KEPortTableRowKind::Port) {
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    }
    return Qt::ItemIsEnabled;
}

bool KEPortTableModel::canDragRow(std::size_t row) const {
    return patch_ && KEPortTableCanDragRow(row, *patch_);
}

bool KEPortTableModel::canMoveRow(std::size_t source, int row) const {
    return patch_ && row >= 0 && KEPortTableCanDrop(source, static_cast<std::size_t>(row), true, *patch_);
}

void KEPortTableModel::dropRow(std::size_t source, int row) {
    if (const std::optional<KEPortTableMove> move = KEPortTableMoveRow(source, static_cast<std::size_t>(row), *patch_)) {
        if (moved) {
            moved(*move);
        }
    }
}

// ---- Page

KEPortConfigurationPage::KEPortConfigurationPage(KEPatchModelRef patch, KEPortConfigurationSink* sink,
                                                 std::shared_ptr<KEResourceManager> resourceManager,
                                                 KEValueFormatterRef formatter, QWidget* parent)
    : QWidget(parent), patch_(std::move(patch)), sink_(sink), resourceManager_(std::move(resourceManager)),
      formatter_(std::move(formatter)), model_(new KEPortTableModel(this)), table_(new QTableView(this)),
      pane_(new QWidget(this)), hint_(new QLabel(localized("Select a port to edit."), pane_)),
      inspector_(new KEPortInspector(pane_)) {
    setObjectName("portSetup");
    table_->setObjectName("portTable");
    table_->setModel(model_);
    table_->setItemDelegate(new PortRowDelegate(table_));
    table_->horizontalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table_->setShowGrid(false);
    table_->setFrameShape(QFrame::NoFrame);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setDragEnabled(true);
    table_->setAcceptDrops(true);
    table_->setDropIndicatorShown(true);
    table_->setDragDropMode(QAbstractItemView::DragDrop);
    table_->setDefaultDropAction(Qt::MoveAction);
    table_->setDragDropOverwriteMode(false);
    QPalette palette = table_->palette();
    palette.setColor(QPalette::Base, Qt::white);
    table_->setPalette(palette);

    hint_->setObjectName("hint");
    hint_->setAlignment(Qt::AlignCenter);
    hint_->setFont(QWQtFont(KEFonts::oveRegularSystemControlFont()));
    hint_->setEnabled(false);
    auto* paneLayout = new QVBoxLayout(pane_);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    paneLayout->addWidget(hint_);
    paneLayout->addWidget(inspector_);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setStyleSheet("color: rgba(0, 0, 0, 25);");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(table_, 3);
    layout->addWidget(divider);
    layout->addWidget(pane_, 7);

    model_->moved = [this](const KEPortTableMove& move) { commit(KEPortConfigurationCommit{move.patch, move.port}); };
    connect(table_, &QTableView::clicked, this, [this](const QModelIndex& index) {
        const auto kind = static_cast<KEPortTableRowKind>(index.data(kKindRole).toInt());
        if (kind == KEPortTableRowKind::AddInput) {
            addInputClicked();
        } else if (kind == KEPortTableRowKind::AddOutput) {
            addOutputClicked();
        }
    });
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { selectionProposed(); });
    refresh();
}

KEPortConfigurationPage::~KEPortConfigurationPage() = default;

void KEPortConfigurationPage::setMediaCoordinator(KEExternalMediaCoordinator* coordinator) {
    mediaCoordinator_ = coordinator;
    mediaCoordinatorObject_ = dynamic_cast<QObject*>(coordinator);
    mediaCoordinatorIsObject_ = mediaCoordinatorObject_ != nullptr;
}

KEExternalMediaCoordinator* KEPortConfigurationPage::mediaCoordinator() const {
    return !mediaCoordinatorIsObject_ || mediaCoordinatorObject_ ? mediaCoordinator_ : nullptr;
}

void KEPortConfigurationPage::setPatchModel(KEPatchModelRef patch) {
    if (!patch) {
        return;
    }
    if (patch->identifier() != patch_->identifier()) {
        state_ = {};
    }
    patch_ = std::move(patch);
    refresh();
}

void KEPortConfigurationPage::refresh() {
    updating_ = true;
    model_->setPatch(patch_);
    const KEPortConfigurationState shown = state_.stateForRows(model_->rows());
    if (shown.selectedRow && *shown.selectedRow < model_->rows().size()) {
        table_->selectionModel()->setCurrentIndex(model_->index(static_cast<int>(*shown.selectedRow)),
                                                  QItemSelectionModel::ClearAndSelect);
    } else {
        table_->selectionModel()->clearSelection();
    }
    // The inspector shows the patch's own port of the selected identifier, as edits apply to it.
    KEPortModelRef port = shown.selectedPort;
    if (port) {
        if (const auto row = KEPortTableIndexForPort(port->identifier(), *patch_)) {
            port = model_->rows()[*row].port;
        }
    }
    hint_->setVisible(!port);
    inspector_->setVisible(port != nullptr);
    if (port) {
        inspector_->setInputs(port, patch_->type(), formatter_, resourceManager_);
    }
    updating_ = false;
}

void KEPortConfigurationPage::selectionProposed() {
    if (updating_) {
        return;
    }
    const QModelIndexList selected = table_->selectionModel()->selectedRows();
    const std::optional<std::size_t> proposed =
        selected.isEmpty() ? std::nullopt : std::optional<std::size_t>(static_cast<std::size_t>(selected.first().row()));
    state_ = KEPortConfigurationState::stateForProposedSelection(proposed, model_->rows());
    refresh();
}

void KEPortConfigurationPage::commit(const std::optional<KEPortConfigurationCommit>& commit) {
    if (!commit) {
        return;
    }
    state_ = KEPortConfigurationState::stateForCommit(commit->port, *commit->patch);
    // The owner may give the new patch back before this returns.
    if (sink_ != nullptr) {
        sink_->patchConfigurationDidUpdatePatch(commit->patch);
    }
    refresh();
}

std::uint64_t KEPortConfigurationPage::selectedPort() const {
    return state_.selectedPort ? state_.selectedPort->identifier() : 0;
}

void KEPortConfigurationPage::addInputClicked() {
    commit(KEPortConfigurationEdits::addPort(*patch_, true));
}

void KEPortConfigurationPage::addOutputClicked() {
    commit(KEPortConfigurationEdits::addPort(*patch_, false));
}

void KEPortConfigurationPage::portConfigurationInspectorDidEditName(QObject*, const std::string& name) {
    commit(KEPortConfigurationEdits::setName(*patch_, selectedPort(), name));
}

void KEPortConfigurationPage::portConfigurationInspectorDidEditCategory(QObject*, const std::string& category) {
    commit(KEPortConfigurationEdits::setCategory(*patch_, selectedPort(), category));
}

void KEPortConfigurationPage::portConfigurationInspectorDidEditType(QObject*, KEValueType type, KEValueSubtype subtype) {
    commit(KEPortConfigurationEdits::setType(*patch_, selectedPort(), type, subtype));
}

void KEPortConfigurationPage::portConfigurationInspectorDidEditTag(QObject*, std::uint64_t tag) {
    commit(KEPortConfigurationEdits::setTag(*patch_, selectedPort(), tag));
}

void KEPortConfigurationPage::portConfigurationInspectorDidEditHideShowValue(QObject*, bool hidden) {
    commit(KEPortConfigurationEdits::setHiddenValue(*patch_, selectedPort(), hidden));
}

void KEPortConfigurationPage::portConfigurationInspectorDidEditValue(QObject*, KEPortInspectorValue which,
                                                                     const KEValueRef& value) {
    switch (which) {
    case KEPortInspectorValue::Default:
        // A value editor's "no value" changes nothing; only the media well clears a default.
        if (value) {
            commit(KEPortConfigurationEdits::setDefaultValue(*patch_, selectedPort(), value));
        }
        break;
    case KEPortInspectorValue::Minimum:
        commit(KEPortConfigurationEdits::setMinimumValue(*patch_, selectedPort(), value));
        break;
    case KEPortInspectorValue::Maximum:
        commit(KEPortConfigurationEdits::setMaximumValue(*patch_, selectedPort(), value));
        break;
    }
}

void KEPortConfigurationPage::portConfigurationInspectorDidEditEnumOptions(QObject*,
                                                                           const std::vector<std::string>& options) {
    commit(KEPortConfigurationEdits::setEnumOptions(*patch_, selectedPort(), options));
}

void KEPortConfigurationPage::portConfigurationInspectorDidRemovePort(QObject*) {
    commit(KEPortConfigurationEdits::removePort(*patch_, selectedPort()));
}

// ---- Media defaults

std::vector<std::string> KEPortConfigurationPage::validFileExtensionsForMediaPreviewOfType(KEResourceType type) {
    switch (type) {
    case KEResourceType::Image:
        return KPlatformFileTypes::imageTypes();
    case KEResourceType::Video:
        return KPlatformFileTypes::videoTypes();
    case KEResourceType::Sound:
        return KPlatformFileTypes::audioTypes();
    default:
        return {};
    }
}

std::vector<std::string> KEPortConfigurationPage::validPastedDataContentTypesForMediaPreview() {
    // Pasted data needs the editor's origin scale, so only the editor's types are taken.
    const KEExternalMediaCoordinator* coordinator = mediaCoordinator();
    return coordinator ? coordinator->validPastedDataContentTypes() : std::vector<std::string>();
}

void KEPortConfigurationPage::mediaPreviewRemovedMediaForPort(std::uint64_t) {
    commit(KEPortConfigurationEdits::setDefaultValue(*patch_, selectedPort(), nullptr));
}

void KEPortConfigurationPage::mediaPreviewWasUpdatedWithURL(const std::string& fileURL, std::uint64_t) {
    updateMedia(fileURL.empty() ? nullptr : KEProspectiveResource::resourceWithURL(fileURL, false));
}

void KEPortConfigurationPage::mediaPreviewWasUpdatedWithData(const KEDataRef& data, const std::string& type,
                                                             const std::string& fileName, std::uint64_t) {
    KEExternalMediaCoordinator* coordinator = mediaCoordinator();
    if (!data || !coordinator) {
        updateMedia(data ? KEProspectiveResource::resourceWithData(data, fileName, 0.0) : nullptr);
        return;
    }
    QPointer<KEPortConfigurationPage> self(this);
    coordinator->determineOriginScaleForPasteDataOfType(type, window(), [self, data, fileName](double scale) {
        if (self) {
            self->updateMedia(KEProspectiveResource::resourceWithData(data, fileName, scale));
        }
    });
}

void KEPortConfigurationPage::mediaPreviewOfTypeWasDoubleClickedForPort(KEResourceType type, std::uint64_t) {
    QPointer<KEPortConfigurationPage> self(this);
    const auto chosen = [self](const std::string& file) {
        if (self && !file.empty()) {
            self->updateMedia(KEProspectiveResource::resourceWithURL(file, false));
        }
    };
    if (KEExternalMediaCoordinator* coordinator = mediaCoordinator()) {
        coordinator->showMediaPickerForType(static_cast<std::uint64_t>(type), window(),
                                            [chosen](const std::optional<std::string>& file) {
                                                if (file) {
                                                    chosen(*file);
                                                }
                                            });
        return;
    }
    QStringList patterns;
    for (const std::string& extension : validFileExtensionsForMediaPreviewOfType(type)) {
        patterns << QString("*.%1").arg(QString::fromStdString(extension));
    }
    if (patterns.isEmpty()) {
        return;
    }
    auto* dialog = new QFileDialog(this, QString(), QString(), patterns.join(' '));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    connect(dialog, &QFileDialog::fileSelected, this, [chosen](const QString& file) { chosen(file.toStdString()); });
    dialog->open();
}

void KEPortConfigurationPage::updateMedia(const KEProspectiveResourceRef& resource) {
    const std::uint64_t port = selectedPort();
    if (port == 0) {
        return;
    }
    if (!resource) {
        refuseMedia("The file is not an image, a video or a sound.");
        return;
    }
    if (!resourceManager_) {
        refuseMedia("This page has no document to keep the media in.");
        return;
    }
    // Every step refers to the page weakly: a page closed meanwhile gets nothing.
    QPointer<KEPortConfigurationPage> self(this);
    const auto onMain = [self](std::function<void(KEPortConfigurationPage&)> step) {
        QMetaObject::invokeMethod(
            qApp, [self, step = std::move(step)] {
                if (self) {
                    step(*self);
                }
            },
            Qt::QueuedConnection);
    };
    resourceManager_->resolveProspectiveResources({resource}, [onMain, port](KEResolvedResources resolved) {
        onMain([port, resolved = std::move(resolved), onMain](KEPortConfigurationPage& page) {
            const KEPortConfigurationEdits::KEMediaDefaultOutcome outcome =
                KEPortConfigurationEdits::mediaDefaultFromResolution(resolved);
            if (!outcome.value || !page.resourceManager_) {
                page.refuseMedia(outcome.failure);
                return;
            }
            page.resourceManager_->uploadResourcesToEngine(
                resolved.infos, [onMain, port, value = outcome.value](KEResourceUploadBatch batch) {
                    onMain([port, value, failed = batch.uploaded.empty()](KEPortConfigurationPage& page) {
                        if (failed) {
                            page.refuseMedia("The media could not be sent to the viewer.");
                            return;
                        }
                        page.commit(KEPortConfigurationEdits::setDefaultValue(*page.patch_, port, value));
                    });
                });
        });
    });
}

void KEPortConfigurationPage::refuseMedia(const std::string& why) {
    // The default stays as it was; the user learns why.
    auto* box = new QMessageBox(QMessageBox::Warning, localized("The media could not be used"),
                                QString::fromStdString(why), QMessageBox::Ok, this);
    box->setObjectName("mediaError");
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->open();
    mediaError_ = box;
}

QMessageBox* KEPortConfigurationPage::mediaError() const {
    return mediaError_.data();
}
