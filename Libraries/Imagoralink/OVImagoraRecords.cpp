#include "Imagoralink/OVImagoraRecords.h"

#include <charconv>
#include <filesystem>

OVImagoraFile::OVImagoraFile(std::string name) : filename(std::move(name)) {
    const std::string extension = std::filesystem::path(filename).extension().string();
    if (extension == ".png" || extension == ".jpg" || extension == ".jpeg") {
        fileType = kImage;
    } else if (extension == ".zip") {
        fileType = kZip;
    }
}

std::uint64_t OVImagoraUnsignedValue(const nlohmann::json& value) {
    if (value.is_number_unsigned()) {
        return value.get<std::uint64_t>();
    }
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        return number > 0 ? static_cast<std::uint64_t>(number) : 0;
    }
    if (!value.is_string()) {
        return 0;
    }
    const std::string& text = value.get_ref<const std::string&>();
    const std::size_t start = text.find_first_not_of(" \t\n");
    if (start == std::string::npos) {
        return 0;
    }
    std::uint64_t number = 0;
    const auto [end, error] = std::from_chars(text.data() + start, text.data() + text.size(), number);
    (void)end;
    return error == std::errc() ? number : 0;
}
