#include "Model/KEPortEditorData.h"

#include "Model/KEJSON.h"
#include "Model/KEStringUtilities.h"

#include <utility>

using kelvo::engine::Unstructured;

KEPortEditorDataRef KEPortEditorData::editorDataWithHidden(
    bool hidden, bool hiddenValue, std::optional<std::vector<std::string>> enumOptions,
    std::optional<std::string> category, bool isVariant, std::uint64_t passthroughForPortTag) {
    return std::make_shared<const KEPortEditorData>(Passkey{}, hidden, hiddenValue, std::move(enumOptions),
                                                    std::move(category), isVariant, passthroughForPortTag);
}

KEPortEditorData::KEPortEditorData(Passkey, bool hidden, bool hiddenValue,
                                   std::optional<std::vector<std::string>> enumOptions,
                                   std::optional<std::string> category, bool isVariant,
                                   std::uint64_t passthroughForPortTag)
    : hidden_(hidden), hiddenValue_(hiddenValue), enumOptions_(std::move(enumOptions)),
      category_(std::move(category)), isVariant_(isVariant), passthroughForPortTag_(passthroughForPortTag) {}

KEPortEditorDataRef KEPortEditorData::defaultEditorData() {
    return editorDataWithHidden(false, false, std::nullopt, std::nullopt, false, 0);
}

KEPortEditorDataRef KEPortEditorData::hidePort() {
    return editorDataWithHidden(true, false, std::nullopt, std::nullopt, false, 0);
}

KEPortEditorDataRef KEPortEditorData::hideValue() {
    return editorDataWithHidden(false, true, std::nullopt, std::nullopt, false, 0);
}

KEPortEditorDataRef KEPortEditorData::withHidden(bool hidden) const {
    return editorDataWithHidden(hidden, hiddenValue_, enumOptions_, category_, isVariant_,
                                passthroughForPortTag_);
}

KEPortEditorDataRef KEPortEditorData::withHiddenValue(bool hiddenValue) const {
    return editorDataWithHidden(hidden_, hiddenValue, enumOptions_, category_, isVariant_,
                                passthroughForPortTag_);
}

KEPortEditorDataRef
KEPortEditorData::withEnumOptions(std::optional<std::vector<std::string>> enumOptions) const {
    return editorDataWithHidden(hidden_, hiddenValue_, std::move(enumOptions), category_, isVariant_,
                                passthroughForPortTag_);
}

KEPortEditorDataRef KEPortEditorData::withCategory(std::optional<std::string> category) const {
    return editorDataWithHidden(hidden_, hiddenValue_, enumOptions_, std::move(category), isVariant_,
                                passthroughForPortTag_);
}

bool KEPortEditorData::isEqualToEditorData(const KEPortEditorData& other) const {
    if (this == &other) {
        return true;
    }
    return hidden_ == other.hidden_ && hiddenValue_ == other.hiddenValue_ &&
           enumOptions_ == other.enumOptions_ && passthroughForPortTag_ == other.passthroughForPortTag_ &&
           category_ == other.category_ && isVariant_ == other.isVariant_;
}

bool KEPortEditorData::isEqual(const KEPortEditorDataRef& a, const KEPortEditorDataRef& b) {
    if (a == b) {
        return true;
    }
    return a && b && a->isEqualToEditorData(*b);
}

Unstructured KEPortEditorData::dictionaryRepresentation() const {
    KEDictionary dictionary;
    if (hidden_) {
        dictionary["hidden"] = Unstructured(1LL);
    }
    if (hiddenValue_) {
        dictionary["hiddenValue"] = Unstructured(1LL);
    }
    if (enumOptions_) {
        Unstructured::Array options(enumOptions_->begin(), enumOptions_->end());
        dictionary["enumOptions"] = Unstructured(std::move(options));
    }
    if (isVariant_) {
        dictionary["isVariant"] = Unstructured(1LL);
    }
    if (passthroughForPortTag_ != 0) {
        dictionary["passthroughForPortTag"] =
            Unstructured(static_cast<unsigned long long>(passthroughForPortTag_));
    }
    if (category_ && !category_->empty()) {
        dictionary["category"] = Unstructured(*category_);
    }
    return Unstructured(std::move(dictionary));
}

KEPortEditorDataRef KEPortEditorData::initWithDictionaryRepresentation(const Unstructured& dictionary) {
    const KEDictionaryReader reader(dictionary, "port editor data");
    std::optional<std::vector<std::string>> enumOptions;
    if (const Unstructured::Array* options = reader.array("enumOptions")) {
        std::vector<std::string> names;
        names.reserve(options->size());
        for (const Unstructured& option : *options) {
            if (!option.stringPtr()) {
                break;
            }
            names.push_back(*option.stringPtr());
        }
        if (names.size() == options->size()) {
            enumOptions = std::move(names);
        } else {
            reader.reject("enumOptions", "a list of texts");
        }
    }
    std::optional<std::string> category;
    if (const std::string* text = reader.string("category")) {
        category = *text;
    }
    return editorDataWithHidden(reader.flag("hidden"), reader.flag("hiddenValue"), std::move(enumOptions),
                                std::move(category), reader.flag("isVariant"),
                                reader.identifier("passthroughForPortTag"));
}

std::string KEPortEditorData::description() const {
    return "<KEPortEditorData " + KEAddressText(this) + " " + KEJSONDescription(dictionaryRepresentation()) +
           ">";
}
