#include "Crashcatch/OVCrashCapture.h"

#include "CrashcatchTestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(OVCrashCapture, ConfigurationTextReadsBackWhatWasWritten) {
    const std::map<std::string, std::string> entries = {
        {"BreakpadURL", "https://crash.example.com/mobile/ios_breakpad_crash_logs/"},
        {"BreakpadServerParameterPrefix_device_id", "3F2504E0"},
        {"odd=key", "line one\nline two\r\\ end = x"},
        {"empty", ""},
    };
    const std::string text = OVCrashCapture::formatConfiguration(entries);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);
    EXPECT_EQ(OVCrashCapture::parseConfiguration(text), entries);
}

TEST(OVCrashCapture, RefusesTextNotInItsFormat) {
    const char* cases[] = {"no separator\n", "=value without key\n", "key=bad escape \\q\n",
                           "key=ends in \\"};
    for (const char* text : cases) {
        EXPECT_FALSE(OVCrashCapture::parseConfiguration(text)) << text;
    }
}

TEST(OVCrashCapture, PendingReportsAreTheFinishedConfigurationFiles) {
    TempFolder folder;
    for (const char* name : {"Config-B", "Config-A", "Config-C.writing", "Config-A.loading", "Extra-abcdef",
                             "last_breakpad_exception", "A.dmp"}) {
        writeFile(folder.path() / name, "x=1\n");
    }
    EXPECT_EQ(OVCrashCapture::pendingReports(folder.path().string()),
              (std::vector<std::string>{"Config-A", "Config-B"}));
    EXPECT_TRUE(OVCrashCapture::pendingReports((folder.path() / "missing").string()).empty());
}

} // namespace
