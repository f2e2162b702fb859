#include "Resources/KEMediaAsset.h"

#include "KEResourceTestMedia.h"
#include "hostile_media.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace kelvo::viewforge::testing;

class KEMediaAssetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("ke-media-asset-" + std::to_string(::getpid()));
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }
    fs::path folder_;
};

// A manifest or playlist stored under a video's name reads nothing it names: no connection, no other file
// opened, even where that file is a real video. Real videos and sounds still read.
TEST_F(KEMediaAssetTest, AManifestOrPlaylistOpensNothingItNames) {
    LoopbackListener server;
    ASSERT_TRUE(server.listening());
    const fs::path named = folder_ / "secret.mp4";
    ASSERT_TRUE(kelvo::testing::writeVideo(named.string(), 32, 24, 1.0));
    OpenWatch watch(named);
    ASSERT_TRUE(watch.watching());
    for (const NestedMediaFile& file : nestedMediaFiles(server.url("/dash/seg.mp4"), named)) {
        SCOPED_TRACE(file.name);
        const fs::path path = folder_ / "v.mp4";
        kelvo::testing::writeFile(path.string(), file.text);
        EXPECT_FALSE(KELoadVideoAsset(path.string()));
        EXPECT_FALSE(KEProbeMedia(path.string(), KEMediaKind::Video));
        EXPECT_FALSE(KELoadSoundAsset(path.string()));
        EXPECT_EQ(server.accepted(), 0);
        EXPECT_EQ(watch.opens(), 0);
    }

    const std::optional<KEVideoAsset> video = KELoadVideoAsset(named.string());
    ASSERT_TRUE(video);
    EXPECT_EQ(video->width, 32);
    EXPECT_NE(video->previewImage, nullptr);
    const fs::path movie = folder_ / "clip.mov";
    ASSERT_TRUE(kelvo::testing::writeVideo(movie.string(), 16, 16, 0.5));
    EXPECT_TRUE(KEProbeMedia(movie.string(), KEMediaKind::Video));
    const fs::path sound = folder_ / "tone.wav";
    ASSERT_TRUE(kelvo::testing::writeSound(sound.string(), 0.5));
    const std::optional<KESoundAsset> tone = KELoadSoundAsset(sound.string());
    ASSERT_TRUE(tone);
    EXPECT_NEAR(tone->duration, 0.5, 0.05);
    // A name that reads as a URL is still the file's.
    const fs::path odd = folder_ / "http:tone.wav";
    fs::copy_file(sound, odd);
    EXPECT_TRUE(KELoadSoundAsset(odd.string()));
}

} // namespace
