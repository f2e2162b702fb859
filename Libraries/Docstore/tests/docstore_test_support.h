#pragma once

// What the document container tests share: a private scratch folder, whole-file reads and writes, PNG
// images made on the spot, and archives written entry by entry with the zip library.

#include <png.h>
#include <zip.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace docstore_testing {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

inline Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

inline Bytes readBytes(const fs::path& file) {
    std::ifstream stream(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

inline void writeBytes(const fs::path& file, const Bytes& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A fresh folder of its own under the system's temporary folder, removed with its content.
class Scratch {
  public:
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "docstore-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "no scratch folder";
        }
        root_ = pattern;
    }
    ~Scratch() {
        std::error_code error;
        fs::remove_all(root_, error);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    fs::path operator/(const std::string& name) const { return root_ / name; }
    const fs::path& root() const { return root_; }

    // Every path below the root, relative to it, "/" between components.
    std::vector<std::string> contents() const {
        std::vector<std::string> paths;
        for (const auto& entry : fs::recursive_directory_iterator(root_)) {
            paths.push_back(fs::relative(entry.path(), root_).generic_string());
        }
        std::sort(paths.begin(), paths.end());
        return paths;
    }

  private:
    fs::path root_;
};

// A PNG of the given size, every pixel the same colour.
inline Bytes makePNG(std::uint32_t width, std::uint32_t height, std::uint8_t shade = 0x80) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGBA;
    const std::vector<std::uint8_t> pixels(std::size_t{width} * height * 4, shade);
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr)) {
        ADD_FAILURE() << "png size: " << image.message;
        return {};
    }
    Bytes png(size);
    if (!png_image_write_to_memory(&image, png.data(), &size, 0, pixels.data(), 0, nullptr)) {
        ADD_FAILURE() << "png: " << image.message;
        return {};
    }
    png.resize(size);
    return png;
}

struct ZipEntry {
    std::string name;
    Bytes data;
    bool compress = false;
    bool symbolicLink = false;
    // Encrypted with the traditional method and a password that the reader is never given.
    bool encrypt = false;
};

// Writes the entries, in order, as the archive `file`.
inline void writeZip(const fs::path& file, const std::vector<ZipEntry>& entries) {
    int code = 0;
    zip_t* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(archive, nullptr) << code;
    for (const ZipEntry& entry : entries) {
        zip_source_t* source = zip_source_buffer(archive, entry.data.data(), entry.data.size(), 0);
        ASSERT_NE(source, nullptr);
        const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(index, 0) << zip_strerror(archive);
        const auto added = static_cast<zip_uint64_t>(index);
        zip_set_file_compression(archive, added, entry.compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
        if (entry.symbolicLink) {
            zip_file_set_external_attributes(archive, added, 0, ZIP_OPSYS_UNIX, (0120777u) << 16);
        }
        if (entry.encrypt) {
            ASSERT_EQ(zip_file_set_encryption(archive, added, ZIP_EM_TRAD_PKWARE, "secret"), 0)
                << zip_strerror(archive);
        }
    }
    ASSERT_EQ(zip_close(archive), 0) << zip_strerror(archive);
}

// Writes an archive of empty stored entries byte by byte, in the 64-bit form that any number of entries
// needs: far faster than the zip library for archives of many entries.
inline void writeEmptyEntriesZip(const fs::path& file, const std::vector<std::string>& names) {
    Bytes out;
    const auto put = [&](std::uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        }
    };
    const auto putName = [&](const std::string& name) { out.insert(out.end(), name.begin(), name.end()); };
    std::vector<std::uint64_t> offsets;
    for (const std::string& name : names) {
        offsets.push_back(out.size());
        // Local header: version 2.0, no flags, stored, 1980-01-01, no data.
        put(0x04034b50, 4), put(20, 2), put(0, 2), put(0, 2), put(0, 2), put(0x21, 2);
        put(0, 4), put(0, 4), put(0, 4), put(name.size(), 2), put(0, 2), putName(name);
    }
    const std::uint64_t directory = out.size();
    for (std::size_t i = 0; i < names.size(); ++i) {
        put(0x02014b50, 4), put(20, 2), put(20, 2), put(0, 2), put(0, 2), put(0, 2), put(0x21, 2);
        put(0, 4), put(0, 4), put(0, 4), put(names[i].size(), 2), put(0, 2), put(0, 2);
        put(0, 2), put(0, 2), put(0, 4), put(offsets[i], 4), putName(names[i]);
    }
    const std::uint64_t directorySize = out.size() - directory;
    const std::uint64_t record = out.size();
    put(0x06064b50, 4), put(44, 8), put(45, 2), put(45, 2), put(0, 4), put(0, 4);
    put(names.size(), 8), put(names.size(), 8), put(directorySize, 8), put(directory, 8);
    put(0x07064b50, 4), put(0, 4), put(record, 8), put(1, 4);
    put(0x06054b50, 4), put(0, 2), put(0, 2), put(0xffff, 2), put(0xffff, 2);
    put(directorySize, 4), put(directory, 4), put(0, 2);
    writeBytes(file, out);
}

// The entry names of an archive, in archive order, with their compression methods.
inline std::vector<std::pair<std::string, int>> zipEntries(const fs::path& file) {
    std::vector<std::pair<std::string, int>> entries;
    int code = 0;
    zip_t* archive = zip_open(file.c_str(), ZIP_RDONLY, &code);
    if (archive == nullptr) {
        ADD_FAILURE() << "cannot open " << file << ": " << code;
        return entries;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t status;
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &status);
        entries.emplace_back(status.name, static_cast<int>(status.comp_method));
    }
    zip_discard(archive);
    return entries;
}

// Runs a shell command line and returns its exit status.
inline int run(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string quotedForShell(const fs::path& path) {
    std::string quoted = "'";
    for (const char c : path.string()) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

} // namespace docstore_testing
