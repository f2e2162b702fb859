// Real library patch documents for the loader's tests and benchmark: a small group patch graph, written as
// a package or a zip archive through the document containers.

#pragma once

#include "Docstore/KDocument.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace kelibrarytest {

// A library patch graph: a group named `name` (prototype "local.test.<name>") with one Add inside, its root
// identifier `identifier` and the others made from it.
inline std::string libraryGraph(std::uint64_t identifier, const std::string& name) {
    const std::string id = std::to_string(identifier);
    const auto port = [&](const char* suffix) {
        return "            - port:\n                id: " + id + suffix +
               "\n                typeInfo:\n                  type: float\n";
    };
    return "_version: 112\n_compatibilityVersion: 111\nroot:\n  patch:\n    id: " + id +
           "\n    name: " + name + "\n    prototype: local.test." + name +
           "\n    builtin: 0\n    subpatches:\n      - patch:\n          id: " + id +
           "1\n          name: Add\n          prototype: builtin.math.add\n          builtin: 1000\n" +
           "          inports:\n" + port("2") + port("3") + "          outports:\n" + port("4");
}

// Writes a composition document holding `graph`: an archive for ".lattix", a package otherwise.
inline bool writeLibraryDocument(const std::filesystem::path& url, const std::string& graph) {
    std::error_code error;
    std::filesystem::create_directories(url.parent_path(), error);
    const std::optional<std::string> type =
        KDocument::documentTypeForFileExtension(url.extension().string().substr(url.has_extension() ? 1 : 0));
    if (!type) {
        return false;
    }
    KDocumentSaveArguments arguments;
    arguments.serialized["graph"] = KDocumentBytes(graph.begin(), graph.end());
    arguments.fileType = *type;
    const std::unique_ptr<KDocument> document = KDocument::makeWithSerialized(std::move(arguments));
    return document && document->writeToURL(url).ok();
}

} // namespace kelibrarytest
