// The page's two reorderable lists (ports, enumeration options) share their drag and drop: a dragged row
// travels as its plain index and the token of the list it comes from, under the list's own MIME type. Only
// the list that made a payload reads it back; a payload from anywhere else, or a malformed one, reads as
// nothing, and the list checks the index against its rows before it moves anything. A drop never changes
// the list itself (the drop answers false): the list reports the move and shows the new order once it is
// given its new rows.

#pragma once

#include <QAbstractListModel>
#include <QMimeData>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

inline constexpr const char* KEPortRowMimeType = "application/x-com.orvanta.lattix.port";
inline constexpr const char* KEEnumOptionRowMimeType = "application/x-enumTableRow";

// The payload for `row` of the list `token`, as new MIME data.
QMimeData* KERowDragPayloadMake(const char* mimeType, std::uint64_t token, std::size_t row);
// The row of a payload of the list `token`; none for other data.
std::optional<std::size_t> KERowDragPayloadRead(const QMimeData* data, const char* mimeType, std::uint64_t token);

class KERowDragListModel : public QAbstractListModel {
  public:
    KERowDragListModel(const char* mimeType, QObject* parent);
    std::uint64_t token() const { return token_; }

    // The rows of a list that held `rowCount()` rows before `assign` and `newCount` after: the same number
    // changes in place, so that a click under way keeps its row and an editing row keeps its field.
    void replaceRows(std::size_t newCount, const std::function<void()>& assign);
    int rowCount(const QModelIndex& parent = {}) const override;

    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

  protected:
    // Whether row `row` may be dragged.
    virtual bool canDragRow(std::size_t row) const = 0;
    // Whether the row `source` may go to the gap the view proposes: `row` is the row it goes above, or -1
    // below the last row. Drops onto a row never get here.
    virtual bool canMoveRow(std::size_t source, int row) const = 0;
    virtual void dropRow(std::size_t source, int row) = 0;

  private:
    std::size_t count_ = 0;
    const char* mimeType_;
    std::uint64_t token_;
};
