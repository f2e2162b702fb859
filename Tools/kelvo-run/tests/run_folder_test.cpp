// The run's private folder: locked while it lives, gone with it; and the clean-up of the folders that
// killed runs left, which touches nothing but unlocked folders of our own names made before the run.

#include "run_folder.h"

#include "scratch_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kelvo::run {
namespace {

namespace fs = std::filesystem;

TEST(RunFolderName, OnlyOurPrefixesWithSixLettersOrDigits) {
    const std::pair<const char*, bool> rows[] = {
        {"kelvo-run-a1B2c3", true},          {"kelvo-run-document-Zz09aa", true}, {"kelvo-run-a1B2c", false},
        {"kelvo-run-a1B2c34", false},        {"kelvo-run-a1B2c!", false},         {"kelvo-run-", false},
        {"kelvo-tester-a1B2c3", false},      {"Kelvo-run-a1B2c3", false},         {"xkelvo-run-a1B2c3", false},
        {"kelvo-run-document-a1B2c", false}, {"", false},
    };
    for (const auto& [name, expected] : rows) {
        EXPECT_EQ(isRunFolderName(name), expected) << name;
    }
}

TEST(RunFolder, IsLockedWhileItLivesAndGoneAfter) {
    ScratchFolder scratch;
    std::string path;
    {
        KEResult<RunFolder> folder = RunFolder::make(scratch.temporary());
        ASSERT_TRUE(folder.ok());
        path = folder.value().path();
        EXPECT_TRUE(isRunFolderName(fs::path(path).filename().string())) << path;
        EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_all);
        std::ofstream(fs::path(path) / "inside") << "x";
        // Even a clean-up that counts it as old leaves it alone: it is locked.
        const auto later = fs::file_time_type::clock::now() + std::chrono::hours(1);
        EXPECT_TRUE(removeStaleRunFolders(scratch.temporary(), later).empty());
        EXPECT_TRUE(fs::exists(fs::path(path) / "inside"));

        RunFolder moved = std::move(folder).value();
        EXPECT_EQ(moved.path(), path);
        EXPECT_TRUE(removeStaleRunFolders(scratch.temporary(), later).empty());
    }
    EXPECT_FALSE(fs::exists(path));
}

// Sets a folder's last change an hour back, as a folder of a run killed earlier.
void makeOld(const fs::path& folder) {
    fs::last_write_time(folder, fs::file_time_type::clock::now() - std::chrono::hours(1));
}

TEST(RemoveStaleRunFolders, RemovesOnlyUnlockedOldFoldersOfOurNames) {
    ScratchFolder scratch;
    const fs::path base = scratch.temporary();
    const fs::path outside = scratch / "outside";
    fs::create_directories(outside / "kept");

    // Stale: our names, old, nobody holds them; one is not empty.
    for (const char* name : {"kelvo-run-stale1", "kelvo-run-document-stale2"}) {
        fs::create_directories(base / name / "cache");
        std::ofstream(base / name / "cache" / "file") << "x";
        makeOld(base / name);
    }
    // Kept: held by a live run, another program's name, a link to a folder elsewhere, a plain file,
    // and a folder changed after the clean-up began.
    fs::create_directories(base / "kelvo-run-locked");
    makeOld(base / "kelvo-run-locked");
    const int held = ::open((base / "kelvo-run-locked").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    fs::create_directories(base / "other-prog-old123");
    makeOld(base / "other-prog-old123");
    fs::create_directory_symlink(outside, base / "kelvo-run-link12");
    std::ofstream(base / "kelvo-run-file12") << "x";

    const auto startedAt = fs::file_time_type::clock::now() - std::chrono::minutes(1);
    fs::create_directories(base / "kelvo-run-young1");

    const std::vector<std::string> removed = removeStaleRunFolders(base, startedAt);
    ::close(held);

    EXPECT_EQ(removed.size(), 2u);
    EXPECT_FALSE(fs::exists(base / "kelvo-run-stale1"));
    EXPECT_FALSE(fs::exists(base / "kelvo-run-document-stale2"));
    for (const char* name :
         {"kelvo-run-locked", "other-prog-old123", "kelvo-run-link12", "kelvo-run-file12", "kelvo-run-young1"}) {
        EXPECT_TRUE(fs::exists(fs::symlink_status(base / name))) << name;
    }
    EXPECT_TRUE(fs::exists(outside / "kept"));
}

TEST(RemoveStaleRunFolders, AMissingBaseRemovesNothing) {
    ScratchFolder scratch;
    EXPECT_TRUE(removeStaleRunFolders(scratch / "missing", fs::file_time_type::clock::now()).empty());
}

} // namespace
} // namespace kelvo::run
