// write-system-bundle: writes the demonstration system bundle ("Kit": a toggle, a stepper and a card layer,
// with its information and icon) into FOLDER, replacing what was there, for runs of the program that open
// a system bundle.
//
// Usage: write-system-bundle FOLDER (a name ending in ".lattix-system"). Exit status 0 when it was written,
// 1 when it could not be, 2 for a wrong command line.

#include "Systems/KESystemInfoModel.h"
#include "Systems/tests/KESystemBundleFixture.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc != 2 || fs::path(argv[1]).extension() != "." + std::string(KESystemDocumentFileExtension)) {
        std::fprintf(stderr, "usage: write-system-bundle FOLDER.%s\n", std::string(KESystemDocumentFileExtension).c_str());
        return 2;
    }
    const fs::path folder = argv[1];
    std::error_code error;
    fs::remove_all(folder, error);
    if (error || !kesystemtest::writeSystemBundle(folder, kesystemtest::kitInfoJSON(), kesystemtest::kitComponents())) {
        std::fprintf(stderr, "write-system-bundle: could not write %s\n", folder.string().c_str());
        return 1;
    }
    return 0;
}
