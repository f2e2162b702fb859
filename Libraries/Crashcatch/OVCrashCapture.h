// OVCrashCapture: catches this process's crashes and leaves a report for the next launch; the small
// crash-capture library under OVBreakpadExceptionHandler.
//
// install() sets handlers for SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT, run on an alternate stack so that
// a stack overflow of the installing thread is caught too. Everything the handler needs is made beforehand:
// the report folder is opened, the report's identifier chosen, and the configuration (its values and the
// upload parameters) formatted into a text that each change replaces whole. The handler itself makes only
// async-signal-safe calls: it writes "<id>.dmp" (the signal, the faulting address, the stack as libunwind
// steps it with the procedure names it finds, and the lines of /proc/self/maps that map the code of the
// program and its libraries, so that the addresses can be resolved later) and "Config-<id>" (the
// configuration, then "MinidumpID" and "BreakpadProcessCrashTime"), renamed into place last so that no
// half-written report is ever seen as pending. Then the signal takes its default course, so the process still
// ends as it would have.
//
// Configuration file: one "key=value" line per entry, in key order; "\", line feed, carriage return and "="
// in keys and values are written "\\", "\n", "\r" and "\=". Upload parameters are the entries whose key
// begins with kUploadParameterPrefix.

#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class OVCrashCapture {
  public:
    static constexpr std::string_view kUploadParameterPrefix = "BreakpadServerParameterPrefix_";
    static constexpr std::string_view kConfigPrefix = "Config-";

    // The process's capture, installed on first call with `configuration` ("BreakpadMinidumpLocation" names
    // the report folder, which must exist). Nothing when the folder cannot be opened. Later calls return the
    // capture installed first and ignore their arguments: a process has one set of signal handlers.
    // After uninstall(), a later call sets the handlers again (with the first configuration's folder).
    static OVCrashCapture* install(const std::map<std::string, std::string>& configuration);

    // Gives the signals back to the actions they had before install(): a crash from now on writes nothing.
    // The capture object stays, for a later install(). Main thread.
    static void uninstall();
    static bool isInstalled();

    // Configuration values, and upload parameters (stored under the prefix). Any thread.
    void setValue(const std::string& key, const std::string& value);
    std::optional<std::string> value(const std::string& key) const;
    void setUploadParameter(const std::string& key, const std::string& value);
    void removeUploadParameter(const std::string& key);

    // The configuration files of the reports waiting in `folder`, by name.
    static std::vector<std::string> pendingReports(const std::string& folder);

    // The configuration text as the handler would write it (tests).
    std::string formattedConfiguration() const;

    // The configuration file's text of these entries.
    static std::string formatConfiguration(const std::map<std::string, std::string>& entries);
    // Reads a configuration text; nothing when a line is not "key=value" or holds a bad escape.
    static std::optional<std::map<std::string, std::string>> parseConfiguration(std::string_view text);

  private:
    explicit OVCrashCapture(std::map<std::string, std::string> configuration);
    void publish(); // with mutex_ held

    mutable std::mutex mutex_;
    std::map<std::string, std::string> configuration_; // guarded by mutex_
    std::vector<std::unique_ptr<const std::string>>
        published_; // guarded by mutex_; the last is the handler's
};
