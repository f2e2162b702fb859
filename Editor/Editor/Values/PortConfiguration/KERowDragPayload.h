// The drag payload of the page's two reorderable lists (ports, enumeration options): the dragged row's plain
// index and the token of the list it comes from, under the list's own MIME type. Only the list that made a
// payload reads it back; a payload from anywhere else, or a malformed one, reads as nothing. The reader
// still checks the index against its rows.

#pragma once

#include <QMimeData>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

inline constexpr const char* KEPortRowMimeType = "application/x-com.orvanta.lattix.port";
inline constexpr const char* KEEnumOptionRowMimeType = "application/x-enumTableRow";

// The payload for `row` of the list `token`, as new MIME data.
QMimeData* KERowDragPayloadMake(const char* mimeType, std::uint64_t token, std::size_t row);
// The row of a payload of the list `token`; none for other data.
std::optional<std::size_t> KERowDragPayloadRead(const QMimeData* data, const char* mimeType, std::uint64_t token);
