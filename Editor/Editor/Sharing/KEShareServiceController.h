// KEShareServiceController: the editor's share button. It saves a copy of the document as a single-file
// archive (the share spinner shows meanwhile) and then opens the share picker for that file at the button.
// Here the picker offers what this desktop has: sending the file by email (xdg-email, the file attached)
// and showing it in the file manager (the FileManager1 D-Bus interface). The services of other systems
// are named, disabled, with "Not available on this system", instead of failing. Every outcome (recorded
// when the share has ended: succeeded, failed or cancelled) is a usage event with the service's name; a
// failure is also shown on the editor window.
//
// Main thread only.

#pragma once

#include "Sharing/KEShareController.h"
#include "Sharing/KESharingDocument.h"

#include <nlohmann/json_fwd.hpp>

#include <QMenu>
#include <QObject>
#include <QPointer>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QMessageBox;
class QWidget;

// How a share ended.
enum class KEShareOutcome { Succeeded, Failed, Cancelled };

struct KEShareService {
    std::string name;  // recorded in usage events
    std::string title; // the picker's text
    bool available = false;
};

class KEShareServiceController final : public QObject {
  public:
    static constexpr const char* kEmailServiceName = "com.orvanta.share.email";
    static constexpr const char* kFileManagerServiceName = "com.orvanta.share.fileManager";
    // Posting to Imagora: listed only when a service for it is configured.
    static constexpr const char* kImagoraServiceName = "com.orvanta.share.Imagora.upload";

    struct Services {
        // Runs the service for the file; `done` comes once, on the main thread, when the share has ended
        // (at once when it could not start), with the reason of a failure.
        using Done = std::function<void(KEShareOutcome outcome, const std::string& error)>;
        std::function<void(const std::string& serviceName, const std::filesystem::path& file, QWidget* window,
                           Done done)>
            perform;
        // Whether a service can run here.
        std::function<bool(const std::string& serviceName)> isAvailable;
        std::function<void(const KEError& error, QWidget* window)> presentError;
        std::function<void(const std::string& event, const nlohmann::json& properties)> track;
    };
    static Services defaultServices();
    // The alert that shows an error on the editor window: the error's message in its text, the suggestion
    // below it.
    static std::unique_ptr<QMessageBox> alertForError(const KEError& error, QWidget* window);

    // `document` must outlive the controller; `editorWindow` is held weakly.
    KEShareServiceController(KESharingDocument& document, QWidget* editorWindow,
                             Services services = defaultServices());
    ~KEShareServiceController() override;

    void setShareController(KEShareController* controller) { shareController_ = controller; }
    KEShareController* shareController() const { return shareController_; }

    // Email, the file manager, Imagora when configured, then the services of other systems (never
    // available here).
    std::vector<KEShareService> builtinServices() const;
    void chooseFromSharingServicePicker(QWidget* sender);
    // The picker of the last share; it lives until the next one.
    QMenu* pickerMenu() const { return picker_; }

  private:
    void prepareComposition(std::function<void(const std::filesystem::path&)> completion);
    void showSharingServiceForFile(const std::filesystem::path& file, QWidget* sender);
    void shareWithService(const KEShareService& service, const std::filesystem::path& file);

    KESharingDocument& document_;
    QPointer<QWidget> editorWindow_;
    QPointer<KEShareController> shareController_;
    Services services_;
    QPointer<QMenu> picker_;
};
