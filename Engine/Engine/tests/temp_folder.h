#pragma once

// TempFolder: a fresh private folder under the system's temporary folder, removed with everything in it
// when the object goes. Tests that read and write documents and cache files work inside one.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

namespace kelvo::engine::testing {

class TempFolder {
  public:
    explicit TempFolder(const std::string& prefix = "kelvo-test") {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("could not make a temporary folder from " + pattern);
        }
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }

    // Writes `contents` to the file `name` inside the folder (making its folders) and returns its path.
    std::string file(const std::string& name, const std::string& contents) const {
        const std::string full = path_ + "/" + name;
        std::filesystem::create_directories(std::filesystem::path(full).parent_path());
        std::ofstream(full, std::ios::binary) << contents;
        return full;
    }

  private:
    std::string path_;
};

} // namespace kelvo::engine::testing
