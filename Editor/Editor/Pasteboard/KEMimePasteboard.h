// KEMimePasteboard: the patch clipboard on Qt's clipboard data. A pasteboard type travels as the MIME type
// "application/x-" followed by the type; file URLs go into the data's URL list, where other applications
// look for files.
//
// The copy and paste commands of the editor use the three functions below on a clipboard; the encoding
// itself is the model's (KEPatchPasteInfo).

#pragma once

#include "Model/KEPatchPasteInfo.h"

#include <optional>
#include <string_view>

class QClipboard;
class QMimeData;
class QString;

class KEMimePasteboard final : public KEPasteboard {
  public:
    // Reads and writes `data`.
    explicit KEMimePasteboard(QMimeData& data);
    // Reads `data` (none reads as empty); every write fails.
    explicit KEMimePasteboard(const QMimeData* data);

    // "application/x-com.orvanta.kelvo.patchModel" for "com.orvanta.kelvo.patchModel".
    static QString mimeTypeForPasteboardType(std::string_view type);

    void clearContents() override;
    bool writeFileURLs(const std::vector<std::string>& paths) override;
    bool setData(std::string_view type, std::vector<std::uint8_t> bytes) override;
    bool hasType(std::string_view type) const override;
    std::optional<std::vector<std::uint8_t>> dataForType(std::string_view type) const override;

  private:
    const QMimeData* read_;
    QMimeData* write_;
};

// Puts the paste info on the clipboard in place of what it held; answers whether its patch was written.
bool KECopyPatchPasteInfoToClipboard(const KEPatchPasteInfo& info, QClipboard& clipboard);
// Whether the clipboard offers copied patches.
bool KEClipboardHasPatches(const QClipboard& clipboard);
// The copied patches on the clipboard, or none.
std::optional<KEPatchPasteInfo> KEPatchPasteInfoFromClipboard(const QClipboard& clipboard);
