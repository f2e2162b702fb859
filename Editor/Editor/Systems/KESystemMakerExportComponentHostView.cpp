#include "Systems/KESystemMakerExportComponentHostView.h"

#include "SharedViews/KESpinnerView.h"

#include "SharedViews/KEFonts.h"
#include "SharedViews/KEScrollComponent.h"

#include "Paneware/KEScrollView.h"
#include "Quiltwork/center_layout_component.h"
#include "Quiltwork/image_component.h"
#include "Quiltwork/inset_component.h"
#include "Quiltwork/text_label_component.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDialog>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>

using namespace kelvo::quiltwork;

namespace {

QString localized(const char* text) {
    return QCoreApplication::translate("KESystemMakerExport", text);
}

QWComponentSize sizeOf(QWRelativeDimension width, QWRelativeDimension height) {
    QWComponentSize size;
    size.width = width;
    size.height = height;
    return size;
}

// The small spinning indicator of a step in progress: twelve spokes, the brightest turning once a second.

const QWViewClass& spinnerViewClass() {
    static const QWViewClass viewClass("KESystemExportSpinner", [] {
        auto* spinner = new KESpinnerView;
        spinner->startAnimation();
        return spinner;
    });
    return viewClass;
}

const QWViewClass& progressBarViewClass() {
    static const QWViewClass viewClass("QProgressBar", [] {
        auto* bar = new QProgressBar;
        bar->setRange(0, 100);
        bar->setTextVisible(false);
        return bar;
    });
    return viewClass;
}

// The progress as the bar's value: the builder's fraction done on the bar's scale of 0 to 100.
QWViewAttribute progressValueAttribute() {
    return QWViewAttribute("setDoubleValue:", [](QWidget* view, const QWAttributeValue& value) {
        if (auto* bar = qobject_cast<QProgressBar*>(view); bar && std::holds_alternative<double>(value)) {
            const double fraction = std::get<double>(value);
            bar->setValue(std::isfinite(fraction) ? static_cast<int>(std::lround(std::clamp(fraction, 0.0, 1.0) * 100))
                                                  : 0);
        }
    });
}

const QWViewClass& logScrollViewClass() {
    static const QWViewClass viewClass("KESystemExportLogScrollView", [] {
        auto* view = new KEScrollView;
        view->setFrameShape(QFrame::StyledPanel); // the bezel border
        view->setFrameShadow(QFrame::Sunken);
        view->setHasHorizontalScroller(false);
        view->setHasVerticalScroller(true);
        view->setScrollerStyle(KEScrollerStyle::overlay);
        view->setDrawsBackground(true);
        view->setBackgroundColor(Qt::white);
        return view;
    });
    return viewClass;
}

// A dialog button as a component: one view class per button, so a reused view is always the same button.
QWComponentRef dialogButton(const char* identifier, const char* title, bool isDefault, QVariant value) {
    const QString text = localized(title);
    const QWViewClass viewClass(std::string("KEDialogButtonComponent.") + identifier, [text, isDefault, value] {
        return new KEDialogButtonComponent(text, isDefault, value);
    });
    // Wide enough for its title, like the platform's push buttons; measured once per title.
    static std::map<QString, int> widths;
    auto found = widths.find(text);
    if (found == widths.end()) {
        const KEDialogButtonComponent measure(text, isDefault, value);
        found = widths.emplace(text, std::max(80, measure.sizeHint().width())).first;
    }
    const double width = found->second;
    return QWComponent::newWithView({viewClass, {}}, sizeOf(QWRelativeDimension::points(width), {}));
}

// Shows `path` selected in the desktop's file viewer, or opens the folder that holds it when no file
// viewer answers on the session bus.
void revealInFileViewer(const std::string& path) {
    const QString file = QString::fromStdString(path);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected() && bus.interface() != nullptr &&
        bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.FileManager1"))) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        call << QStringList{QUrl::fromLocalFile(file).toString()} << QString();
        bus.asyncCall(call);
        return;
    }
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder.string())));
}

} // namespace

KESystemMakerExportComponentHostView::KESystemMakerExportComponentHostView(QWidget* parent)
    : KEBasicComponentHostView(parent), revealURL_(&revealInFileViewer) {}

KESystemMakerExportComponentHostView::~KESystemMakerExportComponentHostView() = default;

void KESystemMakerExportComponentHostView::setSystemBuilder(std::shared_ptr<KESystemMakerExportBuilder> builder) {
    if (builder != systemBuilder_) {
        systemBuilder_ = std::move(builder);
        setNeedsComponentUpdate();
    }
}

void KESystemMakerExportComponentHostView::setProgress(double progress) {
    if (progress != progress_) {
        progress_ = progress;
        setNeedsComponentUpdate();
    }
}

void KESystemMakerExportComponentHostView::setCompletedExport(bool completed) {
    if (completed != completedExport_) {
        completedExport_ = completed;
        setNeedsComponentUpdate();
    }
}

void KESystemMakerExportComponentHostView::setMessages(KESystemMakerExportLog messages) {
    if (messages != messages_) {
        messages_ = std::move(messages);
        setNeedsComponentUpdate();
    }
}

void KESystemMakerExportComponentHostView::packageSystemToURL(const std::string& url, Completion completion) {
    outputURL_ = url;
    if (!systemBuilder_) {
        return;
    }
    const QPointer<KESystemMakerExportComponentHostView> weak(this);
    systemBuilder_->packageSystemAndWriteToURL(
        url,
        [weak](double progress) {
            if (weak) {
                weak->setProgress(progress);
            }
        },
        [weak](const std::string& message, std::uint64_t logLevel) {
            if (weak) {
                weak->addReport(message, logLevel);
            }
        },
        [weak, completion = std::move(completion)](const std::optional<KEError>& error) {
            if (!weak) {
                return;
            }
            weak->setCompletedExport(true);
            if (completion) {
                completion(error);
            }
        });
}

void KESystemMakerExportComponentHostView::addReport(const std::string& message, std::uint64_t logLevel) {
    setMessages(KESystemMakerExportLogMessage::messagesByAddingMessage(
        messages_, KESystemMakerExportLogMessage::newWithMessage(message, logLevel)));
}

void KESystemMakerExportComponentHostView::dialogButtonWasClicked(KEDialogButtonComponent& button) {
    const QString value = button.value().toString();
    if (value == QLatin1String("finder")) {
        if (revealURL_ && !outputURL_.empty()) {
            revealURL_(outputURL_);
        }
        return;
    }
    if (value == QLatin1String("cancel")) {
        if (systemBuilder_) {
            systemBuilder_->cancelExport();
        }
        closeSheet(false);
        return;
    }
    closeSheet(true);
}

void KESystemMakerExportComponentHostView::closeSheet(bool accepted) {
    QWidget* sheet = window();
    if (sheet == this) {
        return; // not in a sheet
    }
    if (auto* dialog = qobject_cast<QDialog*>(sheet)) {
        dialog->done(accepted ? QDialog::Accepted : QDialog::Rejected);
    } else {
        sheet->close();
    }
}

// ======== The tree

QWComponentRef KESystemMakerExportComponentHostView::buildComponentFromInputs() {
    std::vector<QWStackLayoutComponentChild> children;
    if (!completedExport_) {
        children.push_back({.component = progressBarComponent(progress_), .spacingAfter = 8});
    }

    std::vector<QWStackLayoutComponentChild> rows;
    for (auto message = messages_.rbegin(); message != messages_.rend(); ++message) {
        if (*message) {
            rows.push_back({.component = logMessageRowComponent(**message)});
        }
    }
    const auto document = QWStackLayoutComponent::newWithView(
        {}, {}, {QWStackLayoutDirection::Vertical, 0, QWStackLayoutJustifyContent::Start, QWStackLayoutAlignItems::Start},
        std::move(rows));
    children.push_back({.component = KEScrollComponent::newWithDocument(
                            document, {logScrollViewClass(), {}}, KEScrollAxisVertical,
                            sizeOf(QWRelativeDimension::percent(1), QWRelativeDimension::points(300))),
                        .flexGrow = true,
                        .flexShrink = true});

    const auto buttons = QWStackLayoutComponent::newWithView(
        {}, sizeOf({}, QWRelativeDimension::points(30)),
        {QWStackLayoutDirection::Horizontal, 8, QWStackLayoutJustifyContent::End, QWStackLayoutAlignItems::Stretch},
        completedExport_ ? buttonsAfterExport() : buttonsDuringExport());
    children.push_back({.component = buttons, .spacingBefore = 8});

    const auto stack = QWStackLayoutComponent::newWithView(
        {}, sizeOf(QWRelativeDimension::percent(1), QWRelativeDimension::percent(1)),
        {QWStackLayoutDirection::Vertical, 0, QWStackLayoutJustifyContent::Start, QWStackLayoutAlignItems::Stretch},
        std::move(children));
    return QWInsetComponent::newWithInsets({20, 20, 20, 20}, stack);
}

QWComponentRef KESystemMakerExportComponentHostView::progressBarComponent(double progress) {
    return QWComponent::newWithView({progressBarViewClass(), {{progressValueAttribute(), progress}}},
                                    sizeOf(QWRelativeDimension::percent(1), QWRelativeDimension::points(20)));
}

QWComponentRef KESystemMakerExportComponentHostView::determinateLogMessageComponentForMessage(
    const KESystemMakerExportLogMessage& message) {
    return QWCenterLayoutComponent::newWithCenteringOptions(
        QWCenterLayoutComponentCenteringXY, QWCenterLayoutComponentSizingDefault,
        QWImageComponent::newWithImage(message.iconForLogLevel(), {},
                                       sizeOf(QWRelativeDimension::points(20), QWRelativeDimension::points(20))),
        {});
}

QWComponentRef KESystemMakerExportComponentHostView::indeterminateLogMessageComponent() {
    return QWComponent::newWithView({spinnerViewClass(), {}},
                                    sizeOf(QWRelativeDimension::points(20), QWRelativeDimension::points(20)));
}

QWComponentRef KESystemMakerExportComponentHostView::logMessageRowComponent(const KESystemMakerExportLogMessage& message) {
    QWComponentRef mark = message.logLevel() == KESystemExportLogLevelInProgress
                              ? indeterminateLogMessageComponent()
                              : determinateLogMessageComponentForMessage(message);
    QWMTextLabelComponentAttrs text;
    text.text = message.message();
    text.font = KEFonts::oveRegularSystemControlFont();
    const auto label = QWInsetComponent::newWithInsets(
        {0, 4, 0, 4}, QWMTextLabelComponent::newWithTextAttributes(std::move(text), {}, {}));
    return QWStackLayoutComponent::newWithView(
        {}, {}, {QWStackLayoutDirection::Horizontal, 0, QWStackLayoutJustifyContent::Start, QWStackLayoutAlignItems::Center},
        {{.component = std::move(mark), .spacingAfter = 4},
         {.component = label, .flexGrow = true, .flexShrink = true}});
}

std::vector<QWStackLayoutComponentChild> KESystemMakerExportComponentHostView::buttonsDuringExport() {
    return {{.component = dialogButton("cancel", "Cancel", true, QStringLiteral("cancel"))}};
}

std::vector<QWStackLayoutComponentChild> KESystemMakerExportComponentHostView::buttonsAfterExport() {
    return {{.component = dialogButton("finder", "Reveal in Finder", false, QStringLiteral("finder"))},
            {.component = dialogButton("done", "Done", true, QVariant())}};
}
