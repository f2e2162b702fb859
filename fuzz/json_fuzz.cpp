// JSON import of data files: never throws, refuses what it cannot take, and every text of the tree it
// builds is valid UTF-8.
#include "fuzz_support.h"

#include "Base/unstructured.h"
#include "Base/utf8.h"
#include "Engine/json_import.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

using namespace kelvo;
using namespace kelvo::engine;

namespace {

void checkTexts(const Unstructured& tree, std::size_t depth) {
    fuzz::check(depth <= kUnstructuredMaxDepth + 1, "an imported tree is deeper than trees may be");
    if (const std::string* text = tree.stringPtr()) {
        fuzz::check(isValidUtf8(*text), "an imported text is not valid UTF-8");
    } else if (const Unstructured::Array* items = tree.arrayPtr()) {
        for (const Unstructured& item : *items) {
            checkTexts(item, depth + 1);
        }
    } else if (const Unstructured::Map* entries = tree.mapPtr()) {
        for (const auto& [key, value] : *entries) {
            fuzz::check(isValidUtf8(key), "an imported key is not valid UTF-8");
            checkTexts(value, depth + 1);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    const Unstructured tree = parseJSONToUnstructured(std::span<const std::uint8_t>(data, size), &error);
    checkTexts(tree, 0);
    return 0;
}
