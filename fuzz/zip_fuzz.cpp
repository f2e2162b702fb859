// The zip reader on arbitrary archives: opening, reading the graph member and unpacking into a package
// folder. Nothing may appear in the scratch folder but the archive and the package folder, and the
// package may hold no symbolic link.
#include "fuzz_support.h"

#include "Docstore/KZipDocument.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Small limits keep each input quick; the limits themselves are what the reader enforces.
KZipDocument::Limits fuzzLimits() {
    KZipDocument::Limits limits;
    limits.maxEntryBytes = 1 << 20;
    limits.maxTotalBytes = 4 << 20;
    limits.maxEntries = 256;
    return limits;
}

const fs::path& scratch() {
    static const fs::path folder = [] {
        std::string pattern = (fs::temp_directory_path() / "kelvo-zip-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            kelvo::fuzz::fail("cannot make a scratch folder");
        }
        return fs::path(pattern);
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path archive = scratch() / "in.lattix";
    const fs::path package = scratch() / "out.kelvo";
    {
        std::ofstream out(archive, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    {
        auto opened = KZipDocument::openWithContentsOfURL(archive, fuzzLimits());
        if (opened.ok()) {
            KZipDocument& document = *opened.value();
            (void)document.readDataForFilename("graph");
            (void)document.writeKelvoBundleToURL(package);
        }
    }
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(scratch())) {
        const fs::path& path = entry.path();
        kelvo::fuzz::check(path == archive || path == package,
                           "unpacking wrote outside its package folder: " + path.string());
    }
    if (fs::is_directory(package, error)) {
        for (const auto& entry : fs::recursive_directory_iterator(package)) {
            kelvo::fuzz::check(!entry.is_symlink(),
                               "unpacking made a symbolic link: " + entry.path().string());
        }
    }
    fs::remove_all(package, error);
    return 0;
}
