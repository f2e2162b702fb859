#include "Toolbin/web_engine_module.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kelvo::toolbin::folderOfObjectHolding;
using kelvo::toolbin::loadWebEngineModule;

// This library's own file stands in for a module: it loads, and has no module entry.
fs::path thisLibrary() {
    return folderOfObjectHolding(reinterpret_cast<const void*>(&loadWebEngineModule));
}

TEST(WebEngineModule, TheFolderOfALoadedLibraryIsWhereItsFileIs) {
    const fs::path folder = thisLibrary();
    ASSERT_FALSE(folder.empty());
    EXPECT_TRUE(fs::exists(folder / "libToolbin.so"));
}

TEST(WebEngineModule, AModuleThatCannotServeSaysWhyAndGivesNoEntry) {
    const fs::path here = thisLibrary();
    const fs::path nowhere = fs::temp_directory_path() / "no-such-folder-for-modules";
    const struct {
        const char* name;
        std::string file;
        std::vector<fs::path> folders;
        std::string reason; // part of the error
    } cases[] = {
        {"no folders", "libToolbin.so", {}, "libToolbin.so is in none of the program's folders"},
        {"not in the folders", "libNoSuchModule.so", {nowhere, here}, "libNoSuchModule.so is in none"},
        {"no entry", "libToolbin.so", {nowhere, here}, "has no NoSuchEntry"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const kelvo::toolbin::WebEngineModule module = loadWebEngineModule(c.file, c.folders, "NoSuchEntry");
        EXPECT_EQ(module.entry, nullptr);
        EXPECT_NE(module.error.find(c.reason), std::string::npos) << module.error;
    }
}

// As root the engine's sandbox cannot start and the engine would end the process: the refusal names that
// reason unless the sandbox is switched off by the variable, the engine's flags or the program's arguments.
TEST(WebEngineModule, AsRootTheEngineIsRefusedUnlessItsSandboxIsOff) {
    const std::string refused =
        "Running as root, the web engine needs QTWEBENGINE_DISABLE_SANDBOX=1 in the environment";
    const struct {
        const char* name;
        bool root;
        bool variable;
        std::string flags;
        std::vector<std::string> arguments;
        std::string expected;
    } cases[] = {
        {"a user", false, false, "", {"lattix-loft"}, ""},
        {"root", true, false, "", {"lattix-loft"}, refused},
        {"root, the variable", true, true, "", {"lattix-loft"}, ""},
        {"root, the flag among others", true, false, "--disable-gpu --no-sandbox", {}, ""},
        {"root, a flag that only starts so", true, false, "--no-sandboxing", {}, refused},
        {"root, the program's argument", true, false, "", {"lattix-loft", "--no-sandbox"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kelvo::toolbin::webEngineRefusalFor(c.root, c.variable, c.flags, c.arguments), c.expected);
    }
}

} // namespace
