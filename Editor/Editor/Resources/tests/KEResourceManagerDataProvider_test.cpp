#include "Resources/KEResourceManagerDataProvider.h"

#include "KEResourceTestFixture.h"
#include "KEResourceTestMedia.h"

#include "Outcome/KELog.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using kelvo::testing::TemporaryFolder;
using Provider = KEResourceManagerDataProvider;

std::string readAll(KDocumentInputStream& stream, bool* failed = nullptr) {
    std::string text;
    std::uint8_t buffer[256];
    for (;;) {
        KEResult<std::size_t> count = stream.read(buffer, sizeof buffer);
        if (!count) {
            if (failed) {
                *failed = true;
            }
            return text;
        }
        if (count.value() == 0) {
            return text;
        }
        text.append(reinterpret_cast<const char*>(buffer), count.value());
    }
}

// "<folder>/Doc.lattix" holding "graph" and "resources/42.png".
std::string makeZippedDocument(const TemporaryFolder& folder) {
    std::filesystem::create_directories(folder / "pack/resources");
    kelvo::testing::writeFile(folder / "pack/graph", "_version: 112\n");
    kelvo::testing::writeFile(folder / "pack/resources/42.png", "member bytes");
    const std::string command = "cd '" + (folder / "pack") + "' && zip -qr ../Doc.lattix graph resources";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return folder / "Doc.lattix";
}

KEResourceInfoRef infoIn(const std::string& path, std::optional<std::string> documentType) {
    return KEResourceInfo::newWithOpaque(42, KEResourceType::Image, 3, {}, 1, 0, "42.png", std::move(documentType),
                                         {{KEResourceURLType::File, path}});
}

TEST(KEResourceManagerDataProvider, PathsSplitAtTheFirstMarker) {
    const auto split = Provider::documentURLFromResourcePath("/a/Doc.lattix/resources/42.png", "lattix");
    ASSERT_TRUE(split);
    EXPECT_EQ(split->documentURL, "/a/Doc.lattix");
    EXPECT_EQ(split->resourcePath, "resources/42.png");

    const auto twice = Provider::documentURLFromResourcePath("/a/A.lattix/resources/B.lattix/resources/1.png", "lattix");
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->documentURL, "/a/A.lattix");
    EXPECT_EQ(twice->resourcePath, "resources/B.lattix/resources/1.png");

    EXPECT_FALSE(Provider::documentURLFromResourcePath("/a/Doc.kelvo/resources/42.png", "lattix"));
    EXPECT_FALSE(Provider::documentURLFromResourcePath("/a/Doc.lattix/resources", "lattix"));
    EXPECT_FALSE(Provider::documentURLFromResourcePath("/a/Doc.lattix/resources/", "lattix"));
}

TEST(KEResourceManagerDataProvider, AMemberOfAZippedDocumentIsStreamedFromTheArchive) {
    TemporaryFolder folder;
    const std::string document = makeZippedDocument(folder);
    Provider provider;
    auto stream = provider.inputStreamForFileAtPath(document + "/resources/42.png",
                                                    *infoIn(document + "/resources/42.png", KDocumentTypeZipComposition));
    EXPECT_EQ(readAll(*stream), "member bytes");
}

TEST(KEResourceManagerDataProvider, EveryOtherPathAndEveryFailureStreamsThePathItself) {
    TemporaryFolder folder;
    const std::string document = makeZippedDocument(folder);
    kelvo::testing::writeFile(folder / "plain.png", "plain bytes");
    Provider provider;
    struct Row {
        std::string path;
        std::optional<std::string> type;
        const char* logged;
        const char* contents; // null: the stream fails
    };
    const Row rows[] = {
        {folder / "plain.png", std::nullopt, nullptr, "plain bytes"},
        {folder / "plain.png", std::string(KDocumentTypeComposition), nullptr, "plain bytes"},
        {document + "/resources/missing.png", std::string(KDocumentTypeZipComposition),
         "Failed to get a stream for resource resources/missing.png in document", nullptr},
        {folder / "plain.png", std::string(KDocumentTypeZipComposition),
         "Failed to get document path and resource path from", "plain bytes"},
    };
    for (const Row& row : rows) {
        KELogCapture log;
        auto stream = provider.inputStreamForFileAtPath(row.path, *infoIn(row.path, row.type));
        bool failed = false;
        const std::string contents = readAll(*stream, &failed);
        EXPECT_EQ(failed, row.contents == nullptr) << row.path;
        if (row.contents) {
            EXPECT_EQ(contents, row.contents);
        }
        if (row.logged) {
            EXPECT_EQ(log.count(row.logged), 1u) << row.path;
        }
    }
}

} // namespace
