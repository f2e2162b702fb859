#include "Editor/KERecentDocuments.h"

#include "Document/tests/KEDocumentTestSupport.h"

#include "Preferences/preferences.h"

#include <gtest/gtest.h>

#include <QDir>

namespace {

class RecentDocumentsTest : public testing::Test {
  protected:
    void SetUp() override {
        kelvo::preferences::KEPreferences::useStoreFile((folder_.path() / "preferences.ini").string());
    }
    kedocumenttest::TemporaryFolder folder_;
};

TEST_F(RecentDocumentsTest, TheMostRecentComesFirstOnceAndTheListIsBounded) {
    EXPECT_TRUE(KERecentDocuments::paths().empty());
    KERecentDocuments::noteDocument("/a/One.lattix");
    KERecentDocuments::noteDocument("/a/Two.kelvo/");
    KERecentDocuments::noteDocument("/a/./One.lattix");
    EXPECT_EQ(KERecentDocuments::paths(), (std::vector<std::string>{"/a/One.lattix", "/a/Two.kelvo"}));
    for (int i = 0; i < 20; ++i) {
        KERecentDocuments::noteDocument("/b/" + std::to_string(i) + ".lattix");
    }
    const std::vector<std::string> paths = KERecentDocuments::paths();
    ASSERT_EQ(paths.size(), KERecentDocuments::kMaximumCount);
    EXPECT_EQ(paths.front(), "/b/19.lattix");
    KERecentDocuments::clear();
    EXPECT_TRUE(KERecentDocuments::paths().empty());
}

// A path that is not UTF-8 comes back from the stored list as its bytes, two such paths as two, beside paths
// that are text.
TEST_F(RecentDocumentsTest, PathsThatAreNotUtf8ComeBackAsTheirBytes) {
    const std::string first("/a/caf\xE9 \xFF.lattix");
    const std::string second("/a/caf\xE8 100%.lattix");
    KERecentDocuments::noteDocument("/a/caf\xC3\xA9.lattix");
    KERecentDocuments::noteDocument(second);
    KERecentDocuments::noteDocument(first);
    EXPECT_EQ(KERecentDocuments::paths(), (std::vector<std::string>{first, second, "/a/caf\xC3\xA9.lattix"}));
    // As a later start reads them.
    kelvo::preferences::KEPreferences::useStoreFile((folder_.path() / "preferences.ini").string());
    EXPECT_EQ(KERecentDocuments::paths(), (std::vector<std::string>{first, second, "/a/caf\xC3\xA9.lattix"}));
}

TEST_F(RecentDocumentsTest, AStoredListKeepsOnlyAbsolutePaths) {
    kelvo::preferences::KEPreferences::setRecentDocumentURLs({"relative.lattix", "", "/ok.lattix"});
    EXPECT_EQ(KERecentDocuments::paths(), std::vector<std::string>{"/ok.lattix"});
}

// A stored list of any length (the user's file, another program's) is read and kept as the first ten
// distinct paths: the rest goes from the preferences too, and is not written back with every later change.
TEST_F(RecentDocumentsTest, AStoredListOfAnyLengthIsKeptAsTenDistinctPaths) {
    std::vector<std::string> stored{"/first.lattix", "/first.lattix"};
    for (int i = 0; i < 5000; ++i) {
        stored.push_back("/many/" + std::to_string(i) + ".lattix");
    }
    kelvo::preferences::KEPreferences::setRecentDocumentURLs(stored);
    const std::vector<std::string> paths = KERecentDocuments::paths();
    ASSERT_EQ(paths.size(), KERecentDocuments::kMaximumCount);
    EXPECT_EQ(paths[0], "/first.lattix");
    EXPECT_EQ(paths[1], "/many/0.lattix");
    EXPECT_EQ(paths.back(), "/many/8.lattix");
    EXPECT_EQ(kelvo::preferences::KEPreferences::recentDocumentURLs(), paths);

    KERecentDocuments::noteDocument("/new.lattix");
    const std::vector<std::string> noted = kelvo::preferences::KEPreferences::recentDocumentURLs();
    ASSERT_EQ(noted.size(), KERecentDocuments::kMaximumCount);
    EXPECT_EQ(noted.front(), "/new.lattix");
    EXPECT_EQ(noted.back(), "/many/7.lattix");
}

TEST_F(RecentDocumentsTest, PathWithLastTwoDirectories) {
    const std::pair<std::string, std::string> cases[] = {
        {"/Users/ann/Documents/Proto.lattix", "ann/Documents"},
        {"/Users/Proto.lattix", "/Users"},
        {"/Proto.lattix", ""},
        {"~/Proto.lattix",
         KERecentDocuments::pathWithLastTwoDirectories(QDir::homePath().toStdString() + "/Proto.lattix")},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(KERecentDocuments::pathWithLastTwoDirectories(path), expected) << path;
    }
}

// Open Recent names a document by its name and folders; a folder and an archive of one name in one folder
// would read the same, so both lines then give the whole file name.
TEST_F(RecentDocumentsTest, MenuTitlesTellDocumentsOfOneNameApart) {
    const std::string dash = " \xE2\x80\x94 ";
    const struct {
        const char* name;
        std::vector<std::string> paths;
        std::vector<std::string> expected;
    } cases[] = {
        {"plain names",
         {"/Users/ann/Proto.lattix", "/Proto.lattix"},
         {"Proto" + dash + "Users/ann", "Proto"}},
        {"a folder and an archive of one name",
         {"/home/ann/work/tap_button", "/home/ann/work/tap_button.lattix", "/home/ann/work/other.lattix"},
         {"tap_button" + dash + "ann/work", "tap_button.lattix" + dash + "ann/work",
          "other" + dash + "ann/work"}},
        {"one name in two folders",
         {"/a/b/Proto.lattix", "/a/c/Proto.lattix"},
         {"Proto" + dash + "a/b", "Proto" + dash + "a/c"}},
        {"nothing", {}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KERecentDocuments::menuTitles(c.paths), c.expected) << c.name;
    }
}

} // namespace
