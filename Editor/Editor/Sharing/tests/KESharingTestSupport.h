// A document that shares from files the test makes.

#pragma once

#include "Sharing/KESharingDocument.h"

#include <fstream>
#include <optional>

struct FakeSharingDocument final : KESharingDocument {
    std::optional<std::filesystem::path> file;
    std::filesystem::path archive;
    std::optional<KEError> failure;
    // Answered by the test when set; otherwise at once.
    bool deferred = false;
    ArchiveCompletion pendingZip;
    std::vector<std::filesystem::path> savedPackages;

    void zipDocument(ArchiveCompletion completion) override {
        if (deferred) {
            pendingZip = std::move(completion);
            return;
        }
        if (failure) {
            completion(*failure);
        } else {
            completion(archive);
        }
    }
    void saveCopyAsPackage(const std::filesystem::path& package, SaveCompletion completion) override {
        savedPackages.push_back(package);
        if (failure) {
            return completion(*failure);
        }
        std::filesystem::create_directories(package);
        std::ofstream(package / "graph") << "graph";
        completion(KEResult<void>::success());
    }
    std::optional<std::filesystem::path> fileURLPath() const override { return file; }
};
