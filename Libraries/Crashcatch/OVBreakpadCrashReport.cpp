#include "Crashcatch/OVBreakpadCrashReport.h"

#include "Crashcatch/OVCrashCapture.h"
#include "Crashcatch/OVDataCompression.h"

#include "Base/utf8.h"
#include "Netfetch/service_request.h"
#include "Outcome/KELog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <random>

namespace fs = std::filesystem;

namespace {

constexpr std::uintmax_t kMaxConfigBytes = 1u << 20;
constexpr std::uintmax_t kMaxExtraFileBytes = 16u << 20;
constexpr std::uintmax_t kMaxMinidumpBytes = 64u << 20;

// The bytes of the regular file at `path`, or nothing when it cannot be read, is larger than `limit`, is
// a symbolic link or is not the user's own: a report folder's files are read only as what they claim to be.
std::optional<std::string> readFile(const fs::path& path, std::uintmax_t limit) {
    const int file = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (file < 0) {
        return std::nullopt;
    }
    struct stat status {};
    if (::fstat(file, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid() ||
        static_cast<std::uintmax_t>(status.st_size) > limit) {
        ::close(file);
        return std::nullopt;
    }
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(status.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(file, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            ::close(file);
            return std::nullopt;
        }
        if (got == 0) {
            break;
        }
        if (bytes.size() + static_cast<std::size_t>(got) > limit) {
            ::close(file);
            return std::nullopt;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(file);
    return bytes;
}

// A regular file itself, not a link to one.
bool isPlainFile(const fs::path& path) {
    std::error_code error;
    return fs::symlink_status(path, error).type() == fs::file_type::regular;
}

// An identifier the capture could have made: letters, digits and hyphens.
bool isReportIdentifier(std::string_view id) {
    return !id.empty() && id.size() <= 64 && std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
    });
}

std::string secondsText(double seconds) {
    std::array<char, 64> text{};
    const auto [end, error] =
        std::to_chars(text.data(), text.data() + text.size(), seconds, std::chars_format::fixed, 6);
    return error == std::errc() ? std::string(text.data(), end) : std::string("0");
}

std::string randomBoundary() {
    std::random_device device;
    std::string boundary = "LattixLoftBoundary";
    for (int i = 0; i < 4; ++i) {
        const std::uint32_t value = device();
        std::array<char, 16> hex{};
        const auto [end, error] = std::to_chars(hex.data(), hex.data() + hex.size(), value, 16);
        boundary.append(hex.data(), end);
    }
    return boundary;
}

// A form-data name or file name, with the characters that would end it or its line replaced.
std::string quotedField(std::string_view text) {
    std::string out;
    for (const char c : text) {
        out += (c == '"' || c == '\r' || c == '\n') ? '_' : c;
    }
    return out;
}

void removeQuietly(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

} // namespace

// ---- FileUploadAttachment

FileUploadAttachment::FileUploadAttachment(std::string filename, std::string name, std::string contentType,
                                           std::string filePath,
                                           std::optional<std::vector<std::uint8_t>> contents)
    : filename_(std::move(filename)), name_(std::move(name)), contentType_(std::move(contentType)),
      filePath_(std::move(filePath)), contents_(std::move(contents)) {}

FileUploadAttachment FileUploadAttachment::withContents(std::string filename, std::string name,
                                                        std::vector<std::uint8_t> contents,
                                                        bool shouldCompress) {
    if (shouldCompress && !contents.empty()) {
        if (std::optional<std::vector<std::uint8_t>> compressed = newDataByCompressingWithGZIP(contents)) {
            return {std::move(filename), std::move(name), "application/gzip", "", std::move(compressed)};
        }
    }
    return {std::move(filename), std::move(name), "", "", std::move(contents)};
}

std::string FileUploadAttachment::contentType() const {
    return contentType_.empty() ? "application/octet-stream" : contentType_;
}

const std::vector<std::uint8_t>& FileUploadAttachment::contents() {
    if (!contents_) {
        const std::optional<std::string> bytes =
            filePath_.empty() ? std::nullopt : readFile(filePath_, kMaxMinidumpBytes);
        contents_ =
            bytes ? std::vector<std::uint8_t>(bytes->begin(), bytes->end()) : std::vector<std::uint8_t>();
    }
    return *contents_;
}

// ---- OVBreakpadCrashReport

std::unique_ptr<OVBreakpadCrashReport> OVBreakpadCrashReport::create(const fs::path& configPath,
                                                                     const OVErrorHandler& errorHandler) {
    std::unique_ptr<OVBreakpadCrashReport> report(new OVBreakpadCrashReport());
    if (!report->load(configPath, errorHandler)) {
        return nullptr;
    }
    return report;
}

void OVBreakpadCrashReport::cleanupCorruptedCrashReportWithConfigPath(const fs::path& configPath) {
    removeQuietly(configPath);
}

bool OVBreakpadCrashReport::load(const fs::path& configPath, const OVErrorHandler& errorHandler) {
    const auto report = [&](const char* name, std::map<std::string, std::string> information) {
        if (errorHandler) {
            errorHandler(name, information);
        }
    };
    configPath_ = configPath;
    std::error_code error;
    if (!isPlainFile(configPath)) {
        report("error_breakpad_config_file_does_not_exist", {{"config_path", configPath.string()}});
        return false;
    }
    const fs::path loading = configPath.string() + ".loading";
    removeQuietly(loading);
    const std::uintmax_t size = fs::file_size(configPath, error);
    if (!error && size == 0) {
        report("error_breakpad_config_file_empty", {{"config_path", configPath.string()}});
        return false;
    }
    if (!error && size > kMaxConfigBytes) {
        report("error_breakpad_config_file_failed_to_parse", {{"config_path", configPath.string()}});
        return false;
    }
    // Read once, without following links: the capture renames a finished configuration into place, so no
    // working copy is needed to see it whole.
    const std::optional<std::string> text = readFile(configPath, kMaxConfigBytes);
    if (!text) {
        report(
            "error_breakpad_config_file_failed_to_copy",
            {{"config_path", configPath.string()}, {"error_details", "not a readable file of the user's"}});
        return false;
    }
    const std::optional<std::map<std::string, std::string>> configuration =
        OVCrashCapture::parseConfiguration(*text);
    if (!configuration) {
        report("error_breakpad_config_file_failed_to_parse", {{"config_path", configPath.string()}});
        return false;
    }
    const auto value = [&](const char* key) {
        const auto found = configuration->find(key);
        return found == configuration->end() ? std::optional<std::string>()
                                             : std::optional<std::string>(found->second);
    };
    const std::string_view prefix = OVCrashCapture::kUploadParameterPrefix;
    for (const auto& [key, entry] : *configuration) {
        if (key.size() > prefix.size() && key.compare(0, prefix.size(), prefix) == 0) {
            parameters_[key.substr(prefix.size())] = entry;
        }
    }
    std::optional<std::string> crashTime = value("BreakpadProcessCrashTime");
    if (!crashTime) {
        std::string read;
        for (const auto& [key, entry] : parameters_) {
            read += key + "=" + entry + "\n";
        }
        report("error_breakpad_timestamp_nil",
               {{"config_path", configPath.string()}, {"crash_parameters", read}});
        const auto now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch());
        crashTime = secondsText(now.count());
    }
    double seconds = 0;
    const auto [end, parsed] =
        std::from_chars(crashTime->data(), crashTime->data() + crashTime->size(), seconds);
    if (parsed != std::errc() || !std::isfinite(seconds) || std::abs(seconds) > 1e12) {
        seconds = 0;
    }
    crashTime_ =
        std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::duration<double>(seconds)));
    parameters_["time"] = *crashTime;

    // Only files of the report's own folder, under the capture's names.
    const fs::path folder = configPath.parent_path();
    if (const std::optional<std::string> id = value("MinidumpID"); id && isReportIdentifier(*id)) {
        const fs::path dump = folder / (*id + ".dmp");
        if (isPlainFile(dump)) {
            minidumpPath_ = dump;
        }
    }
    exceptionURL_ = value("BreakpadURL").value_or("");
    if (const std::optional<std::string> extra = value("extra_parameters")) {
        const fs::path named(*extra);
        const std::string file = named.filename().string();
        if (named.parent_path() == folder && file.rfind("Extra-", 0) == 0 && isPlainFile(named)) {
            extraPath_ = named;
            for (auto& [key, entry] : OVBreakpadExtraFileReadDataFromPath(named.string())) {
                parameters_[key] = std::move(entry);
            }
        }
    }
    return true;
}

void OVBreakpadCrashReport::addFileUploadAttachment(FileUploadAttachment attachment) {
    const std::string name = attachment.name();
    fileAttachmentData_.insert_or_assign(name, std::move(attachment));
}

std::optional<std::vector<std::uint8_t>> OVBreakpadCrashReport::minidumpData() const {
    if (!minidumpPath_) {
        return std::nullopt;
    }
    const std::optional<std::string> bytes = readFile(*minidumpPath_, kMaxMinidumpBytes);
    if (!bytes) {
        return std::nullopt;
    }
    return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
}

std::pair<std::string, std::string> OVBreakpadCrashReport::multipartBody(bool compress) {
    std::vector<FileUploadAttachment> attachments;
    if (std::optional<std::vector<std::uint8_t>> minidump = minidumpData()) {
        attachments.push_back(FileUploadAttachment::withContents("minidump.dmp", "upload_file_minidump",
                                                                 std::move(*minidump), compress));
    }
    for (auto& [name, attachment] : fileAttachmentData_) {
        attachments.push_back(attachment);
    }
    for (;;) {
        const std::string boundary = randomBoundary();
        std::string body;
        for (const auto& [key, value] : parameters_) {
            body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + quotedField(key) +
                    "\"\r\n\r\n" + value + "\r\n";
        }
        for (FileUploadAttachment& attachment : attachments) {
            const std::vector<std::uint8_t>& contents = attachment.contents();
            body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" +
                    quotedField(attachment.name()) + "\"; filename=\"" + quotedField(attachment.filename()) +
                    "\"\r\nContent-Type: " + attachment.contentType() + "\r\n\r\n";
            body.append(contents.begin(), contents.end());
            body += "\r\n";
        }
        body += "--" + boundary + "--\r\n";
        // A boundary that occurs in the data would cut a part short: choose another.
        const std::size_t uses = [&] {
            std::size_t count = 0;
            for (std::size_t at = body.find(boundary); at != std::string::npos;
                 at = body.find(boundary, at + 1)) {
                ++count;
            }
            return count;
        }();
        if (uses == parameters_.size() + attachments.size() + 1) {
            return {std::move(body), boundary};
        }
    }
}

OVCrashUploadResult OVBreakpadCrashReport::sendCrashReport(kelvo::netfetch::FetchSession& session,
                                                           const std::string& uploadAddress, bool compress,
                                                           std::chrono::milliseconds timeout) {
    // The address the user's configuration names, never one the report's file names: a report file is
    // outside input.
    if (!kelvo::netfetch::isServiceAddress(uploadAddress)) {
        return {std::nullopt, "The upload address is not an https address."};
    }
    auto [body, boundary] = multipartBody(compress);
    kelvo::netfetch::FetchRequest request = kelvo::netfetch::serviceRequest(uploadAddress, timeout);
    request.headers = {"Content-Type: multipart/form-data; boundary=" + boundary};
    request.postBody = std::move(body);
    kelvo::netfetch::FetchResponse response = kelvo::netfetch::fetchAndWait(session, std::move(request));
    if (!response.error.empty()) {
        return {std::nullopt, std::move(response.error)};
    }
    return {std::string(response.body.begin(), response.body.end()), ""};
}

void OVBreakpadCrashReport::cleanupFiles() {
    removeQuietly(configPath_);
    if (minidumpPath_) {
        removeQuietly(*minidumpPath_);
    }
    if (extraPath_) {
        removeQuietly(*extraPath_);
    }
}

// ---- OVBreakpadCrashReportSender

OVBreakpadCrashReportSender::OVBreakpadCrashReportSender(std::string uploadAddress, bool compress,
                                                         std::chrono::milliseconds timeout)
    : session_(std::make_unique<kelvo::netfetch::FetchSession>(1)), uploadAddress_(std::move(uploadAddress)),
      compress_(compress), timeout_(timeout) {}

OVBreakpadCrashReportSender::~OVBreakpadCrashReportSender() = default;

void OVBreakpadCrashReportSender::process(OVBreakpadCrashReport& report, const OVErrorHandler&) {
    (void)report.sendCrashReport(*session_, uploadAddress_, compress_,
                                 timeout_); // fire-and-forget: the outcome is not used
}

// ---- Extra-parameter files

void OVBreakpadExtraFileWriteDataToPath(const std::string& key, const std::string& value,
                                        const std::string& path) {
    if (!KEAssert(key.find('\n') == std::string::npos, "an extra parameter's key holds a line feed")) {
        return;
    }
    const int file = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (file < 0) {
        return;
    }
    const std::string record = key + "\n" + std::to_string(value.size()) + "\n" + value + "\n";
    std::size_t written = 0;
    while (written < record.size()) {
        const ssize_t wrote = ::write(file, record.data() + written, record.size() - written);
        if (wrote <= 0) {
            break;
        }
        written += static_cast<std::size_t>(wrote);
    }
    ::close(file);
}

void OVBreakpadExtraFileWriteDictToPath(const std::map<std::string, std::string>& entries,
                                        const std::string& path) {
    for (const auto& [key, value] : entries) {
        OVBreakpadExtraFileWriteDataToPath(key, value, path);
    }
}

std::map<std::string, std::string> OVBreakpadExtraFileReadDataFromPath(const std::string& path) {
    std::map<std::string, std::string> records;
    const std::optional<std::string> bytes = readFile(path, kMaxExtraFileBytes);
    if (!bytes) {
        return records;
    }
    std::string_view rest = *bytes;
    while (!rest.empty()) {
        const std::size_t keyEnd = rest.find('\n');
        if (keyEnd == std::string_view::npos) {
            break;
        }
        const std::string_view key = rest.substr(0, keyEnd);
        const std::size_t lengthEnd = rest.find('\n', keyEnd + 1);
        if (lengthEnd == std::string_view::npos) {
            break;
        }
        const std::string_view lengthText = rest.substr(keyEnd + 1, lengthEnd - keyEnd - 1);
        std::size_t length = 0;
        const auto [end, error] =
            std::from_chars(lengthText.data(), lengthText.data() + lengthText.size(), length);
        if (lengthText.empty() || error != std::errc() || end != lengthText.data() + lengthText.size()) {
            break;
        }
        const std::size_t valueStart = lengthEnd + 1;
        if (length >= rest.size() - std::min(rest.size(), valueStart) || rest[valueStart + length] != '\n') {
            break;
        }
        if (kelvo::engine::isValidUtf8(key)) {
            records[std::string(key)] = std::string(rest.substr(valueStart, length));
        }
        rest.remove_prefix(valueStart + length + 1);
    }
    return records;
}
