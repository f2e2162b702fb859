#include "run_folder.h"

#include <system_error>
#include <utility>

namespace kelvo::run {

namespace fs = std::filesystem;

fs::path temporaryBase() {
    std::error_code error;
    fs::path base = fs::temp_directory_path(error);
    return error ? fs::path("/tmp") : base;
}

bool isRunFolderName(const std::string& name) {
    return docstore::isLockedFolderName(name, kRunFolderPrefix) ||
           docstore::isLockedFolderName(name, kOldDocumentFolderPrefix);
}

KEResult<RunFolder> RunFolder::make(const fs::path& base) {
    KEResult<docstore::LockedFolder> folder = docstore::LockedFolder::make(base, kRunFolderPrefix);
    if (!folder) {
        return folder.error();
    }
    return RunFolder(std::move(folder).value());
}

std::vector<std::string> removeStaleRunFolders(const fs::path& base, fs::file_time_type startedAt) {
    return docstore::removeStaleLockedFolders(base, {kRunFolderPrefix, kOldDocumentFolderPrefix}, startedAt);
}

} // namespace kelvo::run
