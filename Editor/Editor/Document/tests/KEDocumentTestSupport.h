// Test support for documents: a temporary folder, documents made in it, and waits that run the main queue
// and the Qt event loop until an answer comes (bounded, so a lost answer fails the test instead of hanging).

#pragma once

#include "Document/KEDocument.h"

#include "Model/KEPatchModel.h"
#include "Model/tests/KETemporaryFolder.h"
#include "ModelController/KEModelController.h"

#include "Dispatch/main_queue.h"

#include "tree_paths.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace kedocumenttest {

class TemporaryFolder : public KETemporaryFolder {
  public:
    TemporaryFolder() : KETemporaryFolder("document-test") {}
};

inline bool runUntil(const std::function<bool()>& done,
                     std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        kelvo::dispatch::mainQueue().drain();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

inline std::shared_ptr<KEDocument> makeDocument(const std::filesystem::path& temporary,
                                                const std::filesystem::path& autosaves = {}) {
    KEDocument::Options options;
    options.temporaryFolder = temporary;
    options.autosaveFolder = autosaves;
    KEResult<std::shared_ptr<KEDocument>> document = KEDocument::create(options);
    EXPECT_TRUE(document);
    return document ? document.value() : nullptr;
}

inline KEResult<void> waitFor(const std::function<void(KEDocument::Completion)>& start) {
    std::optional<KEResult<void>> result;
    start([&](KEResult<void> answer) { result = answer; });
    if (!runUntil([&] { return result.has_value(); })) {
        return KEError{"test", 0, "no answer in time", {}};
    }
    return *result;
}

inline KEResult<void> openAndWait(KEDocument& document, const std::filesystem::path& path) {
    std::optional<KEResult<void>> result;
    if (KEResult<void> read = document.read(path, [&](KEResult<void> answer) { result = answer; }); !read) {
        return read;
    }
    if (!runUntil([&] { return result.has_value(); })) {
        return KEError{"test", 0, "no answer in time", {}};
    }
    return *result;
}

inline KEResult<void> saveAndWait(KEDocument& document, const std::filesystem::path& path,
                                  const std::string& type, KESaveOperation operation) {
    return waitFor(
        [&](KEDocument::Completion completion) { document.save(path, type, operation, completion); });
}

inline KEResult<void> autosaveAndWait(KEDocument& document) {
    return waitFor([&](KEDocument::Completion completion) { document.autosave(completion); });
}

// Writes the example folder `example` as a document of `type` at `file`.
inline KEResult<void> saveExampleAs(const std::string& example, const std::filesystem::path& file,
                                    const std::string& type, const std::filesystem::path& temporary) {
    auto document = makeDocument(temporary);
    if (KEResult<void> opened =
            openAndWait(*document, kelvo::testing::sourcePath(KELVO_EXAMPLES_DIR) / example);
        !opened) {
        return opened;
    }
    return saveAndWait(*document, file, type, KESaveOperation::SaveAs);
}

// An edit through the model controller: the root's first subpatch takes `name`. Its identifier.
inline std::uint64_t renameFirstSubpatch(KEDocument& document, const std::string& name) {
    const KEPatchModelRef root = document.modelController()->root();
    EXPECT_FALSE(root->subpatches().empty());
    if (root->subpatches().empty()) {
        return 0;
    }
    const KEPatchModelRef patch = root->subpatches().front()->modelByChangingName(name);
    document.modelController()->updatePatch(patch);
    // The undo manager closes the event's group on the main queue.
    kelvo::dispatch::mainQueue().drain();
    return patch->identifier();
}

inline std::string subpatchName(KEDocument& document, std::uint64_t identifier) {
    for (const KEPatchModelRef& patch : document.modelController()->root()->subpatches()) {
        if (patch->identifier() == identifier) {
            return patch->name();
        }
    }
    return {};
}

} // namespace kedocumenttest
