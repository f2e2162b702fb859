// The Signara plug-ins in the editor: one runner for the process, which runs one plug-in at a time for the
// editor that asked, and the editor's import of what the plug-in delivers.

#include "Editor/KEEditorViewController.h"
#include "Editor/KEEditorSignaraPlugins.h"

#include "Analytics/Usagelog.h"

#include "LayerImport/KESignaraPlugins.h"
#include "Model/KELocalization.h"

#include "Outcome/KELog.h"
#include "Preferences/service_configuration.h"

#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

namespace {

constexpr const char* kRuneSetPluginIdentifier = "com.orvanta.signaraplugin.runeset";
constexpr const char* kPanelSetPluginIdentifier = "com.orvanta.signaraplugin.panelset";
constexpr const char* kPluginTargetApplicationIdentifier = "lattix-loft";

// The page comes from whoever deploys the editor (services.json), not from the program.
void openToolchestDownloadPage() {
    const kelvo::preferences::ServiceConfiguration configuration =
        kelvo::preferences::readServiceConfiguration(kelvo::preferences::defaultServiceConfigurationPath());
    if (!configuration.plugins) {
        KELog("No Toolchest download page is configured (\"plugins\" in services.json).");
        return;
    }
    QDesktopServices::openUrl(QUrl(QString::fromStdString(configuration.plugins->toolchestDownloadAddress)));
}

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// The editor whose request the runner is handling, and the running plug-in's window.
QPointer<KEEditorViewController> askingEditor;
QPointer<QDialog> pluginWindow;

QMessageBox* alertBox(const QString& message, const QString& informative) {
    auto* box = new QMessageBox(QMessageBox::Warning, QString(), message, QMessageBox::NoButton, askingEditor.data());
    box->setObjectName("signaraPluginAlert");
    box->setInformativeText(informative);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(askingEditor ? Qt::WindowModal : Qt::ApplicationModal);
    return box;
}

KESignaraPlugins& sharedPlugins() {
    return KEEditorSignaraPlugins();
}

// The plug-in's window, a sheet on the asking editor's window; it ends when the plug-in asks, when the user
// closes it or with the editor.
bool beginPluginSheet(const KESignaraPlugin& plugin) {
    if (!askingEditor || !askingEditor->document()) {
        return false;
    }
    auto* sheet = new QDialog(askingEditor.data());
    sheet->setObjectName("signaraPluginWindow");
    sheet->setWindowTitle(qs(plugin.windowName()));
    auto* layout = new QVBoxLayout(sheet);
    layout->addWidget(new QLabel(qs(plugin.windowName()), sheet));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, sheet);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, sheet, &QDialog::reject);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    auto ended = std::make_shared<bool>(false);
    const auto end = [ended] {
        if (!*ended) {
            *ended = true;
            sharedPlugins().sheetDidEnd();
        }
    };
    QObject::connect(sheet, &QDialog::finished, end);
    QObject::connect(sheet, &QObject::destroyed, end);
    pluginWindow = sheet;
    sheet->open();
    return true;
}

} // namespace

KESignaraPlugins& KEEditorSignaraPlugins() {
    static KESignaraPlugins plugins(
        KESignaraSharedPluginDirectoryPath(), kPluginTargetApplicationIdentifier,
        KESignaraPlugins::Presenter{
            .alert = [](const std::string& message,
                        const std::string& informative) { alertBox(qs(message), qs(informative))->open(); },
            .promptToolchestInstall =
                [](const std::string& userFacingName) {
                    QMessageBox* box =
                        alertBox(qs(KELocalizedString("Toolchest Required for %@")).replace("%@", qs(userFacingName)),
                                 qs(KELocalizedString("Install Toolchest and try again.")));
                    QPushButton* download =
                        box->addButton(qs(KELocalizedString("Download Toolchest")), QMessageBox::AcceptRole);
                    box->addButton(qs(KELocalizedString("Cancel")), QMessageBox::RejectRole);
                    box->setDefaultButton(download);
                    QObject::connect(box, &QMessageBox::buttonClicked, box, [download](QAbstractButton* button) {
                        if (button == download) {
                            openToolchestDownloadPage();
                        }
                    });
                    box->open();
                },
            .beginSheet = beginPluginSheet,
            .endSheet =
                [] {
                    if (pluginWindow) {
                        pluginWindow->done(QDialog::Accepted);
                    }
                },
            // A plug-in's usage events name its own package; the front end hands them on only with consent.
            .dispatch =
                [](const std::string& package, const nlohmann::json& properties) {
                    Usagelog::sharedAnalytics().trackPackageEvent(package, properties);
                },
        });
    return plugins;
}

void KEEditorViewController::runRuneSetPlugin(QAction*) {
    runPluginByIdentifier(kRuneSetPluginIdentifier, "Runes");
}

void KEEditorViewController::runPanelSetPlugin(QAction*) {
    runPluginByIdentifier(kPanelSetPluginIdentifier, "PanelSet");
}

void KEEditorViewController::runPluginByIdentifier(const std::string& identifier, const std::string& userFacingName) {
    const QPointer<KEEditorViewController> guard(this);
    askingEditor = this;
    sharedPlugins().runPluginWithIdentifier(
        identifier, userFacingName, std::weak_ptr<const void>(pluginRunToken_), deviceScreenScale(),
        (QGuiApplication::keyboardModifiers() & Qt::AltModifier) != 0,
        [guard](std::optional<nlohmann::json> commands) {
            if (guard && commands) {
                guard->processSignaraPluginResponse(*commands);
            }
        });
    askingEditor = nullptr;
}

void KEEditorViewController::processSignaraPluginResponse(const nlohmann::json& commands) {
    // The reader's warnings are not shown for plug-ins: what a plug-in sends is its own.
    importSignaraCommands(KESignaraCommandsFromPlugin(commands, deviceScreenScale()), true, false);
}
