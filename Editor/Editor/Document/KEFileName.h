// File names between the file system's bytes and Qt's strings, without loss. A name need not be UTF-8;
// QFile::decodeName turns each stray byte into U+FFFD, so that the file could not be found again. Here a
// stray byte becomes the lone low surrogate U+DC80 + byte and turns back into that byte, and every
// well-formed UTF-8 sequence is its own character either way.

#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace KEFileNameDetail {

// The length of the well-formed UTF-8 sequence at `at` (its code point in `codePoint`), 0 when there is none.
inline std::size_t decodeSequence(std::string_view bytes, std::size_t at, char32_t& codePoint) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    const std::uint8_t first = byte(at);
    std::size_t length = 0;
    char32_t minimum = 0;
    if (first < 0x80) {
        codePoint = first;
        return 1;
    }
    if (first >= 0xC2 && first <= 0xDF) {
        length = 2;
        codePoint = first & 0x1F;
        minimum = 0x80;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3;
        codePoint = first & 0x0F;
        minimum = 0x800;
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4;
        codePoint = first & 0x07;
        minimum = 0x10000;
    } else {
        return 0;
    }
    if (at + length > bytes.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const std::uint8_t next = byte(at + i);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        return 0;
    }
    return length;
}

inline void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace KEFileNameDetail

// The name's bytes as a string that KEFileNameBytes gives back exactly.
inline QString KEFileNameString(std::string_view bytes) {
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    for (std::size_t at = 0; at < bytes.size();) {
        char32_t codePoint = 0;
        const std::size_t length = KEFileNameDetail::decodeSequence(bytes, at, codePoint);
        if (length == 0) {
            text += QChar(static_cast<char16_t>(0xDC00 + static_cast<std::uint8_t>(bytes[at])));
            ++at;
            continue;
        }
        if (codePoint >= 0x10000) {
            text += QChar(QChar::highSurrogate(codePoint));
            text += QChar(QChar::lowSurrogate(codePoint));
        } else {
            text += QChar(static_cast<char16_t>(codePoint));
        }
        at += length;
    }
    return text;
}

// The bytes of a name made by KEFileNameString (or any other string: its UTF-8, a lone surrogate other than
// U+DC80 to U+DCFF as U+FFFD).
inline std::string KEFileNameBytes(const QString& text) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() &&
            QChar::isLowSurrogate(text[i + 1].unicode())) {
            KEFileNameDetail::appendUtf8(bytes, QChar::surrogateToUcs4(unit, text[i + 1].unicode()));
            ++i;
        } else if (unit >= 0xDC80 && unit <= 0xDCFF) {
            bytes += static_cast<char>(unit - 0xDC00);
        } else if (QChar::isSurrogate(unit)) {
            KEFileNameDetail::appendUtf8(bytes, 0xFFFD);
        } else {
            KEFileNameDetail::appendUtf8(bytes, unit);
        }
    }
    return bytes;
}

// The path of a local "file:" URL as the bytes its escapes stand for (QUrl::toLocalFile gives U+FFFD for
// those that are not UTF-8).
inline std::string KEFileNameOfURL(const QUrl& url) {
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString();
}

// The "file:" URL of a path, every byte of it escaped as it is.
inline QUrl KEURLOfFileName(const std::string& path) {
    return QUrl::fromEncoded("file://" + QByteArray::fromStdString(path).toPercentEncoding("/"));
}

// The path a file dialog chose, as bytes. Its list of files decodes names with QFile::decodeName, which
// makes every byte that is not UTF-8 U+FFFD; a part of the path that holds one is looked up in its folder,
// and when exactly one entry there decodes to it, that entry's own name is taken.
inline std::string KEFileNameChosen(const QString& chosen) {
    const std::string bytes = KEFileNameBytes(chosen);
    if (!chosen.contains(QChar(0xFFFD))) {
        return bytes;
    }
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::path(bytes), error)) {
        return bytes;
    }
    std::filesystem::path found =
        chosen.startsWith(QLatin1Char('/')) ? std::filesystem::path("/") : std::filesystem::path();
    for (const QString& part : chosen.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        std::string name = KEFileNameBytes(part);
        if (part.contains(QChar(0xFFFD))) {
            int matches = 0;
            std::string match;
            const std::filesystem::path folder = found.empty() ? std::filesystem::path(".") : found;
            for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
                 entry.increment(error)) {
                const std::string entryName = entry->path().filename().string();
                if (QFile::decodeName(QByteArray::fromStdString(entryName)) == part && ++matches == 1) {
                    match = entryName;
                }
            }
            if (matches == 1) {
                name = match;
            }
        }
        found /= name;
    }
    return found.string();
}
