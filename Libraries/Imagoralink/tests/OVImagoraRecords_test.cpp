#include "Imagoralink/OVImagoraOperations.h"
#include "Imagoralink/OVImagoraRecords.h"

#include <gtest/gtest.h>

namespace {

TEST(OVImagoraFile, TypeFromTheExactExtension) {
    const std::pair<const char*, std::uint64_t> cases[] = {
        {"photo.jpeg", OVImagoraFile::kImage}, {"a.jpg", OVImagoraFile::kImage}, {"a.png", OVImagoraFile::kImage},
        {"bundle.zip", OVImagoraFile::kZip},   {"movie.mov", OVImagoraFile::kOther},
        {"photo.PNG", OVImagoraFile::kOther},  {"noextension", OVImagoraFile::kOther},
    };
    for (const auto& [name, type] : cases) {
        EXPECT_EQ(OVImagoraFile(name).fileType, type) << name;
    }
}

TEST(OVImagoraRecords, UnsignedValuesFromTextOrNumber) {
    EXPECT_EQ(OVImagoraUnsignedValue("1234"), 1234u);
    EXPECT_EQ(OVImagoraUnsignedValue(42), 42u);
    EXPECT_EQ(OVImagoraUnsignedValue("18446744073709551615"), 18446744073709551615u);
    EXPECT_EQ(OVImagoraUnsignedValue("abc"), 0u);
    EXPECT_EQ(OVImagoraUnsignedValue(-3), 0u);
    EXPECT_EQ(OVImagoraUnsignedValue(nullptr), 0u);
}

TEST(OVImagoraRecentPosts, EveryNodeInAnswerOrderWithNullMainFiles) {
    nlohmann::json nodes = nlohmann::json::array();
    for (int i = 0; i < 12; ++i) {
        nodes.push_back({{"id", std::to_string(i)},
                         {"short_url", "https://i.example/" + std::to_string(i)},
                         {"description", "d"},
                         {"listed", i % 2 == 0},
                         {"imagora_attachments",
                          {{{"imagora_main_file", {{"file_name", "a.png"}}}}, {{"imagora_main_file", nullptr}}}}});
    }
    const nlohmann::json answer{{"u:55", {{"results", {{"nodes", nodes}}}}}};
    const auto posts = OVImagoraRecentPostsOperation::postsFromAnswer(answer, "u:55");
    ASSERT_EQ(posts.size(), 12u);
    EXPECT_EQ(posts[11].identifier, "11");
    EXPECT_EQ(posts[3].url, "https://i.example/3");
    EXPECT_TRUE(posts[0].listed);
    EXPECT_FALSE(posts[1].listed);
    ASSERT_EQ(posts[0].attachments.size(), 2u);
    ASSERT_TRUE(posts[0].attachments[0].mainFile);
    EXPECT_EQ(posts[0].attachments[0].mainFile->fileType, OVImagoraFile::kImage);
    EXPECT_FALSE(posts[0].attachments[1].mainFile);
}

TEST(OVImagoraRecentPosts, AnAnswerWithoutTheSearchTermHasNoPosts) {
    EXPECT_TRUE(OVImagoraRecentPostsOperation::postsFromAnswer({{"u:1", {{"results", {}}}}}, "u:55").empty());
    EXPECT_TRUE(OVImagoraRecentPostsOperation::postsFromAnswer({{"u:55", 3}}, "u:55").empty());
}

TEST(OVImagoraClient, NotificationSubtitleDropsOnlyTheScheme) {
    EXPECT_EQ(OVImagoraClient::postedNotificationSubtitle("https://i.example/p/12?x=https://y"),
              "i.example/p/12?x=https://y");
}

} // namespace
