// KETypeInfo: the immutable type of a port in the editor: a value type and subtype plus three optional
// values, the minimum, the maximum and the auto-sentinel (the value that stands for "automatic" on the
// port and is never clamped). Conversion to and from the engine's TypeInfo is the engine bridge's.

#pragma once

#include "Model/KEValue.h"
#include "Model/KEValueType.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class KETypeInfo;
using KETypeInfoRef = std::shared_ptr<const KETypeInfo>;

class KETypeInfo final {
    struct Passkey {};

  public:
    static KETypeInfoRef typeInfoWithType(KEValueType type, KEValueSubtype subtype = 0,
                                          KEValueRef minimumValue = nullptr,
                                          KEValueRef maximumValue = nullptr,
                                          KEValueRef autoSentinelValue = nullptr);

    KETypeInfo(Passkey, KEValueType type, KEValueSubtype subtype, KEValueRef minimumValue,
               KEValueRef maximumValue, KEValueRef autoSentinelValue);

    KEValueType type() const { return type_; }
    KEValueSubtype subtype() const { return subtype_; }
    const KEValueRef& minimumValue() const { return minimumValue_; }
    const KEValueRef& maximumValue() const { return maximumValue_; }
    const KEValueRef& autoSentinelValue() const { return autoSentinelValue_; }

    // ---- Mutations: each a new type info keeping every field it does not name.
    KETypeInfoRef byChangingMinimumValue(KEValueRef minimumValue) const;
    KETypeInfoRef byChangingMaximumValue(KEValueRef maximumValue) const;
    KETypeInfoRef byChangingMinimumValue(KEValueRef minimumValue, KEValueRef maximumValue) const;
    KETypeInfoRef byChangingAutoSentinelValue(KEValueRef autoSentinelValue) const;
    KETypeInfoRef byChangingType(KEValueType type) const;
    KETypeInfoRef byChangingSubtype(KEValueSubtype subtype) const;
    KETypeInfoRef byChangingType(KEValueType type, KEValueSubtype subtype) const;

    // Equal type and subtype, and each bound and the sentinel absent on both sides or equal values.
    bool isEqualToTypeInfo(const KETypeInfo& other) const;
    // Both absent, the same object, or equal type infos.
    static bool isEqual(const KETypeInfoRef& a, const KETypeInfoRef& b);

    // The number unchanged when it is exactly the auto-sentinel's reading; otherwise raised to the minimum,
    // then lowered to the maximum (so a minimum above the maximum gives the maximum).
    double constrainFloatValue(double number) const;
    std::int64_t constrainIntegerValue(std::int64_t number) const;

    // "<TypeInfo "<name>" min:<value> max:<value>>", the bounds only when one is set.
    std::string debugDescription() const;

  private:
    KEValueType type_;
    KEValueSubtype subtype_;
    KEValueRef minimumValue_;
    KEValueRef maximumValue_;
    KEValueRef autoSentinelValue_;
};

// Every display name of the value-type table, each with a type info of its first row (no bounds). A new
// map on every call.
std::map<std::string, KETypeInfoRef> KEAllValueTypesByName();

// The type infos ordered by the index of the first table row with exactly their type and subtype; type
// infos without a row come last. Equal ranks keep their order.
std::vector<KETypeInfoRef> KEValueSortTypeInfosByRank(std::vector<KETypeInfoRef> typeInfos);
