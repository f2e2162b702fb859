// KEPatchLibrarySource: where library patches come from: the engine's builtins with the program's own
// patch folder, a folder the user added in the preferences, or the user's own patch folder. The loader and
// the registry tell sources apart by identity (the same object throughout one load), so a source is held
// through a shared pointer and never copied; it is immutable, so loader queues may read it freely.

#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

enum class KEPatchLibrarySourceType : std::uint64_t {
    Builtin = 1,
    Additional = 2,
    Local = 3,
};

class KEPatchLibrarySource;
using KEPatchLibrarySourceRef = std::shared_ptr<const KEPatchLibrarySource>;

class KEPatchLibrarySource final {
    struct Passkey {};

  public:
    // `baseURL` none: a source without a folder, which loads no documents.
    static KEPatchLibrarySourceRef sourceWithName(std::string localizedName,
                                                  std::optional<std::filesystem::path> baseURL,
                                                  KEPatchLibrarySourceType type);

    KEPatchLibrarySource(Passkey, std::string localizedName, std::optional<std::filesystem::path> baseURL,
                         KEPatchLibrarySourceType type);

    const std::string& localizedName() const { return localizedName_; }
    const std::optional<std::filesystem::path>& baseURL() const { return baseURL_; }
    KEPatchLibrarySourceType type() const { return type_; }

    // Every source but the builtin one may be removed by the user.
    bool canDeleteSource() const { return type_ != KEPatchLibrarySourceType::Builtin; }
    // Equal folders (or both none) and equal types.
    bool isEqualToSource(const KEPatchLibrarySource& other) const;
    // One line for debugging: the name in double quotes, the type number and the folder.
    std::string description() const;

  private:
    std::string localizedName_;
    std::optional<std::filesystem::path> baseURL_;
    KEPatchLibrarySourceType type_;
};
