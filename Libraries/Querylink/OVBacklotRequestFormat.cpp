#include "Querylink/OVBacklotRequestFormat.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <system_error>

namespace {

constexpr std::string_view kCrlf = "\r\n";

// Names go inside quotation marks on a header line: nothing may close the quotation or the line.
std::string headerSafeName(std::string name) {
    for (char& c : name) {
        if (c == '"' || c == '\r' || c == '\n') {
            c = '_';
        }
    }
    return name;
}

// The file's bytes, at most `limit` of them (a file that grew since it was measured is cut there).
std::string readWholeFile(const std::filesystem::path& path, std::uint64_t limit) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return {};
    }
    std::string bytes;
    char buffer[65536];
    while (bytes.size() < limit && in.read(buffer, sizeof buffer).gcount() > 0) {
        bytes.append(buffer, static_cast<std::size_t>(std::min<std::uint64_t>(
                                 static_cast<std::uint64_t>(in.gcount()), limit - bytes.size())));
    }
    return bytes;
}

std::string extensionOf(const std::filesystem::path& path) {
    const std::string extension = path.extension().string();
    return extension.empty() ? extension : extension.substr(1);
}

// Compact JSON; nothing when the value holds text that is not UTF-8.
std::optional<std::string> compactJson(const nlohmann::json& value) {
    try {
        return value.dump();
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

} // namespace

std::string OVBacklotDecimal(std::uint64_t value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return std::string(digits, end);
}

std::string OVBacklotContentTypeForFileExtension(std::string_view extension) {
    if (extension == "png") {
        return "image/png";
    }
    if (extension == "mov") {
        return "video/quicktime";
    }
    if (extension == "json") {
        return "application/json";
    }
    return {};
}

std::string OVBacklotQueryParamsText(const nlohmann::json& queryParams) {
    nlohmann::json working = nlohmann::json::object();
    if (queryParams.is_object()) {
        for (const auto& [name, value] : queryParams.items()) {
            if (value.is_string()) {
                working[name] = value;
                continue;
            }
            const std::optional<std::string> text = compactJson(value);
            if (!text) {
                return {};
            }
            working[name] = *text;
        }
    }
    return compactJson(working).value_or(std::string());
}

std::map<std::string, std::string> OVBacklotFieldsFromParams(const nlohmann::json& params) {
    std::map<std::string, std::string> fields;
    if (params.is_object()) {
        for (const auto& [name, value] : params.items()) {
            fields[name] = value.is_string() ? value.get<std::string>() : compactJson(value).value_or("");
        }
    }
    return fields;
}

OVBacklotRequestBody OVBacklotBuildRequestBody(const std::string& query, const std::string& requestToken,
                                               const std::map<std::string, std::string>& fields,
                                               const std::vector<std::filesystem::path>& files) {
    std::uint64_t total = 0;
    for (const std::filesystem::path& file : files) {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(file, error);
        total += error ? 0 : size;
        if (total > kOVBacklotMaxUploadBytes) {
            OVBacklotRequestBody refused;
            refused.error = "\"" + file.filename().string() +
                            "\" is too large to upload: the files of one upload may hold at most " +
                            OVBacklotDecimal(kOVBacklotMaxUploadBytes / 1'000'000) + " MB.";
            return refused;
        }
    }
    std::map<std::string, std::string> all{{"q", query}, {"ov_dtsg", requestToken}};
    for (const auto& [name, value] : fields) {
        all[name] = value;
    }
    std::string body;
    const auto delimiter = [&] {
        body.append("--").append(kOVMultiTypeFormDataBoundary).append(kCrlf);
    };
    for (const auto& [name, value] : all) {
        delimiter();
        body.append("Content-Disposition: form-data; name=\"").append(headerSafeName(name)).append("\"");
        body.append(kCrlf).append(kCrlf).append(value).append(kCrlf);
    }
    for (const std::filesystem::path& file : files) {
        delimiter();
        body.append("Content-Disposition: form-data; name=\"file\"; filename=\"")
            .append(headerSafeName(file.filename().string()))
            .append("\"")
            .append(kCrlf);
        body.append("Content-Type: ").append(OVBacklotContentTypeForFileExtension(extensionOf(file)));
        body.append(kCrlf).append(kCrlf).append(readWholeFile(file, kOVBacklotMaxUploadBytes)).append(kCrlf);
    }
    body.append("--").append(kOVMultiTypeFormDataBoundary).append("--");
    OVBacklotRequestBody request;
    request.headers = {"Content-Type: multipart/form-data; boundary=" + std::string(kOVMultiTypeFormDataBoundary),
                       "Content-Length: " + OVBacklotDecimal(body.size())};
    request.bytes = std::move(body);
    return request;
}
