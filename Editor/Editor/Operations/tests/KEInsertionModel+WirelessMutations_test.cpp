#include "Operations/KEInsertionModel.h"

#include "Operations/tests/KEOperationsTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace keoperationstest;

struct NamingRow {
    const char* name;
    std::string ownerName;
    std::uint64_t port; // 0 for none
    std::string expected;
};

TEST(KEInsertionModelWirelessMutations, ABroadcasterTakesTheNameTheUserGaveItsSource) {
    FakePatchLibrary library;
    library.add(makePatch(
        {.identifier = 100, .prototype = "lattix.scroll", .name = "Scroll", .outputs = {tagged(101, 1)}}));
    const auto nameLookup = library.prototypeNameLookup();
    const KEPatchModelRef broadcaster = makePatch({.identifier = 50,
                                                   .prototype = "builtin.wirelessBroadcaster",
                                                   .name = "Broadcaster",
                                                   .inputs = {tagged(51, 1)},
                                                   .outputs = {tagged(52, 2)}});
    const NamingRow rows[] = {
        {"a custom name", "Scroll Offset", 11, "Scroll Offset"},
        {"the prototype's own name", "Scroll", 11, ""},
        {"an empty name", "", 11, ""},
        {"no port", "Scroll Offset", 0, ""},
        {"a port not in the patch", "Scroll Offset", 99, ""},
    };
    for (const NamingRow& row : rows) {
        SCOPED_TRACE(row.name);
        const KEPatchModelRef source = makePatch({.identifier = 10,
                                                  .prototype = "lattix.scroll",
                                                  .name = row.ownerName,
                                                  .outputs = {tagged(11, 1)}});
        const KEPatchModelRef patch = currentPatch({source, broadcaster}, {connect(11, 10, 51, 50)});
        const KEInsertionModelRef start =
            startingModel(patch)->insertionModelWithValues({{3, KEValue::valueWithFloat(3)}});
        const KEInsertionModelRef named = start->customNamedBroadcasterForPatch(
            *broadcaster, *nameLookup, row.port ? tagged(row.port, 1) : nullptr);
        expectSameModel(
            named, start->insertionModelWithPatch(currentPatch(
                       {source, broadcaster->modelByChangingName(row.expected)}, {connect(11, 10, 51, 50)})));
    }
}

} // namespace
