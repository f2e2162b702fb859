// The options list of an enumeration port: one row per option, a + and a - button under it. Built from the
// options, the selected option and whether that option's text is being edited; it changes nothing itself and
// reports every user action up the widget chain (KEPortConfigurationEnumValueResponder), whose receiver
// rebuilds it with the new inputs.
//
// Keys in the list: Return (or a double click) begins editing the selected option, Backspace removes it;
// Return and Escape in the editing row end editing. Rows are reordered by dragging them between rows.

#pragma once

#include "Values/PortConfiguration/KERowDragListModel.h"

#include <QListView>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QLineEdit;
class QToolButton;

class KEEnumOptionsModel final : public KERowDragListModel {
  public:
    explicit KEEnumOptionsModel(QObject* parent);
    void setOptions(std::vector<std::string> options);
    const std::vector<std::string>& options() const { return options_; }

    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

  protected:
    bool canDragRow(std::size_t row) const override { return row < options_.size(); }
    // Any gap, below the last row included.
    bool canMoveRow(std::size_t, int row) const override { return gapForDropRow(row) <= options_.size(); }
    // Sends the move from `source` to the gap.
    void dropRow(std::size_t source, int row) override;

  private:
    std::size_t gapForDropRow(int row) const;

    std::vector<std::string> options_;
};

class KEEnumOptionsListView final : public QListView {
  public:
    using QListView::QListView;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
};

class KEEnumOptionsEditor final : public QWidget {
  public:
    explicit KEEnumOptionsEditor(QWidget* parent = nullptr);

    void setInputs(std::vector<std::string> options, std::optional<std::size_t> selectedIndex, bool editing);

    const std::vector<std::string>& options() const { return model_->options(); }
    std::optional<std::size_t> selectedIndex() const { return selectedIndex_; }
    QListView* listView() const { return list_; }
    KEEnumOptionsModel* model() const { return model_; }
    QToolButton* addButton() const { return add_; }
    QToolButton* removeButton() const { return remove_; }
    // The text field of the editing row, while there is one.
    QLineEdit* editingField() const { return field_.data(); }

    // What the list and buttons send.
    void beginEditingSelected();
    void removeSelected();
    void addOption();

  private:
    std::optional<std::size_t> currentRow() const;
    void selectionProposed();

    KEEnumOptionsModel* model_;
    KEEnumOptionsListView* list_;
    QToolButton* add_;
    QToolButton* remove_;
    QPointer<QLineEdit> field_;
    std::optional<std::size_t> selectedIndex_;
    std::optional<std::size_t> editingIndex_;
    bool updating_ = false;
};
