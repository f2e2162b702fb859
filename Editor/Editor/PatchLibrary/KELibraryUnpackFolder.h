// KELibraryUnpackFolder: where the patch library unpacks the archives it reads (a library patch's resources
// are read from its unpacked copy for as long as the patch is held). One folder per program in the
// temporary folder (TMPDIR, else /tmp), "lattix-loft-library-" and six letters or digits, only the user's
// and locked while the program lives. When the program ends (exit) every copy goes but those of reads
// still running, which go with the folder at the next start: the first folder a program makes removes
// those that nobody holds (docstore::removeStaleLockedFolders), as after a program that was killed. Any
// thread.

#pragma once

#include "Outcome/KEError.h"

#include <filesystem>
#include <functional>
#include <memory>

namespace KELibraryUnpackFolder {

inline constexpr const char* kPrefix = "lattix-loft-library-";

struct Package {
    std::filesystem::path location;
    // The read of the package runs while this is held: the end of the program leaves the copy alone.
    std::shared_ptr<void> reading;
};

// Unpacks with `write` (which makes the package at the location it is given) into a new location (a UUID
// with the extension "kelvo") of the program's folder, which is made at the first call and again when the
// temporary folder has changed or the folder has gone. The package, or `write`'s error (its leftovers
// go).
[[nodiscard]] KEResult<Package>
unpack(const std::function<KEResult<void>(const std::filesystem::path& location)>& write);

} // namespace KELibraryUnpackFolder
