#include "Pasteboard/KEMimePasteboard.h"

#include <QByteArray>
#include <QClipboard>
#include <QList>
#include <QMimeData>
#include <QString>
#include <QUrl>

#include <memory>
#include <utility>

KEMimePasteboard::KEMimePasteboard(QMimeData& data) : read_(&data), write_(&data) {}

KEMimePasteboard::KEMimePasteboard(const QMimeData* data) : read_(data), write_(nullptr) {}

QString KEMimePasteboard::mimeTypeForPasteboardType(std::string_view type) {
    return QStringLiteral("application/x-") +
           QString::fromUtf8(type.data(), static_cast<qsizetype>(type.size()));
}

void KEMimePasteboard::clearContents() {
    if (write_) {
        write_->clear();
    }
}

bool KEMimePasteboard::writeFileURLs(const std::vector<std::string>& paths) {
    if (!write_) {
        return false;
    }
    QList<QUrl> urls = write_->urls();
    for (const std::string& path : paths) {
        urls.append(QUrl::fromLocalFile(QString::fromStdString(path)));
    }
    write_->setUrls(urls);
    return true;
}

bool KEMimePasteboard::setData(std::string_view type, std::vector<std::uint8_t> bytes) {
    if (!write_) {
        return false;
    }
    write_->setData(mimeTypeForPasteboardType(type), QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                                                static_cast<qsizetype>(bytes.size())));
    return true;
}

bool KEMimePasteboard::hasType(std::string_view type) const {
    return read_ && read_->hasFormat(mimeTypeForPasteboardType(type));
}

std::optional<std::vector<std::uint8_t>> KEMimePasteboard::dataForType(std::string_view type) const {
    if (!hasType(type)) {
        return std::nullopt;
    }
    const QByteArray data = read_->data(mimeTypeForPasteboardType(type));
    return std::vector<std::uint8_t>(data.begin(), data.end());
}

bool KECopyPatchPasteInfoToClipboard(const KEPatchPasteInfo& info, QClipboard& clipboard) {
    auto data = std::make_unique<QMimeData>();
    KEMimePasteboard pasteboard(*data);
    const bool written = info.writeToPasteboard(pasteboard);
    clipboard.setMimeData(data.release()); // the clipboard owns it
    return written;
}

bool KEClipboardHasPatches(const QClipboard& clipboard) {
    return KEPatchPasteInfo::isPatchPasteboard(KEMimePasteboard(clipboard.mimeData()));
}

std::optional<KEPatchPasteInfo> KEPatchPasteInfoFromClipboard(const QClipboard& clipboard) {
    return KEPatchPasteInfo::pasteInfoFromPasteboard(KEMimePasteboard(clipboard.mimeData()));
}
