// Signara plug-ins: separately built libraries, each in a bundle folder "<name>.signaraplugin" holding
// "plugin.so", in the user's "Signara Plugins" folder ($XDG_DATA_HOME, else ~/.local/share). A plug-in shows
// its own interface and answers with Signara commands, which the asking editor imports as layers.
//
// Loading (KESignaraLoadPluginsInDirectory): only libraries that lie, with every link resolved, inside the
// plug-in folder, that are regular files of the user's own (or root's) writable by nobody else, in a bundle
// and a plug-in folder that are also the user's (or root's) and writable by nobody else, whose entry point
// answers the
// interface version of KESignaraPluginABI.h with a complete description. Anything else is not loaded and
// is reported as a failure; nothing a plug-in folder holds stops the loading of the others.
//
// KESignaraPlugins runs one plug-in at a time for an editor: it is the plug-ins' host (commands, close
// requests, usage events). What the user sees (alerts, the plug-in's window) is the presenter's. Main
// thread only.

#pragma once

#include "LayerImport/KESignaraPluginABI.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class KESignaraPlugin final {
  public:
    // `library` keeps the plug-in's code loaded; it is let go after the instance is shut down. `interface`,
    // when the plug-in has one, shows the plug-in's own interface in the host's window.
    KESignaraPlugin(const KESignaraPluginV1* descriptor, void* instance, std::shared_ptr<void> library = nullptr,
                    const KESignaraPluginInterfaceV1* interface = nullptr);
    ~KESignaraPlugin();
    KESignaraPlugin(const KESignaraPlugin&) = delete;
    KESignaraPlugin& operator=(const KESignaraPlugin&) = delete;
    const std::string& identifier() const { return identifier_; }
    const std::string& windowName() const { return windowName_; }
    void prepare(const std::string& deviceDensity, const std::string& workingDensity, bool showDensityInterface);
    void run();
    void closed();

    // The plug-in's interface in the host's window (see KESignaraPluginInterfaceV1); without one, attach
    // answers false and the rest do nothing.
    bool hasInterface() const { return interface_ != nullptr; }
    bool attach(const std::string& display, std::uint64_t parentWindow, int width, int height) const;
    void resize(int width, int height) const;
    int eventDescriptor() const;
    void handleEvents() const;
    void detach() const;

  private:
    std::shared_ptr<void> library_;
    const KESignaraPluginV1* descriptor_;
    const KESignaraPluginInterfaceV1* interface_;
    void* instance_;
    std::string identifier_;
    std::string windowName_;
};
using KESignaraPluginRef = std::shared_ptr<KESignaraPlugin>;

struct KESignaraPluginLoad {
    std::map<std::string, KESignaraPluginRef> plugins; // by identifier; a later bundle replaces an earlier one
    std::vector<std::string> failures;                 // one line per bundle that could not be loaded
};

// "<XDG data folder>/Signara Plugins".
std::filesystem::path KESignaraSharedPluginDirectoryPath();

// The plug-ins of the folder's bundles, in name order; a missing folder gives none and no failure, a folder
// of another user or writable by others gives none and one failure.
KESignaraPluginLoad KESignaraLoadPluginsInDirectory(const std::filesystem::path& folder,
                                                    const KESignaraPluginHostV1* host,
                                                    const std::string& targetApplicationIdentifier, bool preload);

class KESignaraPlugins final {
  public:
    // The Qt side: alerts, the plug-in's window as a sheet on the asking editor's window, usage events.
    struct Presenter {
        std::function<void(const std::string& message, const std::string& informative)> alert;
        // "Toolchest Required for <name>": the plug-in is not installed.
        std::function<void(const std::string& userFacingName)> promptToolchestInstall;
        // Shows the plug-in's window for the editor; false when the editor has no window for it.
        std::function<bool(const KESignaraPluginRef& plugin)> beginSheet;
        // Closes the plug-in's window; its end is reported with sheetDidEnd().
        std::function<void()> endSheet;
        std::function<void(const std::string& package, const nlohmann::json& properties)> dispatch;
    };
    // The command list of each delivery, or none once when the plug-in did not run.
    using Callback = std::function<void(std::optional<nlohmann::json> commands)>;

    KESignaraPlugins(std::filesystem::path folder, std::string targetApplicationIdentifier, Presenter presenter);
    KESignaraPlugins(const KESignaraPlugins&) = delete;
    KESignaraPlugins& operator=(const KESignaraPlugins&) = delete;

    // `editor` stands for the asking editor: a plug-in runs while it lives and its sheet is shown.
    void runPluginWithIdentifier(const std::string& identifier, const std::string& userFacingName,
                                 std::weak_ptr<const void> editor, double screenScale, bool showDensityInterface,
                                 Callback callback);
    // From the plug-in: its commands go to the running editor's callback; nothing when none runs.
    void executeCommands(const nlohmann::json& commands);
    void pluginShouldClose();
    // The plug-in's window has closed.
    void sheetDidEnd();

    bool isRunning() const;
    const std::vector<std::string>& loadFailures() const { return loadFailures_; }

  private:
    const std::map<std::string, KESignaraPluginRef>& plugins();
    void reload();

    std::filesystem::path folder_;
    std::string targetApplicationIdentifier_;
    Presenter presenter_;
    KESignaraPluginHostV1 host_{};
    std::optional<std::map<std::string, KESignaraPluginRef>> plugins_;
    std::vector<std::string> loadFailures_;
    KESignaraPluginRef running_;
    std::weak_ptr<const void> editor_;
    Callback callback_;
};

// A plug-in's command list made ready for the reader: without an "initializeSignara" command, one with
// version 10 and the density of the screen scale goes in front.
nlohmann::json KESignaraCommandsFromPlugin(const nlohmann::json& commands, double screenScale);
