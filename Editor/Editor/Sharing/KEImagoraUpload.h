// KEImagoraUpload: the share picker's "Imagora" entry. Offered only when the service configuration names
// a Backlot origin (Preferences/service_configuration.h) that is also the login's Backlot origin (the login's
// cookies and token are made for that origin and go nowhere else); it then opens the composer over the
// editor's window and posts the shared archive through one OVImagoraClient kept for the life of the process,
// with the progress sheet on that window. A new post's link goes to the clipboard, and a desktop
// notification says so.
//
// Main thread only.

#pragma once

#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class OVImagoraClient;
class QWidget;

namespace kelvo::preferences {
struct ServiceConfiguration;
}

class KEImagoraUpload {
  public:
    // The configured Backlot origin, read once; none: the upload is not offered.
    static const std::optional<std::string>& configuredOrigin();
    // How a post ended: published (its link), failed (the service's reason) or cancelled in the composer.
    enum class Outcome { Posted, Failed, Cancelled };
    using Completion = std::function<void(Outcome outcome, const std::string& error)>;
    // The attributes every post starts with: the tag that marks work made with the program.
    static nlohmann::json postAttributes();
    // The origin uploads go to under `configuration`: none without an "imagora" section, or when the
    // login's Backlot origin is another one or missing (then `problem` says so).
    static std::optional<std::string>
    uploadOrigin(const kelvo::preferences::ServiceConfiguration& configuration, std::string& problem);
    // The process-wide client, made on first use, its composer and progress sheet over `window` when one is
    // given; none when the upload is not offered.
    static std::shared_ptr<OVImagoraClient> client(QWidget* window);
    // Starts the post of `file` (the composer first); false with the reason when there is no service.
    // `done` comes on the main thread once the post has ended.
    static bool post(const std::filesystem::path& file, QWidget* window, std::string& error, Completion done = {});
    // The link of a new post to the clipboard, then the notification "Uploaded" showing the link without
    // its scheme; activating it opens the post.
    static void announcePost(const std::string& postURL);
};
