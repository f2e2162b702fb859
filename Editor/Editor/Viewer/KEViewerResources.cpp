#include "Viewer/KEViewerResources.h"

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
        return fs::path(KELVO_VIEWER_RESOURCES);
    }();
    return folder;
}
