#include "PatchLibrary/KELibraryUnpackFolder.h"

#include "PatchLibrary/tests/KEPatchLibraryTestSupport.h"

#include "Docstore/private_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Unpacks a package holding only a graph.
KEResult<KELibraryUnpackFolder::Package> unpackGraph() {
    return KELibraryUnpackFolder::unpack([](const fs::path& location) -> KEResult<void> {
        fs::create_directories(location / "resources");
        std::ofstream(location / "graph") << "unpacked";
        return {};
    });
}

// The temporary folder is the test's own while it runs.
class LibraryUnpackFolderTest : public testing::Test {
  protected:
    void SetUp() override {
        const char* previous = std::getenv("TMPDIR");
        previous_ = previous != nullptr ? std::optional<std::string>(previous) : std::nullopt;
        fs::create_directories(temporary());
        ::setenv("TMPDIR", temporary().c_str(), 1);
    }
    void TearDown() override {
        if (previous_) {
            ::setenv("TMPDIR", previous_->c_str(), 1);
        } else {
            ::unsetenv("TMPDIR");
        }
    }
    fs::path temporary() const { return folder_.path() / "tmp"; }

    kelibrarytest::TemporaryFolder folder_;
    std::optional<std::string> previous_;
};

// Unpacked copies go into one private folder of the program, and the folders that killed programs left go
// when it is made; other folders of the temporary folder stay.
TEST_F(LibraryUnpackFolderTest, CopiesGoIntoOnePrivateFolderAndKilledProgramsFoldersGo) {
    const fs::path stale = temporary() / (std::string(KELibraryUnpackFolder::kPrefix) + "a1B2c3");
    fs::create_directories(stale / "0F1E2D3C-0000-4000-8000-000000000000.kelvo" / "resources");
    std::ofstream(stale / "0F1E2D3C-0000-4000-8000-000000000000.kelvo" / "graph") << "unpacked";
    fs::last_write_time(stale, fs::file_time_type::clock::now() - std::chrono::hours(1));
    const fs::path other = temporary() / "other-folder";
    fs::create_directories(other);

    const KEResult<KELibraryUnpackFolder::Package> firstPackage = unpackGraph();
    ASSERT_TRUE(firstPackage.ok()) << firstPackage.error().message;
    const KEResult<KELibraryUnpackFolder::Package> secondPackage = unpackGraph();
    ASSERT_TRUE(secondPackage.ok());
    const KEResult<fs::path> first = firstPackage.value().location;
    const KEResult<fs::path> second = secondPackage.value().location;
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(other));
    EXPECT_EQ(first.value().extension(), ".kelvo");
    EXPECT_TRUE(fs::is_regular_file(first.value() / "graph"));
    EXPECT_NE(first.value(), second.value());
    const fs::path folder = first.value().parent_path();
    EXPECT_EQ(second.value().parent_path(), folder);
    EXPECT_EQ(folder.parent_path(), temporary());
    EXPECT_TRUE(folder.filename().string().starts_with(KELibraryUnpackFolder::kPrefix));
    struct stat status {};
    ASSERT_EQ(::stat(folder.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777u, 0700u);

    // A write that fails leaves nothing, and its error is the answer.
    const auto failed = KELibraryUnpackFolder::unpack([](const fs::path& location) -> KEResult<void> {
        fs::create_directories(location / "resources");
        return KEError{"test", 1, "cut short", {}};
    });
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().message, "cut short");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);

    // A folder removed under the program (a cleaner of the temporary folder) is made again.
    fs::remove_all(folder);
    const KEResult<KELibraryUnpackFolder::Package> again = unpackGraph();
    ASSERT_TRUE(again.ok());
    EXPECT_TRUE(fs::is_regular_file(again.value().location / "graph"));
}

// What a child program that unpacks a package, lets the read of as many as `ended` end, and exits leaves:
// the paths of its copies, in order.
std::vector<fs::path> copiesOfAnEndedProgram(int unpacked, int ended) {
    int pipe[2];
    EXPECT_EQ(::pipe(pipe), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(60); // a child stuck in its end fails the test rather than hanging it
        ::close(pipe[0]);
        std::vector<KELibraryUnpackFolder::Package> packages;
        std::string paths;
        for (int index = 0; index < unpacked; ++index) {
            KEResult<KELibraryUnpackFolder::Package> package = unpackGraph();
            if (!package.ok()) {
                std::_Exit(1);
            }
            paths += package.value().location.string() + "\n";
            packages.push_back(std::move(package).value());
        }
        for (int index = 0; index < ended; ++index) {
            packages[static_cast<std::size_t>(index)].reading.reset();
        }
        (void)!::write(pipe[1], paths.data(), paths.size());
        ::close(pipe[1]);
        // The reads still running are never answered: the program ends with them.
        new std::vector<KELibraryUnpackFolder::Package>(std::move(packages));
        std::exit(0);
    }
    ::close(pipe[1]);
    std::string text;
    char buffer[512];
    for (ssize_t count; (count = ::read(pipe[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(pipe[0]);
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::vector<fs::path> paths;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        paths.emplace_back(line);
    }
    return paths;
}

// A program that ends takes its folder with it; one whose reads still run leaves their copies alone (and
// the folder, unlocked, for the next start), but not those of reads that ended.
TEST_F(LibraryUnpackFolderTest, TheFolderGoesWhenTheProgramEndsButCopiesStillReadStay) {
    const std::vector<fs::path> done = copiesOfAnEndedProgram(2, 2);
    ASSERT_EQ(done.size(), 2u);
    EXPECT_FALSE(fs::exists(done[0].parent_path())) << done[0];

    const std::vector<fs::path> running = copiesOfAnEndedProgram(3, 2);
    ASSERT_EQ(running.size(), 3u);
    EXPECT_FALSE(fs::exists(running[0]));
    EXPECT_FALSE(fs::exists(running[1]));
    EXPECT_TRUE(fs::is_regular_file(running[2] / "graph")) << "a read still running keeps its copy";
    const fs::path folder = running[2].parent_path();
    EXPECT_EQ(
        kelvo::docstore::removeStaleLockedFolders(temporary(), {KELibraryUnpackFolder::kPrefix},
                                                  fs::file_time_type::clock::now() + std::chrono::hours(1)),
        std::vector<std::string>{folder.string()})
        << "the next start finds it unlocked";
}

} // namespace
