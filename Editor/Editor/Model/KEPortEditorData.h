// KEPortEditorData: the editor-only data of a port: whether the port or its value editor is hidden, the
// option names of an enumeration port, the port's category, whether its type follows the patch's type
// variant, and the tag of the port whose value it passes through. Stored with the port in documents in the
// dictionary form below, which writes only what differs from the default.

#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kelvo::engine {
class Unstructured;
}

class KEPortEditorData;
using KEPortEditorDataRef = std::shared_ptr<const KEPortEditorData>;

class KEPortEditorData final {
    struct Passkey {};

  public:
    static KEPortEditorDataRef editorDataWithHidden(bool hidden, bool hiddenValue,
                                                    std::optional<std::vector<std::string>> enumOptions,
                                                    std::optional<std::string> category, bool isVariant,
                                                    std::uint64_t passthroughForPortTag);
    // Nothing hidden, no options, no category, not variant, no passthrough.
    static KEPortEditorDataRef defaultEditorData();
    // The default with hidden set.
    static KEPortEditorDataRef hidePort();
    // The default with hiddenValue set.
    static KEPortEditorDataRef hideValue();

    // Reads the dictionary form (a MAP node; anything else reads as the default). A missing key gives the
    // field's default; an entry of the wrong kind is logged and also gives the default.
    static KEPortEditorDataRef
    initWithDictionaryRepresentation(const kelvo::engine::Unstructured& dictionary);

    KEPortEditorData(Passkey, bool hidden, bool hiddenValue,
                     std::optional<std::vector<std::string>> enumOptions, std::optional<std::string> category,
                     bool isVariant, std::uint64_t passthroughForPortTag);

    bool hidden() const { return hidden_; }
    bool hiddenValue() const { return hiddenValue_; }
    const std::optional<std::vector<std::string>>& enumOptions() const { return enumOptions_; }
    const std::optional<std::string>& category() const { return category_; }
    bool isVariant() const { return isVariant_; }
    std::uint64_t passthroughForPortTag() const { return passthroughForPortTag_; }

    KEPortEditorDataRef withHidden(bool hidden) const;
    KEPortEditorDataRef withHiddenValue(bool hiddenValue) const;
    KEPortEditorDataRef withEnumOptions(std::optional<std::vector<std::string>> enumOptions) const;
    KEPortEditorDataRef withCategory(std::optional<std::string> category) const;

    // Field by field; an absent list or category equals only an absent one.
    bool isEqualToEditorData(const KEPortEditorData& other) const;
    static bool isEqual(const KEPortEditorDataRef& a, const KEPortEditorDataRef& b);

    // A MAP node holding only what differs from the default: "hidden", "hiddenValue", "isVariant" (true
    // as 1), "enumOptions" (whenever a list is present, even empty), "passthroughForPortTag" (non-zero, as
    // an unsigned id), "category" (present and not empty).
    kelvo::engine::Unstructured dictionaryRepresentation() const;

    // "<KEPortEditorData 0x... {dictionary form}>".
    std::string description() const;

  private:
    bool hidden_;
    bool hiddenValue_;
    std::optional<std::vector<std::string>> enumOptions_;
    std::optional<std::string> category_;
    bool isVariant_;
    std::uint64_t passthroughForPortTag_;
};
