#include "LayerImport/KESignaraPlugins.h"

#include "LayerImport/tests/KESignaraTestSupport.h"

#include "tree_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string_view>

using namespace kesignaratest;
namespace fs = std::filesystem;

namespace {

class SignaraPluginsTest : public testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "signara-plugins-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        scratch_ = pattern;
        folder_ = scratch_ / "Signara Plugins";
        fs::create_directories(folder_);
        // Whatever the creation mask: a folder others may write is refused.
        fs::permissions(folder_, kPrivateFolder);
    }
    static constexpr fs::perms kPrivateFolder = fs::perms::owner_all | fs::perms::group_read |
                                                fs::perms::group_exec | fs::perms::others_read |
                                                fs::perms::others_exec;
    void TearDown() override { fs::remove_all(scratch_); }

    // A bundle holding a copy of the library.
    fs::path install(const std::string& bundle, const char* library) {
        const fs::path folder = folder_ / bundle;
        fs::create_directories(folder);
        fs::permissions(folder, kPrivateFolder);
        fs::copy_file(library, folder / "plugin.so", fs::copy_options::overwrite_existing);
        fs::permissions(folder / "plugin.so", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                                  fs::perms::others_read | fs::perms::others_exec);
        return folder;
    }

    KESignaraPluginLoad load() {
        static const KESignaraPluginHostV1 host = {KE_SIGNARA_PLUGIN_ABI_VERSION, nullptr, nullptr, nullptr, nullptr};
        return KESignaraLoadPluginsInDirectory(folder_, &host, "com.orvanta.Lattix", false);
    }

    fs::path scratch_;
    fs::path folder_;
};

std::vector<std::string> identifiersOf(const KESignaraPluginLoad& load) {
    std::vector<std::string> identifiers;
    for (const auto& entry : load.plugins) {
        identifiers.push_back(entry.first);
    }
    return identifiers;
}

TEST_F(SignaraPluginsTest, LoadsOnlyCompletePluginBundlesOfTheFolder) {
    std::ofstream(folder_ / "notes.txt") << "not a bundle";
    fs::create_directories(folder_ / "Empty.signaraplugin");
    install("Sample.signaraplugin", kelvo::testing::builtPath(SAMPLE_PLUGIN).c_str());
    install("Other.signaraplugin", kelvo::testing::builtPath(OTHER_PLUGIN).c_str());
    install("Old.signaraplugin", kelvo::testing::builtPath(BAD_VERSION_PLUGIN).c_str());
    fs::create_directories(folder_ / "Broken.signaraplugin");
    std::ofstream(folder_ / "Broken.signaraplugin" / "plugin.so") << "not a library";
    fs::permissions(folder_ / "Broken.signaraplugin" / "plugin.so", fs::perms::owner_read | fs::perms::owner_write);
    const KESignaraPluginLoad loaded = load();
    EXPECT_EQ(identifiersOf(loaded), (std::vector<std::string>{"com.example.signara.other", "com.example.signara.sample"}));
    EXPECT_EQ(loaded.plugins.at("com.example.signara.sample")->windowName(), "Sample Shapes");
    ASSERT_EQ(loaded.failures.size(), 3u);
    EXPECT_NE(loaded.failures[0].find("Broken.signaraplugin could not be loaded"), std::string::npos);
    EXPECT_NE(loaded.failures[1].find("Empty.signaraplugin has no plugin.so"), std::string::npos);
    EXPECT_NE(loaded.failures[2].find("Old.signaraplugin could not be loaded: not a plug-in of interface version 1"),
              std::string::npos);
}

TEST_F(SignaraPluginsTest, LibrariesOutsideTheFolderOrWritableByOthersAreNotLoaded) {
    // A bundle whose library is a link to one outside the plug-in folder.
    fs::create_directories(scratch_ / "elsewhere");
    fs::copy_file(kelvo::testing::builtPath(SAMPLE_PLUGIN), scratch_ / "elsewhere" / "plugin.so");
    fs::create_directories(folder_ / "Linked.signaraplugin");
    fs::create_symlink(scratch_ / "elsewhere" / "plugin.so", folder_ / "Linked.signaraplugin" / "plugin.so");
    const fs::path writable =
        install("Writable.signaraplugin", kelvo::testing::builtPath(OTHER_PLUGIN).c_str());
    fs::permissions(writable / "plugin.so", fs::perms::others_write, fs::perm_options::add);
    const KESignaraPluginLoad loaded = load();
    EXPECT_TRUE(loaded.plugins.empty());
    ASSERT_EQ(loaded.failures.size(), 2u);
    EXPECT_NE(loaded.failures[0].find("outside the plug-in folder"), std::string::npos);
    EXPECT_NE(loaded.failures[1].find("writable by other users"), std::string::npos);
}

// Code runs in the editor only from files that the user (or root) owns and nobody else can change: the
// library, its bundle and the plug-in folder.
TEST_F(SignaraPluginsTest, PluginsOfAnotherUserOrInPlacesOthersCanWriteAreNotLoaded) {
    const bool canGiveAway = ::geteuid() == 0;
    struct Case {
        const char* what;
        std::function<void(const fs::path& bundle)> spoil;
        const char* failure;
    };
    const Case cases[] = {
        {"bundle writable by the group",
         [](const fs::path& bundle) {
             fs::permissions(bundle, fs::perms::group_write, fs::perm_options::add);
         },
         "the bundle is writable by other users"},
        {"folder writable by others",
         [this](const fs::path&) {
             fs::permissions(folder_, fs::perms::others_write, fs::perm_options::add);
         },
         "No plug-in loaded: the folder"},
        {"library of another user",
         [](const fs::path& bundle) { ASSERT_EQ(::chown((bundle / "plugin.so").c_str(), 65534, 65534), 0); },
         "plugin.so belongs to another user"},
        {"bundle of another user",
         [](const fs::path& bundle) { ASSERT_EQ(::chown(bundle.c_str(), 65534, 65534), 0); },
         "the bundle belongs to another user"},
        {"folder of another user",
         [this](const fs::path&) { ASSERT_EQ(::chown(folder_.c_str(), 65534, 65534), 0); },
         "No plug-in loaded: the folder"},
    };
    for (const Case& row : cases) {
        if (!canGiveAway && std::string_view(row.what).find("another user") != std::string_view::npos) {
            continue; // only root can give a file away
        }
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        fs::permissions(folder_, kPrivateFolder);
        const fs::path bundle =
            install("Sample.signaraplugin", kelvo::testing::builtPath(SAMPLE_PLUGIN).c_str());
        ASSERT_EQ(load().plugins.size(), 1u) << row.what;
        row.spoil(bundle);
        const KESignaraPluginLoad loaded = load();
        EXPECT_TRUE(loaded.plugins.empty()) << row.what;
        ASSERT_EQ(loaded.failures.size(), 1u) << row.what;
        EXPECT_NE(loaded.failures[0].find(row.failure), std::string::npos)
            << row.what << ": " << loaded.failures[0];
    }
}

TEST_F(SignaraPluginsTest, ALibraryWrittenOverInPlaceWhileLoadedIsLoadedAnewWithoutHarm) {
    install("Sample.signaraplugin", kelvo::testing::builtPath(SAMPLE_PLUGIN).c_str());
    const KESignaraPluginLoad first = load();
    ASSERT_EQ(first.plugins.size(), 1u);
    const std::string firstIdentifier = first.plugins.begin()->first;
    // The same file, rewritten with another plug-in while the first is still loaded and running.
    install("Sample.signaraplugin", kelvo::testing::builtPath(OTHER_PLUGIN).c_str());
    const KESignaraPluginLoad second = load();
    ASSERT_EQ(second.plugins.size(), 1u);
    EXPECT_NE(second.plugins.begin()->first, firstIdentifier);
    // `first` is shut down as the test ends: the code it runs is still the first library's.
}

// The private copies of plug-in libraries this process has mapped.
std::size_t mappedPluginCopies() {
    std::ifstream maps("/proc/self/maps");
    std::set<std::string> copies;
    for (std::string line; std::getline(maps, line);) {
        const std::size_t at = line.find("lattix-signara-plugin-");
        if (at != std::string::npos) {
            copies.insert(line.substr(at));
        }
    }
    return copies.size();
}

TEST_F(SignaraPluginsTest, APluginDroppedUnmapsTheLibraryItWasLoadedFrom) {
    install("Sample.signaraplugin", kelvo::testing::builtPath(SAMPLE_PLUGIN).c_str());
    const std::size_t before = mappedPluginCopies();
    std::optional<KESignaraPluginLoad> loaded = load();
    ASSERT_EQ(loaded->plugins.size(), 1u);
    EXPECT_EQ(mappedPluginCopies(), before + 1);
    // Loading the folder again, as the runner does, replaces every plug-in; the old copies go.
    for (int reload = 0; reload < 3; ++reload) {
        loaded = load();
        ASSERT_EQ(loaded->plugins.size(), 1u);
    }
    EXPECT_EQ(mappedPluginCopies(), before + 1);
    // A plug-in kept (one running, say) keeps its own code.
    const KESignaraPluginRef kept = loaded->plugins.begin()->second;
    loaded.reset();
    EXPECT_EQ(mappedPluginCopies(), before + 1);
    EXPECT_FALSE(kept->identifier().empty());
}

// What a plug-in reported through the host's usage events.
std::vector<nlohmann::json>& reported() {
    static std::vector<nlohmann::json> events;
    return events;
}

// A plug-in's interface is found beside its description and gets the host's area as the host gives it;
// a plug-in without one gets nothing.
TEST_F(SignaraPluginsTest, APluginWithAnInterfaceGetsTheHostsArea) {
    static const KESignaraPluginHostV1 host = {
        KE_SIGNARA_PLUGIN_ABI_VERSION, nullptr, nullptr, nullptr,
        [](void*, const char*, const char* properties) { reported().push_back(nlohmann::json::parse(properties)); }};
    install("Plain.signaraplugin", kelvo::testing::builtPath(SAMPLE_PLUGIN).c_str());
    install("Shown.signaraplugin", kelvo::testing::builtPath(INTERFACE_PLUGIN).c_str());
    const KESignaraPluginLoad loaded = KESignaraLoadPluginsInDirectory(folder_, &host, "com.orvanta.Lattix", false);
    ASSERT_EQ(loaded.plugins.size(), 2u);
    const KESignaraPluginRef& plain = loaded.plugins.at("com.example.signara.sample");
    const KESignaraPluginRef& shown = loaded.plugins.at("com.example.signara.interface");
    EXPECT_FALSE(plain->hasInterface());
    EXPECT_FALSE(plain->attach(":0", 42, 100, 80));
    EXPECT_EQ(plain->eventDescriptor(), -1);
    ASSERT_TRUE(shown->hasInterface());

    reported().clear();
    // No window: the plug-in is not asked.
    EXPECT_FALSE(shown->attach(":0", 0, 100, 80));
    EXPECT_TRUE(reported().empty());
    // A display that does not exist: asked, and it answers that it could not show its interface.
    EXPECT_FALSE(shown->attach(":no-such-display", 42, 480, 360));
    shown->resize(500, 380);
    EXPECT_EQ(shown->eventDescriptor(), -1);
    shown->detach();
    EXPECT_EQ(reported(), (std::vector<nlohmann::json>{
                              {{"action", "attach"}, {"parent", 42}, {"width", 480}, {"height", 360}},
                              {{"action", "resize"}, {"width", 500}, {"height", 380}},
                              {{"action", "detach"}}}));
}

TEST_F(SignaraPluginsTest, SameIdentifierTwiceKeepsTheLaterBundleAndAMissingFolderLoadsNothing) {
    install("A.signaraplugin", kelvo::testing::builtPath(SAMPLE_PLUGIN).c_str());
    install("B.signaraplugin", kelvo::testing::builtPath(SAMPLE_PLUGIN).c_str());
    EXPECT_EQ(load().plugins.size(), 1u);
    fs::remove_all(folder_);
    const KESignaraPluginLoad loaded = load();
    EXPECT_TRUE(loaded.plugins.empty());
    EXPECT_TRUE(loaded.failures.empty());
}

TEST_F(SignaraPluginsTest, PluginDirectoryIsInTheDataFolder) {
    const char* saved = std::getenv("XDG_DATA_HOME");
    const std::string previous = saved ? saved : "";
    ::setenv("XDG_DATA_HOME", "/data/home", 1);
    EXPECT_EQ(KESignaraSharedPluginDirectoryPath(), fs::path("/data/home/Signara Plugins"));
    saved ? ::setenv("XDG_DATA_HOME", previous.c_str(), 1) : ::unsetenv("XDG_DATA_HOME");
}

struct Shown {
    std::vector<std::pair<std::string, std::string>> alerts;
    std::vector<std::string> toolchest;
    std::vector<std::string> sheets;
    std::vector<nlohmann::json> events;
    int ended = 0;
};

TEST_F(SignaraPluginsTest, RunnerRunsOnePluginAtATimeAndHandsItsCommandsToTheEditor) {
    Shown shown;
    KESignaraPlugins* runner = nullptr;
    KESignaraPlugins plugins(folder_, "com.orvanta.Lattix",
                             {.alert = [&](const std::string& m, const std::string& i) { shown.alerts.emplace_back(m, i); },
                              .promptToolchestInstall = [&](const std::string& name) { shown.toolchest.push_back(name); },
                              .beginSheet = [&](const KESignaraPluginRef& plugin) {
                                  shown.sheets.push_back(plugin->windowName());
                                  return true;
                              },
                              .endSheet = [&] {
                                  ++shown.ended;
                                  runner->sheetDidEnd();
                              },
                              .dispatch = [&](const std::string&, const nlohmann::json& p) { shown.events.push_back(p); }});
    runner = &plugins;
    auto editor = std::make_shared<int>(0);
    std::vector<std::optional<nlohmann::json>> answers;
    const auto callback = [&answers](std::optional<nlohmann::json> commands) { answers.push_back(std::move(commands)); };

    // Not installed: the folder is loaded again, then the user is told; the editor gets none.
    plugins.runPluginWithIdentifier("com.example.signara.sample", "Sample", editor, 2.0, false, callback);
    EXPECT_EQ(shown.toolchest, (std::vector<std::string>{"Sample"}));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0]);

    // Installed meanwhile: found on the next request; it runs, delivers and closes.
    install("Sample.signaraplugin", kelvo::testing::builtPath(SAMPLE_PLUGIN).c_str());
    plugins.runPluginWithIdentifier("com.example.signara.sample", "Sample", editor, 3.0, true, callback);
    EXPECT_EQ(shown.sheets, (std::vector<std::string>{"Sample Shapes"}));
    ASSERT_EQ(answers.size(), 2u);
    ASSERT_TRUE(answers[1]);
    EXPECT_EQ((*answers[1])[0]["data"]["frame"]["width"], 30) << "the device density reached the plug-in";
    EXPECT_EQ(shown.events, (std::vector<nlohmann::json>{{{"action", "ran"}, {"density", true}}}));
    EXPECT_EQ(shown.ended, 1);
    EXPECT_FALSE(plugins.isRunning());
    // After the sheet ended, commands reach nothing.
    plugins.executeCommands(nlohmann::json::array());
    EXPECT_EQ(answers.size(), 2u);
}

TEST_F(SignaraPluginsTest, ASecondRequestWhileOneRunsIsRefused) {
    install("Sample.signaraplugin", kelvo::testing::builtPath(SAMPLE_PLUGIN).c_str());
    Shown shown;
    // The sheet stays open: the end is not reported.
    KESignaraPlugins plugins(folder_, "com.orvanta.Lattix",
                             {.alert = [&](const std::string& m, const std::string& i) { shown.alerts.emplace_back(m, i); },
                              .promptToolchestInstall = nullptr,
                              .beginSheet = [](const KESignaraPluginRef&) { return true; },
                              .endSheet = [&] { ++shown.ended; },
                              .dispatch = nullptr});
    auto editor = std::make_shared<int>(0);
    int answers = 0;
    const auto callback = [&answers](std::optional<nlohmann::json>) { ++answers; };
    plugins.runPluginWithIdentifier("com.example.signara.sample", "Sample", editor, 1.0, false, callback);
    EXPECT_TRUE(plugins.isRunning());
    plugins.executeCommands(nlohmann::json::array());
    EXPECT_EQ(answers, 2) << "every delivery reaches the editor";
    plugins.runPluginWithIdentifier("com.example.signara.sample", "Sample", editor, 1.0, false, callback);
    ASSERT_EQ(shown.alerts.size(), 1u);
    EXPECT_EQ(shown.alerts[0].first, "Plugin Already Running");
    EXPECT_EQ(answers, 3);
    // Once the asking editor is gone, a new request runs.
    editor.reset();
    auto other = std::make_shared<int>(0);
    plugins.runPluginWithIdentifier("com.example.signara.sample", "Sample", other, 1.0, false, callback);
    EXPECT_EQ(shown.alerts.size(), 1u);
    EXPECT_TRUE(plugins.isRunning());
    // Without a window for the editor, the plug-in does not run.
    plugins.sheetDidEnd();
    KESignaraPlugins windowless(folder_, "id",
                                {.alert = [&](const std::string& m, const std::string& i) { shown.alerts.emplace_back(m, i); },
                                 .promptToolchestInstall = nullptr,
                                 .beginSheet = [](const KESignaraPluginRef&) { return false; },
                                 .endSheet = nullptr,
                                 .dispatch = nullptr});
    windowless.runPluginWithIdentifier("com.example.signara.sample", "Sample", other, 1.0, false, callback);
    EXPECT_EQ(shown.alerts.back(), (std::pair<std::string, std::string>{
                                       "Unable to Run Plugin",
                                       "We were unable to determine in which document to run the plugin."}));
}

TEST(KESignaraPluginCommands, AnInitializeCommandGoesInFrontWhenMissing) {
    const nlohmann::json layer = {{"operation", "newLayer"}, {"data", nlohmann::json::object()}};
    const nlohmann::json prepared = KESignaraCommandsFromPlugin(nlohmann::json::array({layer}), 2.0);
    EXPECT_EQ(prepared, nlohmann::json::parse(R"([{"operation": "initializeSignara", "data": {"version": 10,
                                                  "density": "2"}}, {"operation": "newLayer", "data": {}}])"));
    EXPECT_EQ(KESignaraCommandsFromPlugin(prepared, 3.0), prepared);
    // Ready for the reader: the density text and the version number pass.
    const KESignaraReaderResult result = runCommands(KESignaraCommandsFromPlugin(
        nlohmann::json::array({{{"operation", "newLayer"},
                                {"data", {{"type", "rectangle"}, {"name", "R"}, {"frame", frame(0, 0, 20, 20)},
                                          {"fill", {{"type", "color"}, {"color", color(1, 0, 0, 1)}}}}}}}),
        2.0));
    ASSERT_FALSE(result.error);
    EXPECT_EQ(componentsAt(result, "R", KESignaraTag::Size), (std::vector<double>{10, 10}));
}

} // namespace
