#include "Crashcatch/OVBreakpadCrashReport.h"

#include "Crashcatch/OVCrashCapture.h"
#include "Crashcatch/OVDataCompression.h"

#include "CrashcatchTestSupport.h"
#include "Netfetch/fetch_session.h"
#include "local_http_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;
using kelvo::testing::LocalHttpServer;
namespace fs = std::filesystem;

using Heard = std::vector<std::pair<std::string, std::map<std::string, std::string>>>;

OVErrorHandler recordInto(Heard& heard) {
    return [&heard](const std::string& name, const std::map<std::string, std::string>& information) {
        heard.emplace_back(name, information);
    };
}

TEST(OVBreakpadCrashReport, ReadsTheFieldsTheStackFileAndTheExtraParameters) {
    TempFolder folder;
    const fs::path config = writeReport(folder.path(), "ABCDEF-1",
                                        {{"long_value", std::string(300, 'x')}, {"device_id", "EXTRA"}});
    Heard heard;
    const auto report = OVBreakpadCrashReport::create(config, recordInto(heard));
    ASSERT_TRUE(report);
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(report->parameters(), (std::map<std::string, std::string>{{"device_id", "EXTRA"},
                                                                        {"app_version", "0"},
                                                                        {"long_value", std::string(300, 'x')},
                                                                        {"time", "1700000000"}}));
    EXPECT_EQ(report->minidumpPath(), folder.path() / "ABCDEF-1.dmp");
    EXPECT_EQ(report->extraPath(), folder.path() / "Extra-ABCDEF");
    EXPECT_EQ(report->exceptionURL(), "http://127.0.0.1:9/crash/");
    EXPECT_EQ(report->crashTime(), std::chrono::system_clock::time_point(1700000000s));
    EXPECT_FALSE(fs::exists(config.string() + ".loading"));
    report->cleanupFiles();
    EXPECT_TRUE(fs::is_empty(folder.path()));
}

TEST(OVBreakpadCrashReport, AMissingCrashTimeBecomesTheReadingTime) {
    TempFolder folder;
    Heard heard;
    const auto before = std::chrono::system_clock::now();
    const auto report =
        OVBreakpadCrashReport::create(writeReport(folder.path(), "ABCDEF-2", {}, false), recordInto(heard));
    ASSERT_TRUE(report);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].first, "error_breakpad_timestamp_nil");
    EXPECT_TRUE(heard[0].second.contains("crash_parameters"));
    EXPECT_GE(report->crashTime(), before - 1s);
    EXPECT_NE(report->parameters().at("time").find('.'), std::string::npos) << "seconds with a fraction";
}

TEST(OVBreakpadCrashReport, TellsWhyAConfigurationCannotBeRead) {
    TempFolder folder;
    writeFile(folder.path() / "Config-empty", "");
    writeFile(folder.path() / "Config-garbled", "this is no configuration\n");
    writeFile(folder.path() / "Config-huge", std::string(2u << 20, 'a'));
    const std::pair<const char*, const char*> cases[] = {
        {"Config-missing", "error_breakpad_config_file_does_not_exist"},
        {"Config-empty", "error_breakpad_config_file_empty"},
        {"Config-garbled", "error_breakpad_config_file_failed_to_parse"},
        {"Config-huge", "error_breakpad_config_file_failed_to_parse"},
    };
    for (const auto& [name, error] : cases) {
        Heard heard;
        EXPECT_FALSE(OVBreakpadCrashReport::create(folder.path() / name, recordInto(heard))) << name;
        ASSERT_EQ(heard.size(), 1u) << name;
        EXPECT_EQ(heard[0].first, error) << name;
        EXPECT_EQ(heard[0].second.at("config_path"), (folder.path() / name).string());
    }
}

TEST(OVBreakpadCrashReport, NamesOnlyFilesOfItsOwnFolder) {
    TempFolder folder;
    TempFolder elsewhere;
    writeFile(elsewhere.path() / "Extra-secret", "device_id\n6\nSTOLEN\n");
    writeFile(elsewhere.path() / "x.dmp", "secret");
    const std::map<std::string, std::string> configuration = {
        {"BreakpadProcessCrashTime", "1"},
        {"MinidumpID", "../" + elsewhere.path().filename().string() + "/x"},
        {"MinidumpDir", elsewhere.path().string()},
        {"extra_parameters", (elsewhere.path() / "Extra-secret").string()},
    };
    writeFile(folder.path() / "Config-T", OVCrashCapture::formatConfiguration(configuration));
    const auto report = OVBreakpadCrashReport::create(folder.path() / "Config-T", {});
    ASSERT_TRUE(report);
    EXPECT_FALSE(report->minidumpPath());
    EXPECT_FALSE(report->extraPath());
    EXPECT_FALSE(report->parameters().contains("device_id"));
    report->cleanupFiles();
    EXPECT_TRUE(fs::exists(elsewhere.path() / "Extra-secret"));
}

TEST(OVBreakpadCrashReport, ExtraParameterFilesKeepTheirCompleteRecords) {
    TempFolder folder;
    const fs::path path = folder.path() / "Extra-table";
    struct Case {
        const char* name;
        std::string bytes;
        std::map<std::string, std::string> records;
    };
    const Case cases[] = {
        {"two records", "a\n1\nx\nb\n3\nyz\n\n", {{"a", "x"}, {"b", "yz\n"}}},
        {"last value cut short", "a\n1\nx\nb\n10\nshort\n", {{"a", "x"}}},
        {"missing line feed after value", "a\n1\nxy", {}},
        {"length not a number", "a\n1\nx\nb\n-3\nabc\n", {{"a", "x"}}},
        {"length with a sign", "a\n+1\nx\n", {}},
        {"key not UTF-8 is dropped", "\xff\n1\nx\nb\n1\ny\n", {{"b", "y"}}},
        {"value not UTF-8 is kept", "a\n2\n\xff\xfe\n", {{"a", "\xff\xfe"}}},
        {"empty", "", {}},
    };
    for (const Case& row : cases) {
        writeFile(path, row.bytes);
        EXPECT_EQ(OVBreakpadExtraFileReadDataFromPath(path.string()), row.records) << row.name;
    }
    EXPECT_TRUE(OVBreakpadExtraFileReadDataFromPath((folder.path() / "missing").string()).empty());
}

TEST(OVBreakpadCrashReport, GzipRoundTrips) {
    std::string text;
    for (int i = 0; i < 1000; ++i) {
        text += "frame " + std::to_string(i) + "\n";
    }
    const std::vector<std::uint8_t> data(text.begin(), text.end());
    const std::optional<std::vector<std::uint8_t>> packed = newDataByCompressingWithGZIP(data);
    ASSERT_TRUE(packed);
    ASSERT_GE(packed->size(), 2u);
    EXPECT_EQ((*packed)[0], 0x1f);
    EXPECT_EQ((*packed)[1], 0x8b);
    EXPECT_LT(packed->size(), data.size());
    EXPECT_EQ(newDataByDecompressingWithGZIP(*packed), data);
    EXPECT_EQ(newDataByDecompressingWithGZIP(std::vector<std::uint8_t>{}), std::vector<std::uint8_t>{});
    EXPECT_FALSE(newDataByDecompressingWithGZIP(std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_FALSE(newDataByDecompressingWithGZIP(*packed, 100)) << "larger than allowed";
}

class UploadTest : public ::testing::Test {
  protected:
    UploadTest()
        : server([this](const LocalHttpServer::Request&) {
              return LocalHttpServer::Answer{200, {}, "stored", delay};
          }),
          decoy([](const LocalHttpServer::Request&) {
              return LocalHttpServer::Answer{200, {}, "taken"};
          }) {}

    // The configured upload address.
    std::string address() const { return server.url("/mobile/ios_breakpad_crash_logs/"); }

    // A report whose file names the decoy as its upload address.
    std::unique_ptr<OVBreakpadCrashReport> report(bool withMinidump) {
        const fs::path config = writeReport(folder.path(), "ABCDEF-9");
        auto entries = *OVCrashCapture::parseConfiguration(readFile(config));
        entries["BreakpadURL"] = decoy.url("/elsewhere/");
        if (!withMinidump) {
            fs::remove(folder.path() / "ABCDEF-9.dmp");
        }
        writeFile(config, OVCrashCapture::formatConfiguration(entries));
        return OVBreakpadCrashReport::create(config, {});
    }

    std::chrono::milliseconds delay{0};
    TempFolder folder;
    LocalHttpServer server;
    LocalHttpServer decoy;
    kelvo::netfetch::FetchSession session;
};

TEST_F(UploadTest, PostsTheFieldsAndTheStackFileAsMultipart) {
    for (const bool compress : {false, true}) {
        const auto crash = report(true);
        ASSERT_TRUE(crash);
        const std::string dump = readFile(folder.path() / "ABCDEF-9.dmp");
        const OVCrashUploadResult result = crash->sendCrashReport(session, address(), compress);
        EXPECT_EQ(result.error, "");
        EXPECT_EQ(result.body, "stored");
        const LocalHttpServer::Request got = server.requestsReceived().back();
        EXPECT_EQ(got.method, "POST");
        EXPECT_EQ(got.target, "/mobile/ios_breakpad_crash_logs/");
        EXPECT_EQ(decoy.requests(), 0) << "the address the report's file names is not used";
        const auto parts = parseMultipart(got.header("content-type"), got.body);
        EXPECT_EQ(parts.at("device_id").value, "DEVICE-1");
        EXPECT_EQ(parts.at("app_version").value, "0");
        EXPECT_EQ(parts.at("time").value, "1700000000");
        const FormPart& minidump = parts.at("upload_file_minidump");
        EXPECT_EQ(minidump.filename, "minidump.dmp");
        if (compress) {
            EXPECT_EQ(minidump.contentType, "application/gzip");
            const std::vector<std::uint8_t> packed(minidump.value.begin(), minidump.value.end());
            const auto unpacked = newDataByDecompressingWithGZIP(packed);
            ASSERT_TRUE(unpacked);
            EXPECT_EQ(std::string(unpacked->begin(), unpacked->end()), dump);
        } else {
            EXPECT_EQ(minidump.contentType, "application/octet-stream");
            EXPECT_EQ(minidump.value, dump);
        }
    }
}

TEST_F(UploadTest, AReportWithoutItsStackFileHasNoStackPart) {
    const auto crash = report(false);
    ASSERT_TRUE(crash);
    EXPECT_FALSE(crash->minidumpPath());
    EXPECT_EQ(crash->sendCrashReport(session, address(), true).error, "");
    const LocalHttpServer::Request got = server.requestsReceived().back();
    const auto parts = parseMultipart(got.header("content-type"), got.body);
    EXPECT_FALSE(parts.contains("upload_file_minidump"));
    EXPECT_TRUE(parts.contains("device_id"));
}

TEST_F(UploadTest, GivesUpOnASilentServer) {
    delay = 30s;
    const auto crash = report(true);
    ASSERT_TRUE(crash);
    EXPECT_EQ(crash->sendCrashReport(session, address(), false, 300ms).error, "The request timed out.");
}

TEST_F(UploadTest, SendsNothingToAnAddressThatIsNotHttps) {
    const auto crash = report(true);
    ASSERT_TRUE(crash);
    EXPECT_NE(crash->sendCrashReport(session, "http://crash.example.com/", false).error, "");
    EXPECT_EQ(decoy.requests(), 0);
}

// A report's files are read only as regular files of the folder itself: a link planted in the folder (to a
// private key, say) is neither uploaded nor read.
TEST(OVBreakpadCrashReport, LinksInTheReportFolderAreNotFollowed) {
    TempFolder folder;
    TempFolder elsewhere;
    writeFile(elsewhere.path() / "id_key", "PRIVATE KEY");
    writeFile(elsewhere.path() / "extra", "device_id\n6\nSTOLEN\n");
    const fs::path config = writeReport(folder.path(), "EEEEEE-5");
    fs::remove(folder.path() / "EEEEEE-5.dmp");
    fs::create_symlink(elsewhere.path() / "id_key", folder.path() / "EEEEEE-5.dmp");
    fs::remove(folder.path() / "Extra-EEEEEE");
    fs::create_symlink(elsewhere.path() / "extra", folder.path() / "Extra-EEEEEE");
    const auto report = OVBreakpadCrashReport::create(config, {});
    ASSERT_TRUE(report);
    EXPECT_FALSE(report->minidumpPath());
    EXPECT_FALSE(report->minidumpData());
    EXPECT_FALSE(report->extraPath());
    EXPECT_EQ(report->parameters().at("device_id"), "DEVICE-1");
    EXPECT_EQ(report->multipartBody(false).first.find("PRIVATE KEY"), std::string::npos);

    fs::create_symlink(config, folder.path() / "Config-linked");
    Heard heard;
    EXPECT_FALSE(OVBreakpadCrashReport::create(folder.path() / "Config-linked", recordInto(heard)));
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].first, "error_breakpad_config_file_does_not_exist");
}

} // namespace
