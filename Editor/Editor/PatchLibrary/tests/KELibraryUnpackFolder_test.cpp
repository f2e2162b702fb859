#include "PatchLibrary/KELibraryUnpackFolder.h"

#include "PatchLibrary/tests/KEPatchLibraryTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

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

    TemporaryFolder folder_;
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

    const KEResult<fs::path> first = KELibraryUnpackFolder::newPackageURL();
    ASSERT_TRUE(first.ok()) << first.error().message;
    const KEResult<fs::path> second = KELibraryUnpackFolder::newPackageURL();
    ASSERT_TRUE(second.ok());
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(other));
    EXPECT_EQ(first.value().extension(), ".kelvo");
    EXPECT_NE(first.value(), second.value());
    const fs::path folder = first.value().parent_path();
    EXPECT_EQ(second.value().parent_path(), folder);
    EXPECT_EQ(folder.parent_path(), temporary());
    EXPECT_TRUE(folder.filename().string().starts_with(KELibraryUnpackFolder::kPrefix));
    struct stat status {};
    ASSERT_EQ(::stat(folder.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777u, 0700u);
    EXPECT_FALSE(fs::exists(first.value())) << "nothing is made at the location";

    // A folder removed under the program (a cleaner of the temporary folder) is made again.
    fs::remove_all(folder);
    const KEResult<fs::path> again = KELibraryUnpackFolder::newPackageURL();
    ASSERT_TRUE(again.ok());
    EXPECT_TRUE(fs::is_directory(again.value().parent_path()));
}

// A program that ends (here a child that exits while its copy is still there) takes its folder with it.
TEST_F(LibraryUnpackFolderTest, TheFolderGoesWhenTheProgramEnds) {
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::alarm(60); // a child stuck in its end fails the test rather than hanging it
        ::close(pipe[0]);
        const KEResult<fs::path> location = KELibraryUnpackFolder::newPackageURL();
        std::string path = location.ok() ? location.value().string() : std::string();
        std::error_code error;
        fs::create_directories(fs::path(path) / "resources", error);
        (void)!::write(pipe[1], path.data(), path.size());
        ::close(pipe[1]);
        std::exit(0);
    }
    ::close(pipe[1]);
    std::string path;
    char buffer[512];
    for (ssize_t count; (count = ::read(pipe[0], buffer, sizeof buffer)) > 0;) {
        path.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(pipe[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_FALSE(path.empty());
    EXPECT_FALSE(fs::exists(fs::path(path).parent_path())) << path;
}

} // namespace
