#include "LayerImport/KESignaraPlugins.h"

#include "LayerImport/KESignaraReader.h"
#include "LayerImport/KESignaraSerialization.h"

#include "Model/KELocalization.h"
#include "Outcome/KELog.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxDescriptorText = 1024;
constexpr std::uintmax_t kMaxLibraryBytes = 256u << 20;

std::string boundedText(const char* text) {
    return text ? std::string(text, ::strnlen(text, kMaxDescriptorText)) : std::string();
}

bool completeDescriptor(const KESignaraPluginV1* descriptor) {
    return descriptor && descriptor->abiVersion == KE_SIGNARA_PLUGIN_ABI_VERSION && descriptor->identifier &&
           ::strnlen(descriptor->identifier, kMaxDescriptorText) > 0 &&
           ::strnlen(descriptor->identifier, kMaxDescriptorText) < kMaxDescriptorText && descriptor->windowName &&
           descriptor->startup && descriptor->prepare && descriptor->run && descriptor->closed &&
           descriptor->shutdown;
}

bool completeInterface(const KESignaraPluginInterfaceV1* interface) {
    return interface && interface->abiVersion == KE_SIGNARA_PLUGIN_ABI_VERSION && interface->attach &&
           interface->resize && interface->eventDescriptor && interface->handleEvents && interface->detach;
}

// Whether `path`, every link resolved, lies inside `folder` (itself resolved).
bool liesInside(const fs::path& path, const fs::path& folder) {
    const auto relative = path.lexically_relative(folder);
    return !relative.empty() && *relative.begin() != ".." && relative.is_relative();
}

// Why code from the item described by `status` must not run in the editor, or nothing: it must belong to the
// user (or to root, for plug-ins installed system-wide) and be writable by nobody else, or another user could
// put their code into the user's editor.
std::optional<std::string> trustProblem(const struct stat& status) {
    if (status.st_uid != ::geteuid() && status.st_uid != 0) {
        return "belongs to another user";
    }
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return "is writable by other users";
    }
    return std::nullopt;
}

std::optional<std::string> trustProblem(const fs::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return "cannot be examined";
    }
    return trustProblem(status);
}

// A private copy of the library at `library` (0600, in the temporary folder), or the reason there is none.
// The process maps the copy, not the installed file: writing a new version over an installed library that is
// mapped would change the code under the running process and crash it. The checks are made on the file as
// opened, so that it cannot be swapped between the check and the copy.
std::variant<fs::path, std::string> privateCopy(const fs::path& library) {
    const int source = ::open(library.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (source < 0) {
        return std::string("plugin.so could not be read");
    }
    struct stat status {};
    if (::fstat(source, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(source);
        return std::string("plugin.so is no regular file");
    }
    if (const std::optional<std::string> problem = trustProblem(status)) {
        ::close(source);
        return "plugin.so " + *problem;
    }
    std::string pattern = (fs::temp_directory_path() / "lattix-signara-plugin-XXXXXX").string();
    const int target = ::mkostemp(pattern.data(), O_CLOEXEC);
    bool copied = target >= 0;
    std::uintmax_t total = 0;
    char buffer[1 << 16];
    while (copied) {
        const ssize_t count = ::read(source, buffer, sizeof buffer);
        if (count == 0) {
            break;
        }
        total += count > 0 ? static_cast<std::uintmax_t>(count) : 0;
        copied = count > 0 && total <= kMaxLibraryBytes &&
                 ::write(target, buffer, static_cast<std::size_t>(count)) == count;
    }
    ::close(source);
    if (target >= 0) {
        copied = ::close(target) == 0 && copied;
        if (!copied) {
            ::unlink(pattern.c_str());
        }
    }
    if (!copied) {
        return std::string("plugin.so could not be read");
    }
    return fs::path(pattern);
}

// Loads one bundle; the plug-in, or the reason it is not loaded.
std::variant<KESignaraPluginRef, std::string> loadBundle(const fs::path& bundle, const fs::path& folder,
                                                         const KESignaraPluginHostV1* host,
                                                         const std::string& targetApplicationIdentifier,
                                                         bool preload) {
    const std::string name = "Bundle at " + bundle.string();
    std::error_code error;
    const fs::path library = fs::canonical(bundle / "plugin.so", error);
    if (error) {
        return name + " has no plugin.so";
    }
    if (!liesInside(library, folder)) {
        return name + " could not be loaded: its library lies outside the plug-in folder";
    }
    if (const std::optional<std::string> problem = trustProblem(bundle)) {
        return name + " could not be loaded: the bundle " + *problem;
    }
    auto copied = privateCopy(library);
    if (const std::string* problem = std::get_if<std::string>(&copied)) {
        return name + " could not be loaded: " + *problem;
    }
    const fs::path copy = std::get<fs::path>(copied);
    void* opened = ::dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    ::unlink(copy.c_str()); // the mapping outlives the name
    if (!opened) {
        const char* reason = ::dlerror();
        return name + " could not be loaded" + (reason ? std::string(": ") + reason : std::string());
    }
    // The code stays mapped while a plug-in object made from it lives, and no longer: each load maps a new
    // private copy, so a library kept after its plug-in is dropped would stay in the process for good.
    std::shared_ptr<void> handle(opened, [](void* library) { ::dlclose(library); });
    auto entry = reinterpret_cast<KESignaraPluginEntry>(::dlsym(handle.get(), KE_SIGNARA_PLUGIN_ENTRY));
    if (!entry) {
        return name + " could not be loaded: no " + KE_SIGNARA_PLUGIN_ENTRY;
    }
    const KESignaraPluginV1* descriptor = entry(KE_SIGNARA_PLUGIN_ABI_VERSION);
    if (!completeDescriptor(descriptor)) {
        return name + " could not be loaded: not a plug-in of interface version " +
               std::to_string(KE_SIGNARA_PLUGIN_ABI_VERSION);
    }
    void* instance = descriptor->startup(host, targetApplicationIdentifier.c_str(), preload ? 1 : 0);
    if (!instance) {
        return name + " could not be loaded: the plug-in refused to start";
    }
    // The interface is optional; one that is not complete is not used.
    const KESignaraPluginInterfaceV1* interface = nullptr;
    if (auto interfaceEntry =
            reinterpret_cast<KESignaraPluginInterfaceEntry>(::dlsym(handle.get(), KE_SIGNARA_PLUGIN_INTERFACE_ENTRY))) {
        interface = interfaceEntry(KE_SIGNARA_PLUGIN_ABI_VERSION);
        if (!completeInterface(interface)) {
            KELog(name + ": its interface is not of interface version " +
                  std::to_string(KE_SIGNARA_PLUGIN_ABI_VERSION) + "; it is shown without it");
            interface = nullptr;
        }
    }
    return std::make_shared<KESignaraPlugin>(descriptor, instance, std::move(handle), interface);
}

KESignaraPlugins* runnerOf(void* context) {
    return static_cast<KESignaraPlugins*>(context);
}

} // namespace

KESignaraPlugin::KESignaraPlugin(const KESignaraPluginV1* descriptor, void* instance, std::shared_ptr<void> library,
                                 const KESignaraPluginInterfaceV1* interface)
    : library_(std::move(library)), descriptor_(descriptor), interface_(interface), instance_(instance), identifier_(boundedText(descriptor->identifier)),
      windowName_(boundedText(descriptor->windowName)) {}

KESignaraPlugin::~KESignaraPlugin() {
    descriptor_->shutdown(instance_);
}

void KESignaraPlugin::prepare(const std::string& deviceDensity, const std::string& workingDensity,
                              bool showDensityInterface) {
    descriptor_->prepare(instance_, deviceDensity.c_str(), workingDensity.c_str(), showDensityInterface ? 1 : 0);
}

void KESignaraPlugin::run() {
    descriptor_->run(instance_);
}

void KESignaraPlugin::closed() {
    descriptor_->closed(instance_);
}

bool KESignaraPlugin::attach(const std::string& display, std::uint64_t parentWindow, int width, int height) const {
    return interface_ && parentWindow != 0 &&
           interface_->attach(instance_, display.c_str(), parentWindow, width, height) != 0;
}

void KESignaraPlugin::resize(int width, int height) const {
    if (interface_) {
        interface_->resize(instance_, width, height);
    }
}

int KESignaraPlugin::eventDescriptor() const {
    return interface_ ? interface_->eventDescriptor(instance_) : -1;
}

void KESignaraPlugin::handleEvents() const {
    if (interface_) {
        interface_->handleEvents(instance_);
    }
}

void KESignaraPlugin::detach() const {
    if (interface_) {
        interface_->detach(instance_);
    }
}

fs::path KESignaraSharedPluginDirectoryPath() {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/') {
        return fs::path(data) / "Signara Plugins";
    }
    const char* home = std::getenv("HOME");
    return fs::path(home != nullptr ? home : "/") / ".local" / "share" / "Signara Plugins";
}

KESignaraPluginLoad KESignaraLoadPluginsInDirectory(const fs::path& folder, const KESignaraPluginHostV1* host,
                                                    const std::string& targetApplicationIdentifier, bool preload) {
    KESignaraPluginLoad load;
    std::error_code error;
    const fs::path resolved = fs::canonical(folder, error);
    if (error || !fs::is_directory(resolved, error)) {
        return load;
    }
    if (const std::optional<std::string> problem = trustProblem(resolved)) {
        load.failures.push_back("No plug-in loaded: the folder " + resolved.string() + " " + *problem);
        return load;
    }
    std::vector<fs::path> bundles;
    for (fs::directory_iterator it(resolved, error), end; !error && it != end; it.increment(error)) {
        if (it->path().extension() == ".signaraplugin" && it->is_directory(error)) {
            bundles.push_back(it->path());
        }
    }
    std::sort(bundles.begin(), bundles.end());
    for (const fs::path& bundle : bundles) {
        auto loaded = loadBundle(bundle, resolved, host, targetApplicationIdentifier, preload);
        if (auto* plugin = std::get_if<KESignaraPluginRef>(&loaded)) {
            load.plugins[(*plugin)->identifier()] = std::move(*plugin);
        } else {
            load.failures.push_back(std::get<std::string>(loaded));
        }
    }
    return load;
}

KESignaraPlugins::KESignaraPlugins(fs::path folder, std::string targetApplicationIdentifier, Presenter presenter)
    : folder_(std::move(folder)), targetApplicationIdentifier_(std::move(targetApplicationIdentifier)),
      presenter_(std::move(presenter)) {
    host_.abiVersion = KE_SIGNARA_PLUGIN_ABI_VERSION;
    host_.context = this;
    host_.executeCommands = [](void* context, const char* json, std::size_t length) {
        std::optional<nlohmann::json> commands =
            json ? KESignaraSerialization::commandsFromJSONData(std::string_view(json, length)) : std::nullopt;
        if (!commands) {
            KELog("A Signara plug-in delivered no Signara commands; ignored.");
            return;
        }
        runnerOf(context)->executeCommands(*commands);
    };
    host_.pluginShouldClose = [](void* context) { runnerOf(context)->pluginShouldClose(); };
    host_.dispatch = [](void* context, const char* package, const char* properties) {
        KESignaraPlugins* runner = runnerOf(context);
        const std::optional<nlohmann::json> parsed =
            properties ? KESignaraSerialization::parseBoundedJSON(boundedText(properties)) : std::nullopt;
        if (runner->presenter_.dispatch && package && parsed && parsed->is_object()) {
            runner->presenter_.dispatch(boundedText(package), *parsed);
        }
    };
}

const std::map<std::string, KESignaraPluginRef>& KESignaraPlugins::plugins() {
    if (!plugins_) {
        reload();
    }
    return *plugins_;
}

void KESignaraPlugins::reload() {
    KESignaraPluginLoad load = KESignaraLoadPluginsInDirectory(folder_, &host_, targetApplicationIdentifier_, false);
    for (const std::string& failure : load.failures) {
        KELog(failure);
    }
    loadFailures_ = std::move(load.failures);
    plugins_ = std::move(load.plugins);
}

bool KESignaraPlugins::isRunning() const {
    return running_ && !editor_.expired();
}

void KESignaraPlugins::runPluginWithIdentifier(const std::string& identifier, const std::string& userFacingName,
                                               std::weak_ptr<const void> editor, double screenScale,
                                               bool showDensityInterface, Callback callback) {
    const auto refuse = [&](const char* message, const std::string& informative) {
        if (presenter_.alert) {
            presenter_.alert(KELocalizedString(message), informative);
        }
        if (callback) {
            callback(std::nullopt);
        }
    };
    auto found = plugins().find(identifier);
    if (found == plugins_->end()) {
        // A plug-in installed while the editor runs is found by loading the folder again.
        reload();
        found = plugins_->find(identifier);
    }
    if (found == plugins_->end()) {
        if (presenter_.promptToolchestInstall) {
            presenter_.promptToolchestInstall(userFacingName);
        }
        if (callback) {
            callback(std::nullopt);
        }
        return;
    }
    if (isRunning()) {
        refuse("Plugin Already Running", KELocalizedString("We currently only allow one plugin to be run at a time "
                                                           "within Lattix Loft. Please try again."));
        return;
    }
    const KESignaraPluginRef plugin = found->second;
    if (editor.expired() || !presenter_.beginSheet || !presenter_.beginSheet(plugin)) {
        refuse("Unable to Run Plugin",
               KELocalizedString("We were unable to determine in which document to run the plugin."));
        return;
    }
    running_ = plugin;
    editor_ = std::move(editor);
    callback_ = std::move(callback);
    plugin->prepare(KESignaraReader::densityStringForScreenScale(screenScale), "1", showDensityInterface);
    plugin->run();
}

void KESignaraPlugins::executeCommands(const nlohmann::json& commands) {
    if (isRunning() && callback_) {
        // A copy: the callback may end the run.
        const Callback callback = callback_;
        callback(commands);
    }
}

void KESignaraPlugins::pluginShouldClose() {
    if (running_ && presenter_.endSheet) {
        presenter_.endSheet();
    }
}

void KESignaraPlugins::sheetDidEnd() {
    const KESignaraPluginRef plugin = std::move(running_);
    running_.reset();
    editor_.reset();
    callback_ = nullptr;
    if (plugin) {
        plugin->closed();
    }
}

nlohmann::json KESignaraCommandsFromPlugin(const nlohmann::json& commands, double screenScale) {
    if (!commands.is_array()) {
        return commands;
    }
    for (const nlohmann::json& command : commands) {
        if (command.is_object() && command.contains("operation") && command["operation"] == "initializeSignara") {
            return commands;
        }
    }
    nlohmann::json prepared = nlohmann::json::array(
        {{{"operation", "initializeSignara"},
          {"data", {{"version", 10}, {"density", KESignaraReader::densityStringForScreenScale(screenScale)}}}}});
    prepared.insert(prepared.end(), commands.begin(), commands.end());
    return prepared;
}
