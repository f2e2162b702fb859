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
#include <QSocketNotifier>
#include <QUrl>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <utility>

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

// The area of the plug-in's window that the plug-in's own interface fills: a native window of its own, in
// which the plug-in makes its window. It tells the plug-in its size and passes the plug-in's display events
// to it while they come.
class KESignaraPluginArea final : public QWidget {
  public:
    static constexpr QSize kDefaultSize{480, 360};

    KESignaraPluginArea(KESignaraPluginRef plugin, QWidget* parent) : QWidget(parent), plugin_(std::move(plugin)) {
        setObjectName("signaraPluginInterface");
        setAttribute(Qt::WA_NativeWindow);
        setAttribute(Qt::WA_DontCreateNativeAncestors);
        setMinimumSize(160, 120);
        resize(kDefaultSize);
    }
    ~KESignaraPluginArea() override { detach(); }

    QSize sizeHint() const override { return kDefaultSize; }
    bool attached() const { return attached_; }

    // Gives the plug-in this area, once the window is shown; false when it could not show its interface.
    bool attach() {
        const QByteArray display = qgetenv("DISPLAY");
        const qreal ratio = devicePixelRatioF();
        attached_ = plugin_->attach(display.toStdString(), static_cast<std::uint64_t>(winId()),
                                    qRound(width() * ratio), qRound(height() * ratio));
        const int descriptor = attached_ ? plugin_->eventDescriptor() : -1;
        if (descriptor >= 0) {
            events_ = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
            connect(events_, &QSocketNotifier::activated, this, [this] {
                if (attached_) {
                    plugin_->handleEvents();
                }
            });
        }
        if (attached_) {
            // Whatever the plug-in queued while attaching.
            plugin_->handleEvents();
        }
        return attached_;
    }
    void detach() {
        if (std::exchange(attached_, false)) {
            // Perhaps called from the notifier's own signal: it goes once that returns.
            if (events_) {
                events_->setEnabled(false);
                events_->deleteLater();
                events_ = nullptr;
            }
            plugin_->detach();
        }
    }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        if (attached_) {
            const qreal ratio = devicePixelRatioF();
            plugin_->resize(qRound(width() * ratio), qRound(height() * ratio));
        }
    }

  private:
    KESignaraPluginRef plugin_;
    QSocketNotifier* events_ = nullptr;
    bool attached_ = false;
};

// The window of a plug-in without an interface of its own: its name and a Close button.
void addNamingContent(QDialog& sheet, QVBoxLayout& layout, const KESignaraPlugin& plugin) {
    layout.addWidget(new QLabel(qs(plugin.windowName()), &sheet));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &sheet);
    layout.addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &sheet, &QDialog::reject);
}

// The plug-in's window, a sheet on the asking editor's window; it ends when the plug-in asks, when the user
// closes it or with the editor. A plug-in with an interface fills the whole window with it (on an X11
// display); any other gets a window that names it.
bool beginPluginSheet(const KESignaraPluginRef& plugin) {
    if (!askingEditor || !askingEditor->document()) {
        return false;
    }
    auto* sheet = new QDialog(askingEditor.data());
    sheet->setObjectName("signaraPluginWindow");
    auto* layout = new QVBoxLayout(sheet);
    KESignaraPluginArea* area = nullptr;
    if (plugin->hasInterface() && QGuiApplication::platformName() == QLatin1String("xcb")) {
        area = new KESignaraPluginArea(plugin, sheet);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(area);
    } else {
        sheet->setWindowTitle(qs(plugin->windowName()));
        addNamingContent(*sheet, *layout, *plugin);
    }
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    auto ended = std::make_shared<bool>(false);
    const QPointer<KESignaraPluginArea> shownArea(area);
    const auto end = [ended, shownArea] {
        if (!*ended) {
            *ended = true;
            // The plug-in lets go of its window before it hears that it was closed.
            if (shownArea) {
                shownArea->detach();
            }
            sharedPlugins().sheetDidEnd();
        }
    };
    QObject::connect(sheet, &QDialog::finished, end);
    QObject::connect(sheet, &QObject::destroyed, end);
    pluginWindow = sheet;
    sheet->open();
    if (area && !area->attach()) {
        // The window names the plug-in instead, as for one without an interface.
        KELog("The plug-in " + plugin->identifier() + " could not show its interface in its window.");
        area->hide();
        sheet->setWindowTitle(qs(plugin->windowName()));
        layout->setContentsMargins(-1, -1, -1, -1);
        addNamingContent(*sheet, *layout, *plugin);
    }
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
