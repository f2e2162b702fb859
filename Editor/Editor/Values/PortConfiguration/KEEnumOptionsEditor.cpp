#include "Values/PortConfiguration/KEEnumOptionsEditor.h"

#include "Values/PortConfiguration/KEPortConfigurationResponders.h"
#include "Values/PortConfiguration/KEPortInspectorState.h"

#include "SharedViews/KEActionProxy.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

// ---- Model

KEEnumOptionsModel::KEEnumOptionsModel(QObject* parent) : KERowDragListModel(KEEnumOptionRowMimeType, parent) {}

void KEEnumOptionsModel::setOptions(std::vector<std::string> options) {
    if (options == options_) {
        return;
    }
    const std::size_t count = options.size();
    replaceRows(count, [&] { options_ = std::move(options); });
}

QVariant KEEnumOptionsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || static_cast<std::size_t>(index.row()) >= options_.size()) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        return QString::fromStdString(options_[static_cast<std::size_t>(index.row())]);
    }
    return {};
}

Qt::ItemFlags KEEnumOptionsModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::ItemIsDropEnabled;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

std::size_t KEEnumOptionsModel::gapForDropRow(int row) const {
    // Below the last row the list proposes no row.
    return row < 0 ? options_.size() : static_cast<std::size_t>(row);
}

void KEEnumOptionsModel::dropRow(std::size_t source, int row) {
    ke_sendAction<&KEPortConfigurationEnumValueResponder::enumValueDidMoveOption>(QObject::parent(), QObject::parent(),
                                                                                 source, gapForDropRow(row));
}

// ---- List view

void KEEnumOptionsListView::keyPressEvent(QKeyEvent* event) {
    auto* editor = static_cast<KEEnumOptionsEditor*>(parentWidget());
    switch (event->key()) {
    case Qt::Key_Backspace:
        editor->removeSelected();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        editor->beginEditingSelected();
        return;
    default:
        QListView::keyPressEvent(event);
    }
}

// ---- Editor

namespace {

// Return and Escape in the editing row end editing; every other key is the field's.
class OptionField final : public QLineEdit {
  public:
    explicit OptionField(std::function<void()> ended, QWidget* parent) : QLineEdit(parent), ended_(std::move(ended)) {}

  protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
            ended_();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }

  private:
    std::function<void()> ended_;
};

} // namespace

KEEnumOptionsEditor::KEEnumOptionsEditor(QWidget* parent)
    : QWidget(parent), model_(new KEEnumOptionsModel(this)), list_(new KEEnumOptionsListView(this)),
      add_(new QToolButton(this)), remove_(new QToolButton(this)) {
    setObjectName("enumOptionsEditor");
    list_->setModel(model_);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setDragEnabled(true);
    list_->setAcceptDrops(true);
    list_->setDropIndicatorShown(true);
    list_->setDragDropMode(QAbstractItemView::DragDrop);
    list_->setDefaultDropAction(Qt::MoveAction);
    list_->setDragDropOverwriteMode(false);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setFixedHeight(116);
    add_->setText("+");
    add_->setObjectName("addOption");
    add_->setAutoRaise(true);
    remove_->setText(QString::fromUtf8("\u2212"));
    remove_->setObjectName("removeOption");
    remove_->setAutoRaise(true);

    auto* toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(0, 0, 0, 0);
    toolbar->setSpacing(0);
    toolbar->addWidget(add_);
    toolbar->addWidget(remove_);
    toolbar->addStretch(1);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(list_);
    column->addLayout(toolbar);

    connect(add_, &QToolButton::clicked, this, [this] { addOption(); });
    connect(remove_, &QToolButton::clicked, this, [this] {
        if (selectedIndex_) {
            ke_sendAction<&KEPortConfigurationEnumValueResponder::enumValueDidRemoveOption>(this, this, *selectedIndex_);
        }
    });
    connect(list_, &QListView::doubleClicked, this, [this] { beginEditingSelected(); });
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { selectionProposed(); });
    setInputs({}, std::nullopt, false);
}

std::optional<std::size_t> KEEnumOptionsEditor::currentRow() const {
    const QModelIndexList selected = list_->selectionModel()->selectedRows();
    if (selected.isEmpty()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(selected.first().row());
}

void KEEnumOptionsEditor::selectionProposed() {
    if (updating_) {
        return;
    }
    std::optional<std::size_t> row = currentRow();
    if (row && *row >= model_->options().size()) {
        row.reset();
    }
    ke_sendAction<&KEPortConfigurationEnumValueResponder::enumValueDidSelectOption>(this, this, row);
}

void KEEnumOptionsEditor::beginEditingSelected() {
    if (const std::optional<std::size_t> row = currentRow()) {
        ke_sendAction<&KEPortConfigurationEnumValueResponder::enumValueDidBeginEditingOption>(this, this, *row);
    }
}

void KEEnumOptionsEditor::removeSelected() {
    if (const std::optional<std::size_t> row = currentRow()) {
        ke_sendAction<&KEPortConfigurationEnumValueResponder::enumValueDidRemoveOption>(this, this, *row);
    }
}

void KEEnumOptionsEditor::addOption() {
    ke_sendAction<&KEPortConfigurationEnumValueResponder::enumValueDidAddOption>(
        this, this, KEEnumOptionProposedName(model_->options().size()));
}

void KEEnumOptionsEditor::setInputs(std::vector<std::string> options, std::optional<std::size_t> selectedIndex,
                                    bool editing) {
    updating_ = true;
    model_->setOptions(std::move(options));
    const std::size_t count = model_->options().size();
    selectedIndex_ = selectedIndex && *selectedIndex < count ? selectedIndex : std::nullopt;
    if (selectedIndex_) {
        list_->selectionModel()->setCurrentIndex(model_->index(static_cast<int>(*selectedIndex_)),
                                                 QItemSelectionModel::ClearAndSelect);
    } else {
        list_->selectionModel()->clearSelection();
    }
    const std::optional<std::size_t> editingIndex = editing ? selectedIndex_ : std::nullopt;
    if (editingIndex != editingIndex_ || (editingIndex && list_->indexWidget(model_->index(static_cast<int>(*editingIndex))) == nullptr)) {
        if (editingIndex_ && static_cast<int>(*editingIndex_) < model_->rowCount()) {
            list_->setIndexWidget(model_->index(static_cast<int>(*editingIndex_)), nullptr);
        }
        field_ = nullptr;
        editingIndex_ = editingIndex;
        if (editingIndex_) {
            const std::size_t index = *editingIndex_;
            field_ = new OptionField(
                [this, index] {
                    ke_sendAction<&KEPortConfigurationEnumValueResponder::enumValueDidEndEditingOption>(this, this,
                                                                                                      index);
                },
                list_->viewport());
            field_->setObjectName("enumOptionField");
            field_->setText(QString::fromStdString(model_->options()[index]));
            connect(field_, &QLineEdit::textEdited, this, [this, index](const QString& text) {
                ke_sendAction<&KEPortConfigurationEnumValueResponder::enumValueDidEditOption>(
                    this, this, text.toStdString(), index);
            });
            list_->setIndexWidget(model_->index(static_cast<int>(index)), field_);
            field_->setFocus();
            field_->selectAll();
        }
    }
    remove_->setEnabled(selectedIndex_.has_value() && count > 0);
    updating_ = false;
}
