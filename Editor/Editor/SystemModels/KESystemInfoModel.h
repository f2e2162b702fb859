// KESystemInfoModel: what a system (a published library of components) says about itself: name,
// description, author, version, the system identifier (the prototype prefix of its components) and its
// icons by scale key. Read from and written as the "info.json" of a system or system-maker folder, with the
// icons as PNG files in the folder "icons" beside it. Immutable; any thread.
//
// Scale keys: "@<scale>x" for the small icon (20 by 20 points) and "-large@<scale>x" for the large one (40
// by 40), the scale in its shortest decimal form ("@1x", "@2x", "-large@1.5x").

#pragma once

#include "Model/KEImage.h"

#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The extension of a system bundle folder.
inline constexpr std::string_view KESystemDocumentFileExtension = "lattix-system";
inline constexpr std::string_view KESystemDocumentType = "com.orvanta.kelvo.system";
inline constexpr std::string_view kKESystemInfoLargeIconPrefix = "-large";

class KESystemInfoModel;
using KESystemInfoModelRef = std::shared_ptr<const KESystemInfoModel>;
// Scale key to image; an image may be missing when its file could not be read.
using KESystemIconsByScale = std::map<std::string, KEImageRef>;

class KESystemInfoModel final {
    struct Passkey {};

  public:
    // Every string missing, an empty icon dictionary: the information of a new system maker.
    static KESystemInfoModelRef make();
    static KESystemInfoModelRef
    newWithName(std::optional<std::string> name, std::optional<std::string> detailedDescription,
                std::optional<std::string> author, std::optional<std::string> version,
                std::optional<std::string> system, std::optional<KESystemIconsByScale> iconImagesByScale);

    // The "info.json" of the folder with the icons it names, or none: a missing or unreadable file (logged),
    // one that is not JSON, or one whose values have the wrong kinds.
    static KESystemInfoModelRef systemInfoModelForSystemAtURL(const std::filesystem::path& folder);

    KESystemInfoModel(Passkey, std::optional<std::string> name,
                      std::optional<std::string> detailedDescription, std::optional<std::string> author,
                      std::optional<std::string> version, std::optional<std::string> system,
                      std::optional<KESystemIconsByScale> iconImagesByScale);

    const std::optional<std::string>& name() const { return name_; }
    const std::optional<std::string>& detailedDescription() const { return detailedDescription_; }
    const std::optional<std::string>& author() const { return author_; }
    const std::optional<std::string>& version() const { return version_; }
    const std::optional<std::string>& system() const { return system_; }
    const std::optional<KESystemIconsByScale>& iconImagesByScale() const { return iconImagesByScale_; }

    static std::string smallIconKeyForScale(double scale);
    static std::string largeIconKeyForScale(double scale);
    KEImageRef largeImageForScale(double scale) const;
    KEImageRef smallImageForScale(double scale) const;
    // "icon<key>.png", every "@1x" removed first when the key ends in "@1x" ("@1x" gives icon.png).
    static std::string imageFileNameForScaleKey(std::string_view key);

    // The "info.json" object: the five strings always (a missing one as ""), "icons" (key to file name)
    // whenever there is an icon dictionary.
    nlohmann::json dictionaryRepresentation() const;

    KESystemInfoModelRef modelWithName(std::optional<std::string> name) const;
    KESystemInfoModelRef modelWithDescription(std::optional<std::string> detailedDescription) const;
    KESystemInfoModelRef modelWithAuthor(std::optional<std::string> author) const;
    KESystemInfoModelRef modelWithVersion(std::optional<std::string> version) const;
    KESystemInfoModelRef modelWithSystem(std::optional<std::string> system) const;
    KESystemInfoModelRef modelWithIconsByScale(std::optional<KESystemIconsByScale> iconImagesByScale) const;

    // Equal strings (two missing ones equal) and equal icon dictionaries, images compared by identity.
    bool isEqualToSystemInfo(const KESystemInfoModel* other) const;

  private:
    std::optional<std::string> name_;
    std::optional<std::string> detailedDescription_;
    std::optional<std::string> author_;
    std::optional<std::string> version_;
    std::optional<std::string> system_;
    std::optional<KESystemIconsByScale> iconImagesByScale_;
};
