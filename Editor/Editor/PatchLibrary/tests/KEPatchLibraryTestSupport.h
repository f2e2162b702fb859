// Test support for the patch library: library patches with library information, sources, a temporary
// folder, and waiting for the main queue.

#pragma once

#include "PatchLibrary/KEPatchLibrary.h"

#include "Model/KEPatchAndValuesModel.h"
#include "Model/KEPatchEditorData.h"
#include "Model/tests/KEModelTestSupport.h"
#include "Model/tests/KETemporaryFolder.h"

#include "Base/unstructured.h"
#include "Dispatch/main_queue.h"
#include "Toolbin/notification_center.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace kelibrarytest {

using kelvo::engine::Unstructured;
using namespace kemodeltest;

inline Unstructured strings(const std::vector<std::string>& values) {
    Unstructured::Array array;
    for (const std::string& value : values) {
        array.emplace_back(value);
    }
    return Unstructured(std::move(array));
}

// What a library patch says about itself.
struct LibraryFields {
    std::uint64_t identifier = 0;
    std::string prototype{};
    std::string name{};
    KEPatchType type = KEPatchType::Patch;
    std::vector<std::string> aliases{};
    std::vector<std::string> hotkeys{};
    std::vector<std::string> tags{};
    std::string platform{};
    std::string about{};
    KEValueType variant = KEValueType::Float; // the type of its one input and output
    KEValueSubtype subtype = 0;
    std::vector<std::string> portNames{}; // names of its inputs
    KEPatchList subpatches{};
};

inline KEPatchAndValuesModelRef libraryPatch(const LibraryFields& fields) {
    Unstructured::Map info;
    if (!fields.aliases.empty()) {
        info["aliases"] = strings(fields.aliases);
    }
    if (!fields.hotkeys.empty()) {
        info["hotkeys"] = strings(fields.hotkeys);
    }
    if (!fields.tags.empty()) {
        info["tags"] = strings(fields.tags);
    }
    if (!fields.platform.empty()) {
        info["platform"] = Unstructured(fields.platform);
    }
    if (!fields.about.empty()) {
        info["about"] = Unstructured(fields.about);
    }
    KEPatchEditorData::Fields editorData;
    editorData.libraryInfo = std::make_shared<const Unstructured>(std::move(info));
    KEPortList inputs;
    std::uint64_t port = fields.identifier * 100;
    for (const std::string& name : fields.portNames) {
        inputs.push_back(makePort(
            {.identifier = ++port, .type = fields.variant, .subtype = fields.subtype, .name = name}));
    }
    if (inputs.empty()) {
        inputs.push_back(makePort({.identifier = ++port, .type = fields.variant, .subtype = fields.subtype}));
    }
    KEPortList outputs = {
        makePort({.identifier = ++port, .type = fields.variant, .subtype = fields.subtype})};
    return KEPatchAndValuesModel::modelWithPatch(
        makePatch({.identifier = fields.identifier,
                   .prototype = fields.prototype,
                   .type = fields.type,
                   .name = fields.name,
                   .inputs = inputs,
                   .outputs = outputs,
                   .subpatches = fields.subpatches,
                   .editorData = KEPatchEditorData::editorDataWithFields(editorData)}),
        {});
}

inline KEPatchLibrarySourceRef builtinSource() {
    static const KEPatchLibrarySourceRef source =
        KEPatchLibrarySource::sourceWithName("Lattix", std::nullopt, KEPatchLibrarySourceType::Builtin);
    return source;
}

inline KEPatchLibrarySourceRef localSource() {
    static const KEPatchLibrarySourceRef source =
        KEPatchLibrarySource::sourceWithName("Local", std::nullopt, KEPatchLibrarySourceType::Local);
    return source;
}

// Counts the library's update notifications while it lives.
class NotificationCounter {
  public:
    explicit NotificationCounter(const KEPatchLibrary& library)
        : token_(kelvo::toolbin::NotificationCenter::defaultCenter().addObserver(
              KEPatchLibraryUpdatedNotification, &library, nullptr, [this](const auto&) { ++count_; })) {}
    int count() const { return count_; }

  private:
    int count_ = 0;
    kelvo::toolbin::NotificationToken token_;
};

// A fresh folder, removed with everything in it.
class TemporaryFolder : public KETemporaryFolder {
  public:
    TemporaryFolder() : KETemporaryFolder("patch-library-test") {}
};

// Runs the main queue's work until `done` holds; fails the test after a generous while.
inline void drainMainQueueUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "the main queue never got there";
            return;
        }
        kelvo::dispatch::mainQueue().drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace kelibrarytest
