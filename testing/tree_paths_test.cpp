// The trees a test finds from its own program, whatever folder it is started from.

#include "tree_paths.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using kelvo::testing::buildTree;
using kelvo::testing::builtPath;
using kelvo::testing::sourcePath;
using kelvo::testing::sourceTree;

TEST(TreePaths, FindsTheBuildAndSourceTreesOfTheRunningProgram) {
    const fs::path program = fs::read_symlink("/proc/self/exe");
    EXPECT_TRUE(fs::is_regular_file(buildTree() / "CMakeCache.txt")) << buildTree();
    EXPECT_TRUE(fs::equivalent(builtPath(program.lexically_relative(buildTree()).string()), program));
    // This very file, and the folders the tests read.
    EXPECT_TRUE(fs::is_regular_file(sourcePath("testing/tree_paths_test.cpp"))) << sourceTree();
    EXPECT_TRUE(fs::is_regular_file(sourceTree() / "CMakeLists.txt")) << sourceTree();
    EXPECT_TRUE(fs::is_directory(sourcePath("examples"))) << sourceTree();
    EXPECT_TRUE(sourceTree().is_absolute() && sourceTree().has_filename()) << sourceTree();
}

// A person runs a test program by hand from anywhere: the same trees, from the root folder.
TEST(TreePaths, AreTheSameFromAnyWorkingFolder) {
    const fs::path program = fs::read_symlink("/proc/self/exe");
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        if (::chdir("/") == 0) {
            const std::string filter =
                "--gtest_filter=TreePaths.FindsTheBuildAndSourceTreesOfTheRunningProgram";
            ::execl(program.c_str(), program.c_str(), filter.c_str(), "--gtest_brief=1",
                    static_cast<char*>(nullptr));
        }
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
