#include "Model/KETypeInfo.h"

#include <algorithm>
#include <limits>
#include <utility>

KETypeInfoRef KETypeInfo::typeInfoWithType(KEValueType type, KEValueSubtype subtype, KEValueRef minimumValue,
                                           KEValueRef maximumValue, KEValueRef autoSentinelValue) {
    return std::make_shared<const KETypeInfo>(Passkey{}, type, subtype, std::move(minimumValue),
                                              std::move(maximumValue), std::move(autoSentinelValue));
}

KETypeInfo::KETypeInfo(Passkey, KEValueType type, KEValueSubtype subtype, KEValueRef minimumValue,
                       KEValueRef maximumValue, KEValueRef autoSentinelValue)
    : type_(type), subtype_(subtype), minimumValue_(std::move(minimumValue)),
      maximumValue_(std::move(maximumValue)), autoSentinelValue_(std::move(autoSentinelValue)) {}

KETypeInfoRef KETypeInfo::byChangingMinimumValue(KEValueRef minimumValue) const {
    return typeInfoWithType(type_, subtype_, std::move(minimumValue), maximumValue_, autoSentinelValue_);
}

KETypeInfoRef KETypeInfo::byChangingMaximumValue(KEValueRef maximumValue) const {
    return typeInfoWithType(type_, subtype_, minimumValue_, std::move(maximumValue), autoSentinelValue_);
}

KETypeInfoRef KETypeInfo::byChangingMinimumValue(KEValueRef minimumValue, KEValueRef maximumValue) const {
    return typeInfoWithType(type_, subtype_, std::move(minimumValue), std::move(maximumValue),
                            autoSentinelValue_);
}

KETypeInfoRef KETypeInfo::byChangingAutoSentinelValue(KEValueRef autoSentinelValue) const {
    return typeInfoWithType(type_, subtype_, minimumValue_, maximumValue_, std::move(autoSentinelValue));
}

KETypeInfoRef KETypeInfo::byChangingType(KEValueType type) const {
    return typeInfoWithType(type, subtype_, minimumValue_, maximumValue_, autoSentinelValue_);
}

KETypeInfoRef KETypeInfo::byChangingSubtype(KEValueSubtype subtype) const {
    return typeInfoWithType(type_, subtype, minimumValue_, maximumValue_, autoSentinelValue_);
}

KETypeInfoRef KETypeInfo::byChangingType(KEValueType type, KEValueSubtype subtype) const {
    return typeInfoWithType(type, subtype, minimumValue_, maximumValue_, autoSentinelValue_);
}

bool KETypeInfo::isEqualToTypeInfo(const KETypeInfo& other) const {
    if (this == &other) {
        return true;
    }
    return type_ == other.type_ && KEValueSubtypesAreEqual(subtype_, other.subtype_) &&
           KEValue::isEqual(minimumValue_, other.minimumValue_) &&
           KEValue::isEqual(maximumValue_, other.maximumValue_) &&
           KEValue::isEqual(autoSentinelValue_, other.autoSentinelValue_);
}

bool KETypeInfo::isEqual(const KETypeInfoRef& a, const KETypeInfoRef& b) {
    if (a == b) {
        return true;
    }
    return a && b && a->isEqualToTypeInfo(*b);
}

double KETypeInfo::constrainFloatValue(double number) const {
    if (autoSentinelValue_ && autoSentinelValue_->floatValue() == number) {
        return number;
    }
    if (minimumValue_) {
        number = std::max(minimumValue_->floatValue(), number);
    }
    if (maximumValue_) {
        number = std::min(number, maximumValue_->floatValue());
    }
    return number;
}

std::int64_t KETypeInfo::constrainIntegerValue(std::int64_t number) const {
    if (autoSentinelValue_ && autoSentinelValue_->integerValue() == number) {
        return number;
    }
    if (minimumValue_) {
        number = std::max(minimumValue_->integerValue(), number);
    }
    if (maximumValue_) {
        number = std::min(number, maximumValue_->integerValue());
    }
    return number;
}

std::string KETypeInfo::debugDescription() const {
    const auto name = NSStringFromKEValueType(type_, subtype_);
    std::string text = "<TypeInfo \"" + std::string(name ? *name : "(null)") + "\" ";
    if (minimumValue_ || maximumValue_) {
        text += "min:" + (minimumValue_ ? minimumValue_->description() : "(null)") +
                " max:" + (maximumValue_ ? maximumValue_->description() : "(null)");
    }
    return text + ">";
}

std::map<std::string, KETypeInfoRef> KEAllValueTypesByName() {
    std::map<std::string, KETypeInfoRef> byName;
    for (const KEValueTypeLUTRow& row : KEValueTypeLUT) {
        byName.try_emplace(std::string(row.name), KETypeInfo::typeInfoWithType(row.type, row.subtype));
    }
    return byName;
}

std::vector<KETypeInfoRef> KEValueSortTypeInfosByRank(std::vector<KETypeInfoRef> typeInfos) {
    const auto rank = [](const KETypeInfoRef& typeInfo) {
        if (typeInfo) {
            for (std::size_t row = 0; row < KEValueTypeLUT.size(); ++row) {
                if (KEValueTypeLUT[row].type == typeInfo->type() &&
                    KEValueTypeLUT[row].subtype == typeInfo->subtype()) {
                    return static_cast<std::int64_t>(row);
                }
            }
        }
        return std::numeric_limits<std::int64_t>::max();
    };
    std::stable_sort(typeInfos.begin(), typeInfos.end(),
                     [&](const KETypeInfoRef& a, const KETypeInfoRef& b) { return rank(a) < rank(b); });
    return typeInfos;
}
