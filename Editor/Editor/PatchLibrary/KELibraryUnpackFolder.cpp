#include "PatchLibrary/KELibraryUnpackFolder.h"

#include "Docstore/KDocument.h"
#include "Docstore/private_folder.h"

#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace {

// Folders last changed before the program began are no living program's (a living one holds its lock).
const fs::file_time_type kProgramStarted = fs::file_time_type::clock::now();

KEError unpackFolderError(std::string message) {
    return KEError{"com.orvanta.Kelvo.KEPatchLoader", 0, std::move(message), {}};
}

class UnpackFolder {
  public:
    static UnpackFolder& shared() {
        // Never destroyed: reads still running at the end may ask for it; the folder goes at exit.
        static UnpackFolder* const folder = new UnpackFolder;
        return *folder;
    }

    KEResult<fs::path> newPackageURL() {
        std::lock_guard lock(mutex_);
        if (ended_) {
            return unpackFolderError("The program is ending.");
        }
        std::error_code error;
        fs::path base = fs::temp_directory_path(error);
        if (error) {
            base = "/tmp";
        }
        if (folder_.path().empty() || base != base_ || !fs::is_directory(folder_.path(), error)) {
            folder_.release();
            kelvo::docstore::removeStaleLockedFolders(base, {KELibraryUnpackFolder::kPrefix},
                                                      kProgramStarted);
            KEResult<kelvo::docstore::LockedFolder> made =
                kelvo::docstore::LockedFolder::make(base, KELibraryUnpackFolder::kPrefix);
            if (!made) {
                return made.error();
            }
            folder_ = std::move(made).value();
            base_ = base;
            static std::once_flag registered;
            std::call_once(registered, [] { std::atexit(removeAtExit); });
        }
        return fs::path(folder_.path()) / KDocument::randomTempURLForWriting().filename();
    }

  private:
    static void removeAtExit() {
        UnpackFolder& self = shared();
        std::lock_guard lock(self.mutex_);
        self.ended_ = true;
        self.folder_.release();
    }

    std::mutex mutex_;
    fs::path base_;
    kelvo::docstore::LockedFolder folder_;
    bool ended_ = false;
};

} // namespace

KEResult<fs::path> KELibraryUnpackFolder::newPackageURL() {
    return UnpackFolder::shared().newPackageURL();
}
