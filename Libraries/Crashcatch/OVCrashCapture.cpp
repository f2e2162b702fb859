#include "Crashcatch/OVCrashCapture.h"

#define UNW_LOCAL_ONLY
#include <libunwind.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <uuid/uuid.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr std::size_t kAlternateStackBytes = 256 * 1024;
constexpr int kMaxFrames = 128;

// The formatted configuration the handler writes: each published whole and never changed; the capture keeps
// every one it made (the handler may still be reading an older one while a new one is made).
std::atomic<const std::string*> gPrepared{nullptr};
std::atomic<bool> gHandling{false};
std::atomic<bool> gArmed{false};                 // false once uninstalled: the handler writes nothing
struct sigaction gPrevious[std::size(kSignals)]; // the actions the capture replaced
int gFolder = -1;
char gReportId[37];        // the identifier of this process's report
char gDumpName[64];        // "<id>.dmp"
char gConfigName[64];      // "Config-<id>"
char gConfigTemporary[64]; // "Config-<id>.writing"
constexpr const char* kMarker = "crash_report_generation_in_progress_marker";

// ---- async-signal-safe output

void writeAll(int fd, const char* data, std::size_t length) {
    while (length > 0) {
        const ssize_t wrote = ::write(fd, data, length);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            return;
        }
        data += wrote;
        length -= static_cast<std::size_t>(wrote);
    }
}

void writeText(int fd, const char* text) {
    writeAll(fd, text, std::strlen(text));
}

void writeNumber(int fd, unsigned long long value, unsigned base) {
    char digits[32];
    int count = 0;
    do {
        const unsigned digit = static_cast<unsigned>(value % base);
        digits[count++] = static_cast<char>(digit < 10 ? '0' + digit : 'a' + digit - 10);
        value /= base;
    } while (value != 0);
    char out[34];
    int length = 0;
    if (base == 16) {
        out[length++] = '0';
        out[length++] = 'x';
    }
    while (count > 0) {
        out[length++] = digits[--count];
    }
    writeAll(fd, out, static_cast<std::size_t>(length));
}

void writeStack(int fd) {
    unw_context_t context;
    unw_cursor_t cursor;
    if (unw_getcontext(&context) != 0 || unw_init_local(&cursor, &context) != 0) {
        writeText(fd, "(no stack)\n");
        return;
    }
    for (int frame = 0; frame < kMaxFrames; ++frame) {
        unw_word_t ip = 0;
        unw_get_reg(&cursor, UNW_REG_IP, &ip);
        writeText(fd, "#");
        writeNumber(fd, static_cast<unsigned long long>(frame), 10);
        writeText(fd, " ");
        writeNumber(fd, ip, 16);
        char name[256];
        unw_word_t offset = 0;
        if (unw_get_proc_name(&cursor, name, sizeof name, &offset) == 0) {
            name[sizeof name - 1] = '\0';
            writeText(fd, " ");
            writeText(fd, name);
            writeText(fd, "+");
            writeNumber(fd, offset, 16);
        }
        writeText(fd, "\n");
        if (unw_step(&cursor) <= 0) {
            return;
        }
    }
}

// Whether a line of /proc/self/maps maps a file's code: executable ("r-xp") with a path. Only those resolve
// the stack's addresses; the other lines (data, heap, anonymous memory, files the process reads) tell of
// the user and nothing of the crash.
bool isCodeMapping(const char* line, std::size_t length) {
    std::size_t at = 0;
    const auto skipField = [&] {
        while (at < length && line[at] != ' ') {
            ++at;
        }
        while (at < length && line[at] == ' ') {
            ++at;
        }
    };
    skipField(); // address range
    if (at + 3 > length || line[at + 2] != 'x') {
        return false;
    }
    for (int field = 0; field < 4; ++field) { // permissions, offset, device, inode
        skipField();
    }
    return at < length && line[at] == '/';
}

// Copies the code mappings of /proc/self/maps line by line; a line too long for the buffer is left out.
void copyCodeMappings(int fd) {
    const int source = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (source < 0) {
        return;
    }
    char buffer[4096];
    char line[4096 + 256];
    std::size_t length = 0;
    bool overlong = false;
    for (;;) {
        const ssize_t got = ::read(source, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        for (ssize_t i = 0; i < got; ++i) {
            const char c = buffer[i];
            if (c != '\n') {
                if (length < sizeof line - 1) {
                    line[length++] = c;
                } else {
                    overlong = true;
                }
                continue;
            }
            if (!overlong && isCodeMapping(line, length)) {
                line[length] = '\n';
                writeAll(fd, line, length + 1);
            }
            length = 0;
            overlong = false;
        }
    }
    ::close(source);
}

void writeReport(int signal, const siginfo_t* info) {
    const int marker = ::openat(gFolder, kMarker, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (marker >= 0) {
        ::close(marker);
    }
    const int dump = ::openat(gFolder, gDumpName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (dump >= 0) {
        writeText(dump, "Lattix Loft crash report 1\nsignal=");
        writeNumber(dump, static_cast<unsigned long long>(signal), 10);
        writeText(dump, "\ncode=");
        writeNumber(dump, static_cast<unsigned long long>(info != nullptr ? info->si_code : 0), 10);
        writeText(dump, "\naddress=");
        writeNumber(dump, reinterpret_cast<unsigned long long>(info != nullptr ? info->si_addr : nullptr),
                    16);
        writeText(dump, "\nthread=");
        writeNumber(dump, static_cast<unsigned long long>(::syscall(SYS_gettid)), 10);
        writeText(dump, "\n\nstack:\n");
        writeStack(dump);
        writeText(dump, "\nmaps:\n");
        copyCodeMappings(dump);
        ::close(dump);
    }
    const int config = ::openat(gFolder, gConfigTemporary, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (config >= 0) {
        if (const std::string* prepared = gPrepared.load()) {
            writeAll(config, prepared->data(), prepared->size());
        }
        writeText(config, "MinidumpID=");
        writeText(config, gReportId);
        writeText(config, "\nBreakpadProcessCrashTime=");
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        writeNumber(config, static_cast<unsigned long long>(now.tv_sec), 10);
        writeText(config, "\n");
        ::fsync(config);
        ::close(config);
        ::renameat(gFolder, gConfigTemporary, gFolder, gConfigName);
    }
    ::unlinkat(gFolder, kMarker, 0);
}

void onSignal(int signal, siginfo_t* info, void*) {
    const int savedErrno = errno;
    if (gArmed.load() && !gHandling.exchange(true)) {
        writeReport(signal, info);
    }
    errno = savedErrno;
    // The default course: the signal is blocked while this runs, so it arrives as soon as the handler
    // returns (a fault simply happens again, now without a handler).
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    ::sigemptyset(&standard.sa_mask);
    ::sigaction(signal, &standard, nullptr);
    ::raise(signal);
}

// ---- configuration text

void appendEscaped(std::string& out, std::string_view text) {
    for (const char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '=':
            out += "\\=";
            break;
        default:
            out += c;
        }
    }
}

// Where the first "=" that is not escaped stands, or npos.
std::size_t findSeparator(std::string_view line) {
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\\') {
            ++i;
        } else if (line[i] == '=') {
            return i;
        }
    }
    return std::string_view::npos;
}

std::optional<std::string> unescape(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size()) {
            return std::nullopt;
        }
        switch (text[i]) {
        case '\\':
            out += '\\';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case '=':
            out += '=';
            break;
        default:
            return std::nullopt;
        }
    }
    return out;
}

} // namespace

namespace {

void armHandlers() {
    struct sigaction action {};
    action.sa_sigaction = onSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    ::sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        ::sigaction(kSignals[i], &action, &gPrevious[i]);
    }
    gArmed.store(true);
}

} // namespace

OVCrashCapture* OVCrashCapture::install(const std::map<std::string, std::string>& configuration) {
    static OVCrashCapture* installed = [&]() -> OVCrashCapture* {
        const auto location = configuration.find("BreakpadMinidumpLocation");
        if (location == configuration.end()) {
            return nullptr;
        }
        const int folder = ::open(location->second.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folder < 0) {
            return nullptr;
        }
        gFolder = folder;
        uuid_t uuid;
        uuid_generate_random(uuid);
        uuid_unparse_upper(uuid, gReportId);
        std::snprintf(gDumpName, sizeof gDumpName, "%s.dmp", gReportId);
        std::snprintf(gConfigName, sizeof gConfigName, "%s%s", kConfigPrefix.data(), gReportId);
        std::snprintf(gConfigTemporary, sizeof gConfigTemporary, "%s%s.writing", kConfigPrefix.data(),
                      gReportId);
        auto* capture = new OVCrashCapture(configuration); // lives as long as the process
        {
            const std::lock_guard lock(capture->mutex_);
            capture->publish();
        }
        // Made once and never freed: the handler may run at any time until the process ends.
        static char* alternateStack = new char[kAlternateStackBytes];
        stack_t stack{};
        stack.ss_sp = alternateStack;
        stack.ss_size = kAlternateStackBytes;
        ::sigaltstack(&stack, nullptr);
        return capture;
    }();
    if (installed != nullptr && !gArmed.load()) {
        armHandlers();
    }
    return installed;
}

void OVCrashCapture::uninstall() {
    if (!gArmed.exchange(false)) {
        return;
    }
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        ::sigaction(kSignals[i], &gPrevious[i], nullptr);
    }
}

bool OVCrashCapture::isInstalled() {
    return gArmed.load();
}

OVCrashCapture::OVCrashCapture(std::map<std::string, std::string> configuration)
    : configuration_(std::move(configuration)) {}

void OVCrashCapture::setValue(const std::string& key, const std::string& value) {
    const std::lock_guard lock(mutex_);
    configuration_[key] = value;
    publish();
}

std::optional<std::string> OVCrashCapture::value(const std::string& key) const {
    const std::lock_guard lock(mutex_);
    const auto found = configuration_.find(key);
    return found == configuration_.end() ? std::nullopt : std::optional<std::string>(found->second);
}

void OVCrashCapture::setUploadParameter(const std::string& key, const std::string& value) {
    setValue(std::string(kUploadParameterPrefix) + key, value);
}

void OVCrashCapture::removeUploadParameter(const std::string& key) {
    const std::lock_guard lock(mutex_);
    configuration_.erase(std::string(kUploadParameterPrefix) + key);
    publish();
}

std::string OVCrashCapture::formattedConfiguration() const {
    const std::string* prepared = gPrepared.load();
    return prepared != nullptr ? *prepared : std::string();
}

std::string OVCrashCapture::formatConfiguration(const std::map<std::string, std::string>& entries) {
    std::string text;
    for (const auto& [key, value] : entries) {
        appendEscaped(text, key);
        text += '=';
        appendEscaped(text, value);
        text += '\n';
    }
    return text;
}

void OVCrashCapture::publish() {
    published_.push_back(std::make_unique<const std::string>(formatConfiguration(configuration_)));
    gPrepared.store(published_.back().get());
}

std::vector<std::string> OVCrashCapture::pendingReports(const std::string& folder) {
    std::vector<std::string> names;
    DIR* directory = ::opendir(folder.c_str());
    if (directory == nullptr) {
        return names;
    }
    while (const dirent* entry = ::readdir(directory)) {
        const std::string_view name = entry->d_name;
        if (name.substr(0, kConfigPrefix.size()) == kConfigPrefix &&
            name.find('.') == std::string_view::npos) {
            names.emplace_back(name);
        }
    }
    ::closedir(directory);
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<std::map<std::string, std::string>> OVCrashCapture::parseConfiguration(std::string_view text) {
    std::map<std::string, std::string> entries;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty()) {
            continue;
        }
        const std::size_t equals = findSeparator(line);
        if (equals == std::string_view::npos) {
            return std::nullopt;
        }
        std::optional<std::string> key = unescape(line.substr(0, equals));
        std::optional<std::string> value = unescape(line.substr(equals + 1));
        if (!key || !value || key->empty()) {
            return std::nullopt;
        }
        entries[*key] = std::move(*value);
    }
    return entries;
}
