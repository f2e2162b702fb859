#include "Values/PortConfiguration/KERowDragPayload.h"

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
