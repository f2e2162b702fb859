#include "PatchLibrary/KELibraryUnpackFolder.h"

#include "Docstore/KDocument.h"
#include "Docstore/package_files.h"
#include "Docstore/private_folder.h"

#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace {

// Folders last changed before the program began are no living program's (a living one holds its lock).
const fs::file_time_type kProgramStarted = fs::file_time_type::clock::now();

class UnpackFolder {
  public:
    static UnpackFolder& shared() {
        // Never destroyed: reads still running at the end may ask for it.
        static UnpackFolder* const folder = new UnpackFolder;
        return *folder;
    }

    KEResult<KELibraryUnpackFolder::Package>
    unpack(const std::function<KEResult<void>(const fs::path&)>& write) {
        fs::path location;
        {
            std::lock_guard lock(mutex_);
            KEResult<fs::path> made = newLocation();
            if (!made) {
                return made.error();
            }
            location = std::move(made).value();
            reading_.insert(location);
        }
        std::shared_ptr<void> reading(nullptr, [this, location](void*) {
            std::lock_guard lock(mutex_);
            reading_.erase(location);
        });
        if (KEResult<void> written = write(location); !written) {
            kelvo::docstore::removeTree(location);
            return written.error();
        }
        return KELibraryUnpackFolder::Package{std::move(location), std::move(reading)};
    }

  private:
    // Called with `mutex_` held.
    KEResult<fs::path> newLocation() {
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

    // The copies whose reads have ended go, and the folder with them when no read runs. A read still
    // running keeps its copy (taking it from under the read would only make the read fail while the
    // program ends), and the folder stays for the next start, its lock gone with the program.
    static void removeAtExit() {
        UnpackFolder& self = shared();
        std::lock_guard lock(self.mutex_);
        const fs::path folder = self.folder_.path();
        if (folder.empty()) {
            return;
        }
        if (self.reading_.empty()) {
            self.folder_.release();
            return;
        }
        std::error_code error;
        for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
             entry.increment(error)) {
            if (!self.reading_.contains(entry->path())) {
                kelvo::docstore::removeTree(entry->path());
            }
        }
    }

    std::mutex mutex_;
    fs::path base_;
    kelvo::docstore::LockedFolder folder_;
    std::set<fs::path> reading_;
};

} // namespace

KEResult<KELibraryUnpackFolder::Package>
KELibraryUnpackFolder::unpack(const std::function<KEResult<void>(const fs::path& location)>& write) {
    return UnpackFolder::shared().unpack(write);
}
