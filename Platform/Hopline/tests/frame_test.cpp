#include "Hopline/frame.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using kelvo::hopline::KNEncodeFrame;
using kelvo::hopline::KNFrame;
using kelvo::hopline::KNFrameReader;

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// Feeds `stream` in pieces of `piece` bytes and gathers every frame.
std::vector<KNFrame> readInPieces(KNFrameReader& reader, const Bytes& stream, std::size_t piece) {
    std::vector<KNFrame> frames;
    for (std::size_t at = 0; at < stream.size(); at += piece) {
        const std::size_t count = std::min(piece, stream.size() - at);
        auto read = reader.read(std::span<const std::uint8_t>(stream.data() + at, count));
        EXPECT_TRUE(read.ok());
        if (!read) {
            break;
        }
        for (KNFrame& frame : read.value()) {
            frames.push_back(std::move(frame));
        }
    }
    return frames;
}

TEST(KNFrame, HeaderIsTypeTagAndLengthInNetworkOrder) {
    const Bytes encoded = KNEncodeFrame(0x01020304, 0x0A0B0C0D, bytesOf("hi"));
    const Bytes expected{1, 2, 3, 4, 0x0A, 0x0B, 0x0C, 0x0D, 0, 0, 0, 2, 'h', 'i'};
    EXPECT_EQ(encoded, expected);
}

TEST(KNFrameReader, FramesSurviveEverySplitOfTheStream) {
    const Bytes stream = concat({KNEncodeFrame(100, 1, bytesOf("{\"name\":\"a\"}")),
                                 KNEncodeFrame(106, 0, {}), KNEncodeFrame(103, 7, Bytes(3000, 0x5A))});
    for (const std::size_t piece : {std::size_t{1}, std::size_t{5}, std::size_t{12}, std::size_t{13},
                                    std::size_t{4096}, stream.size()}) {
        SCOPED_TRACE("pieces of " + std::to_string(piece));
        KNFrameReader reader;
        const std::vector<KNFrame> frames = readInPieces(reader, stream, piece);
        ASSERT_EQ(frames.size(), 3u);
        EXPECT_EQ(frames[0].type, 100u);
        EXPECT_EQ(frames[0].tag, 1u);
        EXPECT_EQ(frames[0].payload, bytesOf("{\"name\":\"a\"}"));
        EXPECT_EQ(frames[1].type, 106u);
        EXPECT_TRUE(frames[1].payload.empty());
        EXPECT_EQ(frames[2].tag, 7u);
        EXPECT_EQ(frames[2].payload, Bytes(3000, 0x5A));
        EXPECT_EQ(reader.pendingBytes(), 0u);
        EXPECT_TRUE(reader.finish().ok());
    }
}

TEST(KNFrameReader, RefusesAnOversizedFrameFromItsHeaderAlone) {
    KNFrameReader reader(16);
    // Only the header of a frame that claims 4 GiB - 1 bytes: refused before any payload arrives.
    const Bytes header{0, 0, 0, 103, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    auto read = reader.read(header);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().code, kelvo::hopline::KNFrameErrorTooLarge);
    EXPECT_EQ(reader.pendingBytes(), kelvo::hopline::kKNFrameHeaderSize);
    // The reader stays failed, even for a frame that would fit.
    EXPECT_FALSE(reader.read(KNEncodeFrame(1, 0, {})).ok());
    EXPECT_FALSE(reader.finish().ok());
}

TEST(KNFrameReader, TakesAFrameOfExactlyTheLimit) {
    KNFrameReader reader(16);
    auto read = reader.read(KNEncodeFrame(1, 0, Bytes(16, 1)));
    ASSERT_TRUE(read.ok());
    ASSERT_EQ(read.value().size(), 1u);
    EXPECT_EQ(read.value()[0].payload.size(), 16u);
}

TEST(KNFrameReader, AStreamEndingInsideAFrameIsTruncated) {
    const Bytes frame = KNEncodeFrame(103, 2, bytesOf("payload"));
    struct Case {
        const char* name;
        std::size_t keep;
    };
    const Case cases[] = {{"inside the header", 5}, {"after the header", 12}, {"inside the payload", 15}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KNFrameReader reader;
        auto read = reader.read(std::span<const std::uint8_t>(frame.data(), c.keep));
        ASSERT_TRUE(read.ok());
        EXPECT_TRUE(read.value().empty());
        const auto end = reader.finish();
        ASSERT_FALSE(end.ok());
        EXPECT_EQ(end.error().code, kelvo::hopline::KNFrameErrorTruncated);
    }
}

TEST(KNFrameReader, ALargeAnnouncedPayloadIsNotAllocatedBeforeItArrives) {
    KNFrameReader reader(64u << 20);
    const Bytes header{0, 0, 0, 104, 0, 0, 0, 1, 0x03, 0xFF, 0xFF, 0xFF}; // about 64 MiB announced
    auto read = reader.read(header);
    ASSERT_TRUE(read.ok());
    auto more = reader.read(Bytes(10, 0));
    ASSERT_TRUE(more.ok());
    EXPECT_EQ(reader.pendingBytes(), kelvo::hopline::kKNFrameHeaderSize + 10);
}

} // namespace
