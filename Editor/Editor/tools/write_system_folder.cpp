// write-system-folder: writes a demonstration system folder for runs of the program that open one, replacing
// what was there.
//
// Usage: write-system-folder FOLDER
//   FOLDER ending in ".lattix-system": the bundle "Kit" (a toggle, a stepper and a card layer, with its
//   information and icon).
//   FOLDER ending in ".lattix-system-maker": the maker "Buttons Kit" with two composition documents beside it
//   (three components of the system "com.lattix.kit", one of them not exported, and a plain group).
// Exit status 0 when it was written, 1 when it could not be, 2 for a wrong command line.

#include "Systems/KESystemFormats.h"
#include "SystemModels/KESystemInfoModel.h"
#include "Systems/tests/KESystemBundleFixture.h"
#include "Systems/tests/KESystemMakerExample.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    const std::string bundle = "." + std::string(KESystemDocumentFileExtension);
    const std::string maker = "." + std::string(KESystemMakerDocumentFileExtension);
    const fs::path folder = argc == 2 ? fs::path(argv[1]) : fs::path();
    if (folder.extension() != bundle && folder.extension() != maker) {
        std::fprintf(stderr, "usage: write-system-folder FOLDER%s | FOLDER%s\n", bundle.c_str(), maker.c_str());
        return 2;
    }
    std::error_code error;
    fs::remove_all(folder, error);
    if (!error) {
        fs::create_directories(folder.parent_path(), error);
    }
    const bool written =
        !error && (folder.extension() == bundle ? kesystemtest::writeSystemBundle(folder, kesystemtest::kitInfoJSON(),
                                                                                  kesystemtest::kitComponents())
                                                : kesystemmakertest::writeExampleMaker(folder));
    if (!written) {
        std::fprintf(stderr, "write-system-folder: could not write %s\n", folder.string().c_str());
        return 1;
    }
    return 0;
}
