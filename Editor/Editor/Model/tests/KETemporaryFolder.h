// KETemporaryFolder: a fresh folder under the system's temporary folder for one test, removed with everything
// in it. The editor's tests make their folders with it (each area's support names its own prefix, so that a
// folder left behind by a killed run says which tests made it).

#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

class KETemporaryFolder {
  public:
    explicit KETemporaryFolder(const std::string& prefix = "kelvo-test") {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "no temporary folder like " << pattern;
            return;
        }
        path_ = pattern;
    }
    ~KETemporaryFolder() {
        if (!path_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(path_, ignored);
        }
    }
    KETemporaryFolder(const KETemporaryFolder&) = delete;
    KETemporaryFolder& operator=(const KETemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

    // Writes `contents` to `relative`, making its folders.
    std::filesystem::path write(const std::filesystem::path& relative, const std::string& contents) const {
        const std::filesystem::path file = path_ / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << contents;
        return file;
    }

  private:
    std::filesystem::path path_;
};
