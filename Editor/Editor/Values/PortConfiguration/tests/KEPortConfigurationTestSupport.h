// Patches for the port configuration tests: an authored group with named ports, and a root holding it.
#pragma once

#include "Model/KEPatchModel.h"
#include "Model/KEValue.h"

#include <cstdint>
#include <string>
#include <vector>

namespace portconfigtest {

inline KEPortModelRef port(std::uint64_t identifier, std::string name,
                           KEValueType type = KEValueType::Float, KEValueSubtype subtype = 0) {
    return KEPortModel::modelWithName(std::move(name), identifier, 0, KETypeInfo::typeInfoWithType(type, subtype),
                                      KEValue::defaultValueWithType(type, subtype), nullptr);
}

// A group with the given input and output names; port identifiers 100 + i for inputs, 200 + j for outputs.
inline KEPatchModelRef group(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs,
                             std::uint64_t identifier = 10, KEPatchType type = KEPatchType::Patch) {
    KEPortList in;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        in.push_back(port(100 + i, inputs[i]));
    }
    KEPortList out;
    for (std::size_t j = 0; j < outputs.size(); ++j) {
        out.push_back(port(200 + j, outputs[j]));
    }
    return KEPatchModel::modelWithIdentifier(identifier, 0, "test.group", type, "Group", std::move(in),
                                             std::move(out), {}, nullptr, {}, nullptr);
}

inline std::vector<std::string> names(const KEPortList& ports) {
    std::vector<std::string> result;
    for (const KEPortModelRef& each : ports) {
        result.push_back(each->name());
    }
    return result;
}

} // namespace portconfigtest
