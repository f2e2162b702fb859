#include "Crashcatch/OVBreakpadExceptionHandler.h"

#include "Crashcatch/OVCrashCapture.h"

#include "Dispatch/after.h"
#include "Dispatch/concurrent_queue.h"

#include "Outcome/KELog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <exception>

namespace fs = std::filesystem;

namespace {

constexpr const char* kLastReportName = "last_breakpad_exception";
constexpr auto kExtraCleanupDelay = std::chrono::seconds(8);

// The handler std::terminate reports through; the one made last.
std::atomic<OVBreakpadExceptionHandler*> gTerminateReporter{nullptr};

[[noreturn]] void onTerminate() {
    std::string message = "std::terminate called without an active exception";
    if (const std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& error) {
            message = std::string("Uncaught exception: ") + error.what();
        } catch (...) {
            message = "Uncaught exception of unknown type";
        }
    }
    if (OVBreakpadExceptionHandler* handler = gTerminateReporter.load()) {
        handler->genericSetBreakpadUploadParamValue(message, kOVExceptionHandlerAssertMessageKey);
    }
    std::abort(); // the capture writes the report
}

} // namespace

bool OVBreakpadExceptionHandler::makePrivateFolder(const fs::path& folder) {
    std::error_code ignored;
    fs::create_directories(folder.parent_path(), ignored);
    ::mkdir(folder.c_str(), 0700);
    return isPrivateFolder(folder);
}

bool OVBreakpadExceptionHandler::isPrivateFolder(const fs::path& folder) {
    // Reports hold the process's memory map and the user's identifier, and their files are uploaded: the
    // folder must be the user's own, itself and not a link, and closed to everyone else.
    const int opened = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (opened < 0) {
        return false;
    }
    struct stat status {};
    bool mine = ::fstat(opened, &status) == 0 && status.st_uid == ::geteuid();
    if (mine && (status.st_mode & 077) != 0) {
        mine = ::fchmod(opened, 0700) == 0;
    }
    ::close(opened);
    return mine;
}

fs::path OVBreakpadExceptionHandler::defaultExceptionDirectory(const std::string& bundleIdentifier) {
    fs::path cache;
    if (const char* home = std::getenv("XDG_CACHE_HOME"); home != nullptr && home[0] == '/') {
        cache = home;
    } else if (const char* user = std::getenv("HOME"); user != nullptr && user[0] != '\0') {
        cache = fs::path(user) / ".cache";
    } else {
        return {};
    }
    return cache / bundleIdentifier / "Crashes";
}

std::shared_ptr<OVBreakpadExceptionHandler> OVBreakpadExceptionHandler::create(
    const std::string& url, const std::map<std::string, std::string>& exceptionParams,
    const std::optional<std::string>& product, const std::optional<std::string>& buildRevision,
    const fs::path& exceptionDirectory) {
    if (std::getenv("OV_DISABLE_BREAKPAD") != nullptr || exceptionDirectory.empty()) {
        return nullptr;
    }
    if (!makePrivateFolder(exceptionDirectory)) {
        KELog("Crash reports: the folder " + exceptionDirectory.string() +
              " is not a folder of this user's own; crash reports stay off");
        return nullptr;
    }
    std::map<std::string, std::string> configuration = {
        {"BreakpadURL", url},
        {"BreakpadMinidumpLocation", exceptionDirectory.string()},
        {"BreakpadInProcess", "1"},
    };
    if (product) {
        configuration["BreakpadProduct"] = *product;
    }
    if (buildRevision) {
        configuration["BreakpadVersion"] = *buildRevision;
    }
    OVCrashCapture* capture = OVCrashCapture::install(configuration);
    if (capture == nullptr) {
        return nullptr;
    }
    std::shared_ptr<OVBreakpadExceptionHandler> handler(
        new OVBreakpadExceptionHandler(*capture, exceptionDirectory));
    if (const std::optional<std::string> extra = handler->generateExtraFileName()) {
        capture->setValue("extra_parameters", *extra);
    }
    for (const auto& [key, value] : exceptionParams) {
        handler->genericSetBreakpadUploadParamValue(value, key);
    }
    gTerminateReporter.store(handler.get());
    std::set_terminate(onTerminate);
    return handler;
}

void OVBreakpadExceptionHandler::uninstall() {
    OVBreakpadExceptionHandler* self = this;
    gTerminateReporter.compare_exchange_strong(self, nullptr);
    OVCrashCapture::uninstall();
}

OVBreakpadExceptionHandler::OVBreakpadExceptionHandler(OVCrashCapture& capture, fs::path exceptionDirectory)
    : capture_(capture), exceptionDirectory_(std::move(exceptionDirectory)) {}

OVBreakpadExceptionHandler::~OVBreakpadExceptionHandler() {
    // Capture stays installed; only the report of an uncaught exception loses its message.
    OVBreakpadExceptionHandler* self = this;
    gTerminateReporter.compare_exchange_strong(self, nullptr);
}

void OVBreakpadExceptionHandler::genericSetBreakpadUploadParamValue(const std::optional<std::string>& value,
                                                                    const std::string& key) {
    if (key.empty()) {
        return;
    }
    const std::lock_guard lock(mutex_);
    if (!value) {
        capture_.removeUploadParameter(key);
        return;
    }
    if (value->size() > kMaxUploadValueBytes ||
        key.size() + OVCrashCapture::kUploadParameterPrefix.size() > kMaxUploadValueBytes) {
        if (breakpadExtraParameters_.insert(key).second) {
            if (const std::optional<std::string> path = capture_.value("extra_parameters")) {
                OVBreakpadExtraFileWriteDataToPath(key, *value, *path);
            }
        }
        return;
    }
    capture_.setUploadParameter(key, *value);
}

void OVBreakpadExceptionHandler::genericSetBreakpadParamValue(const std::string& value,
                                                              const std::string& key) {
    capture_.setValue(key, value);
}

std::optional<std::string>
OVBreakpadExceptionHandler::genericGetBreakpadParamForKey(const std::string& key) const {
    return capture_.value(key);
}

std::optional<std::string> OVBreakpadExceptionHandler::generateExtraFileName() {
    const std::optional<std::string> folder = capture_.value("BreakpadMinidumpLocation");
    if (!folder) {
        return std::nullopt;
    }
    if (OVCrashCapture::pendingReports(*folder).empty()) {
        std::weak_ptr<OVBreakpadExceptionHandler> weak = weak_from_this();
        kelvo::dispatch::after(kExtraCleanupDelay, kelvo::dispatch::globalQueue(), [weak, folder = *folder] {
            if (weak.lock()) {
                breakpadCleanExtra(folder);
            }
        });
    }
    std::string name = *folder + "/Extra-XXXXXX";
    if (name.size() >= 256) {
        return std::nullopt;
    }
    const int file = ::mkstemp(name.data());
    if (file < 0) {
        return std::nullopt;
    }
    ::fchmod(file, 0660);
    ::close(file);
    return name;
}

void OVBreakpadExceptionHandler::breakpadCleanExtra(const fs::path& directory) {
    std::error_code error;
    fs::directory_iterator entries(directory, error);
    if (error) {
        return;
    }
    struct Extra {
        fs::path path;
        fs::file_time_type written;
    };
    std::vector<Extra> extras;
    for (const fs::directory_entry& entry : entries) {
        if (entry.path().filename().string().rfind("Extra-", 0) == 0) {
            extras.push_back({entry.path(), entry.last_write_time(error)});
        }
    }
    if (extras.size() <= kExtraFilesKept) {
        return;
    }
    // Newest first (the file system keeps no creation time we can rely on; an extra file is written when
    // made).
    std::sort(extras.begin(), extras.end(),
              [](const Extra& a, const Extra& b) { return a.written > b.written; });
    for (std::size_t i = kExtraFilesKept; i < extras.size(); ++i) {
        fs::remove(extras[i].path, error);
    }
}

void OVBreakpadExceptionHandler::process(std::shared_ptr<OVBreakpadCrashReportProcessor> processor,
                                         std::function<void()> completion, OVErrorHandler errorHandler) {
    kelvo::dispatch::globalQueue().async([directory = exceptionDirectory_, processor = std::move(processor),
                                          completion = std::move(completion),
                                          errorHandler = std::move(errorHandler)] {
        processReports(directory, *processor, errorHandler);
        if (completion) {
            completion();
        }
    });
}

void OVBreakpadExceptionHandler::processReports(const fs::path& directory,
                                                OVBreakpadCrashReportProcessor& processor,
                                                const OVErrorHandler& errorHandler) {
    if (!isPrivateFolder(directory)) {
        return; // another user's files are not uploaded, nor removed
    }
    const std::vector<std::string> waiting = OVCrashCapture::pendingReports(directory.string());
    if (waiting.empty()) {
        return;
    }
    const fs::path lastPath = directory / kLastReportName;
    std::unique_ptr<OVBreakpadCrashReport> kept;
    std::error_code error;
    if (fs::exists(lastPath, error)) {
        kept = OVBreakpadCrashReport::create(lastPath, {});
    }
    auto newest = std::chrono::system_clock::time_point::min();
    for (const std::string& name : waiting) {
        std::unique_ptr<OVBreakpadCrashReport> report =
            OVBreakpadCrashReport::create(directory / name, errorHandler);
        if (!report) {
            if (errorHandler) {
                errorHandler("failed_to_parse_crash_report_config_file", {{"config_name", name}});
            }
            OVBreakpadCrashReport::cleanupCorruptedCrashReportWithConfigPath(directory / name);
            continue;
        }
        processor.process(*report, errorHandler);
        if (!report->parameters().contains(kOVExceptionHandlerAssertMessageKey) &&
            report->crashTime() > newest) {
            newest = report->crashTime();
            if (kept) {
                kept->cleanupFiles();
            }
            kept = std::move(report);
        } else {
            report->cleanupFiles();
        }
    }
    if (kept && kept->configPath() != lastPath) {
        fs::rename(kept->configPath(), lastPath, error);
    }
}

std::unique_ptr<OVBreakpadCrashReport>
OVBreakpadExceptionHandler::latestBreakpadCrashReport(const OVErrorHandler& errorHandler) const {
    return OVBreakpadCrashReport::create(exceptionDirectory_ / kLastReportName, errorHandler);
}

std::size_t OVBreakpadExceptionHandler::crashReportCount() const {
    return OVCrashCapture::pendingReports(exceptionDirectory_.string()).size();
}
