// KESystemModel: an opened system bundle: its folder and the information its "info.json" holds (none when
// that file is missing or unreadable). Immutable; any thread.

#pragma once

#include "SystemModels/KESystemInfoModel.h"

#include <filesystem>
#include <memory>

class KESystemModel;
using KESystemModelRef = std::shared_ptr<const KESystemModel>;

class KESystemModel final {
    struct Passkey {};

  public:
    static KESystemModelRef newWithBaseURL(std::filesystem::path baseURL, KESystemInfoModelRef info);

    KESystemModel(Passkey, std::filesystem::path baseURL, KESystemInfoModelRef info);

    const std::filesystem::path& baseURL() const { return baseURL_; }
    const KESystemInfoModelRef& info() const { return info_; }

    // The same object, or equal folders and equal information (two missing equal).
    bool isEqualToSystemModel(const KESystemModel* other) const;

  private:
    std::filesystem::path baseURL_;
    KESystemInfoModelRef info_;
};
