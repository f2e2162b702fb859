// The graph of a maker document for the maker's tests and screenshot: a root patch "root" holding one group
// per entry (kelibrarytest::writeLibraryDocument writes it as a composition document).

#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kesystemmakertest {

// One composition document of a maker folder: its root patch "root" with one group per entry, each a
// (identifier, name, prototype, platform) tuple; an empty prototype or platform is left out.
struct GroupSpec {
    std::uint64_t identifier;
    std::string name;
    std::string prototype;
    std::string platform;
};

inline std::string makerGraph(std::uint64_t rootIdentifier, const std::vector<GroupSpec>& groups) {
    std::string graph = "_version: 112\n_compatibilityVersion: 111\nroot:\n  patch:\n    id: " +
                        std::to_string(rootIdentifier) + "\n    name: root\n    builtin: 0\n    subpatches:\n";
    for (const GroupSpec& group : groups) {
        graph += "      - patch:\n          id: " + std::to_string(group.identifier) + "\n          name: " +
                 group.name + "\n          builtin: 0\n";
        if (!group.prototype.empty()) {
            graph += "          prototype: " + group.prototype + "\n";
        }
        if (!group.platform.empty()) {
            graph += "          editorData:\n            libraryInfo:\n              platform: " + group.platform + "\n";
        }
    }
    return graph;
}

} // namespace kesystemmakertest
