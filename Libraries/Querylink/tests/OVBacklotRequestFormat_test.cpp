#include "Querylink/OVBacklotRequestFormat.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

const std::string B(kOVMultiTypeFormDataBoundary);

std::string textPart(const std::string& name, const std::string& value) {
    return "--" + B + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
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
    EXPECT_EQ(request.bytes, expected);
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
    EXPECT_EQ(request.bytes, expected);
    EXPECT_EQ(request.headers[1], "Content-Length: " + std::to_string(expected.size()));
}

TEST(OVBacklotRequestFormat, AnUnreadableFileIsSentEmpty) {
    TempFolder folder;
    const OVBacklotRequestBody request =
        OVBacklotBuildRequestBody("", "t", {}, {folder.path() / "missing.json"});
    EXPECT_NE(request.bytes.find("filename=\"missing.json\"\r\nContent-Type: application/json\r\n\r\n\r\n--"),
              std::string::npos);
}

// The body is built in memory: files larger together than the limit are refused with a word, unread.
// (The files are sparse: they take no room on disk.)
TEST(OVBacklotRequestFormat, FilesTooLargeToUploadGiveAnErrorAndNoBody) {
    TempFolder folder;
    const std::filesystem::path half = folder.path() / "half.mov";
    std::ofstream(half) << "";
    std::filesystem::resize_file(half, kOVBacklotMaxUploadBytes / 2 + 1);
    const OVBacklotRequestBody one = OVBacklotBuildRequestBody("", "t", {}, {half});
    EXPECT_EQ(one.error, "");
    EXPECT_GT(one.bytes.size(), kOVBacklotMaxUploadBytes / 2);
    const OVBacklotRequestBody two = OVBacklotBuildRequestBody("", "t", {}, {half, half});
    EXPECT_EQ(two.error,
              "\"half.mov\" is too large to upload: the files of one upload may hold at most 268 MB.");
    EXPECT_TRUE(two.bytes.empty());
    EXPECT_TRUE(two.headers.empty());
}

TEST(OVBacklotRequestFormat, ParametersReplaceTheFixedFieldsOfTheSameName) {
    const OVBacklotRequestBody request = OVBacklotBuildRequestBody("Q", "t", {{"q", "other"}, {"role", ""}}, {});
    EXPECT_EQ(request.bytes, textPart("ov_dtsg", "t") + textPart("q", "other") + textPart("role", "") + "--" +
                                 B + "--");
}

TEST(OVBacklotRequestFormat, NamesCannotBreakOutOfTheirHeaderLine) {
    TempFolder folder;
    const auto file = folder.write("a\"b.png", "x");
    const OVBacklotRequestBody request =
        OVBacklotBuildRequestBody("", "t", {{"x\"\r\nEvil: 1", "v"}}, {file});
    EXPECT_EQ(request.bytes.find("Evil: 1\r\n"), std::string::npos);
    EXPECT_NE(request.bytes.find("name=\"x___Evil: 1\""), std::string::npos);
    EXPECT_NE(request.bytes.find("filename=\"a_b.png\""), std::string::npos);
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
