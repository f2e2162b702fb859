// KERecordController: one recording of the viewer, from the settings panel through the countdown, the
// recording and the wait for the movie, to its review, where the user discards, trims or saves it.
//
// States: none (0) → settings (1) → countdown (2) → recording (3) → processing (4) → review (5), and
// finished (6), which asks the owner to end record mode. Stop or cancel (the editor's stop command, the
// settings panel's "Done") moves settings to finished, the countdown straight to recording, recording to
// processing, and the review back to the settings; it does nothing in the other states. The delegate (the
// viewer's window) prepares, begins and ends the screen recorder, shows the processing overlay and swaps the
// review in and out of the window.
//
// The outside world (alerts, the save dialog, the desktop notification, usage events, the media-hosting
// service) comes through Services, so that tests can stand in for it.
//
// Main thread only; the recorder's completion and the media-hosting service's answer are moved to the main
// thread and are dropped when the controller has gone meanwhile.

#pragma once

#include "Recording/KERecordPanels.h"
#include "Recording/KERecordReviewView.h"
#include "Recording/KERecordingGeometry.h"
#include "Viewer/KEDeviceInfo.h"

#include "Outcome/KEError.h"

#include <nlohmann/json_fwd.hpp>

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

enum class KERecordControllerState : std::int64_t {
    None = 0,
    Settings = 1,
    Countdown = 2,
    Recording = 3,
    Processing = 4,
    Review = 5,
    Finished = 6,
};

class KERecordController;
class OVImagoraClient;

class KERecordControllerDelegate {
  public:
    using EndCompletion = std::function<void(std::optional<KEError> error, std::filesystem::path file)>;

    virtual void recordControllerShouldBeginShowingReviewView(KERecordController& controller,
                                                              KERecordReviewView& view) = 0;
    virtual void recordControllerShouldEndShowingReviewView(KERecordController& controller,
                                                            KERecordReviewView& view) = 0;
    virtual void recordControllerShouldPrepareForRecording(KERecordController& controller,
                                                           KERecordSourceConfig config) = 0;
    virtual void recordControllerShouldBeginRecording(KERecordController& controller) = 0;
    // The completion may run on any thread.
    virtual void recordControllerShouldEndRecording(KERecordController& controller,
                                                    EndCompletion completion) = 0;
    virtual void recordControllerDidFailRecording(KERecordController& controller) = 0;
    virtual void recordControllerShouldEndRecordingMode(KERecordController& controller) = 0;
    // The movie was posted to the media-hosting service as the post `postID`.
    virtual void recordControllerDidPostVideoToImagora(KERecordController& controller, std::uint64_t postID) = 0;
    // The name proposed for a saved movie ("Demo.mov").
    virtual std::string recordControllerDefaultNameForVideoFile(KERecordController& controller) = 0;

  protected:
    ~KERecordControllerDelegate() = default;
};

// The "Saved" notification of a saved movie.
struct KERecordSavedNotification {
    std::string title;       // "Saved"
    std::string subtitle;    // the file's name
    std::string informative; // "Video has been saved to <folder>."
    std::string url;         // the saved file, as a file URL
};

class KERecordController final : public QObject,
                                 public KERecordSettingsViewDelegate,
                                 public KERecordCountdownViewDelegate,
                                 public KERecordReviewViewDelegate {
  public:
    struct Services {
        // A modal alert of the error; returns when it is closed.
        std::function<void(const KEError& error, QWidget* parent)> showAlert;
        // The file chosen in a save dialog proposing `name` (".mov" only); none when cancelled.
        std::function<std::optional<std::filesystem::path>(const std::string& name, QWidget* parent)>
            chooseSaveFile;
        std::function<void(const KERecordSavedNotification& notification)> deliverNotification;
        std::function<void(const std::string& event, const nlohmann::json& properties)> track;
        // The process-wide media-hosting client, its composer and progress shown over `window` (when given);
        // none when no service is configured.
        std::function<std::shared_ptr<OVImagoraClient>(QWidget* window)> imagoraClient;
        // The link of a new post, announced to the user.
        std::function<void(const std::string& postURL)> announcePost;
    };
    // Modal alerts, the file dialog, the desktop's notification service, the editor's usage events and the
    // media-hosting service installed with installImagora.
    static Services defaultServices();
    // What the default services post with (the sharing part of the program installs it); read at each post.
    static void installImagora(std::function<std::shared_ptr<OVImagoraClient>(QWidget* window)> client,
                               std::function<void(const std::string& postURL)> announce);

    // State none, source 0; sets the record-mode flag.
    explicit KERecordController(KEDeviceInfoRef device, Services services = defaultServices());
    // Detaches the record window, closes the review (its movie is removed) and clears the record-mode flag.
    ~KERecordController() override;

    static bool isInRecordMode();
    // A new file in the temporary folder "<unique>.mov"; it does not exist yet.
    static std::filesystem::path temporaryVideoURL();
    // Where the save dialog starts: the folder a movie was last saved to in this run, else the user's
    // videos folder, else the home folder; never the process's working folder.
    static std::filesystem::path saveDialogFolder();
    // Forgets the folder a movie was last saved to (tests).
    static void forgetSaveFolder();

    void setDelegate(KERecordControllerDelegate* delegate) { delegate_ = delegate; }
    KERecordControllerDelegate* delegate() const { return delegate_; }

    // Remembers the window and shows the settings.
    void didEnterFullScreenWithWindow(QWidget* window);
    void stopOrCancelRequested();
    void setState(KERecordControllerState state);
    KERecordControllerState state() const { return state_; }
    KERecordSourceConfig sourceConfig() const { return sourceConfig_; }
    const std::optional<std::filesystem::path>& videoURL() const { return videoURL_; }
    KERecordWindow* childWindowIfPresent() const { return childWindow_; }
    KERecordReviewView* recordReviewView() const { return recordReviewView_; }

    // The recorder's answer; main thread.
    void didCompleteRecording(std::optional<KEError> error, std::optional<std::filesystem::path> file);

    // KERecordSettingsViewDelegate
    void recordSettingsViewShouldCancel(KERecordSettingsView& view) override;
    void recordSettingsViewShouldRecord(KERecordSettingsView& view, KERecordSourceConfig config) override;
    // KERecordCountdownViewDelegate
    void recordCountdownViewDidEnd(KERecordCountdownView& view) override;
    // KERecordReviewViewDelegate
    void recordReviewViewShouldCancel(KERecordReviewView& view) override;
    void recordReviewViewShouldSaveVideoURL(KERecordReviewView& view,
                                            const std::filesystem::path& file) override;
    // Posts a copy of the movie, named as a saved one would be, with the program's tag; the copy goes once
    // the service has answered. A post returns to the settings.
    void recordReviewViewShouldPostToImagoraVideoURL(KERecordReviewView& view,
                                                     const std::filesystem::path& file) override;

  private:
    KERecordWindow* childWindow();
    void closeChildWindow();
    void showSettingsWindow();
    void showCountdownWindow();
    void showVideoReview();
    void closeVideoReview();
    void track(const std::string& event, const nlohmann::json& properties) const;
    void track(const std::string& event) const;
    void didPostToImagora(std::uint64_t postID, const std::optional<std::string>& postURL,
                          const std::optional<KEError>& error, const std::filesystem::path& copy,
                          QWidget* window);

    KEDeviceInfoRef device_;
    Services services_;
    QPointer<QWidget> parentWindow_;
    QPointer<KERecordWindow> childWindow_;
    QPointer<KERecordReviewView> recordReviewView_;
    std::optional<std::filesystem::path> videoURL_;
    KERecordControllerState state_ = KERecordControllerState::None;
    KERecordSourceConfig sourceConfig_;
    KERecordControllerDelegate* delegate_ = nullptr;
};
