// KEPatchPasteInfo: copied patches on the clipboard: a container patch holding the copied patches, their
// port values and the resources they use. Writing puts three things on the pasteboard, each a MessagePack
// document: under "com.orvanta.kelvo.patchModel" a map {"patchModel": the patch's bytes, "portValues": {port
// identifier in decimal: the value's bytes}}; under kKEResourceInfoPasteboardType the list of the resources'
// dictionary forms; and the resources' own files as file URLs for other applications.
//
// Pasteboard data comes from any application: reading is bounded in size and depth, every decoding error
// gives no paste info (or drops the one port value it concerns), and resource files are taken only from
// our own resource list and only where they name regular local files.
//
// KEPasteboard is the platform's pasteboard as this needs it; the Qt clipboard glue lives outside the model.

#pragma once

#include "Model/KEPatchAndValuesModel.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view kKEPatchModelPasteboardType = "com.orvanta.kelvo.patchModel";

class KEPasteboard {
  public:
    virtual ~KEPasteboard() = default;
    virtual void clearContents() = 0;
    // Adds local files (absolute paths) as file URLs.
    virtual bool writeFileURLs(const std::vector<std::string>& paths) = 0;
    // Adds `bytes` under the pasteboard type `type`.
    virtual bool setData(std::string_view type, std::vector<std::uint8_t> bytes) = 0;
    virtual bool hasType(std::string_view type) const = 0;
    virtual std::optional<std::vector<std::uint8_t>> dataForType(std::string_view type) const = 0;
};

class KEPatchPasteInfo {
  public:
    // `resourcesToCopy` may be none: then neither resources nor file URLs are written.
    static KEPatchPasteInfo pasteInfoWithPatchModel(KEPatchModelRef patch, KEValuesMap portValues,
                                                    KEResourceList resourcesToCopy);

    // Whether the pasteboard offers copied patches.
    static bool isPatchPasteboard(const KEPasteboard& pasteboard);
    // The paste info on the pasteboard, or none when there is none or its patch does not decode.
    static std::optional<KEPatchPasteInfo> pasteInfoFromPasteboard(const KEPasteboard& pasteboard);
    // Clears the pasteboard and writes this paste info; answers whether the patch itself was written.
    bool writeToPasteboard(KEPasteboard& pasteboard) const;

    const KEPatchAndValuesModelRef& patchAndValues() const { return patchAndValues_; }
    void setPatchAndValues(KEPatchAndValuesModelRef patchAndValues) {
        patchAndValues_ = std::move(patchAndValues);
    }
    const KEResourceList& resourcesToCopy() const { return resourcesToCopy_; }
    void setResourcesToCopy(KEResourceList resourcesToCopy) { resourcesToCopy_ = std::move(resourcesToCopy); }

    // "<KEPatchPasteInfo 0x... \nmodel:...\nvalues:...\nresources:...>".
    std::string description() const;

  private:
    KEPatchAndValuesModelRef patchAndValues_;
    KEResourceList resourcesToCopy_;
};

// A port identifier of the "portValues" map: an unsigned number in C's automatic base (decimal, "0x"
// hexadecimal, a leading 0 octal), read up to the first character that is no digit of it; 0 without
// digits; the largest number when it overflows.
std::uint64_t KEPortIdentifierFromPasteboardKey(std::string_view key);
