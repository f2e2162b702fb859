// The confined file access of the document containers: which member paths are plain, and moving a
// finished temporary file or folder into place.

#include "Docstore/package_files.h"

#include "docstore_test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>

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

TEST(PackageFiles, WholeReadsAreCapped) {
    Scratch scratch;
    writeBytes(scratch / "p/ten", Bytes(10, 'x'));
    const KEError tooLarge{"test", 1, "too large", {}};
    EXPECT_EQ(readMemberFile(scratch / "p", "ten", 10, tooLarge).value().size(), 10u);
    EXPECT_EQ(readMemberFile(scratch / "p", "ten", 9, tooLarge).error(), tooLarge);
}

} // namespace
