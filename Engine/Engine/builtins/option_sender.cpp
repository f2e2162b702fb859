#include "Engine/builtins/option_sender.h"

#include "Engine/builtins/prototype_records.h"
#include "Engine/editor_data.h"
#include "Engine/evaluator/patch_state.h"

#include "Base/unstructured.h"

#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>
#include <vector>

namespace kelvo::engine {

namespace {

constexpr std::size_t kPrototypeOutputCount = 4;

// The option as a signed position. Value's integer reading gives 0 for NaN, which would pick the first
// output; a NaN option picks none.
long long optionPosition(const Value& option) {
    const long long position = static_cast<long long>(option);
    if (position == 0 && std::isnan(static_cast<double>(option))) {
        return std::numeric_limits<long long>::min();
    }
    return position;
}

} // namespace

void OptionSenderPatch::routeSlice(State& state) {
    const long long option = optionPosition(state.read(kOptionSenderOptionTag));
    const Value value = state.read(kOptionSenderValueTag);
    const Value fallback = state.read(kOptionSenderDefaultTag);
    const MutableArray<EvalPort>& outputs = state.patch.outputs;
    const std::size_t count = outputs.size();
    for (std::size_t at = 0; at < count; ++at) {
        // By id: every output carries tag 0, so a write by tag would reach only the first.
        state.writeById(outputs[at].identifier, static_cast<long long>(at) == option ? value : fallback);
    }
}

Patch OptionSenderPatch::prototypeForPair(Type type, std::uint8_t subtype) {
    const Value defaultValue = Value::defaultValue(type, subtype);
    PatchEditorData editorData;
    editorData.libraryInfo = {{"Demultiplexer"}, {}, {kEditorDataLibraryInfoTagImportant}};
    editorData.outputCount = {2, 32};
    return prototypeRecord(
        "Option Sender",
        {prototypePort(kOptionSenderOptionTag, "Option", TypeInt, SubtypeNone, Value(0LL)),
         prototypePort(kOptionSenderValueTag, "Value", type, subtype, defaultValue),
         prototypePort(kOptionSenderDefaultTag, "Default", type, subtype, defaultValue)},
        std::vector<Port>(kPrototypeOutputCount, prototypePort(0, "", type, subtype, defaultValue)),
        static_cast<Unstructured::Map>(editorData));
}

template class PatchMultiPrototype<OptionSenderPatch>;

} // namespace kelvo::engine
