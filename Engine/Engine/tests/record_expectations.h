// Checks of prototype records for the tests of the builtin families: each port of a record against a row
// of its expected tag, name, type, default and editor data.

#pragma once

#include "Engine/editor_data.h"

#include "Base/patch.h"
#include "Base/unstructured.h"
#include "Base/value.h"
#include "patch_harness.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kelvo::engine::testing {

struct ExpectedPort {
    std::uint64_t tag;
    std::string name;
    TypeInfo type;
    Value defaultValue;
    Unstructured::Map editorData = {};
};

// Prototype ports carry id 0 and no bounds; defaults compare bit for bit.
inline void expectPorts(const Array<Port>& ports, const std::vector<ExpectedPort>& expected) {
    ASSERT_EQ(ports.size(), expected.size());
    for (std::size_t at = 0; at < expected.size(); ++at) {
        SCOPED_TRACE(::testing::Message() << "port " << at << " (" << expected[at].name << ")");
        const Port& port = ports[at];
        EXPECT_EQ(port.identifier, 0u);
        EXPECT_EQ(port.tag, expected[at].tag);
        EXPECT_EQ(port.name, expected[at].name);
        EXPECT_EQ(port.typeInfo, expected[at].type);
        EXPECT_TRUE(identical(port.defaultValue, expected[at].defaultValue));
        EXPECT_EQ(port.editorData, expected[at].editorData);
    }
}

// The editor data of a record whose only entry is its library information.
inline Unstructured::Map libraryInfo(std::vector<std::string> aliases, std::vector<std::string> hotkeys,
                                     std::vector<std::string> tags) {
    PatchEditorData editorData;
    editorData.libraryInfo = {std::move(aliases), std::move(hotkeys), std::move(tags)};
    return static_cast<Unstructured::Map>(editorData);
}

// The editor data of an enumeration port.
inline Unstructured::Map enumOptions(std::vector<std::string> options) {
    PortEditorData editorData;
    editorData.enumOptions = std::move(options);
    return static_cast<Unstructured::Map>(editorData);
}

} // namespace kelvo::engine::testing
