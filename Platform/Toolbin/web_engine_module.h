// Modules that use Qt WebEngine, loaded with their first page rather than with the program.
//
// Linked into the program, the web engine makes an OpenGL context while the application object is made,
// so every start pays for loading the graphics driver, and the engine's own libraries, before the first
// window. Loaded later it needs that shared context made first, as it would have made it itself; this
// makes it (once) and then loads the module. Main thread, after the application object exists.

#pragma once

#include <filesystem>
#include <string>
#include <string_view>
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

// Why the web engine cannot run in this process, empty when it can. As root its sandbox cannot start, and
// the engine then ends the whole process (unsaved documents and all) unless it is told to run without one:
// QTWEBENGINE_DISABLE_SANDBOX set, or --no-sandbox among QTWEBENGINE_CHROMIUM_FLAGS or the program's
// arguments. Ask before the first page is made.
std::string webEngineRefusal();
// The same from the facts given: whether the process runs as root, whether QTWEBENGINE_DISABLE_SANDBOX is
// set, QTWEBENGINE_CHROMIUM_FLAGS and the program's arguments.
std::string webEngineRefusalFor(bool root, bool sandboxVariableSet, std::string_view chromiumFlags,
                                const std::vector<std::string>& arguments);

} // namespace kelvo::toolbin
