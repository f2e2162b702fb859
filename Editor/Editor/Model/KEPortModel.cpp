#include "Model/KEPortModel.h"

#include "Model/KELocalization.h"
#include "Model/KEStringUtilities.h"

#include <utility>

KEPortModelRef KEPortModel::modelWithName(std::string name, std::uint64_t identifier, std::uint64_t tag,
                                          KETypeInfoRef typeInfo, KEValueRef defaultValue,
                                          KEPortEditorDataRef editorData) {
    return std::make_shared<const KEPortModel>(Passkey{}, std::move(name), identifier, tag,
                                               std::move(typeInfo), std::move(defaultValue),
                                               std::move(editorData));
}

KEPortModel::KEPortModel(Passkey, std::string name, std::uint64_t identifier, std::uint64_t tag,
                         KETypeInfoRef typeInfo, KEValueRef defaultValue, KEPortEditorDataRef editorData)
    : name_(std::move(name)), identifier_(identifier), tag_(tag), typeInfo_(std::move(typeInfo)),
      defaultValue_(std::move(defaultValue)), editorData_(std::move(editorData)) {}

KEValueType KEPortModel::type() const {
    return typeInfo_ ? typeInfo_->type() : KEValueType::Float;
}

KEValueSubtype KEPortModel::hint() const {
    return typeInfo_ ? typeInfo_->subtype() : 0;
}

KEPortModelRef KEPortModel::modelWithName(std::string name) const {
    return modelWithName(std::move(name), identifier_, tag_, typeInfo_, defaultValue_, editorData_);
}

KEPortModelRef KEPortModel::modelWithIdentifier(std::uint64_t identifier) const {
    return modelWithName(name_, identifier, tag_, typeInfo_, defaultValue_, editorData_);
}

KEPortModelRef KEPortModel::modelWithTag(std::uint64_t tag) const {
    return modelWithName(name_, identifier_, tag, typeInfo_, defaultValue_, editorData_);
}

KEPortModelRef KEPortModel::modelWithTypeInfo(KETypeInfoRef typeInfo) const {
    return modelWithName(name_, identifier_, tag_, std::move(typeInfo), defaultValue_, editorData_);
}

KEPortModelRef KEPortModel::modelWithDefaultValue(KEValueRef defaultValue) const {
    return modelWithName(name_, identifier_, tag_, typeInfo_, std::move(defaultValue), editorData_);
}

KEPortModelRef KEPortModel::modelByApplyingEditorData(KEPortEditorDataRef editorData) const {
    return modelWithName(name_, identifier_, tag_, typeInfo_, defaultValue_, std::move(editorData));
}

KEPortModelRef KEPortModel::modelWithDefaultInputNameIfBlank() const {
    return name_.empty() ? modelWithName(KELocalizedString("Input")) : shared_from_this();
}

KEPortModelRef KEPortModel::modelWithDefaultOutputNameIfBlank() const {
    return name_.empty() ? modelWithName(KELocalizedString("Output")) : shared_from_this();
}

bool KEPortModel::isEqualToPort(const KEPortModel& other) const {
    if (this == &other) {
        return true;
    }
    return identifier_ == other.identifier_ && KETypeInfo::isEqual(typeInfo_, other.typeInfo_) &&
           tag_ == other.tag_ && KEValue::isEqual(defaultValue_, other.defaultValue_) &&
           name_ == other.name_ && KEPortEditorData::isEqual(editorData_, other.editorData_);
}

bool KEPortModel::isEqual(const KEPortModelRef& a, const KEPortModelRef& b) {
    if (a == b) {
        return true;
    }
    return a && b && a->isEqualToPort(*b);
}

std::string KEPortModel::description() const {
    const auto typeName = NSStringFromKEValueType(type(), hint());
    return "<KEPortModel " + KEAddressText(this) + " #" + std::to_string(identifier_) + " name:" + name_ +
           " type:" + std::string(typeName ? *typeName : "(null)") +
           " default:" + (defaultValue_ ? defaultValue_->description() : "(null)") +
           "> editorData:" + (editorData_ ? editorData_->description() : "(null)");
}
