// Modules that use Qt WebEngine, loaded with their first page rather than with the program.
//
// Linked into the program, the web engine makes an OpenGL context while the application object is made,
// so every start pays for loading the graphics driver, and the engine's own libraries, before the first
// window. Loaded later it needs that shared context made first, as it would have made it itself; this
// makes it (once) and then loads the module. Main thread, after the application object exists.

#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kelvo::toolbin {

struct WebEngineModule {
    void* entry = nullptr; // the module's `entryName` symbol; null when it could not be loaded
    std::string error;     // why not
};

// Loads the module `fileName` from the first of `folders` that holds it and finds `entryName` in it. The
// module stays loaded for the life of the process.
WebEngineModule loadWebEngineModule(const std::string& fileName, const std::vector<std::filesystem::path>& folders,
                                    const char* entryName);

// The folder of the library or program that holds `address` (empty when the loader does not say).
std::filesystem::path folderOfObjectHolding(const void* address);

} // namespace kelvo::toolbin
