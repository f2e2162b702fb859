// What every test binary's main gives its tests: a home of their own, never the user's.

#include "private_home.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The folder is a directory of this user's that nobody else may enter.
void expectPrivateFolder(const std::filesystem::path& folder) {
    struct stat status {};
    ASSERT_EQ(::stat(folder.c_str(), &status), 0) << folder;
    EXPECT_TRUE(S_ISDIR(status.st_mode)) << folder;
    EXPECT_EQ(status.st_uid, ::getuid()) << folder;
    EXPECT_EQ(status.st_mode & 0777, 0700u) << folder;
}

TEST(PrivateHome, TheTestsRunInAFreshFolderThatHoldsEveryUserFolder) {
    const std::filesystem::path home = variable("HOME");
    ASSERT_FALSE(home.empty());
    if (const passwd* user = ::getpwuid(::getuid()); user != nullptr && user->pw_dir != nullptr) {
        EXPECT_NE(std::filesystem::weakly_canonical(home), std::filesystem::weakly_canonical(user->pw_dir));
    }
    EXPECT_EQ(home.filename().string().rfind("kelvo-test-home-", 0), 0u) << home;
    expectPrivateFolder(home);
    const std::pair<const char*, const char*> folders[] = {{"XDG_CONFIG_HOME", ".config"},
                                                           {"XDG_DATA_HOME", ".local/share"},
                                                           {"XDG_CACHE_HOME", ".cache"},
                                                           {"XDG_STATE_HOME", ".local/state"}};
    for (const auto& [name, below] : folders) {
        SCOPED_TRACE(name);
        EXPECT_EQ(std::filesystem::path(variable(name)), home / below);
        EXPECT_TRUE(std::filesystem::is_directory(home / below));
    }
}

TEST(PrivateHome, EachCallMakesANewFolderAndPointsTheVariablesThere) {
    const std::filesystem::path before = variable("HOME");
    const std::filesystem::path made = kelvo::testing::usePrivateHome();
    EXPECT_NE(made, before);
    expectPrivateFolder(made);
    EXPECT_EQ(std::filesystem::path(variable("HOME")), made);
    EXPECT_EQ(std::filesystem::path(variable("XDG_CONFIG_HOME")), made / ".config");
    // Back to the binary's own, which its main removes at the end.
    ::setenv("HOME", before.c_str(), 1);
    for (const auto& [name, below] :
         {std::pair{"XDG_CONFIG_HOME", ".config"}, std::pair{"XDG_DATA_HOME", ".local/share"},
          std::pair{"XDG_CACHE_HOME", ".cache"}, std::pair{"XDG_STATE_HOME", ".local/state"}}) {
        ::setenv(name, (before / below).c_str(), 1);
    }
    std::filesystem::remove_all(made);
}

} // namespace
