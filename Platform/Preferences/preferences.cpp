#include "Preferences/preferences.h"

#include "Outcome/KELog.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace kelvo::preferences {

namespace {

enum class Kind { Boolean, Integer, Double, String, StringList };

constexpr double kInfinity = std::numeric_limits<double>::infinity();

struct KeySpec {
    KEPreferenceKey key;
    const char* name;
    Kind kind;
    bool flag = false;   // default of a boolean
    double number = 0.0; // default of an integer or a double
    double minimum = -kInfinity;
    double maximum = kInfinity;
    bool minimumExcluded = false;
};

using K = KEPreferenceKey;

constexpr KeySpec kKeys[] = {
    {.key = K::additionalPatchSources, .name = "additionalPatchSources", .kind = Kind::StringList},
    {.key = K::allowExpandingBuiltinPatches, .name = "allowExpandingBuiltinPatches", .kind = Kind::Boolean},
    {.key = K::autoHideTouchHint, .name = "autoHideTouchHint", .kind = Kind::Boolean},
    {.key = K::deviceHandVisible, .name = "deviceHandVisible", .kind = Kind::Boolean},
    {.key = K::fixedPortInspectorSizeRatio,
     .name = "fixedPortInspectorSizeRatio",
     .kind = Kind::Double,
     .number = 0.3,
     .minimum = 0.0,
     .maximum = 1.0},
    {.key = K::highlightBackwardsConnections,
     .name = "highlightBackwardsConnections",
     .kind = Kind::Boolean,
     .flag = true},
    {.key = K::lastLeftHanded, .name = "lastLeftHanded", .kind = Kind::Boolean, .flag = true},
    {.key = K::lastSelectedHandIndex, .name = "lastSelectedHandIndex", .kind = Kind::Integer},
    {.key = K::originDocumentScaleForPastingImages,
     .name = "originDocumentScaleForPastingImages",
     .kind = Kind::Double,
     .number = 1.0,
     .minimum = 0.0,
     .minimumExcluded = true},
    {.key = K::pasteAsPDFDataWhenAvailable, .name = "pasteAsPDFDataWhenAvailable", .kind = Kind::Boolean},
    {.key = K::pastePreferSignaraOverImage,
     .name = "pastePreferSignaraOverImage",
     .kind = Kind::Boolean,
     .flag = true},
    {.key = K::presentationMode, .name = "presentationMode", .kind = Kind::Boolean},
    {.key = K::recentDocumentURLs, .name = "recentDocumentURLs", .kind = Kind::StringList},
    {.key = K::rememberAdditionalWindowSettings,
     .name = "rememberAdditionalWindowSettings",
     .kind = Kind::Boolean,
     .flag = true},
    {.key = K::rememberOriginDocumentScaleForPastingImages,
     .name = "rememberOriginDocumentScaleForPastingImages",
     .kind = Kind::Boolean},
    {.key = K::rendererType, .name = "rendererType", .kind = Kind::String},
    {.key = K::scaleTouchHintWithForce, .name = "scaleTouchHintWithForce", .kind = Kind::Boolean},
    {.key = K::sendCrashReports, .name = "sendCrashReports", .kind = Kind::Boolean},
    {.key = K::sendUsageAnalytics, .name = "sendUsageAnalytics", .kind = Kind::Boolean},
    {.key = K::shouldAutoMinimizeFloatingViewer,
     .name = "shouldAutoMinimizeFloatingViewer",
     .kind = Kind::Boolean},
    {.key = K::showAllGuides, .name = "showAllGuides", .kind = Kind::Boolean},
    {.key = K::showExecutionOrder, .name = "showExecutionOrder", .kind = Kind::Boolean},
    {.key = K::showHiddenPatchesAndPorts, .name = "showHiddenPatchesAndPorts", .kind = Kind::Boolean},
    {.key = K::showPerformanceTracker, .name = "showPerformanceTracker", .kind = Kind::Boolean},
    {.key = K::showWelcomeWindowOnAppLaunch,
     .name = "showWelcomeWindowOnAppLaunch",
     .kind = Kind::Boolean,
     .flag = true},
    {.key = K::useLargeLayerPreviews, .name = "useLargeLayerPreviews", .kind = Kind::Boolean},
    {.key = K::useTranslucentBackground, .name = "useTranslucentBackground", .kind = Kind::Boolean},
};

constexpr bool keysAreInEnumOrder() {
    if (std::size(kKeys) != static_cast<std::size_t>(kKEPreferenceKeyCount)) {
        return false;
    }
    for (std::size_t i = 0; i < std::size(kKeys); ++i) {
        if (kKeys[i].key != static_cast<KEPreferenceKey>(i)) {
            return false;
        }
    }
    return true;
}
static_assert(keysAreInEnumOrder(), "kKeys must list every key once, in the order of KEPreferenceKey");

const KeySpec& spec(KEPreferenceKey key) {
    return kKeys[static_cast<std::size_t>(key)];
}

// Observers of every change register under this name, which no key has.
constexpr const char* kAnyChange = "";

// Far above what the keys ever hold (a short recent list, a few folders): the settings library reads the
// file whole, so a larger one is not read.
constexpr off_t kMaxStoreBytes = 16 << 20;

// Why the file at `path` is not one the settings library may read, or empty when it is (or is not there
// yet). Opened without blocking, so a named pipe answers at once.
std::string unusableStoreReason(const std::string& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) {
        // Missing: made on the first write. Unreadable: the library reads nothing and starts on defaults.
        return {};
    }
    struct stat status {};
    const bool described = ::fstat(descriptor, &status) == 0;
    const int error = errno;
    ::close(descriptor);
    if (!described) {
        return std::string("it cannot be examined (") + std::strerror(error) + ")";
    }
    if (!S_ISREG(status.st_mode)) {
        return "it is not a regular file";
    }
    if (status.st_size > kMaxStoreBytes) {
        return "it holds " + std::to_string(status.st_size) + " bytes, more than the " +
               std::to_string(kMaxStoreBytes) + " a preferences file may hold";
    }
    return {};
}

// The file the store uses for `path`: the path itself, after a file there that cannot be read as
// preferences has been set aside (renamed beside it, where the user can look at it), or, when it cannot
// be set aside, a fresh file in a private temporary folder, so that this run starts on defaults.
QString usableStorePath(const QString& path) {
    const std::string file = QDir::toNativeSeparators(path).toStdString();
    const std::string reason = unusableStoreReason(file);
    if (reason.empty()) {
        return path;
    }
    const std::string aside = file + ".set-aside";
    if (::rename(file.c_str(), aside.c_str()) == 0) {
        KELog("The preferences file " + file + " was set aside as " + aside + ": " + reason +
              ". Starting on the default preferences.");
        return path;
    }
    const int error = errno;
    std::string folder = (QDir::tempPath() + QStringLiteral("/lattix-loft-preferences-XXXXXX")).toStdString();
    const bool made = ::mkdtemp(folder.data()) != nullptr;
    KELog("The preferences file " + file + " is not read: " + reason + "; it could not be set aside (" +
          std::strerror(error) + "). Starting on the default preferences" +
          (made ? ", kept in " + folder + "/preferences.ini for this run." : "."));
    return made ? QString::fromStdString(folder + "/preferences.ini") : QString();
}

struct Store {
    std::mutex mutex;
    std::unique_ptr<QSettings> settings; // opened on first use
    toolbin::NotificationCenter changes; // notifications named after the changed key, then kAnyChange
    std::mutex observersMutex;
    std::map<KEPreferencesObserver*, toolbin::NotificationToken> observers;

    // Called with `mutex` held.
    QSettings& open() {
        if (!settings) {
            const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
            use(folder + QStringLiteral("/lattix-loft/preferences.ini"));
        }
        return *settings;
    }

    // Called with `mutex` held.
    void use(const QString& path) {
        settings = std::make_unique<QSettings>(usableStorePath(path), QSettings::IniFormat);
        static std::once_flag registered;
        // Registered after the first settings exist, so it runs before the library state they use is torn
        // down at exit.
        std::call_once(registered, [] { std::atexit(writeAtExit); });
    }

    static void writeAtExit();
};

Store& store() {
    // Never destroyed: writeAtExit() writes the file instead, while the settings' library still works.
    static Store* const instance = new Store;
    return *instance;
}

void Store::writeAtExit() {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    if (s.settings) {
        s.settings->sync();
    }
}

bool inRange(const KeySpec& key, double value) {
    if (!std::isfinite(value) || value > key.maximum) {
        return false;
    }
    return key.minimumExcluded ? value > key.minimum : value >= key.minimum;
}

// The key's value as its type, or its default; called with the store's mutex held.
QVariant current(QSettings& settings, const KeySpec& key) {
    const QVariant stored = settings.value(QAnyStringView(key.name));
    const int type = stored.typeId();
    bool ok = false;
    switch (key.kind) {
    case Kind::Boolean:
        if (type == QMetaType::Bool) {
            return stored.toBool();
        }
        if (type == QMetaType::QString && (stored.toString() == u"true" || stored.toString() == u"false")) {
            return stored.toString() == u"true";
        }
        return key.flag;
    case Kind::Integer: {
        const qlonglong value = stored.toLongLong(&ok);
        return ok ? value : static_cast<qlonglong>(key.number);
    }
    case Kind::Double: {
        const double value = stored.toDouble(&ok);
        return ok && inRange(key, value) ? value : key.number;
    }
    case Kind::String:
        return type == QMetaType::QString ? stored.toString() : QString();
    case Kind::StringList:
        if (type == QMetaType::QStringList) {
            return stored.toStringList();
        }
        // The file form of a one-element list is a plain string.
        if (type == QMetaType::QString && !stored.toString().isEmpty()) {
            return QStringList{stored.toString()};
        }
        return QStringList();
    }
    return {};
}

QVariant read(KEPreferenceKey key) {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    return current(s.open(), spec(key));
}

void write(KEPreferenceKey key, const QVariant& value) {
    Store& s = store();
    const KeySpec& entry = spec(key);
    if (entry.kind == Kind::Double && !inRange(entry, value.toDouble())) {
        return;
    }
    bool changed = false;
    {
        std::lock_guard lock(s.mutex);
        QSettings& settings = s.open();
        changed = current(settings, entry) != value;
        settings.setValue(QAnyStringView(entry.name), value);
    }
    if (changed) {
        s.changes.post(entry.name, nullptr);
        s.changes.post(kAnyChange, nullptr);
    }
}

bool flag(KEPreferenceKey key) {
    return read(key).toBool();
}

double number(KEPreferenceKey key) {
    return read(key).toDouble();
}

} // namespace

std::string_view preferenceKeyName(KEPreferenceKey key) {
    return spec(key).name;
}

namespace {

std::vector<std::string> stringList(KEPreferenceKey key) {
    std::vector<std::string> strings;
    for (const QString& string : read(key).toStringList()) {
        strings.push_back(string.toStdString());
    }
    return strings;
}

void writeStringList(KEPreferenceKey key, const std::vector<std::string>& strings) {
    QStringList list;
    for (const std::string& string : strings) {
        list.push_back(QString::fromStdString(string));
    }
    write(key, list);
}

} // namespace

std::vector<std::string> KEPreferences::additionalPatchSources() {
    return stringList(K::additionalPatchSources);
}

void KEPreferences::setAdditionalPatchSources(const std::vector<std::string>& folders) {
    writeStringList(K::additionalPatchSources, folders);
}

std::vector<std::string> KEPreferences::recentDocumentURLs() {
    return stringList(K::recentDocumentURLs);
}

void KEPreferences::setRecentDocumentURLs(const std::vector<std::string>& paths) {
    writeStringList(K::recentDocumentURLs, paths);
}

bool KEPreferences::allowExpandingBuiltinPatches() {
    return flag(K::allowExpandingBuiltinPatches);
}
void KEPreferences::setAllowExpandingBuiltinPatches(bool value) {
    write(K::allowExpandingBuiltinPatches, value);
}

bool KEPreferences::pasteAsPDFDataWhenAvailable() {
    return flag(K::pasteAsPDFDataWhenAvailable);
}
void KEPreferences::setPasteAsPDFDataWhenAvailable(bool value) {
    write(K::pasteAsPDFDataWhenAvailable, value);
}

bool KEPreferences::pastePreferSignaraOverImage() {
    return flag(K::pastePreferSignaraOverImage);
}
void KEPreferences::setPastePreferSignaraOverImage(bool value) {
    write(K::pastePreferSignaraOverImage, value);
}

bool KEPreferences::rememberOriginDocumentScaleForPastingImages() {
    return flag(K::rememberOriginDocumentScaleForPastingImages);
}
void KEPreferences::setRememberOriginDocumentScaleForPastingImages(bool value) {
    write(K::rememberOriginDocumentScaleForPastingImages, value);
}

double KEPreferences::originDocumentScaleForPastingImages() {
    return number(K::originDocumentScaleForPastingImages);
}
void KEPreferences::setOriginDocumentScaleForPastingImages(double scale) {
    write(K::originDocumentScaleForPastingImages, scale);
}

bool KEPreferences::useLargeLayerPreviews() {
    return flag(K::useLargeLayerPreviews);
}
void KEPreferences::setUseLargeLayerPreviews(bool value) {
    write(K::useLargeLayerPreviews, value);
}

bool KEPreferences::useTranslucentBackground() {
    return flag(K::useTranslucentBackground);
}
void KEPreferences::setUseTranslucentBackground(bool value) {
    write(K::useTranslucentBackground, value);
}

bool KEPreferences::presentationMode() {
    return flag(K::presentationMode);
}
void KEPreferences::setPresentationMode(bool value) {
    write(K::presentationMode, value);
}

bool KEPreferences::rememberAdditionalWindowSettings() {
    return flag(K::rememberAdditionalWindowSettings);
}
void KEPreferences::setRememberAdditionalWindowSettings(bool value) {
    write(K::rememberAdditionalWindowSettings, value);
}

double KEPreferences::fixedPortInspectorSizeRatio() {
    return number(K::fixedPortInspectorSizeRatio);
}
void KEPreferences::setFixedPortInspectorSizeRatio(double ratio) {
    write(K::fixedPortInspectorSizeRatio, ratio);
}

bool KEPreferences::highlightBackwardsConnections() {
    return flag(K::highlightBackwardsConnections);
}
void KEPreferences::setHighlightBackwardsConnections(bool value) {
    write(K::highlightBackwardsConnections, value);
}

bool KEPreferences::showExecutionOrder() {
    return flag(K::showExecutionOrder);
}
void KEPreferences::setShowExecutionOrder(bool value) {
    write(K::showExecutionOrder, value);
}

bool KEPreferences::showPerformanceTracker() {
    return flag(K::showPerformanceTracker);
}
void KEPreferences::setShowPerformanceTracker(bool value) {
    write(K::showPerformanceTracker, value);
}

bool KEPreferences::showHiddenPatchesAndPorts() {
    return flag(K::showHiddenPatchesAndPorts);
}
void KEPreferences::setShowHiddenPatchesAndPorts(bool value) {
    write(K::showHiddenPatchesAndPorts, value);
}

bool KEPreferences::showAllGuides() {
    return flag(K::showAllGuides);
}
void KEPreferences::setShowAllGuides(bool value) {
    write(K::showAllGuides, value);
}

std::string KEPreferences::rendererType() {
    return read(K::rendererType).toString().toStdString();
}
void KEPreferences::setRendererType(const std::string& type) {
    write(K::rendererType, QString::fromStdString(type));
}

bool KEPreferences::autoHideTouchHint() {
    return flag(K::autoHideTouchHint);
}
void KEPreferences::setAutoHideTouchHint(bool value) {
    write(K::autoHideTouchHint, value);
}

bool KEPreferences::scaleTouchHintWithForce() {
    return flag(K::scaleTouchHintWithForce);
}
void KEPreferences::setScaleTouchHintWithForce(bool value) {
    write(K::scaleTouchHintWithForce, value);
}

bool KEPreferences::deviceHandVisible() {
    return flag(K::deviceHandVisible);
}
void KEPreferences::setDeviceHandVisible(bool value) {
    write(K::deviceHandVisible, value);
}

std::int64_t KEPreferences::lastSelectedHandIndex() {
    return read(K::lastSelectedHandIndex).toLongLong();
}
void KEPreferences::setLastSelectedHandIndex(std::int64_t index) {
    write(K::lastSelectedHandIndex, static_cast<qlonglong>(index));
}

bool KEPreferences::lastLeftHanded() {
    return flag(K::lastLeftHanded);
}
void KEPreferences::setLastLeftHanded(bool value) {
    write(K::lastLeftHanded, value);
}

bool KEPreferences::shouldAutoMinimizeFloatingViewer() {
    return flag(K::shouldAutoMinimizeFloatingViewer);
}
void KEPreferences::setShouldAutoMinimizeFloatingViewer(bool value) {
    write(K::shouldAutoMinimizeFloatingViewer, value);
}

bool KEPreferences::sendUsageAnalytics() {
    return flag(K::sendUsageAnalytics);
}

void KEPreferences::setSendUsageAnalytics(bool value) {
    write(K::sendUsageAnalytics, value);
}

bool KEPreferences::sendCrashReports() {
    return flag(K::sendCrashReports);
}

void KEPreferences::setSendCrashReports(bool value) {
    write(K::sendCrashReports, value);
}

bool KEPreferences::showWelcomeWindowOnAppLaunch() {
    return flag(K::showWelcomeWindowOnAppLaunch);
}
void KEPreferences::setShowWelcomeWindowOnAppLaunch(bool value) {
    write(K::showWelcomeWindowOnAppLaunch, value);
}

QVariantMap KEPreferences::preferencesDictionaryRepresentation() {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    QSettings& settings = s.open();
    QVariantMap dictionary;
    for (const KeySpec& key : kKeys) {
        dictionary.insert(QString::fromLatin1(key.name), current(settings, key));
    }
    return dictionary;
}

void KEPreferences::addObserver(KEPreferencesObserver* observer) {
    Store& s = store();
    std::lock_guard lock(s.observersMutex);
    if (s.observers.contains(observer)) {
        return;
    }
    s.observers.emplace(observer,
                        s.changes.addObserver(kAnyChange, nullptr, nullptr,
                                              [observer](const auto&) { observer->preferencesDidUpdate(); }));
}

void KEPreferences::removeObserver(KEPreferencesObserver* observer) {
    Store& s = store();
    toolbin::NotificationToken token;
    {
        std::lock_guard lock(s.observersMutex);
        auto entry = s.observers.find(observer);
        if (entry == s.observers.end()) {
            return;
        }
        token = std::move(entry->second);
        s.observers.erase(entry);
    }
    // Outside the lock: removal waits for a call of the observer running on another thread.
    token.reset();
}

toolbin::NotificationToken KEPreferences::observe(KEPreferenceKey key, std::function<void()> onChange) {
    return store().changes.addObserver(spec(key).name, nullptr, nullptr,
                                       [onChange = std::move(onChange)](const auto&) { onChange(); });
}

void KEPreferences::useStoreFile(const std::string& path) {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    s.use(QString::fromStdString(path));
}

} // namespace kelvo::preferences
