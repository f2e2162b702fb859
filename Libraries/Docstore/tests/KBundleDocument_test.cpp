// KBundleDocument: the folder tree written from flat member paths, what counts as a member of a package
// folder (regular files, not symbolic links), and copying a package.

#include "Docstore/KBundleDocument.h"

#include "docstore_test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace docstore_testing;

// Saves the members as a package at `url` through a save context.
KEResult<void> savePackage(const std::vector<std::pair<std::string, Bytes>>& members, const fs::path& url) {
    KBundleDocument document;
    KEResult<std::unique_ptr<KDocumentSaveContext>> context = document.beginSaveToURL(url);
    EXPECT_TRUE(context.ok());
    for (const auto& [path, bytes] : members) {
        document.addFileData(bytes, false, path, *context.value());
    }
    return document.completeSave(*context.value(), url);
}

TEST(KBundleDocument, FolderTreeFromMemberPaths) {
    struct Row {
        const char* label;
        std::vector<std::pair<std::string, Bytes>> members;
        std::vector<std::string> tree;
    };
    const Row rows[] = {
        {"top files and one resource folder",
         {{"graph", bytesOf("g")}, {"info.json", bytesOf("{}")}, {"resources/a.png", bytesOf("a")}},
         {"P.kelvo", "P.kelvo/graph", "P.kelvo/info.json", "P.kelvo/resources", "P.kelvo/resources/a.png"}},
        {"two folder levels",
         {{"a/b/c", bytesOf("c")}},
         {"P.kelvo", "P.kelvo/a", "P.kelvo/a/b", "P.kelvo/a/b/c"}},
        {"a folder replaces a file of its name",
         {{"resources", bytesOf("file")}, {"resources/x", bytesOf("x")}},
         {"P.kelvo", "P.kelvo/resources", "P.kelvo/resources/x"}},
        {"no members", {}, {"P.kelvo"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        Scratch scratch;
        ASSERT_TRUE(savePackage(row.members, scratch / "P.kelvo").ok());
        EXPECT_EQ(scratch.contents(), row.tree);
    }
}

TEST(KBundleDocument, CanvasPackageOpensAsAPackage) {
    Scratch scratch;
    writeBytes(scratch / "C.canvas-kelvo/graph", bytesOf("g"));
    KEResult<std::unique_ptr<KDocument>> opened =
        KDocument::openWithContentsOfURL(scratch / "C.canvas-kelvo", KDocumentTypeCanvasComposition);
    ASSERT_TRUE(opened.ok());
    ASSERT_NE(dynamic_cast<KBundleDocument*>(opened.value().get()), nullptr);
    EXPECT_EQ(opened.value()->pathExtension(), "kelvo");
}

TEST(KBundleDocument, SymbolicLinksInsideAPackageAreNotMembers) {
    Scratch scratch;
    writeBytes(scratch / "secret/key", bytesOf("secret"));
    writeBytes(scratch / "P.kelvo/graph", bytesOf("g"));
    writeBytes(scratch / "P.kelvo/resources/a.png", bytesOf("a"));
    fs::create_symlink(scratch / "secret/key", scratch / "P.kelvo/resources/link.png");
    fs::create_directory_symlink(scratch / "secret", scratch / "P.kelvo/linked");
    KEResult<std::unique_ptr<KBundleDocument>> opened =
        KBundleDocument::openWithContentsOfURL(scratch / "P.kelvo");
    ASSERT_TRUE(opened.ok());
    KBundleDocument& document = *opened.value();
    EXPECT_EQ(document.filenames(), (std::set<std::string>{"graph", "resources/a.png"}));
    for (const char* name : {"resources/link.png", "linked/key", "../secret/key"}) {
        EXPECT_FALSE(document.readDataForFilename(name).ok()) << name;
        KEResult<std::unique_ptr<KDocumentInputStream>> stream = document.inputStreamForFilename(name);
        ASSERT_TRUE(stream.ok());
        std::uint8_t byte = 0;
        EXPECT_FALSE(stream.value()->read(&byte, 1).ok()) << name;
    }

    // A copy holds the members only.
    ASSERT_TRUE(document.writeKelvoBundleToURL(scratch / "Copy.kelvo").ok());
    EXPECT_TRUE(fs::is_regular_file(scratch / "Copy.kelvo/resources/a.png"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(scratch / "Copy.kelvo/resources/link.png")));
    EXPECT_FALSE(fs::exists(scratch / "Copy.kelvo/linked"));
    EXPECT_EQ(document.writeKelvoBundleToURL(scratch / "Copy.kelvo").error().code, EEXIST);
}

TEST(KBundleDocument, OpeningAFolderThatCannotBeListedFails) {
    Scratch scratch;
    const KEResult<std::unique_ptr<KBundleDocument>> missing =
        KBundleDocument::openWithContentsOfURL(scratch / "Missing.kelvo");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().code, ENOENT);
    const KEResult<std::unique_ptr<KBundleDocument>> none = KBundleDocument::openWithContentsOfURL({});
    ASSERT_TRUE(none.ok());
    EXPECT_EQ(none.value(), nullptr);
}

TEST(KBundleDocument, PackagesBeyondTheLimitsAreNotOpened) {
    Scratch scratch;
    fs::path deep = scratch / "Deep.kelvo";
    for (std::size_t level = 0; level <= KBundleDocument::kMaxFolderDepth; ++level) {
        deep /= "d";
    }
    fs::create_directories(deep);
    const KEResult<std::unique_ptr<KBundleDocument>> opened =
        KBundleDocument::openWithContentsOfURL(scratch / "Deep.kelvo");
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().code, 5);
}

} // namespace
