// Helpers of the crash-report tests: a folder of their own, files, and reading back a multipart upload.

#pragma once

#include "Crashcatch/OVBreakpadCrashReport.h"
#include "Crashcatch/OVCrashCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

class TempFolder {
  public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "crashcatch-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes a report as the capture leaves it: configuration, stack file and extra-parameter file.
inline std::filesystem::path writeReport(const std::filesystem::path& folder, const std::string& id,
                                         std::map<std::string, std::string> extra = {},
                                         bool withTime = true) {
    std::map<std::string, std::string> configuration = {
        {"BreakpadURL", "http://127.0.0.1:9/crash/"},
        {"BreakpadMinidumpLocation", folder.string()},
        {"MinidumpID", id},
        {"BreakpadServerParameterPrefix_device_id", "DEVICE-1"},
        {"BreakpadServerParameterPrefix_app_version", "0"},
        {"BreakpadVersion", "dev"},
    };
    if (withTime) {
        configuration["BreakpadProcessCrashTime"] = "1700000000";
    }
    const std::filesystem::path extraPath = folder / ("Extra-" + id.substr(0, 6));
    writeFile(extraPath, "");
    OVBreakpadExtraFileWriteDictToPath(extra, extraPath.string());
    configuration["extra_parameters"] = extraPath.string();
    writeFile(folder / (id + ".dmp"), "Lattix Loft crash report 1\nsignal=11\n" + std::string(4000, 'a'));
    const std::filesystem::path config = folder / ("Config-" + id);
    writeFile(config, OVCrashCapture::formatConfiguration(configuration));
    return config;
}

// One part of a multipart/form-data body.
struct FormPart {
    std::string filename;
    std::string contentType;
    std::string value;
};

// The parts of `body` by field name; the boundary is read from the Content-Type header's value.
inline std::map<std::string, FormPart> parseMultipart(const std::string& contentType,
                                                      const std::string& body) {
    std::map<std::string, FormPart> parts;
    const std::size_t at = contentType.find("boundary=");
    if (at == std::string::npos) {
        return parts;
    }
    const std::string delimiter = "--" + contentType.substr(at + 9);
    std::size_t position = body.find(delimiter);
    while (position != std::string::npos) {
        const std::size_t headStart = position + delimiter.size();
        if (body.compare(headStart, 2, "--") == 0) {
            break;
        }
        const std::size_t headEnd = body.find("\r\n\r\n", headStart);
        const std::size_t next = body.find("\r\n" + delimiter, headEnd);
        if (headEnd == std::string::npos || next == std::string::npos) {
            break;
        }
        const std::string head = body.substr(headStart, headEnd - headStart);
        const auto quoted = [&](const std::string& label) {
            const std::size_t start = head.find(label + "=\"");
            if (start == std::string::npos) {
                return std::string();
            }
            const std::size_t from = start + label.size() + 2;
            return head.substr(from, head.find('"', from) - from);
        };
        FormPart part;
        part.filename = quoted("filename");
        if (const std::size_t type = head.find("Content-Type: "); type != std::string::npos) {
            part.contentType = head.substr(type + 14, head.find("\r\n", type) - type - 14);
        }
        part.value = body.substr(headEnd + 4, next - headEnd - 4);
        parts[quoted(" name")] = part;
        position = next + 2;
    }
    return parts;
}
