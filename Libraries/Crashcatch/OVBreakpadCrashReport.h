// OVBreakpadCrashReport: one report left by the crash capture (OVCrashCapture), read from its configuration
// file for upload: its form fields, its stack file ("minidump"), its extra-parameter file and the time of the
// crash. The upload is one multipart POST; the stack file may travel gzip-compressed.
//
// A report's files are outside input: a configuration larger than 1 MiB or not in the capture's format is
// refused, and every file a report names is looked for only in the report's own folder, under the names the
// capture gives ("<id>.dmp" with an identifier of letters, digits and hyphens; "Extra-XXXXXX"), so that a
// tampered report can neither upload nor delete anything else. Every file is opened without following a
// symbolic link and must be a regular file of the user's own. The upload goes to the address the user's
// configuration gives, whatever address the report's file names.

#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kelvo::netfetch {
class FetchSession;
}

// Failures of reading, as a name and an information map (names: "error_breakpad_…", below).
using OVErrorHandler =
    std::function<void(const std::string& name, const std::map<std::string, std::string>& information)>;

class FileUploadAttachment {
  public:
    FileUploadAttachment(std::string filename, std::string name, std::string contentType,
                         std::string filePath, std::optional<std::vector<std::uint8_t>> contents);
    // With `shouldCompress`, the contents are gzip-compressed and typed "application/gzip"; when that fails,
    // they are sent as they are, untyped.
    static FileUploadAttachment withContents(std::string filename, std::string name,
                                             std::vector<std::uint8_t> contents, bool shouldCompress);

    const std::string& filename() const { return filename_; }
    const std::string& name() const { return name_; }
    // "application/octet-stream" when none is stored.
    std::string contentType() const;
    // Read from the file path on first request when none is stored; empty when it cannot be read.
    const std::vector<std::uint8_t>& contents();

  private:
    std::string filename_;
    std::string name_;
    std::string contentType_;
    std::string filePath_;
    std::optional<std::vector<std::uint8_t>> contents_;
};

struct OVCrashUploadResult {
    std::optional<std::string> body; // the server's answer, when the upload succeeded
    std::string error;
};

class OVBreakpadCrashReport {
  public:
    static constexpr std::chrono::seconds kDefaultSendCrashReportTimeoutInterval{60};

    // The report of the configuration file at `configPath`, or nothing (told to `errorHandler`).
    static std::unique_ptr<OVBreakpadCrashReport> create(const std::filesystem::path& configPath,
                                                         const OVErrorHandler& errorHandler);
    static void cleanupCorruptedCrashReportWithConfigPath(const std::filesystem::path& configPath);

    const std::map<std::string, std::string>& parameters() const { return parameters_; }
    void addParameter(const std::string& key, const std::string& value) { parameters_[key] = value; }
    void removeParameterForKey(const std::string& key) { parameters_.erase(key); }
    void addFileUploadAttachment(FileUploadAttachment attachment);
    void removeFileUploadAttachment(const std::string& name) { fileAttachmentData_.erase(name); }

    const std::string& exceptionURL() const { return exceptionURL_; }
    const std::optional<std::filesystem::path>& minidumpPath() const { return minidumpPath_; }
    const std::filesystem::path& configPath() const { return configPath_; }
    const std::optional<std::filesystem::path>& extraPath() const { return extraPath_; }
    std::chrono::system_clock::time_point crashTime() const { return crashTime_; }
    std::optional<std::vector<std::uint8_t>> minidumpData() const;

    // Uploads the report (the stack file compressed when `compress`) to `uploadAddress` (https, or http on
    // 127.0.0.1) on `session`, waiting for the outcome.
    OVCrashUploadResult
    sendCrashReport(kelvo::netfetch::FetchSession& session, const std::string& uploadAddress, bool compress,
                    std::chrono::milliseconds timeout = kDefaultSendCrashReportTimeoutInterval);

    // The multipart body and its boundary, as sendCrashReport sends them.
    std::pair<std::string, std::string> multipartBody(bool compress);

    // Removes the configuration, stack and extra-parameter files (errors ignored).
    void cleanupFiles();

  private:
    OVBreakpadCrashReport() = default;
    bool load(const std::filesystem::path& configPath, const OVErrorHandler& errorHandler);

    std::map<std::string, std::string> parameters_;
    std::map<std::string, FileUploadAttachment> fileAttachmentData_;
    std::string exceptionURL_;
    std::optional<std::filesystem::path> minidumpPath_;
    std::filesystem::path configPath_;
    std::optional<std::filesystem::path> extraPath_;
    std::chrono::system_clock::time_point crashTime_;
};

// Processes each report, given the error handler.
class OVBreakpadCrashReportProcessor {
  public:
    virtual ~OVBreakpadCrashReportProcessor() = default;
    virtual void process(OVBreakpadCrashReport& report, const OVErrorHandler& errorHandler) = 0;
};

// Uploads each report to the configured address and ignores the outcome: a report is uploaded at most once.
class OVBreakpadCrashReportSender final : public OVBreakpadCrashReportProcessor {
  public:
    OVBreakpadCrashReportSender(
        std::string uploadAddress, bool compress,
        std::chrono::milliseconds timeout = OVBreakpadCrashReport::kDefaultSendCrashReportTimeoutInterval);
    ~OVBreakpadCrashReportSender() override;
    void process(OVBreakpadCrashReport& report, const OVErrorHandler& errorHandler) override;

  private:
    std::unique_ptr<kelvo::netfetch::FetchSession> session_;
    std::string uploadAddress_;
    bool compress_;
    std::chrono::milliseconds timeout_;
};

// Extra-parameter files: records of key, line feed, length of the value in decimal, line feed, value, line
// feed. Writing appends; a file that cannot be opened is left alone. A key holding a line feed is a
// programming error: logged, nothing written.
void OVBreakpadExtraFileWriteDataToPath(const std::string& key, const std::string& value,
                                        const std::string& path);
void OVBreakpadExtraFileWriteDictToPath(const std::map<std::string, std::string>& entries,
                                        const std::string& path);
// The records up to the first that is cut short or malformed; values that are not UTF-8 are kept as their
// bytes. Empty when the file cannot be read.
std::map<std::string, std::string> OVBreakpadExtraFileReadDataFromPath(const std::string& path);
