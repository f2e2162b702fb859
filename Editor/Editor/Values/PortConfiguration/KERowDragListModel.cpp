#include "Values/PortConfiguration/KERowDragListModel.h"

#include "Model/KEIdentifier.h"

#include <charconv>
#include <string>

QMimeData* KERowDragPayloadMake(const char* mimeType, std::uint64_t token, std::size_t row) {
    auto* data = new QMimeData;
    const std::string text = std::to_string(token) + " " + std::to_string(row);
    data->setData(QString::fromLatin1(mimeType), QByteArray(text.data(), static_cast<qsizetype>(text.size())));
    return data;
}

std::optional<std::size_t> KERowDragPayloadRead(const QMimeData* data, const char* mimeType, std::uint64_t token) {
    if (data == nullptr || !data->hasFormat(QString::fromLatin1(mimeType))) {
        return std::nullopt;
    }
    const QByteArray bytes = data->data(QString::fromLatin1(mimeType));
    // Two decimal numbers of at most 20 digits and a space.
    if (bytes.size() > 41) {
        return std::nullopt;
    }
    const char* begin = bytes.constData();
    const char* end = begin + bytes.size();
    std::uint64_t sourceToken = 0;
    auto [afterToken, tokenError] = std::from_chars(begin, end, sourceToken);
    if (tokenError != std::errc() || sourceToken != token || afterToken == end || *afterToken != ' ') {
        return std::nullopt;
    }
    std::uint64_t row = 0;
    auto [afterRow, rowError] = std::from_chars(afterToken + 1, end, row);
    if (rowError != std::errc() || afterRow != end) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(row);
}

KERowDragListModel::KERowDragListModel(const char* mimeType, QObject* parent)
    : QAbstractListModel(parent), mimeType_(mimeType), token_(KEIdentifierCreate()) {}

void KERowDragListModel::replaceRows(std::size_t newCount, const std::function<void()>& assign) {
    if (newCount == count_ && newCount > 0) {
        assign();
        emit dataChanged(index(0), index(static_cast<int>(newCount) - 1));
        return;
    }
    beginResetModel();
    assign();
    count_ = newCount;
    endResetModel();
}

int KERowDragListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(count_);
}

QStringList KERowDragListModel::mimeTypes() const {
    return {QString::fromLatin1(mimeType_)};
}

QMimeData* KERowDragListModel::mimeData(const QModelIndexList& indexes) const {
    if (indexes.isEmpty() || !indexes.first().isValid() ||
        !canDragRow(static_cast<std::size_t>(indexes.first().row()))) {
        return nullptr;
    }
    return KERowDragPayloadMake(mimeType_, token_, static_cast<std::size_t>(indexes.first().row()));
}

bool KERowDragListModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                         const QModelIndex& parent) const {
    // A valid parent is a drop onto a row.
    if (parent.isValid()) {
        return false;
    }
    const std::optional<std::size_t> source = KERowDragPayloadRead(data, mimeType_, token_);
    return source && canDragRow(*source) && canMoveRow(*source, row);
}

bool KERowDragListModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                      const QModelIndex& parent) {
    if (canDropMimeData(data, action, row, column, parent)) {
        dropRow(*KERowDragPayloadRead(data, mimeType_, token_), row);
    }
    return false;
}
