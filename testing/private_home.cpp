#include "private_home.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace kelvo::testing {

std::filesystem::path usePrivateHome() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/kelvo-test-home-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("kelvo test: could not make a private home folder");
        std::exit(2);
    }
    const std::filesystem::path home = pattern;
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

} // namespace kelvo::testing
