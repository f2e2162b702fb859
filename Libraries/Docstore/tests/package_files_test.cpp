// The confined file access of the document containers: which member paths are plain, and moving a
// finished temporary file or folder into place.

#include "Docstore/package_files.h"

#include "docstore_test_support.h"

#include <gtest/gtest.h>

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

TEST(PackageFiles, WholeReadsAreCapped) {
    Scratch scratch;
    writeBytes(scratch / "p/ten", Bytes(10, 'x'));
    const KEError tooLarge{"test", 1, "too large", {}};
    EXPECT_EQ(readMemberFile(scratch / "p", "ten", 10, tooLarge).value().size(), 10u);
    EXPECT_EQ(readMemberFile(scratch / "p", "ten", 9, tooLarge).error(), tooLarge);
}

} // namespace
