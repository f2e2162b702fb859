// The one request shape the Backlot site takes: a POST whose multipart/form-data body carries the text
// fields ("q", "ov_dtsg", then the operation's own fields) and the files, each as a part named "file".
// Pure code: building a request measures the files and reads none of them; the transfer reads them while
// it sends the body.

#pragma once

#include "Netfetch/fetch_session.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// 38 lower-case letters, the same for every request.
inline constexpr std::string_view kOVMultiTypeFormDataBoundary = "lattixloftbacklotmultipartboundaryqzxw";

// The most the files of one request may hold together: a recording or document larger than this is
// refused before minutes of sending end in the service's refusal.
inline constexpr std::uint64_t kOVBacklotMaxUploadBytes = std::uint64_t{256} << 20;

struct OVBacklotRequestBody {
    // The body in order: each part's text, then (for a file part) the file's bytes, read as they are sent.
    std::vector<kelvo::netfetch::FetchBodyPart> parts;
    // Its length in bytes.
    std::uint64_t size = 0;
    // "Content-Type: multipart/form-data; boundary=…" and "Content-Length: …", ready for the transfer.
    std::vector<std::string> headers;
    // Empty when the body was built; else why there is none (the files are too large), for the user.
    std::string error;
};

// The decimal digits of `value`, whatever the locale.
std::string OVBacklotDecimal(std::uint64_t value);

// "image/png", "video/quicktime" or "application/json" for "png", "mov", "json" (case matters); empty for
// anything else.
std::string OVBacklotContentTypeForFileExtension(std::string_view extension);

// The text of the "query_params" field: every non-text value as its compact JSON text, then the whole map
// as compact JSON (so maps and lists arrive encoded twice). Empty when some value cannot be encoded.
std::string OVBacklotQueryParamsText(const nlohmann::json& queryParams);

// Every non-text value of `params` replaced by its compact JSON text: the fields of an operation that
// sends its parameters as fields of their own. A value that cannot be encoded becomes the empty text.
std::map<std::string, std::string> OVBacklotFieldsFromParams(const nlohmann::json& params);

// The body of one request: the fields "q" and "ov_dtsg", then `fields` (replacing those of the same
// name), one part per file in list order, then the closing delimiter with no line break after it. Each
// file is sent with the length it has now; one that is not a regular file that can be measured is sent
// empty. Files that together hold more than kOVBacklotMaxUploadBytes give no body but an error. Quotation
// marks and line breaks in field and file names become "_", so no name can end its part early or forge
// another.
OVBacklotRequestBody OVBacklotBuildRequestBody(const std::string& query, const std::string& requestToken,
                                               const std::map<std::string, std::string>& fields,
                                               const std::vector<std::filesystem::path>& files);
