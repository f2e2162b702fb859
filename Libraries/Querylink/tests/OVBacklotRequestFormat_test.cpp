#include "Querylink/OVBacklotRequestFormat.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

const std::string B(kOVMultiTypeFormDataBoundary);

std::string textPart(const std::string& name, const std::string& value) {
    return "--" + B + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
}

// What the transfer sends for the body: each part's text, then its file's first bytes.
std::string sentBytes(const OVBacklotRequestBody& request) {
    std::string bytes;
    for (const kelvo::netfetch::FetchBodyPart& part : request.parts) {
        bytes += part.bytes;
        if (!part.file.empty()) {
            std::string file(part.fileBytes, '\0');
            std::ifstream(part.file, std::ios::binary)
                .read(file.data(), static_cast<std::streamsize>(file.size()));
            bytes += file;
        }
    }
    return bytes;
}

class TempFolder {
  public:
    TempFolder() {
        path_ = std::filesystem::temp_directory_path() /
                ("querylink-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() { std::filesystem::remove_all(path_); }
    std::filesystem::path write(const std::string& name, const std::string& bytes) const {
        std::ofstream(path_ / name, std::ios::binary) << bytes;
        return path_ / name;
    }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

TEST(OVBacklotRequestFormat, BoundaryIs38LowerCaseLetters) {
    ASSERT_EQ(kOVMultiTypeFormDataBoundary.size(), 38u);
    for (char c : kOVMultiTypeFormDataBoundary) {
        EXPECT_TRUE(c >= 'a' && c <= 'z') << c;
    }
}

TEST(OVBacklotRequestFormat, GraphQLRequestWithoutFilesIsExactlyThreeTextPartsAndTheBareClosingLine) {
    const OVBacklotRequestBody request = OVBacklotBuildRequestBody(
        "Query X", "tok", {{"query_params", OVBacklotQueryParamsText({{"a", "b"}})}}, {});
    const std::string expected = textPart("ov_dtsg", "tok") + textPart("q", "Query X") +
                                 textPart("query_params", "{\"a\":\"b\"}") + "--" + B + "--";
    EXPECT_EQ(sentBytes(request), expected);
    ASSERT_EQ(request.headers.size(), 2u);
    EXPECT_EQ(request.headers[0], "Content-Type: multipart/form-data; boundary=" + B);
    EXPECT_EQ(request.headers[1], "Content-Length: " + std::to_string(expected.size()));
}

TEST(OVBacklotRequestFormat, FilePartsFollowTheFieldsInListOrderWithTheirBytesAndContentType) {
    TempFolder folder;
    const std::string movie("mo\0v\r\n--x", 9);
    const auto clip = folder.write("clip.mov", movie);
    const auto shot = folder.write("shot.PNG", "png");
    const OVBacklotRequestBody request = OVBacklotBuildRequestBody("", "t", {}, {clip, shot});
    const std::string expected =
        textPart("ov_dtsg", "t") + textPart("q", "") + "--" + B +
        "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"clip.mov\"\r\n"
        "Content-Type: video/quicktime\r\n\r\n" +
        movie + "\r\n" + "--" + B +
        "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"shot.PNG\"\r\n"
        "Content-Type: \r\n\r\npng\r\n" +
        "--" + B + "--";
    EXPECT_EQ(sentBytes(request), expected);
    EXPECT_EQ(request.headers[1], "Content-Length: " + std::to_string(expected.size()));
}

TEST(OVBacklotRequestFormat, FilesAreReadWhileTheBodyIsSentNotHeldInIt) {
    TempFolder folder;
    const auto large = folder.write("large.mov", std::string(1u << 20, 'm'));
    const auto small = folder.write("small.json", "{}");
    const OVBacklotRequestBody request =
        OVBacklotBuildRequestBody("query", "t", {{"role", "x"}}, {large, small});
    std::size_t held = 0;
    std::vector<std::pair<std::string, std::uint64_t>> files;
    for (const kelvo::netfetch::FetchBodyPart& part : request.parts) {
        held += part.bytes.size();
        if (!part.file.empty()) {
            files.emplace_back(part.file.filename().string(), part.fileBytes);
        }
    }
    EXPECT_LT(held, 1000u);
    EXPECT_EQ(files, (std::vector<std::pair<std::string, std::uint64_t>>{{"large.mov", 1u << 20},
                                                                         {"small.json", 2}}));
    const std::string sent = sentBytes(request);
    EXPECT_EQ(sent.size(), request.size);
    EXPECT_EQ(request.headers[1], "Content-Length: " + std::to_string(sent.size()));
    EXPECT_NE(sent.find(std::string(1u << 20, 'm') + "\r\n--" + B + "\r\n"), std::string::npos);
}

TEST(OVBacklotRequestFormat, AnUnreadableFileIsSentEmpty) {
    TempFolder folder;
    const OVBacklotRequestBody request =
        OVBacklotBuildRequestBody("", "t", {}, {folder.path() / "missing.json"});
    EXPECT_NE(
        sentBytes(request).find("filename=\"missing.json\"\r\nContent-Type: application/json\r\n\r\n\r\n--"),
        std::string::npos);
}

// Files larger together than the limit are refused with a word. (The files are sparse: they take no room
// on disk.)
TEST(OVBacklotRequestFormat, FilesTooLargeToUploadGiveAnErrorAndNoBody) {
    TempFolder folder;
    const std::filesystem::path half = folder.path() / "half.mov";
    std::ofstream(half) << "";
    std::filesystem::resize_file(half, kOVBacklotMaxUploadBytes / 2 + 1);
    const OVBacklotRequestBody one = OVBacklotBuildRequestBody("", "t", {}, {half});
    EXPECT_EQ(one.error, "");
    EXPECT_GT(one.size, kOVBacklotMaxUploadBytes / 2);
    const OVBacklotRequestBody two = OVBacklotBuildRequestBody("", "t", {}, {half, half});
    EXPECT_EQ(two.error,
              "\"half.mov\" is too large to upload: the files of one upload may hold at most 268 MB.");
    EXPECT_TRUE(two.parts.empty());
    EXPECT_TRUE(two.headers.empty());
}

TEST(OVBacklotRequestFormat, ParametersReplaceTheFixedFieldsOfTheSameName) {
    const OVBacklotRequestBody request = OVBacklotBuildRequestBody("Q", "t", {{"q", "other"}, {"role", ""}}, {});
    EXPECT_EQ(sentBytes(request),
              textPart("ov_dtsg", "t") + textPart("q", "other") + textPart("role", "") + "--" + B + "--");
}

TEST(OVBacklotRequestFormat, NamesCannotBreakOutOfTheirHeaderLine) {
    TempFolder folder;
    const auto file = folder.write("a\"b.png", "x");
    const OVBacklotRequestBody request =
        OVBacklotBuildRequestBody("", "t", {{"x\"\r\nEvil: 1", "v"}}, {file});
    EXPECT_EQ(sentBytes(request).find("Evil: 1\r\n"), std::string::npos);
    EXPECT_NE(sentBytes(request).find("name=\"x___Evil: 1\""), std::string::npos);
    EXPECT_NE(sentBytes(request).find("filename=\"a_b.png\""), std::string::npos);
}

TEST(OVBacklotRequestFormat, ContentTypeByExactExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"png", "image/png"}, {"mov", "video/quicktime"}, {"json", "application/json"},
        {"PNG", ""},          {"jpg", ""},                {"", ""},
    };
    for (const auto& [extension, type] : cases) {
        EXPECT_EQ(OVBacklotContentTypeForFileExtension(extension), type) << extension;
    }
}

TEST(OVBacklotRequestFormat, QueryParamsEncodeMapsTwiceAndTextOnce) {
    EXPECT_EQ(OVBacklotQueryParamsText({{"input", {{"k", "v"}}}}), R"({"input":"{\"k\":\"v\"}"})");
    EXPECT_EQ(OVBacklotQueryParamsText({{"name", "plain"}}), R"({"name":"plain"})");
    EXPECT_EQ(OVBacklotQueryParamsText({{"list", {1, 2}}, {"n", 3}}), R"({"list":"[1,2]","n":"3"})");
    EXPECT_EQ(OVBacklotQueryParamsText(nlohmann::json::object()), "{}");
}

TEST(OVBacklotRequestFormat, AValueThatCannotBeEncodedEmptiesQueryParams) {
    EXPECT_EQ(OVBacklotQueryParamsText({{"input", {{"k", std::string("\xff\xfe")}}}}), "");
}

TEST(OVBacklotRequestFormat, FieldsFromParamsKeepTextAndEncodeTheRest) {
    const auto fields = OVBacklotFieldsFromParams({{"role", "cover"}, {"extra_data", nlohmann::json::object()}});
    EXPECT_EQ(fields.at("role"), "cover");
    EXPECT_EQ(fields.at("extra_data"), "{}");
}

} // namespace
