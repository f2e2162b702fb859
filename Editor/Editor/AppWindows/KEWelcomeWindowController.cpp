#include "AppWindows/KEWelcomeWindowController.h"

#include "AppWindows/KEAppWindowSupport.h"
#include "AppWindows/KEAppWindowImages.h"
#include "EditorSurface/KEToolbarGlyph.h"
#include "SharedViews/KEColors.h"
#include "SharedViews/KESpinnerView.h"
#include "SharedViews/KEFonts.h"
#include "SharedViews/KEUserErrors.h"

#include "Preferences/preferences.h"
#include "Quiltwork/qt_values.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using kelvo::preferences::KEPreferences;
using kelvo::quiltwork::QWQtFont;

namespace {

QString colorStyle(const QColor& color) {
    return QStringLiteral("color: %1;").arg(color.name(QColor::HexArgb));
}

QLabel* label(const QString& text, const QFont& font, const std::optional<QColor>& color) {
    auto* label = new QLabel(text);
    label->setFont(font);
    if (color) {
        label->setStyleSheet(colorStyle(*color));
    }
    return label;
}

// The busy overlay's spinner: turns from the moment it is shown.

} // namespace

KEWelcomeWindowButtonComponent::KEWelcomeWindowButtonComponent(const QString& title, const QString& iconName,
                                                               std::function<void()> action)
    : action_(std::move(action)) {
    setObjectName(iconName);
    setCursor(Qt::PointingHandCursor);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* icon = new QLabel();
    // A missing icon keeps its place.
    icon->setFixedSize(28, 28);
    icon->setPixmap(KEAppWindowImages::imageNamed(iconName, 28));
    layout->addWidget(icon);
    layout->addSpacing(8);
    layout->addWidget(label(title, QWQtFont(KEFonts::oveWelcomeWindowActionButtonFont()),
                            KEColors::oveWelcomeWindowTextColor().qColor()));
    layout->addStretch(1);
}

void KEWelcomeWindowButtonComponent::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && action_) {
        action_();
    }
}

KEWelcomeWindowHostView::KEWelcomeWindowHostView(KEWelcomeWindowComponentResponder& responder,
                                                 KERecentFileListComponent::RecentDocuments recentDocuments,
                                                 QWidget* parent)
    : QWidget(parent), responder_(responder), recentDocuments_(std::move(recentDocuments)) {
    setObjectName(QStringLiteral("welcomeHostView"));
    setFixedSize(kWidth, kHeight);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, KEColors::oveWelcomeWindowBackgroundColor().qColor());
    setPalette(palette);
    buildComponentFromInputs();
}

void KEWelcomeWindowHostView::buildComponentFromInputs() {
    ++buildCount_;
    // The recent list keeps its selection across rebuilds: it is made once and moved into the new tree.
    if (recentList_ == nullptr) {
        recentList_ = new KERecentFileListComponent(this, recentDocuments_);
    } else {
        recentList_->setParent(nullptr);
        recentList_->reload();
    }
    // Later: the rebuild may run inside an event of one of the old views.
    for (QWidget* old : {content_, overlay_}) {
        if (old != nullptr) {
            old->hide();
            old->deleteLater();
        }
    }
    overlay_ = nullptr;

    content_ = new QWidget(this);
    content_->setGeometry(rect());
    auto* root = new QHBoxLayout(content_);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* left = new QVBoxLayout();
    left->setSpacing(0);
    // The title area.
    auto* title = new QHBoxLayout();
    title->setContentsMargins(40, 60, 30, 14);
    title->setSpacing(0);
    auto* icon = new QLabel();
    icon->setFixedSize(120, 120);
    icon->setPixmap(KEAppWindowImages::applicationIcon(120));
    title->addWidget(icon);
    title->addSpacing(10 + 8);
    auto* names = new QVBoxLayout();
    names->setSpacing(0);
    names->addStretch(1);
    auto* product = label(QStringLiteral("Lattix Loft"), QWQtFont(KEFonts::oveWelcomeWindowLightTitleFont()),
                          std::nullopt);
    product->setObjectName(QStringLiteral("productName"));
    names->addWidget(product);
    auto* version = label(QString::fromStdString(appVersionString()),
                          QWQtFont(KEFonts::oveWelcomeWindowVersionNumberFont()),
                          KEColors::oveWelcomeWindowVersionTextColor().qColor());
    version->setObjectName(QStringLiteral("versionText"));
    names->addWidget(version);
    names->addStretch(1);
    title->addLayout(names);
    title->addSpacing(4);
    title->addStretch(1);
    left->addLayout(title);
    left->addSpacing(20 + 30);

    // The destinations: two columns of three.
    struct Destination {
        const char* title;
        const char* icon;
        void (KEWelcomeWindowComponentResponder::*action)();
    };
    static constexpr Destination columns[2][3] = {
        {{"New with Moto G", "new_android", &KEWelcomeWindowComponentResponder::welcomeWindowDidCreateNewAndroidDocument},
         {"New with iPhone 7", "new_ios", &KEWelcomeWindowComponentResponder::welcomeWindowDidCreateNewiOSDocument},
         {"New with Mac Window", "new_desktop",
          &KEWelcomeWindowComponentResponder::welcomeWindowDidCreateNewWebDocument}},
        {{"Learn from Examples", "open_examples", &KEWelcomeWindowComponentResponder::welcomeWindowDidOpenSamples},
         {"Read the Documentation", "open_docs",
          &KEWelcomeWindowComponentResponder::welcomeWindowDidOpenDocumentation},
         {"Open Support Group", "open_group", &KEWelcomeWindowComponentResponder::welcomeWindowDidOpenOrvantaCommunity}},
    };
    auto* destinations = new QHBoxLayout();
    destinations->setContentsMargins(40, 0, 30, 0);
    destinations->setSpacing(0);
    for (const auto& column : columns) {
        auto* stack = new QVBoxLayout();
        stack->setSpacing(0);
        for (const Destination& destination : column) {
            KEWelcomeWindowComponentResponder* responder = &responder_;
            const auto method = destination.action;
            std::function<void()> action = [responder, method] { (responder->*method)(); };
            // The titles are fixed English texts.
            auto* button = new KEWelcomeWindowButtonComponent(QString::fromLatin1(destination.title),
                                                              QString::fromLatin1(destination.icon), std::move(action));
            stack->addWidget(button);
            stack->addSpacing(14);
        }
        stack->addStretch(1);
        destinations->addLayout(stack, 1);
    }
    left->addLayout(destinations, 1);

    // The launch checkbox.
    auto* checkbox = new QCheckBox(QCoreApplication::translate("KEWelcomeWindow", "Show this window at launch"));
    checkbox->setObjectName(QStringLiteral("showOnLaunch"));
    checkbox->setFixedSize(200, 16);
    checkbox->setFont(QWQtFont(KEFonts::oveWelcomeWindowOpenOtherFont()));
    checkbox->setStyleSheet(colorStyle(KEColors::oveWelcomeWindowGrayTextColor().qColor()));
    checkbox->setChecked(KEPreferences::showWelcomeWindowOnAppLaunch());
    connect(checkbox, &QCheckBox::toggled, this, &KEWelcomeWindowHostView::openOnLaunchToggled);
    auto* checkboxRow = new QHBoxLayout();
    checkboxRow->setContentsMargins(40, 0, 30, 0);
    checkboxRow->addWidget(checkbox);
    checkboxRow->addStretch(1);
    left->addLayout(checkboxRow);
    left->addSpacing(20);
    root->addLayout(left, 1);

    root->addWidget(KEAppWindowDivider(Qt::Vertical));
    root->addWidget(recentList_);
    content_->show();
    if (applicationMenuButton_ != nullptr) {
        applicationMenuButton_->raise();
    }

    if (performingAction_) {
        // Above everything, the recent list included.
        overlay_ = new QWidget(this);
        overlay_->setObjectName(QStringLiteral("performingActionOverlay"));
        overlay_->setGeometry(rect());
        overlay_->setAutoFillBackground(true);
        QPalette palette = overlay_->palette();
        palette.setColor(QPalette::Window, KEColors::oveWelcomeWindowPerformingActionBackgroundColor().qColor());
        overlay_->setPalette(palette);
        auto* centre = new QVBoxLayout(overlay_);
        auto* spinner = new KESpinnerView;
        spinner->setFixedSize(50, 50);
        spinner->startAnimation();
        centre->addWidget(spinner, 0, Qt::AlignCenter);
        overlay_->show();
        overlay_->raise();
    }
}

void KEWelcomeWindowHostView::setApplicationItems(const QList<QAction*>& items) {
    delete applicationMenuButton_;
    applicationMenuButton_ = nullptr;
    if (items.isEmpty()) {
        return;
    }
    // Over the content, outside its layout: the destinations keep their places. The busy overlay covers it.
    auto* button = new QToolButton(this);
    button->setObjectName(QStringLiteral("applicationMenu"));
    button->setToolTip(QStringLiteral("Lattix Loft"));
    button->setAccessibleName(QStringLiteral("Lattix Loft"));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setIcon(KEToolbarGlyph("toolbar_options", KEColors::oveWelcomeWindowGrayTextColor().qColor()));
    button->setIconSize(QSize(16, 16));
    button->setGeometry(10, 10, 30, 26);
    button->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(button);
    menu->addActions(items);
    button->setMenu(menu);
    button->show();
    applicationMenuButton_ = button;
    if (overlay_ != nullptr) {
        overlay_->raise();
    }
}

void KEWelcomeWindowHostView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    for (QWidget* child : {content_, overlay_}) {
        if (child != nullptr) {
            child->setGeometry(rect());
        }
    }
}

void KEWelcomeWindowHostView::setPerformingAction(bool performingAction) {
    if (performingAction == performingAction_) {
        return;
    }
    performingAction_ = performingAction;
    buildComponentFromInputs();
}

void KEWelcomeWindowHostView::openOnLaunchToggled(bool checked) {
    KEPreferences::setShowWelcomeWindowOnAppLaunch(checked);
}

void KEWelcomeWindowHostView::recentFileListDidOpenFileURL(const std::filesystem::path& url) {
    responder_.welcomeWindowDidOpenRecentURL(url);
}

void KEWelcomeWindowHostView::recentFileListDidOpenOtherFile() {
    responder_.welcomeWindowDidOpenOtherDocument();
}

KEWelcomeWindowController::KEWelcomeWindowController(KERecentFileListComponent::RecentDocuments recentDocuments)
    : recentDocuments_(std::move(recentDocuments)) {}

KEWelcomeWindowController::~KEWelcomeWindowController() {
    delete window_;
}

QWidget* KEWelcomeWindowController::window() {
    if (!window_) {
        loadWindow();
    }
    return window_;
}

KEWelcomeWindowHostView* KEWelcomeWindowController::hostView() {
    window();
    return hostView_;
}

void KEWelcomeWindowController::loadWindow() {
    // Titled and closable, neither resizable nor minimisable.
    auto* window = new QWidget(nullptr, KEAppWindowFlags);
    window->setObjectName(QStringLiteral("welcomeWindow"));
    window->setWindowTitle(QCoreApplication::translate("KEWelcomeWindow", "Welcome to Lattix Loft"));
    window->setWindowIcon(KEAppWindowImages::applicationIconSet());
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    hostView_ = new KEWelcomeWindowHostView(*this, recentDocuments_);
    layout->addWidget(hostView_);
    window->setFixedSize(KEWelcomeWindowHostView::kWidth, KEWelcomeWindowHostView::kHeight);
    KECentreWindowOnScreen(window);
    // Not Escape: with no document open, closing the welcome window ends the program.
    KEInstallWindowCloseKeys(window, false);
    window_ = window;
}

void KEWelcomeWindowController::setApplicationItems(QList<QAction*> items) {
    QWidget* window = this->window();
    for (QAction* item : applicationItems_) {
        window->removeAction(item);
    }
    applicationItems_ = std::move(items);
    window->addActions(applicationItems_);
    hostView_->setApplicationItems(applicationItems_);
}

void KEWelcomeWindowController::showWindow() {
    KEShowWindowInFront(window());
}

void KEWelcomeWindowController::close() {
    if (window_) {
        window_->close();
    }
}

void KEWelcomeWindowController::setPerformingAction(bool performingAction) {
    hostView()->setPerformingAction(performingAction);
}

void KEWelcomeWindowController::welcomeWindowDidCreateNewAndroidDocument() {
    if (delegate_ != nullptr) {
        delegate_->welcomeWindowDidCreateNewDocumentWithPlatform(*this, KEDocumentPlatform::Android);
    }
}

void KEWelcomeWindowController::welcomeWindowDidCreateNewiOSDocument() {
    if (delegate_ != nullptr) {
        delegate_->welcomeWindowDidCreateNewDocumentWithPlatform(*this, KEDocumentPlatform::IOS);
    }
}

void KEWelcomeWindowController::welcomeWindowDidCreateNewWebDocument() {
    if (delegate_ != nullptr) {
        delegate_->welcomeWindowDidCreateNewDocumentWithPlatform(*this, KEDocumentPlatform::DesktopWindow);
    }
}

void KEWelcomeWindowController::welcomeWindowDidOpenOtherDocument() {
    if (delegate_ != nullptr) {
        delegate_->welcomeWindowDidOpenOtherDocument(*this);
    }
}

void KEWelcomeWindowController::welcomeWindowDidOpenSamples() {
    if (delegate_ != nullptr) {
        delegate_->welcomeWindowDidOpenSamples(*this);
    }
}

void KEWelcomeWindowController::welcomeWindowDidOpenDocumentation() {
    if (delegate_ != nullptr) {
        delegate_->welcomeWindowDidOpenDocumentation(*this);
    }
}

void KEWelcomeWindowController::welcomeWindowDidOpenOrvantaCommunity() {
    if (delegate_ != nullptr) {
        delegate_->welcomeWindowDidOpenOrvantaCommunity(*this);
    }
}

void KEWelcomeWindowController::welcomeWindowDidOpenRecentURL(const std::filesystem::path& url) {
    if (delegate_ != nullptr) {
        delegate_->welcomeWindowDidOpenRecentURL(*this, url);
    }
}
