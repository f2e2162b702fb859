#include "tree_paths.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace fs = std::filesystem;

namespace kelvo::testing {

const fs::path& buildTree() {
    static const fs::path tree = [] {
        std::error_code error;
        const fs::path program = fs::read_symlink("/proc/self/exe", error);
        if (!error) {
            for (fs::path folder = program.parent_path(); folder.has_relative_path();
                 folder = folder.parent_path()) {
                if (fs::is_regular_file(folder / "CMakeCache.txt", error)) {
                    return folder;
                }
            }
        }
        // Nothing a test reads can be found: stop rather than let each check fail on a made-up path.
        std::fprintf(stderr, "kelvo: %s is not inside a build tree (no CMakeCache.txt above it)\n",
                     program.c_str());
        std::exit(2);
    }();
    return tree;
}

const fs::path& sourceTree() {
    static const fs::path tree = [] {
        const fs::path normal = (buildTree() / KELVO_SOURCE_FROM_BUILD).lexically_normal();
        return normal.has_filename() ? normal : normal.parent_path();
    }();
    return tree;
}

fs::path sourcePath(std::string_view relative) {
    return sourceTree() / relative;
}

fs::path builtPath(std::string_view relative) {
    return buildTree() / relative;
}

} // namespace kelvo::testing
