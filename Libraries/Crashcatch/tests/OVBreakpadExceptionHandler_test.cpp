#include "Crashcatch/OVBreakpadExceptionHandler.h"

#include "Crashcatch/OVCrashCapture.h"

#include "CrashcatchTestSupport.h"
#include "local_http_server.h"

#include "tree_paths.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <sstream>
#include <string>

extern char** environ;

namespace {

using namespace std::chrono_literals;
using kelvo::testing::LocalHttpServer;
namespace fs = std::filesystem;

// Runs the crasher and answers its wait status.
int runCrasher(const fs::path& folder, const std::string& url, const std::string& mode,
               bool disabled = false) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text = *entry;
        if (text.rfind("ASAN_OPTIONS=", 0) != 0 && text.rfind("OV_DISABLE_BREAKPAD=", 0) != 0) {
            environment.emplace_back(text);
        }
    }
    // The crash handler, not the sanitizer's, must see the crash.
    environment.emplace_back("ASAN_OPTIONS=handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:"
                             "handle_abort=0:detect_leaks=0");
    if (disabled) {
        environment.emplace_back("OV_DISABLE_BREAKPAD=");
    }
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::string program = kelvo::testing::builtPath(CRASHCATCH_CRASHER).string();
    std::string folderText = folder.string();
    std::string urlText = url;
    std::string modeText = mode;
    char* argv[] = {program.data(), folderText.data(), urlText.data(), modeText.data(), nullptr};
    pid_t child = 0;
    if (::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) {
        return -1;
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

std::vector<std::string> names(const fs::path& folder) {
    std::vector<std::string> found;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        found.push_back(entry.path().filename().string());
    }
    std::sort(found.begin(), found.end());
    return found;
}

class CrashTest : public ::testing::Test {
  protected:
    CrashTest()
        : server([](const LocalHttpServer::Request&) {
              return LocalHttpServer::Answer{200, {}, "ok"};
          }) {}

    // Processes the pending reports now, uploading them to the server.
    void nextStart(const OVErrorHandler& errorHandler = {}) {
        OVBreakpadCrashReportSender sender(server.url("/mobile/ios_breakpad_crash_logs/"), false);
        OVBreakpadExceptionHandler::processReports(folder.path(), sender, errorHandler);
    }

    std::map<std::string, FormPart> uploaded(std::size_t index) {
        const LocalHttpServer::Request request = server.requestsReceived().at(index);
        return parseMultipart(request.header("content-type"), request.body);
    }

    TempFolder folder;
    LocalHttpServer server;
};

TEST_F(CrashTest, ACrashLeavesAReportThatTheNextStartUploads) {
    const std::pair<const char*, int> cases[] = {{"segv", SIGSEGV}, {"abort", SIGABRT}};
    std::size_t uploads = 0;
    for (const auto& [mode, signal] : cases) {
        const int status = runCrasher(folder.path(), server.url("/mobile/ios_breakpad_crash_logs/"), mode);
        ASSERT_TRUE(WIFSIGNALED(status)) << mode << " status " << status;
        EXPECT_EQ(WTERMSIG(status), signal) << mode;
        const std::vector<std::string> pending = OVCrashCapture::pendingReports(folder.path().string());
        ASSERT_EQ(pending.size(), 1u) << mode;
        const std::string id = pending[0].substr(OVCrashCapture::kConfigPrefix.size());
        const std::string dump = readFile(folder.path() / (id + ".dmp"));
        EXPECT_NE(dump.find("signal=" + std::to_string(signal) + "\n"), std::string::npos) << mode;
        EXPECT_NE(dump.find("\nstack:\n#0 0x"), std::string::npos) << mode;
        EXPECT_NE(dump.find("\nmaps:\n"), std::string::npos) << mode;
        EXPECT_NE(dump.find("crashcatch-crasher"), std::string::npos)
            << mode << ": the map names the program";
        // Only the code of files is mapped in the report: no data, heap, stack or anonymous memory.
        std::istringstream maps(dump.substr(dump.find("\nmaps:\n") + 7));
        int codeLines = 0;
        for (std::string line; std::getline(maps, line);) {
            std::istringstream fields(line);
            std::string range, permissions, offset, device, inode, path;
            fields >> range >> permissions >> offset >> device >> inode >> path;
            EXPECT_EQ(permissions.substr(2, 1), "x") << mode << ": " << line;
            EXPECT_EQ(path.substr(0, 1), "/") << mode << ": " << line;
            ++codeLines;
        }
        EXPECT_GT(codeLines, 1) << mode;
        EXPECT_FALSE(fs::exists(folder.path() / "crash_report_generation_in_progress_marker"));

        nextStart();
        ASSERT_EQ(server.requests(), static_cast<int>(++uploads)) << mode;
        const auto parts = uploaded(uploads - 1);
        EXPECT_EQ(parts.at("device_id").value, "DEVICE-1");
        EXPECT_EQ(parts.at("Device").value, "Linux");
        EXPECT_EQ(parts.at("long_value").value, std::string(300, 'x')) << "from the extra-parameter file";
        EXPECT_FALSE(parts.at("time").value.empty());
        EXPECT_EQ(parts.at("upload_file_minidump").value, dump);
        EXPECT_FALSE(parts.contains(kOVExceptionHandlerAssertMessageKey));
        EXPECT_TRUE(OVCrashCapture::pendingReports(folder.path().string()).empty());
        EXPECT_TRUE(fs::exists(folder.path() / "last_breakpad_exception")) << "the newest crash stays";
    }
    OVBreakpadExceptionHandler::processReports(
        folder.path(),
        *std::make_unique<OVBreakpadCrashReportSender>(server.url("/mobile/ios_breakpad_crash_logs/"), false),
        {});
    EXPECT_EQ(server.requests(), 2) << "a report is uploaded once";
}

TEST_F(CrashTest, AnUncaughtExceptionReportsItsMessageAndIsNotKept) {
    const int status = runCrasher(folder.path(), server.url("/crash/"), "terminate");
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGABRT);
    nextStart();
    ASSERT_EQ(server.requests(), 1);
    EXPECT_EQ(uploaded(0).at(kOVExceptionHandlerAssertMessageKey).value,
              "Uncaught exception: the model lost its root");
    EXPECT_FALSE(fs::exists(folder.path() / "last_breakpad_exception"));
    for (const std::string& name : names(folder.path())) {
        EXPECT_EQ(name.rfind("Extra-", 0), std::string::npos) << name << " left behind";
    }
}

TEST_F(CrashTest, TheEnvironmentSwitchTurnsCaptureOff) {
    const int status = runCrasher(folder.path(), server.url("/crash/"), "segv", true);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_TRUE(fs::is_empty(folder.path()));
}

TEST_F(CrashTest, TurnedOffWhileRunningACrashLeavesNoReport) {
    const int status = runCrasher(folder.path(), server.url("/crash/"), "off-segv");
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    EXPECT_TRUE(OVCrashCapture::pendingReports(folder.path().string()).empty());
    for (const std::string& name : names(folder.path())) {
        EXPECT_EQ(name.rfind("Extra-", 0), 0u) << name << ": only the empty extra-parameter file of the run";
    }
}

// A report folder that is a link, or another user's, is neither written nor uploaded from: its files could
// be anything.
TEST_F(CrashTest, OnlyAPrivateFolderOfTheUsersOwnHoldsReports) {
    TempFolder elsewhere;
    const fs::path link = folder.path() / "link";
    fs::create_directory_symlink(elsewhere.path(), link);
    const fs::path theirs = folder.path() / "theirs";
    fs::create_directory(theirs);
    const bool canGiveAway = ::geteuid() == 0 && ::chown(theirs.c_str(), 65534, 65534) == 0;
    const fs::path open = folder.path() / "open";
    fs::create_directory(open);
    fs::permissions(open, fs::perms::all);
    const fs::path missing = folder.path() / "made" / "Crashes";
    struct Case {
        fs::path folder;
        bool accepted;
    };
    std::vector<Case> cases = {{link, false}, {open, true}, {missing, true}};
    if (canGiveAway) {
        cases.push_back({theirs, false});
    }
    for (const Case& row : cases) {
        EXPECT_EQ(OVBreakpadExceptionHandler::makePrivateFolder(row.folder), row.accepted) << row.folder;
        if (row.accepted) {
            EXPECT_EQ(fs::symlink_status(row.folder).permissions() & fs::perms::all, fs::perms::owner_all)
                << row.folder;
        }
    }
    std::vector<fs::path> refused = {link};
    if (canGiveAway) {
        refused.push_back(theirs);
    }
    for (const fs::path& path : refused) {
        writeReport(path, "DDDDDD-4");
        OVBreakpadCrashReportSender sender(server.url("/crash/"), false);
        OVBreakpadExceptionHandler::processReports(path, sender, {});
        EXPECT_EQ(OVCrashCapture::pendingReports(path.string()).size(), 1u) << path << ": left as it was";
    }
    EXPECT_EQ(server.requests(), 0);
    const int status = runCrasher(link, server.url("/crash/"), "segv");
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 2) << "no handler for a linked folder";
}

TEST_F(CrashTest, OnlyTheNewestCrashThatIsNoAssertionStays) {
    const fs::path older = writeReport(folder.path(), "AAAAAA-1");
    const fs::path newer = writeReport(folder.path(), "BBBBBB-2");
    const fs::path assertion = writeReport(folder.path(), "CCCCCC-3", {{"assert_message", "boom"}});
    const auto retime = [](const fs::path& config, const char* time, const std::string& url) {
        auto entries = *OVCrashCapture::parseConfiguration(readFile(config));
        entries["BreakpadProcessCrashTime"] = time;
        entries["BreakpadURL"] = url;
        writeFile(config, OVCrashCapture::formatConfiguration(entries));
    };
    retime(older, "1700000000", server.url("/crash/"));
    retime(newer, "1700000100", server.url("/crash/"));
    retime(assertion, "1700000200", server.url("/crash/"));
    writeFile(folder.path() / "Config-ZZZ", "not a configuration");
    std::vector<std::string> heard;
    nextStart([&](const std::string& name, const std::map<std::string, std::string>& information) {
        heard.push_back(name + " " +
                        (information.contains("config_name") ? information.at("config_name") : ""));
    });
    EXPECT_EQ(server.requests(), 3);
    EXPECT_EQ(heard, (std::vector<std::string>{"error_breakpad_config_file_failed_to_parse ",
                                               "failed_to_parse_crash_report_config_file Config-ZZZ"}));
    EXPECT_EQ(names(folder.path()),
              (std::vector<std::string>{"BBBBBB-2.dmp", "Extra-BBBBBB", "last_breakpad_exception"}));
    const auto last = OVBreakpadCrashReport::create(folder.path() / "last_breakpad_exception", {});
    ASSERT_TRUE(last);
    EXPECT_EQ(last->parameters().at("time"), "1700000100");
}

TEST(OVBreakpadExceptionHandler, KeepsTheTenNewestExtraFiles) {
    TempFolder folder;
    const auto start = fs::file_time_type::clock::now();
    for (int i = 0; i < 12; ++i) {
        const fs::path path = folder.path() / ("Extra-" + std::to_string(100 + i));
        writeFile(path, "");
        fs::last_write_time(path, start - std::chrono::hours(12 - i));
    }
    writeFile(folder.path() / "Config-A", "x=1\n");
    OVBreakpadExceptionHandler::breakpadCleanExtra(folder.path());
    const std::vector<std::string> left = names(folder.path());
    EXPECT_EQ(left.size(), 11u);
    EXPECT_FALSE(fs::exists(folder.path() / "Extra-100"));
    EXPECT_FALSE(fs::exists(folder.path() / "Extra-101"));
    EXPECT_TRUE(fs::exists(folder.path() / "Extra-102"));
}

// The one handler of this test process (a process has one set of signal handlers).
TEST(OVBreakpadExceptionHandler, ParametersTooLongForTheCaptureGoToTheExtraFile) {
    TempFolder folder;
    const auto handler = OVBreakpadExceptionHandler::create("http://127.0.0.1:9/", {{"device_id", "D"}},
                                                            std::nullopt, "dev", folder.path());
    ASSERT_TRUE(handler);
    EXPECT_EQ(fs::status(folder.path()).permissions() & fs::perms::all, fs::perms::owner_all);
    const std::string prefix(OVCrashCapture::kUploadParameterPrefix);
    const auto uploadParameter = [&](const std::string& key) {
        return handler->genericGetBreakpadParamForKey(prefix + key);
    };
    EXPECT_EQ(uploadParameter("device_id"), "D");
    EXPECT_EQ(handler->genericGetBreakpadParamForKey("BreakpadVersion"), "dev");
    struct Case {
        std::string key;
        std::string value;
        bool inCapture;
    };
    const Case cases[] = {
        {"value255", std::string(255, 'v'), true},
        {"value256", std::string(256, 'v'), false},
        {std::string(225, 'k'), "short", true},
        {std::string(226, 'k'), "short", false},
        {"utf8",
         [] {
             std::string text;
             for (int i = 0; i < 128; ++i) {
                 text += "\xc3\xa9"; // 256 bytes, 128 characters
             }
             return text;
         }(),
         false},
    };
    for (const Case& row : cases) {
        handler->genericSetBreakpadUploadParamValue(row.value, row.key);
        EXPECT_EQ(uploadParameter(row.key).has_value(), row.inCapture) << row.key.size();
    }
    handler->genericSetBreakpadUploadParamValue(std::string(300, 'b'), "value256");
    const std::optional<std::string> extraPath = handler->genericGetBreakpadParamForKey("extra_parameters");
    ASSERT_TRUE(extraPath);
    const std::map<std::string, std::string> extra = OVBreakpadExtraFileReadDataFromPath(*extraPath);
    EXPECT_EQ(extra.size(), 3u); // value256, the long key, utf8
    EXPECT_EQ(extra.at("value256"), std::string(256, 'v')) << "the first value written stays";
    EXPECT_TRUE(extra.contains(std::string(226, 'k')));
    handler->genericSetBreakpadUploadParamValue(std::nullopt, "device_id");
    EXPECT_FALSE(uploadParameter("device_id"));
    EXPECT_EQ((fs::status(*extraPath).permissions() & fs::perms::all),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::group_write);
}

} // namespace
