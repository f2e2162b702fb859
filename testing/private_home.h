// A private home for a test process: HOME and the XDG folders point into a fresh temporary folder, so that a
// test can neither read nor change the files of the user who runs it.
#pragma once

#include <filesystem>

namespace kelvo::testing {

// Makes the folder (mode 0700 under TMPDIR, else /tmp), points HOME, XDG_CONFIG_HOME, XDG_DATA_HOME,
// XDG_CACHE_HOME and XDG_STATE_HOME into it and returns it. Call before anything reads those variables.
std::filesystem::path usePrivateHome();

} // namespace kelvo::testing
