// OVBreakpadExceptionHandler: the application's crash reporting. Made once at launch
// (OVExceptionHandlerProvider in Catchsetup builds it), it installs the process's crash capture
// (OVCrashCapture) with the upload address and the report parameters, catches an exception that would end the
// process (std::terminate) so that its report carries its message as "assert_message", and uploads the
// reports left by earlier launches.
//
// Parameters too long for the capture's lines (a value over 255 UTF-8 bytes, or a key over 225) go to an
// extra-parameter file of this process instead, "Extra-XXXXXX" in the report folder; at most the ten newest
// such files are kept. The environment variable OV_DISABLE_BREAKPAD, set to anything, switches all of this
// off.

#pragma once

#include "Crashcatch/OVBreakpadCrashReport.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

class OVCrashCapture;

inline constexpr const char* kOVExceptionHandlerAssertMessageKey = "assert_message";

class OVBreakpadExceptionHandler : public std::enable_shared_from_this<OVBreakpadExceptionHandler> {
  public:
    static constexpr std::size_t kMaxUploadValueBytes = 255;
    static constexpr std::size_t kExtraFilesKept = 10;

    // "Crashes" in the application's folder of the user's cache ($XDG_CACHE_HOME, or ~/.cache).
    static std::filesystem::path defaultExceptionDirectory(const std::string& bundleIdentifier);

    // The handler, or nothing when OV_DISABLE_BREAKPAD is set or the capture cannot be installed. The
    // directory is created (mode 0700) when missing; an existing one must be the user's own and not a
    // symbolic link (its mode is then made 0700), else crash reports stay off.
    static std::shared_ptr<OVBreakpadExceptionHandler>
    create(const std::string& url, const std::map<std::string, std::string>& exceptionParams,
           const std::optional<std::string>& product, const std::optional<std::string>& buildRevision,
           const std::filesystem::path& exceptionDirectory);
    ~OVBreakpadExceptionHandler();
    OVBreakpadExceptionHandler(const OVBreakpadExceptionHandler&) = delete;
    OVBreakpadExceptionHandler& operator=(const OVBreakpadExceptionHandler&) = delete;

    const std::filesystem::path& exceptionDirectory() const { return exceptionDirectory_; }

    // Stops the capture: a crash from now on leaves no report (the user turned crash reports off).
    void uninstall();

    // Creates `folder` for reports when missing; true when it is a folder (not a link) of this user's,
    // closed to others (a folder of the user's with a wider mode is narrowed to 0700).
    static bool makePrivateFolder(const std::filesystem::path& folder);
    static bool isPrivateFolder(const std::filesystem::path& folder);

    // No value removes the parameter. Any thread.
    void genericSetBreakpadUploadParamValue(const std::optional<std::string>& value, const std::string& key);
    void setExceptionInfoString(const std::optional<std::string>& value, const std::string& key) {
        genericSetBreakpadUploadParamValue(value, key);
    }
    void genericSetBreakpadParamValue(const std::string& value, const std::string& key);
    std::optional<std::string> genericGetBreakpadParamForKey(const std::string& key) const;

    // Uploads the pending reports with `sender` on the default global queue, then calls `completion`.
    void process(std::shared_ptr<OVBreakpadCrashReportProcessor> processor,
                 std::function<void()> completion = {}, OVErrorHandler errorHandler = {});

    // Processes the reports waiting in `directory` now: each is handed to `processor`, and then only the
    // newest that is not an assertion report remains, as "last_breakpad_exception". Nothing happens when
    // the directory is not private to the user (isPrivateFolder).
    static void processReports(const std::filesystem::path& directory,
                               OVBreakpadCrashReportProcessor& processor, const OVErrorHandler& errorHandler);

    // The report kept by the last processing, or nothing.
    std::unique_ptr<OVBreakpadCrashReport>
    latestBreakpadCrashReport(const OVErrorHandler& errorHandler = {}) const;

    std::size_t crashReportCount() const;

    // Keeps the ten newest "Extra-" files of `directory` and deletes the others.
    static void breakpadCleanExtra(const std::filesystem::path& directory);

  private:
    OVBreakpadExceptionHandler(OVCrashCapture& capture, std::filesystem::path exceptionDirectory);
    std::optional<std::string> generateExtraFileName();

    OVCrashCapture& capture_;
    const std::filesystem::path exceptionDirectory_;
    mutable std::mutex mutex_;
    std::set<std::string> breakpadExtraParameters_; // guarded by mutex_
};
