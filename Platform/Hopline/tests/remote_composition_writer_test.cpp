#include "Hopline/remote_composition_writer.h"

#include "Hopline/channel.h"
#include "Hopline/remote_device_protocol.h"

#include "Dispatch/serial_queue.h"
#include "Docstore/KDocument.h"
#include "Docstore/KZipDocument.h"

#include "tree_paths.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using kelvo::hopline::KNFrame;
using kelvo::hopline::KNRemoteCompositionWriter;
using kelvo::hopline::KNSocketChannel;

const fs::path kCounterToggle = kelvo::testing::sourcePath(KELVO_EXAMPLES_DIR) / "counter_toggle";

TEST(KNArchiveCompositionPackage, PacksThePackageUnderItsName) {
    auto archive = kelvo::hopline::KNArchiveCompositionPackage(kCounterToggle, "Counter");
    ASSERT_TRUE(archive.ok()) << archive.error().message;
    const fs::path folder = KDocument::randomTempURLForWriting();
    fs::create_directories(folder);
    const fs::path file = folder / "sent.lattix";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(archive.value().data()),
               static_cast<std::streamsize>(archive.value().size()));
    auto opened = KZipDocument::openWithContentsOfURL(file);
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    EXPECT_EQ(opened.value()->documentPrefixInZip(), "Counter.kelvo/");
    fs::remove_all(folder);
}

TEST(KNArchiveCompositionPackage, RefusesAMissingFolder) {
    EXPECT_FALSE(kelvo::hopline::KNArchiveCompositionPackage(kCounterToggle / "missing", "x").ok());
}

// A device end that answers the composition frame as `answer` says, or hangs up.
struct Transfer {
    int ends[2] = {-1, -1};
    kelvo::dispatch::SerialQueue queue{"test.transfer"};
    std::shared_ptr<KNSocketChannel> editor;
    std::shared_ptr<KNSocketChannel> device;
    std::promise<std::optional<KEError>> result;

    Transfer(std::function<void(KNSocketChannel&, const KNFrame&)> answer) {
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
        editor = std::make_shared<KNSocketChannel>(ends[0], KNSocketChannel::Options{});
        KNSocketChannel::Options deviceOptions;
        deviceOptions.maxPayload = kelvo::hopline::kKNMaxCompositionBytes;
        device = std::make_shared<KNSocketChannel>(ends[1], deviceOptions);
        device->setFrameHandler(kelvo::hopline::KNFrameTypeComposition, &queue,
                                [this, answer](const KNFrame& frame) { answer(*device, frame); });
        editor->start();
        device->start();
    }
    std::optional<KEError> send() {
        auto writer = KNRemoteCompositionWriter::initWithCompositionPackage(kCounterToggle, "Counter");
        writer->sendCompositionOverChannel(editor, queue,
                                           [this](std::optional<KEError> error) { result.set_value(error); });
        auto future = result.get_future();
        EXPECT_EQ(future.wait_for(10s), std::future_status::ready);
        return future.get();
    }
};

TEST(KNRemoteCompositionWriter, SucceedsWhenTheDeviceAnswersWithNoError) {
    std::size_t received = 0;
    Transfer transfer([&](KNSocketChannel& device, const KNFrame& frame) {
        received = frame.payload.size();
        device.sendFrame(kelvo::hopline::KNFrameTypeCompositionResult, frame.tag + 1, {'x'}); // another tag
        device.sendFrame(kelvo::hopline::KNFrameTypeCompositionResult, frame.tag, {});
    });
    EXPECT_EQ(transfer.send(), std::nullopt);
    EXPECT_GT(received, 0u);
}

TEST(KNRemoteCompositionWriter, PassesOnTheDevicesError) {
    Transfer transfer([](KNSocketChannel& device, const KNFrame& frame) {
        device.sendFrame(kelvo::hopline::KNFrameTypeCompositionResult, frame.tag, {'b', 'a', 'd'});
    });
    const std::optional<KEError> error = transfer.send();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->message, "bad");
}

TEST(KNRemoteCompositionWriter, FailsWhenTheDeviceHangsUpFirst) {
    Transfer transfer([](KNSocketChannel& device, const KNFrame&) { device.close(); });
    const std::optional<KEError> error = transfer.send();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->message, "The device went away before it answered");
}

} // namespace
