// KELibraryUnpackFolder: where the patch library unpacks the archives it reads (a library patch's resources
// are read from its unpacked copy for as long as the patch is held). One folder per program in the
// temporary folder (TMPDIR, else /tmp), "lattix-loft-library-" and six letters or digits, only the user's
// and locked while the program lives: it goes with everything in it when the program ends (exit), also
// with reads still running, and the first one a program makes removes those that programs killed before
// their end left (docstore::removeStaleLockedFolders). Any thread.

#pragma once

#include "Outcome/KEError.h"

#include <filesystem>

namespace KELibraryUnpackFolder {

inline constexpr const char* kPrefix = "lattix-loft-library-";

// A new location for an unpacked package (a UUID with the extension "kelvo"; nothing is made there) in
// the program's folder, which is made at the first call and again when the temporary folder has changed
// or the folder has gone. Fails once the program is ending.
[[nodiscard]] KEResult<std::filesystem::path> newPackageURL();

} // namespace KELibraryUnpackFolder
