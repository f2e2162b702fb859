// What Imagora answers and what a post is made from: posts found by the recent-posts search with their
// attachments and main files, and the record of one file uploaded while a post is being created.
// Immutable values.

#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct OVImagoraFile {
    static constexpr std::uint64_t kOther = 0;
    static constexpr std::uint64_t kZip = 1;
    static constexpr std::uint64_t kImage = 2;

    // The type from the name's extension, compared exactly: "png", "jpg", "jpeg" an image, "zip" an
    // archive, anything else (an upper-case extension included) other.
    explicit OVImagoraFile(std::string filename);

    std::string filename;
    std::uint64_t fileType = kOther;
};

struct OVImagoraAttachment {
    std::optional<OVImagoraFile> mainFile; // none when the service reports none
};

struct OVImagoraPost {
    std::string identifier;
    std::string url;
    std::string desc;
    bool listed = true;
    std::vector<OVImagoraAttachment> attachments;
};

struct UploadedFile {
    nlohmann::json fileId; // the upload answer's "file_id", text or number, unchanged
    std::string fileName;
    std::string fileType; // MIME type
};

// The decimal unsigned integer that `value` holds as a number or at the start of its text; 0 otherwise.
std::uint64_t OVImagoraUnsignedValue(const nlohmann::json& value);
