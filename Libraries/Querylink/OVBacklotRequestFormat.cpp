#include "Querylink/OVBacklotRequestFormat.h"

#include <algorithm>
#include <charconv>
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

// The length the file will be sent with: 0 for anything but a regular file that can be measured.
std::uint64_t sendableSize(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return 0;
    }
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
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
    std::vector<std::uint64_t> sizes;
    std::uint64_t total = 0;
    for (const std::filesystem::path& file : files) {
        sizes.push_back(sendableSize(file));
        total += sizes.back();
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
    OVBacklotRequestBody request;
    // The text that goes before the next file, or at the end.
    std::string text;
    const auto delimiter = [&] { text.append("--").append(kOVMultiTypeFormDataBoundary).append(kCrlf); };
    for (const auto& [name, value] : all) {
        delimiter();
        text.append("Content-Disposition: form-data; name=\"").append(headerSafeName(name)).append("\"");
        text.append(kCrlf).append(kCrlf).append(value).append(kCrlf);
    }
    for (std::size_t index = 0; index < files.size(); ++index) {
        const std::filesystem::path& file = files[index];
        delimiter();
        text.append("Content-Disposition: form-data; name=\"file\"; filename=\"")
            .append(headerSafeName(file.filename().string()))
            .append("\"")
            .append(kCrlf);
        text.append("Content-Type: ").append(OVBacklotContentTypeForFileExtension(extensionOf(file)));
        text.append(kCrlf).append(kCrlf);
        request.size += text.size() + sizes[index];
        request.parts.push_back(
            {std::move(text), sizes[index] > 0 ? file : std::filesystem::path(), sizes[index]});
        text = std::string(kCrlf);
    }
    text.append("--").append(kOVMultiTypeFormDataBoundary).append("--");
    request.size += text.size();
    request.parts.push_back({std::move(text), {}, 0});
    request.headers = {"Content-Type: multipart/form-data; boundary=" +
                           std::string(kOVMultiTypeFormDataBoundary),
                       "Content-Length: " + OVBacklotDecimal(request.size)};
    return request;
}
