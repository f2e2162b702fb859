#include "Viewer/KEViewerResources.h"

#include <dlfcn.h>

namespace fs = std::filesystem;

fs::path KEViewerResourceFolder() {
    static const fs::path folder = [] {
        std::error_code error;
        const fs::path program = fs::read_symlink("/proc/self/exe", error);
        if (!error) {
            const fs::path installed = program.parent_path().parent_path() / "share" / "lattix-loft";
            if (fs::is_directory(installed / "Devices", error)) {
                return installed;
            }
        }
        // In the build tree: the source tree's, found from the library this function is in.
        Dl_info library{};
        if (::dladdr(reinterpret_cast<void*>(&KEViewerResourceFolder), &library) != 0 && library.dli_fname) {
            return (fs::absolute(library.dli_fname, error).parent_path() /
                    KELVO_VIEWER_RESOURCES_FROM_LIBRARY)
                .lexically_normal();
        }
        return fs::path(KELVO_VIEWER_RESOURCES_FROM_LIBRARY);
    }();
    return folder;
}
