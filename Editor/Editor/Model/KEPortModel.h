// KEPortModel: the editor's immutable port of a patch: its identity, its stable tag within the patch's
// prototype, its name, type, default value and editor-only data.

#pragma once

#include "Model/KEPortEditorData.h"
#include "Model/KETypeInfo.h"
#include "Model/KEValue.h"

#include <cstdint>
#include <memory>
#include <string>

class KEPortModel;
using KEPortModelRef = std::shared_ptr<const KEPortModel>;

class KEPortModel final : public std::enable_shared_from_this<KEPortModel> {
    struct Passkey {};

  public:
    // Stores what it is given; `typeInfo`, `defaultValue` and `editorData` may be absent.
    static KEPortModelRef modelWithName(std::string name, std::uint64_t identifier, std::uint64_t tag,
                                        KETypeInfoRef typeInfo, KEValueRef defaultValue,
                                        KEPortEditorDataRef editorData);

    KEPortModel(Passkey, std::string name, std::uint64_t identifier, std::uint64_t tag,
                KETypeInfoRef typeInfo, KEValueRef defaultValue, KEPortEditorDataRef editorData);

    std::uint64_t identifier() const { return identifier_; }
    std::uint64_t tag() const { return tag_; }
    const std::string& name() const { return name_; }
    const KETypeInfoRef& typeInfo() const { return typeInfo_; }
    const KEValueRef& defaultValue() const { return defaultValue_; }
    const KEPortEditorDataRef& editorData() const { return editorData_; }
    // The type info's type and subtype (Float and 0 without a type info).
    KEValueType type() const;
    KEValueSubtype hint() const;
    // Whether the editor data hides the port; a port without editor data is visible.
    bool isHidden() const { return editorData_ && editorData_->hidden(); }

    // ---- Mutations: each a new port keeping the other fields.
    KEPortModelRef modelWithName(std::string name) const;
    KEPortModelRef modelWithIdentifier(std::uint64_t identifier) const;
    KEPortModelRef modelWithTag(std::uint64_t tag) const;
    KEPortModelRef modelWithTypeInfo(KETypeInfoRef typeInfo) const;
    KEPortModelRef modelWithDefaultValue(KEValueRef defaultValue) const;
    KEPortModelRef modelByApplyingEditorData(KEPortEditorDataRef editorData) const;
    // With an empty name, a copy named by the localised "Input" or "Output"; otherwise this very port.
    KEPortModelRef modelWithDefaultInputNameIfBlank() const;
    KEPortModelRef modelWithDefaultOutputNameIfBlank() const;

    // Identifier, type info, tag, default value, name and editor data, in that order; absent fields equal
    // only absent ones.
    bool isEqualToPort(const KEPortModel& other) const;
    static bool isEqual(const KEPortModelRef& a, const KEPortModelRef& b);

    // "<KEPortModel 0x... #id name:N type:T default:D> editorData:E".
    std::string description() const;

  private:
    std::string name_;
    std::uint64_t identifier_;
    std::uint64_t tag_;
    KETypeInfoRef typeInfo_;
    KEValueRef defaultValue_;
    KEPortEditorDataRef editorData_;
};
