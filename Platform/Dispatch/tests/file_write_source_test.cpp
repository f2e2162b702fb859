#include "Dispatch/file_write_source.h"
#include "Dispatch/serial_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

using kelvo::dispatch::FileWriteSource;
using kelvo::dispatch::SerialQueue;
namespace fs = std::filesystem;

constexpr auto kWritePatience = std::chrono::seconds(20);

class TemporaryFolder {
  public:
    TemporaryFolder() {
        std::string pattern = (fs::temp_directory_path() / "file-write-source-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot make a temporary folder");
        }
        path_ = pattern;
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

void writeFile(const fs::path& path, const std::string& contents) {
    std::ofstream(path) << contents;
}

std::string readFile(const fs::path& path) {
    std::ostringstream contents;
    contents << std::ifstream(path).rdbuf();
    return contents.str();
}

// Watches one folder or file and a separate fence file on the same serial queue. The monitor reads events
// in the order the kernel reports them and schedules runs on the queue in that order, so once the fence's
// handler has seen a new token written into it, every run that earlier changes caused has run too.
class WatchFixture : public testing::Test {
  protected:
    void SetUp() override {
        fencePath_ = fences_.path() / "fence";
        writeFile(fencePath_, "");
        fence_ = FileWriteSource::watch(fencePath_.string(), queue_, [this] {
            if (fenceReached_ && readFile(fencePath_) == std::to_string(fenceToken_)) {
                fenceReached_->set_value();
                fenceReached_.reset();
            }
        });
        ASSERT_NE(fence_, nullptr);
    }

    std::unique_ptr<FileWriteSource> watchCounting(const fs::path& path) {
        return FileWriteSource::watch(path.string(), queue_, [this] { ++runs_; });
    }

    // The number of runs caused by everything done before the call.
    int runsAfterChanges() {
        std::future<void> reached;
        queue_.sync([&] {
            ++fenceToken_;
            fenceReached_.emplace();
            reached = fenceReached_->get_future();
        });
        writeFile(fencePath_, std::to_string(fenceToken_));
        EXPECT_EQ(reached.wait_for(kWritePatience), std::future_status::ready);
        int runs = 0;
        queue_.sync([&] { runs = runs_; });
        return runs;
    }

    TemporaryFolder folder_;
    TemporaryFolder fences_;
    SerialQueue queue_{"test.file-events"};
    fs::path fencePath_;
    std::unique_ptr<FileWriteSource> fence_;
    // Touched only on queue_, or while queue_ waits in sync.
    int fenceToken_ = 0;
    std::optional<std::promise<void>> fenceReached_;
    int runs_ = 0;
};

TEST_F(WatchFixture, AFolderReportsEntriesAddedRemovedAndRenamed) {
    auto source = watchCounting(folder_.path());
    ASSERT_NE(source, nullptr);
    struct Change {
        const char* name;
        std::function<void(const fs::path&)> apply;
    };
    const Change changes[] = {
        {"file created", [](const fs::path& folder) { writeFile(folder / "a", "1"); }},
        {"folder created", [](const fs::path& folder) { fs::create_directory(folder / "sub"); }},
        {"renamed within", [](const fs::path& folder) { fs::rename(folder / "a", folder / "b"); }},
        {"removed", [](const fs::path& folder) { fs::remove(folder / "b"); }},
        {"saved by rename from outside",
         [this](const fs::path& folder) {
             writeFile(fences_.path() / "draft", "2");
             fs::rename(fences_.path() / "draft", folder / "saved");
         }},
    };
    int before = runsAfterChanges();
    for (const Change& change : changes) {
        change.apply(folder_.path());
        const int after = runsAfterChanges();
        EXPECT_GT(after, before) << change.name;
        before = after;
    }
}

TEST_F(WatchFixture, AFolderIgnoresChangesInsideItsEntries) {
    writeFile(folder_.path() / "document", "1");
    fs::create_directory(folder_.path() / "sub");
    auto source = watchCounting(folder_.path());
    ASSERT_NE(source, nullptr);
    writeFile(folder_.path() / "document", "changed contents");
    writeFile(folder_.path() / "sub" / "inner", "added in a subfolder");
    EXPECT_EQ(runsAfterChanges(), 0);
}

TEST_F(WatchFixture, AFolderWithAFilterCountsOnlyTheEntriesItConcerns) {
    std::vector<std::string> asked;
    auto source = FileWriteSource::watch(
        folder_.path().string(), queue_, [this] { ++runs_; },
        [&asked](std::string_view name) {
            asked.emplace_back(name); // the monitor's thread, while the test writes nothing it reads
            return !name.starts_with('.');
        });
    ASSERT_NE(source, nullptr);
    struct Change {
        const char* name;
        std::function<void(const fs::path&)> apply;
        bool counts;
    };
    const Change changes[] = {
        {"hidden file created", [](const fs::path& folder) { writeFile(folder / ".draft", "1"); }, false},
        {"hidden renamed to hidden", [](const fs::path& folder) { fs::rename(folder / ".draft", folder / ".other"); }, false},
        {"hidden removed", [](const fs::path& folder) { fs::remove(folder / ".other"); }, false},
        {"visible created", [](const fs::path& folder) { writeFile(folder / "document", "1"); }, true},
        {"visible removed", [](const fs::path& folder) { fs::remove(folder / "document"); }, true},
    };
    int before = runsAfterChanges();
    for (const Change& change : changes) {
        change.apply(folder_.path());
        const int after = runsAfterChanges();
        EXPECT_EQ(after > before, change.counts) << change.name;
        before = after;
    }
    queue_.sync([] {});
    EXPECT_NE(std::find(asked.begin(), asked.end(), ".draft"), asked.end());
}

TEST_F(WatchFixture, AFileReportsContentWrites) {
    const fs::path file = folder_.path() / "watched";
    writeFile(file, "1");
    auto source = watchCounting(file);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(runsAfterChanges(), 0);
    std::ofstream(file, std::ios::app) << "more";
    EXPECT_GE(runsAfterChanges(), 1);
}

TEST_F(WatchFixture, WritesWhilePendingAreMergedIntoOneRun) {
    auto source = watchCounting(folder_.path());
    ASSERT_NE(source, nullptr);
    std::promise<void> release;
    queue_.async([gate = release.get_future().share()] { gate.wait(); }); // hold the queue
    for (int i = 0; i < 20; ++i) {
        writeFile(folder_.path() / std::to_string(i), "");
    }
    // Give the monitor time to see them all while the queue is held; merging needs no exact timing.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    release.set_value();
    const int runs = runsAfterChanges();
    EXPECT_GE(runs, 1);
    EXPECT_LT(runs, 20);
}

TEST_F(WatchFixture, NoRunAfterCancel) {
    auto source = watchCounting(folder_.path());
    ASSERT_NE(source, nullptr);
    writeFile(folder_.path() / "a", "");
    const int before = runsAfterChanges();
    EXPECT_GE(before, 1);
    source->cancel();
    writeFile(folder_.path() / "b", "");
    EXPECT_EQ(runsAfterChanges(), before);
    source.reset(); // a second cancel is harmless
}

TEST_F(WatchFixture, TwoSourcesOnOnePathBothRunAndCancelApart) {
    auto first = watchCounting(folder_.path());
    auto second = watchCounting(folder_.path());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    writeFile(folder_.path() / "a", "");
    EXPECT_GE(runsAfterChanges(), 2);
    first.reset();
    const int before = runsAfterChanges();
    writeFile(folder_.path() / "b", "");
    EXPECT_EQ(runsAfterChanges(), before + 1);
}

TEST(FileWriteSource, AMissingPathCannotBeWatched) {
    SerialQueue queue("test.missing");
    EXPECT_EQ(FileWriteSource::watch("/nonexistent/folder/for/sure", queue, [] {}), nullptr);
}

} // namespace
