// A private home for a test process: HOME and the XDG folders point into a fresh temporary folder, so that a
// test can neither read nor change the files of the user who runs it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kelvo::testing {

// Makes the folder (mode 0700 under TMPDIR, else /tmp), points HOME, XDG_CONFIG_HOME, XDG_DATA_HOME,
// XDG_CACHE_HOME and XDG_STATE_HOME into it and returns it. Call before anything reads those variables.
std::filesystem::path usePrivateHome();

// For a test that needs the user's folders as the desktop names them: while it lives, HOME and
// XDG_CONFIG_HOME point into a fresh folder of its own (the working folder stays elsewhere); the folder
// is removed and the variables restored when it goes.
class ScopedUserHome {
  public:
    ScopedUserHome();
    ~ScopedUserHome();
    ScopedUserHome(const ScopedUserHome&) = delete;
    ScopedUserHome& operator=(const ScopedUserHome&) = delete;

    const std::filesystem::path& home() const { return home_; }

  private:
    std::filesystem::path home_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

} // namespace kelvo::testing
