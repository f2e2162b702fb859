// The confined file access of the document containers: which member paths are plain, and moving a
// finished temporary file or folder into place.

#include "Docstore/package_files.h"

#include "docstore_test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace docstore_testing;
using namespace kelvo::docstore;

TEST(PackageFiles, PlainMemberPaths) {
    const std::pair<std::string, bool> rows[] = {
        {"graph", true},    {"resources/a.png", true}, {"a/b/c", true},   {".hidden", true},
        {"", false},        {"/graph", false},         {"graph/", false}, {"a//b", false},
        {"./graph", false}, {"a/../b", false},         {"..", false},     {std::string("a\0b", 3), false},
    };
    for (const auto& [path, plain] : rows) {
        EXPECT_EQ(isPlainMemberPath(path), plain) << path;
    }
}

TEST(PackageFiles, TemporaryReplacesFilesAndFolders) {
    Scratch scratch;
    writeBytes(scratch / "doc.lattix", bytesOf("old"));
    KEResult<fs::path> file = makeTemporarySibling(scratch / "doc.lattix", false);
    ASSERT_TRUE(file.ok());
    EXPECT_EQ(file.value().filename().string().rfind(".doc.lattix.", 0), 0u);
    writeBytes(file.value(), bytesOf("new"));
    ASSERT_TRUE(replaceWithTemporary(file.value(), scratch / "doc.lattix").ok());
    EXPECT_EQ(readBytes(scratch / "doc.lattix"), bytesOf("new"));

    writeBytes(scratch / "doc.kelvo/graph", bytesOf("old"));
    writeBytes(scratch / "doc.kelvo/resources/old.png", bytesOf("old"));
    KEResult<fs::path> folder = makeTemporarySibling(scratch / "doc.kelvo", true);
    ASSERT_TRUE(folder.ok());
    writeBytes(folder.value() / "graph", bytesOf("new"));
    ASSERT_TRUE(replaceWithTemporary(folder.value(), scratch / "doc.kelvo").ok());
    EXPECT_EQ(scratch.contents(), (std::vector<std::string>{"doc.kelvo", "doc.kelvo/graph", "doc.lattix"}));
    EXPECT_EQ(readBytes(scratch / "doc.kelvo/graph"), bytesOf("new"));

    KEResult<fs::path> another = makeTemporarySibling(scratch / "doc.kelvo", true);
    ASSERT_TRUE(another.ok());
    EXPECT_EQ(moveTemporaryToNew(another.value(), scratch / "doc.kelvo").error().code, EEXIST);
    ASSERT_TRUE(moveTemporaryToNew(another.value(), scratch / "new.kelvo").ok());
    EXPECT_TRUE(fs::is_directory(scratch / "new.kelvo"));
}

// A save replaces a document in place: it keeps the document's permissions, and a read-only document is
// not replaced at all.
TEST(PackageFiles, AReplacedDocumentKeepsItsModeAndAReadOnlyOneStays) {
    Scratch scratch;
    const auto modeOf = [](const fs::path& path) {
        struct stat status {};
        EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
        return status.st_mode & 07777u;
    };
    struct Case {
        const char* name;
        bool folder;
        unsigned mode;
        bool replaced;
    };
    const Case cases[] = {
        {"private.lattix", false, 0600, true}, {"shared.lattix", false, 0664, true},
        {"private.kelvo", true, 0700, true},   {"team.kelvo", true, 0750, true},
        {"locked.lattix", false, 0444, false}, {"locked.kelvo", true, 0555, false},
    };
    for (const Case& row : cases) {
        const fs::path destination = scratch / row.name;
        const fs::path graph = row.folder ? destination / "graph" : destination;
        writeBytes(graph, bytesOf("old"));
        ::chmod(destination.c_str(), row.mode);
        KEResult<fs::path> temporary = makeTemporarySibling(destination, row.folder);
        ASSERT_TRUE(temporary.ok()) << row.name;
        EXPECT_EQ(modeOf(temporary.value()), row.folder ? 0700u : 0600u) << "private while being written";
        writeBytes(row.folder ? temporary.value() / "graph" : temporary.value(), bytesOf("new"));
        const KEResult<void> replaced = replaceWithTemporary(temporary.value(), destination);
        EXPECT_EQ(replaced.ok(), row.replaced) << row.name;
        EXPECT_EQ(modeOf(destination), row.mode) << row.name;
        EXPECT_EQ(readBytes(graph), bytesOf(row.replaced ? "new" : "old")) << row.name;
        if (!row.replaced) {
            EXPECT_EQ(replaced.error().code, EACCES);
            EXPECT_NE(replaced.error().message.find("is read-only"), std::string::npos)
                << replaced.error().message;
            removeTree(temporary.value());
        }
        ::chmod(destination.c_str(), 0700);
    }
    // A new document gets the mode the creation mask gives.
    const mode_t mask = ::umask(022);
    KEResult<fs::path> fresh = makeTemporarySibling(scratch / "new.lattix", false);
    ASSERT_TRUE(fresh.ok());
    ASSERT_TRUE(moveTemporaryToNew(fresh.value(), scratch / "new.lattix").ok());
    EXPECT_EQ(modeOf(scratch / "new.lattix"), 0644u);
    ::umask(mask);
}

// A power loss right after a save must find the old document or the new one, whole: the new one reaches
// the disk before its name does, and the folder holding the name is flushed after the move.
TEST(PackageFiles, AMoveFlushesTheNewDocumentBeforeItsNameAndItsFolderAfter) {
    struct Case {
        const char* name;
        bool folder;
        bool replacing;
    };
    const Case cases[] = {
        {"replaced.lattix", false, true},
        {"replaced.kelvo", true, true},
        {"new.lattix", false, false},
        {"new.kelvo", true, false},
    };
    for (const Case& row : cases) {
        Scratch scratch;
        const fs::path destination = scratch / row.name;
        const auto graphOf = [&row](const fs::path& document) {
            return row.folder ? document / "graph" : document;
        };
        if (row.replacing) {
            writeBytes(graphOf(destination), bytesOf("old"));
        }
        KEResult<fs::path> temporary = makeTemporarySibling(destination, row.folder);
        ASSERT_TRUE(temporary.ok()) << row.name;
        writeBytes(graphOf(temporary.value()), bytesOf("new"));

        struct Flush {
            fs::path path;
            Bytes destinationThen;
        };
        std::vector<Flush> flushes;
        setSyncObserverForTesting([&](const fs::path& path) {
            flushes.push_back({path, readBytes(graphOf(destination))});
        });
        const KEResult<void> moved = row.replacing ? replaceWithTemporary(temporary.value(), destination)
                                                   : moveTemporaryToNew(temporary.value(), destination);
        setSyncObserverForTesting({});
        ASSERT_TRUE(moved.ok()) << row.name;
        EXPECT_EQ(readBytes(graphOf(destination)), bytesOf("new")) << row.name;

        const Bytes before = row.replacing ? bytesOf("old") : Bytes{};
        const auto flushOf = [&flushes](const fs::path& path) {
            return std::find_if(flushes.begin(), flushes.end(),
                                [&](const Flush& flush) { return flush.path == path; });
        };
        const auto graphFlush = flushOf(graphOf(temporary.value()));
        ASSERT_NE(graphFlush, flushes.end()) << row.name << ": the new document is flushed";
        EXPECT_EQ(graphFlush->destinationThen, before) << row.name << ": before it has the name";
        if (row.folder) {
            const auto packageFlush = flushOf(temporary.value());
            ASSERT_NE(packageFlush, flushes.end()) << row.name << ": the package's own folder is flushed";
            EXPECT_EQ(packageFlush->destinationThen, before) << row.name;
        }
        ASSERT_FALSE(flushes.empty());
        EXPECT_EQ(flushes.back().path, scratch.root()) << row.name << ": the folder holding the name, last";
        EXPECT_EQ(flushes.back().destinationThen, bytesOf("new")) << row.name;
    }
}

// A save killed midway leaves its hidden workspace beside the document: the next save (or opening) of that
// document removes it, and never the workspace of a save still running, another document's, a link or the
// document itself.
TEST(PackageFiles, StaleTemporariesOfADocumentGoAndLiveOnesStay) {
    Scratch scratch;
    const fs::path document = scratch / "doc.lattix";
    writeBytes(document, bytesOf("doc"));
    writeBytes(scratch / ".doc.lattix.0123456789ab/document", bytesOf("killed save"));
    writeBytes(scratch / ".doc.lattix.0123456789ab.Xy12Z9", bytesOf("killed archive writer"));
    writeBytes(scratch / ".doc.lattix.ba9876543210", bytesOf("killed save of an earlier version"));
    writeBytes(scratch / ".other.lattix.0123456789ab/document", bytesOf("another document's"));
    writeBytes(scratch / ".doc.lattix.notatemporary", bytesOf("not a temporary"));
    writeBytes(scratch / "outside/kept", bytesOf("kept"));
    fs::create_directory_symlink(scratch / "outside", scratch / ".doc.lattix.fedcba987654");
    KEResult<LockedTemporarySibling> made = LockedTemporarySibling::make(document);
    ASSERT_TRUE(made.ok());
    std::optional<LockedTemporarySibling> running(std::move(made).value());
    writeBytes(running->file(), bytesOf("running save"));

    // Without the document itself, what is beside it may be its only copy: nothing goes.
    EXPECT_TRUE(removeStaleTemporarySiblings(scratch / "missing.lattix").empty());
    std::vector<fs::path> removed = removeStaleTemporarySiblings(document);
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed, (std::vector<fs::path>{scratch / ".doc.lattix.0123456789ab",
                                              scratch / ".doc.lattix.0123456789ab.Xy12Z9",
                                              scratch / ".doc.lattix.ba9876543210"}));
    EXPECT_EQ(readBytes(running->file()), bytesOf("running save"));
    EXPECT_EQ(readBytes(scratch / "outside/kept"), bytesOf("kept"));
    EXPECT_TRUE(fs::is_symlink(scratch / ".doc.lattix.fedcba987654"));
    EXPECT_TRUE(fs::exists(scratch / ".other.lattix.0123456789ab"));
    EXPECT_TRUE(fs::exists(scratch / ".doc.lattix.notatemporary"));
    EXPECT_EQ(readBytes(document), bytesOf("doc"));

    // Every document's, in a folder of documents.
    EXPECT_EQ(removeStaleTemporariesIn(scratch.root()),
              (std::vector<fs::path>{scratch / ".other.lattix.0123456789ab"}));
    // The workspace goes with its save.
    const fs::path workspace = running->folder();
    running.reset();
    EXPECT_FALSE(fs::exists(workspace));
}

TEST(PackageFiles, WholeReadsAreCapped) {
    Scratch scratch;
    writeBytes(scratch / "p/ten", Bytes(10, 'x'));
    const KEError tooLarge{"test", 1, "too large", {}};
    EXPECT_EQ(readMemberFile(scratch / "p", "ten", 10, tooLarge).value().size(), 10u);
    EXPECT_EQ(readMemberFile(scratch / "p", "ten", 9, tooLarge).error(), tooLarge);
}

// A bookmark names the one file following it reads: "relative" beside the document where it has a folder,
// else an absolute "path"; anything else names nothing.
TEST(PackageFiles, ABookmarksFileToFollow) {
    const std::optional<std::string> folder = "/docs/a/b.kelvo";
    const struct {
        const char* bookmark;
        std::optional<std::string> folder;
        std::optional<std::string> file;
    } cases[] = {
        {R"({"path": "/nonexistent/secret.png", "relative": "outside/secret.png"})", folder,
         "/docs/a/b.kelvo/outside/secret.png"},
        {R"({"path": "/nonexistent/secret.png", "relative": "../x/./y.png"})", folder, "/docs/a/x/y.png"},
        {R"({"path": "/p/../q.png", "relative": "r.png"})", std::nullopt, "/q.png"},
        {R"({"path": "relative/only.png"})", folder, std::nullopt},
        {R"({"path": 7, "relative": ["r.png"]})", folder, std::nullopt},
        {R"(["/not/an/object.png"])", folder, std::nullopt},
        {"not json", folder, std::nullopt},
    };
    for (const auto& each : cases) {
        const std::string text = each.bookmark;
        const std::vector<std::uint8_t> bytes(text.begin(), text.end());
        EXPECT_EQ(bookmarkFileToFollow(bytes, each.folder), each.file) << text;
    }
}

} // namespace
