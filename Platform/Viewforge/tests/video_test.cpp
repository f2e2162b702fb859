#include "Viewforge/layer_tree.h"
#include "Viewforge/media_store.h"
#include "Viewforge/painter.h"
#include "Viewforge/particles.h"
#include "Viewforge/video_decoder.h"
#include "Viewforge/video_module.h"

#include "hostile_media.h"
#include "letterset_test_fonts.h"
#include "render_test_support.h"
#include "tree_paths.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace kelvo::viewforge {
namespace {

using testing::argb;
using testing::pixelNear;

constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr int kFramesPerSecond = 10;

struct Yuv {
    std::uint8_t y, u, v;
};

const Yuv kYuvBlue{41, 240, 110};

// A 3-second MPEG-4 video in an MP4 file, 10 pictures a second: red for the first second, green for the
// second, blue for the third; `width` pixels wide, and blue throughout from the column `blueFrom` on.
std::vector<std::uint8_t> makeVideo(int width = kWidth, int blueFrom = kWidth) {
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("viewforge-video-test-" + std::to_string(::getpid()) + ".mp4");
    AVFormatContext* format = nullptr;
    avformat_alloc_output_context2(&format, nullptr, "mp4", file.c_str());
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    EXPECT_NE(encoder, nullptr);
    AVStream* stream = avformat_new_stream(format, nullptr);
    AVCodecContext* codec = avcodec_alloc_context3(encoder);
    codec->width = width;
    codec->height = kHeight;
    codec->time_base = {1, kFramesPerSecond};
    codec->framerate = {kFramesPerSecond, 1};
    codec->pix_fmt = AV_PIX_FMT_YUV420P;
    codec->gop_size = 5;
    if (format->oformat->flags & AVFMT_GLOBALHEADER) {
        codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    EXPECT_EQ(avcodec_open2(codec, encoder, nullptr), 0);
    avcodec_parameters_from_context(stream->codecpar, codec);
    stream->time_base = codec->time_base;
    EXPECT_GE(avio_open(&format->pb, file.c_str(), AVIO_FLAG_WRITE), 0);
    EXPECT_EQ(avformat_write_header(format, nullptr), 0);

    AVFrame* frame = av_frame_alloc();
    frame->format = codec->pix_fmt;
    frame->width = width;
    frame->height = kHeight;
    av_frame_get_buffer(frame, 0);
    AVPacket* packet = av_packet_alloc();
    const auto drain = [&] {
        while (avcodec_receive_packet(codec, packet) == 0) {
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            av_interleaved_write_frame(format, packet);
        }
    };
    const Yuv colours[] = {{81, 90, 240}, {145, 54, 34}, kYuvBlue}; // red, green, blue
    for (int index = 0; index < 3 * kFramesPerSecond; ++index) {
        av_frame_make_writable(frame);
        const Yuv colour = colours[index / kFramesPerSecond];
        const int chromaWidth = (width + 1) / 2;
        const int chromaBlueFrom = blueFrom / 2;
        for (int y = 0; y < kHeight; ++y) {
            std::uint8_t* row = frame->data[0] + y * frame->linesize[0];
            std::fill_n(row, blueFrom, colour.y);
            std::fill(row + blueFrom, row + width, kYuvBlue.y);
        }
        for (int y = 0; y < kHeight / 2; ++y) {
            std::uint8_t* u = frame->data[1] + y * frame->linesize[1];
            std::uint8_t* v = frame->data[2] + y * frame->linesize[2];
            std::fill_n(u, chromaBlueFrom, colour.u);
            std::fill_n(v, chromaBlueFrom, colour.v);
            std::fill(u + chromaBlueFrom, u + chromaWidth, kYuvBlue.u);
            std::fill(v + chromaBlueFrom, v + chromaWidth, kYuvBlue.v);
        }
        frame->pts = index;
        avcodec_send_frame(codec, frame);
        drain();
    }
    avcodec_send_frame(codec, nullptr);
    drain();
    av_write_trailer(format);
    avio_closep(&format->pb);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&codec);
    avformat_free_context(format);

    std::ifstream stream_(file, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(stream_)), std::istreambuf_iterator<char>());
    std::filesystem::remove(file);
    return bytes;
}

const std::vector<std::uint8_t>& video() {
    static const std::vector<std::uint8_t> bytes = makeVideo();
    return bytes;
}

const std::uint32_t kRed = argb(255, 0, 0);
const std::uint32_t kGreen = argb(0, 255, 0);
const std::uint32_t kBlue = argb(0, 0, 255);

TEST(KRVideoDecoder, ShowsThePictureOfEachTimeForwardsBackwardsAndBeyondTheEnds) {
    std::unique_ptr<KRVideoDecoder> decoder = KRVideoDecoder::open(video());
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(decoder->width(), kWidth);
    EXPECT_EQ(decoder->height(), kHeight);
    EXPECT_NEAR(decoder->duration(), 3.0, 0.15);
    struct Row {
        double seconds;
        std::uint32_t colour;
    };
    const Row rows[] = {
        {0.0, kRed},  {0.55, kRed},  {1.05, kGreen}, {1.5, kGreen}, {2.95, kBlue}, // forwards
        {0.25, kRed},                                                            // back: a seek
        {2.5, kBlue},                                                            // far ahead: a seek
        {-1.0, kRed},                                                            // before the start
        {60.0, kBlue},                                                           // after the end
        {1.2, kGreen},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.seconds);
        const KRImage* picture = decoder->frameAt(row.seconds);
        ASSERT_NE(picture, nullptr);
        EXPECT_TRUE(pixelNear(*picture, kWidth / 2, kHeight / 2, row.colour, 40));
    }
}

TEST(KRVideoDecoder, APictureWhoseWidthIsNoMultipleOfEightKeepsItsLastColumns) {
    // 662 pixels: neither a multiple of 8 nor of 16. The last 22 columns are blue in every picture.
    constexpr int width = 662;
    constexpr int blueFrom = 640;
    std::unique_ptr<KRVideoDecoder> decoder = KRVideoDecoder::open(makeVideo(width, blueFrom));
    ASSERT_NE(decoder, nullptr);
    ASSERT_EQ(decoder->width(), width);
    struct Row {
        double seconds;
        std::uint32_t left;
    };
    for (const Row& row : {Row{0.5, kRed}, Row{1.5, kGreen}}) {
        SCOPED_TRACE(row.seconds);
        const KRImage* picture = decoder->frameAt(row.seconds);
        ASSERT_NE(picture, nullptr);
        ASSERT_EQ(picture->width(), width);
        for (const int y : {0, kHeight / 2, kHeight - 1}) {
            EXPECT_TRUE(pixelNear(*picture, blueFrom - 20, y, row.left, 40)) << y;
            // The columns up to the last one are the picture's, not left black.
            for (int x = width - 8; x < width; ++x) {
                EXPECT_TRUE(pixelNear(*picture, x, y, kBlue, 40)) << x << "," << y;
            }
        }
    }
}

TEST(KRVideoDecoder, RefusesWhatIsNotAVideo) {
    EXPECT_EQ(KRVideoDecoder::open({}), nullptr);
    EXPECT_EQ(KRVideoDecoder::open(std::vector<std::uint8_t>(1000, 0x47)), nullptr);
    std::vector<std::uint8_t> cut(video().begin(), video().begin() + 200);
    std::unique_ptr<KRVideoDecoder> decoder = KRVideoDecoder::open(cut);
    if (decoder != nullptr) {
        // A file cut short may open; it then gives no picture rather than failing.
        EXPECT_EQ(decoder->frameAt(1.0), nullptr);
    }
}

// A file that names other files or URLs (a streaming manifest or playlist) is no video: opening it
// connects to nothing and opens no file, even where the file it names is a real video.
TEST(KRVideoDecoder, AManifestOrPlaylistOpensNothingItNames) {
    testing::LoopbackListener server;
    ASSERT_TRUE(server.listening());
    const std::filesystem::path named =
        std::filesystem::temp_directory_path() / ("viewforge-named-video-" + std::to_string(::getpid()) + ".mp4");
    {
        std::ofstream out(named, std::ios::binary);
        out.write(reinterpret_cast<const char*>(video().data()), static_cast<std::streamsize>(video().size()));
    }
    testing::OpenWatch watch(named);
    ASSERT_TRUE(watch.watching());
    for (const testing::NestedMediaFile& file : testing::nestedMediaFiles(server.url("/dash/seg.mp4"), named)) {
        SCOPED_TRACE(file.name);
        EXPECT_EQ(KRVideoDecoder::open(std::vector<std::uint8_t>(file.text.begin(), file.text.end())), nullptr);
        EXPECT_EQ(server.accepted(), 0);
        EXPECT_EQ(watch.opens(), 0);
    }
    // The video itself still opens.
    std::unique_ptr<KRVideoDecoder> decoder = KRVideoDecoder::open(video());
    ASSERT_NE(decoder, nullptr);
    EXPECT_NE(decoder->frameAt(1.5), nullptr);
    std::filesystem::remove(named);
}

TEST(KRVideoDecoder, AStillPictureIsAVideoOfOnePicture) {
    KRImage still(8, 8);
    still.fill(kBlue);
    std::unique_ptr<KRVideoDecoder> decoder = KRVideoDecoder::open(testing::pngBytes(still));
    ASSERT_NE(decoder, nullptr);
    for (const double seconds : {0.0, 5.0}) {
        const KRImage* picture = decoder->frameAt(seconds);
        ASSERT_NE(picture, nullptr);
        EXPECT_TRUE(pixelNear(*picture, 4, 4, kBlue, 4));
    }
    // Asked for at another size, it is decoded again at that size.
    const KRImage* smaller = decoder->frameAt(5.0, 4, 2);
    ASSERT_NE(smaller, nullptr);
    EXPECT_EQ(smaller->width(), 4);
    EXPECT_EQ(smaller->height(), 2);
    EXPECT_TRUE(pixelNear(*smaller, 2, 1, kBlue, 4));
}

// Only the picture shown is kept, at the size asked for: another size decodes it again, and no size goes
// past the video's own.
TEST(KRVideoDecoder, DecodesAtTheSizeAskedForWithinItsOwn) {
    std::unique_ptr<KRVideoDecoder> decoder = KRVideoDecoder::open(video());
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(decoder->pictureBytes(), std::size_t{kWidth} * kHeight * 3 / 2); // 4:2:0
    struct Row {
        const char* name;
        double seconds;
        int width, height;
        int shownWidth, shownHeight;
        std::uint32_t colour;
    };
    const Row rows[] = {
        {"smaller than its own", 1.5, 16, 12, 16, 12, kGreen},
        {"the same time at another size", 1.5, 32, 24, 32, 24, kGreen},
        {"larger than its own", 2.5, 1000, 30, kWidth, 30, kBlue},
        {"back, at no size at all", 0.5, 0, -3, 1, 1, kRed},
        {"its own size", 0.5, kWidth, kHeight, kWidth, kHeight, kRed},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const KRImage* picture = decoder->frameAt(row.seconds, row.width, row.height);
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->width(), row.shownWidth);
        EXPECT_EQ(picture->height(), row.shownHeight);
        EXPECT_TRUE(pixelNear(*picture, row.shownWidth / 2, row.shownHeight / 2, row.colour, 40));
    }
}

TEST(KRLoadVideoModule, LoadsTheVideoModuleAndSaysWhyAnotherFileIsNotOne) {
    const KRVideoModuleLoad loaded =
        KRLoadVideoModule(kelvo::testing::builtPath(KELVO_VIDEO_MODULE).string());
    ASSERT_NE(loaded.module, nullptr) << loaded.error;
    EXPECT_EQ(loaded.module->version, kKRVideoModuleVersion);

    struct Row {
        const char* name;
        std::string path;
        std::string error;
    };
    const std::string missing = kelvo::testing::builtPath(KELVO_VIDEO_MODULE).replace_filename("missing.so");
    const Row rows[] = {
        {"no such file", missing, missing},
        {"a library without the entry point", "libc.so.6", "libc.so.6: not a video module"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const KRVideoModuleLoad load = KRLoadVideoModule(row.path);
        EXPECT_EQ(load.module, nullptr);
        EXPECT_NE(load.error.find(row.error), std::string::npos) << load.error;
    }
}

TEST(KRMediaStore, FetchesEachResourceOnceAndForgetsUnusedOnes) {
    testing::FakeResources resources;
    resources.addVideo(7, video());
    KRImage picture(4, 4);
    picture.fill(argb(10, 20, 30));
    resources.addImage(8, testing::pngBytes(picture), 3.0);
    KRMediaStore store(&resources);

    const KRImage* frame = store.videoFrame(7, 1.5);
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(pixelNear(*frame, 1, 1, kGreen, 40));
    ASSERT_NE(store.image(8), nullptr);
    EXPECT_EQ(store.imageScale(8), 3.0);
    EXPECT_EQ(store.image(9), nullptr); // not there
    EXPECT_EQ(store.image(7), nullptr); // a video is no image
    EXPECT_EQ(resources.fetches, 3);
    store.image(9);
    store.videoFrame(7, 2.5);
    EXPECT_EQ(resources.fetches, 3);

    // Unused for long enough, an entry goes; one in use stays.
    for (std::uint64_t frame = 0; frame <= kKRMediaKeptFrames; ++frame) {
        store.image(8);
        store.endFrame();
    }
    store.image(8);
    store.image(9);
    EXPECT_EQ(resources.fetches, 4);
}

// Decoded images share one budget: past it, images that no recent frame drew give way, and what still does
// not fit is not drawn (said once), is not fetched again every frame, and is drawn once there is room.
TEST(KRMediaStore, HoldsTheImagesOfEveryStoreToOneBudget) {
    testing::FakeResources resources;
    for (std::uint64_t id = 1; id <= 4; ++id) {
        KRImage picture(4, 4); // 64 bytes decoded
        picture.fill(argb(static_cast<std::uint8_t>(id * 40), 0, 0));
        resources.addImage(id, testing::pngBytes(picture));
    }
    KRImageBudget budget(2 * 64);
    auto store = std::make_unique<KRMediaStore>(&resources, budget);
    const auto drawFrame = [&store](std::initializer_list<std::uint64_t> ids) {
        std::vector<bool> drawn;
        for (std::uint64_t id : ids) {
            drawn.push_back(store->image(id) != nullptr);
        }
        store->endFrame();
        return drawn;
    };

    ::testing::internal::CaptureStderr();
    EXPECT_EQ(drawFrame({1, 2, 3}), (std::vector<bool>{true, true, false}));
    EXPECT_EQ(drawFrame({1, 2, 3}), (std::vector<bool>{true, true, false}));
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(said,
              "Some images or videos are not drawn: together they would take more than 0 MB once decoded.\n");
    EXPECT_EQ(budget.held(), 128u);
    EXPECT_EQ(resources.fetches, 3); // the refused image is not fetched again while there is no room

    // Image 1 is no longer drawn; a frame later it still keeps its place, two frames later it gives way.
    EXPECT_EQ(drawFrame({2, 4}), (std::vector<bool>{true, false}));
    EXPECT_EQ(drawFrame({2, 4}), (std::vector<bool>{true, true}));
    EXPECT_EQ(budget.held(), 128u);

    // Another store on the same budget finds it full; the first one's images go with it.
    KRMediaStore other(&resources, budget);
    EXPECT_EQ(other.image(1), nullptr);
    store.reset();
    EXPECT_EQ(budget.held(), 0u);
    other.endFrame();
    EXPECT_NE(other.image(1), nullptr); // refused before, drawn once it fits
    EXPECT_EQ(budget.held(), 64u);
}

// Videos hold the same budget as images: an open video what its decoder holds (twice a picture at its own
// size) and the picture it shows at the size asked for. One that does not fit is not drawn, said once with
// the images, and is not fetched again until there is room.
// A progressive JPEG file holds its coefficients while it decodes: they count in the budget then, and are
// given back once it has decoded.
TEST(KRMediaStore, CountsWhatAnImageTakesWhileItDecodes) {
    const KRImage picture(64, 48);
    const std::size_t pixelBytes = 64 * 48 * 4;
    const std::size_t coefficientBytes = (48 + 12 + 12) * 128;
    testing::FakeResources resources;
    resources.addImage(1, testing::jpegBytes(picture));
    resources.addImage(2, testing::jpegBytes(picture, true));
    {
        // Room for the pixels of both, not for the coefficients beside them.
        KRImageBudget budget(2 * pixelBytes);
        KRMediaStore store(&resources, budget);
        ::testing::internal::CaptureStderr();
        EXPECT_NE(store.image(1), nullptr);
        EXPECT_EQ(store.image(2), nullptr);
        (void)::testing::internal::GetCapturedStderr();
        EXPECT_EQ(budget.held(), pixelBytes);
    }
    {
        KRImageBudget budget(pixelBytes + coefficientBytes);
        KRMediaStore store(&resources, budget);
        EXPECT_NE(store.image(2), nullptr);
        EXPECT_EQ(budget.held(), pixelBytes);
    }
    // Decoding alone takes more than the budget: it decodes when it can hold all of it, with nothing else.
    KRImageBudget budget(pixelBytes + coefficientBytes / 2);
    KRMediaStore store(&resources, budget);
    EXPECT_NE(store.image(2), nullptr);
    EXPECT_EQ(budget.held(), pixelBytes);
    KRMediaStore other(&resources, budget);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(other.image(2), nullptr);
    (void)::testing::internal::GetCapturedStderr();
    EXPECT_EQ(budget.held(), pixelBytes);
}

TEST(KRMediaStore, HoldsVideosToTheBudgetOfImages) {
    testing::FakeResources resources;
    for (std::uint64_t id = 1; id <= 3; ++id) {
        resources.addVideo(id, video());
    }
    const std::size_t decoder = 2 * std::size_t{kWidth} * kHeight * 3 / 2;
    const std::size_t shown = 16 * 12 * 4;
    KRImageBudget budget(2 * (decoder + shown) + 100);
    KRMediaStore store(&resources, budget);
    const auto drawFrame = [&store](std::initializer_list<std::uint64_t> ids, int width = 16,
                                    int height = 12) {
        std::vector<bool> drawn;
        for (std::uint64_t id : ids) {
            const KRImage* picture = store.videoFrame(id, 1.5, width, height);
            drawn.push_back(picture != nullptr);
            if (picture != nullptr) {
                EXPECT_EQ(picture->width(), width);
                EXPECT_TRUE(pixelNear(*picture, width / 2, height / 2, kGreen, 40));
            }
        }
        store.endFrame();
        return drawn;
    };

    ::testing::internal::CaptureStderr();
    EXPECT_EQ(drawFrame({1, 2, 3}), (std::vector<bool>{true, true, false}));
    EXPECT_EQ(drawFrame({1, 2, 3}), (std::vector<bool>{true, true, false}));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Some images or videos are not drawn: together they would take more than 0 MB once decoded.\n");
    EXPECT_EQ(budget.held(), 2 * (decoder + shown));
    EXPECT_EQ(resources.fetches, 3);

    // Video 1 is no longer drawn: two frames later it gives way to video 3.
    EXPECT_EQ(drawFrame({2, 3}), (std::vector<bool>{true, false}));
    EXPECT_EQ(drawFrame({2, 3}), (std::vector<bool>{true, true}));
    EXPECT_EQ(budget.held(), 2 * (decoder + shown));

    // A little smaller keeps the picture it has; asked for larger than there is room for, video 2 is not
    // drawn and gives back all it held.
    const std::size_t larger = std::size_t{kWidth} * kHeight * 4;
    EXPECT_EQ(store.videoFrame(2, 1.5, 12, 9)->width(), 16);
    EXPECT_EQ(store.videoFrame(2, 1.5, kWidth, kHeight), nullptr);
    EXPECT_EQ(budget.held(), decoder + shown);
    EXPECT_LT(budget.limit() - budget.held(), decoder + larger);
}

// A video layer's picture is decoded at the size the layer draws it in pixels, by its fill style.
TEST(KRPainter, DecodesAVideoAtTheSizeItIsDrawn) {
    letterset::testing::useTestFonts();
    testing::FakeResources resources;
    resources.addVideo(7, video());
    const std::size_t decoder = 2 * std::size_t{kWidth} * kHeight * 3 / 2;
    struct Row {
        const char* name;
        engine::FloatVec2 size;
        engine::ContentMode mode;
        double scale;
        int width, height; // of the picture decoded
    };
    const Row rows[] = {
        {"stretched", {16.0, 10.0}, engine::ContentMode::Stretch, 2.0, 32, 20},
        {"fitted", {30.0, 12.0}, engine::ContentMode::Fit, 2.0, 32, 24},
        {"filled", {30.0, 12.0}, engine::ContentMode::Fill, 1.0, 30, 23},
        {"larger than the video", {200.0, 150.0}, engine::ContentMode::Stretch, 2.0, kWidth, kHeight},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KRImageBudget budget(std::size_t{1} << 20);
        KRMediaStore media(&resources, budget);
        KRParticleSystems particles;
        KRPainter painter(media, particles);
        engine::RenderLayerHierarchy layer = testing::layerNode(1, engine::RenderLayerType::Video, row.size);
        layer.layer.resourceId = 7;
        layer.layer.contentMode = row.mode;
        layer.layer.video = engine::VideoSettings{};
        layer.layer.video->currentTime = 1.5;
        const KRSize screen{100.0, 80.0};
        KRImage image(static_cast<int>(screen.width * row.scale),
                      static_cast<int>(screen.height * row.scale));
        KRPainter::Options options;
        options.scale = row.scale;
        painter.paint(KRLayerTree(testing::screenWith({layer}), screen), image, options);
        EXPECT_EQ(budget.held(), decoder + static_cast<std::size_t>(row.width) * row.height * 4);
        bool green = false;
        for (int y = 0; y < image.height() && !green; ++y) {
            for (int x = 0; x < image.width() && !green; ++x) {
                green = pixelNear(image, x, y, kGreen, 40);
            }
        }
        EXPECT_TRUE(green);
    }
}

} // namespace
} // namespace kelvo::viewforge
