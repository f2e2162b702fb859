#include "private_home.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

namespace kelvo::testing {

namespace {

// A fresh folder (mode 0700) under TMPDIR, else /tmp; a test cannot go on without it.
std::filesystem::path makeTemporaryFolder(const char* prefix) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("kelvo test: could not make a private home folder");
        std::exit(2);
    }
    return pattern;
}

} // namespace

std::filesystem::path usePrivateHome() {
    const std::filesystem::path home = makeTemporaryFolder("kelvo-test-home");
    const std::pair<const char*, std::filesystem::path> folders[] = {
        {"HOME", home},
        {"XDG_CONFIG_HOME", home / ".config"},
        {"XDG_DATA_HOME", home / ".local/share"},
        {"XDG_CACHE_HOME", home / ".cache"},
        {"XDG_STATE_HOME", home / ".local/state"},
    };
    for (const auto& [name, folder] : folders) {
        std::filesystem::create_directories(folder);
        ::setenv(name, folder.c_str(), 1);
    }
    return home;
}

ScopedUserHome::ScopedUserHome() : home_(makeTemporaryFolder("kelvo-test-user-home")) {
    for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
        const char* value = std::getenv(name);
        saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    ::setenv("HOME", home_.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home_ / ".config").c_str(), 1);
}

ScopedUserHome::~ScopedUserHome() {
    for (const auto& [name, value] : saved_) {
        value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
    }
    std::error_code ignored;
    std::filesystem::remove_all(home_, ignored);
}

} // namespace kelvo::testing
