// KNRemoteCompositionWriter: sends a whole composition package to an attached device and waits for the
// device's answer. The package folder is packed as a zip archive whose members lie under
// "<name>.kelvo/", the form the document containers open, and goes out as one Composition frame; the
// device answers with CompositionResult of the same tag.
//
// One transfer per writer. The completion runs once, on the queue given: no error when the device ran the
// composition, its error text, or the reason the transfer failed (the package could not be packed, it is
// too large, or the connection ended first).

#pragma once

#include "Outcome/KEError.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kelvo::dispatch {
class Queue;
}

namespace kelvo::hopline {

class KNChannel;

inline constexpr const char* KNCompositionErrorDomain = "com.orvanta.kelvo.remoteComposition";

// The folder of a ".kelvo" package as a zip archive under "<name>.kelvo/": regular files only, symbolic
// links passed over.
KEResult<std::vector<std::uint8_t>> KNArchiveCompositionPackage(const std::filesystem::path& package,
                                                                const std::string& name);

class KNRemoteCompositionWriter final : public std::enable_shared_from_this<KNRemoteCompositionWriter> {
  public:
    using Completion = std::function<void(std::optional<KEError> error)>;

    // `package`: the ".kelvo" folder; `name`: the document's name without extension.
    static std::shared_ptr<KNRemoteCompositionWriter>
    initWithCompositionPackage(std::filesystem::path package, std::string name);

    // `queue` must outlive the transfer.
    void sendCompositionOverChannel(const std::shared_ptr<KNChannel>& channel, dispatch::Queue& queue,
                                    Completion completion);

  private:
    KNRemoteCompositionWriter(std::filesystem::path package, std::string name)
        : package_(std::move(package)), name_(std::move(name)) {}
    void complete(std::optional<KEError> error);

    std::filesystem::path package_;
    std::string name_;
    Completion completion_;
    std::weak_ptr<KNChannel> channel_;
    bool done_ = false;
};

} // namespace kelvo::hopline
