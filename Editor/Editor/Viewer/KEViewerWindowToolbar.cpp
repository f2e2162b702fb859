#include "Viewer/KEViewerWindowToolbar.h"

#include "EditorSurface/KEToolbarGlyph.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

namespace {

// The viewer window is dark whatever the program's palette.
const QColor kGlyphColour(0xe8, 0xe8, 0xe8);

QWidget* flexibleSpace(QWidget* parent) {
    auto* space = new QWidget(parent);
    space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    space->setAttribute(Qt::WA_TransparentForMouseEvents);
    return space;
}

QToolBar* makeToolbar(const QString& identifier) {
    auto* toolbar = new QToolBar;
    toolbar->setObjectName(identifier);
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    toolbar->setContextMenuPolicy(Qt::PreventContextMenu);
    return toolbar;
}

void deleteUnowned(QPointer<QToolBar>& toolbar) {
    if (toolbar && toolbar->parent() == nullptr) {
        delete toolbar.data();
    }
}

} // namespace

// ======== The viewer's toolbar

KEViewerWindowToolbarController::KEViewerWindowToolbarController(KEViewerWindowToolbarControllerResponder& responder,
                                                                 QObject* parent)
    : QObject(parent), responder_(responder), toolbar_(makeToolbar(QStringLiteral("KEViewerToolbar"))) {
    toolbar_->addWidget(flexibleSpace(toolbar_));
    restart_ = buttonWithImage("toolbar_reload", tr("Restart Prototype"), [this] { responder_.viewerRestart(); });
    restart_->setObjectName(QStringLiteral("Restart"));
    toolbar_->addWidget(restart_);
    record_ = buttonWithImage("toolbar_record", tr("Record Prototype"), [this] { responder_.viewerRecordScreen(); });
    record_->setObjectName(QStringLiteral("Record"));
    record_->setEnabled(!recordingMode_);
    toolbar_->addWidget(record_);

    menu_ = new QMenu(tr("Viewer"), toolbar_);
    menuItem(tr("Toggle Frame"), QKeySequence(Qt::ALT | Qt::Key_D), [this] { responder_.viewerToggleDeviceFrame(); });
    menuItem(tr("Toggle Hand"), QKeySequence(Qt::ALT | Qt::Key_H), [this] { responder_.viewerToggleDeviceHand(); });
    menu_->addSeparator();
    menuItem(tr("Mini Viewer"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F),
             [this] { responder_.viewerMinimizeViewer(); });
    menuItem(tr("Fullscreen Viewer"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F),
             [this] { responder_.viewerFullscreenViewer(); });
    // Ticked while the viewer shows the prototype at 1:1 (the window controller sets the tick).
    menuItem(tr("1:1 Viewer"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_0),
             [this] { responder_.viewerToggleOneToOneViewer(); })
        ->setCheckable(true);
    settings_ = new QToolButton(toolbar_);
    settings_->setObjectName(QStringLiteral("Settings"));
    settings_->setFixedSize(42, 27);
    settings_->setIcon(KEToolbarGlyph("toolbar_options", kGlyphColour));
    settings_->setPopupMode(QToolButton::InstantPopup);
    settings_->setMenu(menu_);
    toolbar_->addWidget(settings_);
}

KEViewerWindowToolbarController::~KEViewerWindowToolbarController() {
    deleteUnowned(toolbar_);
}

QToolButton* KEViewerWindowToolbarController::buttonWithImage(const char* image, const QString& tooltip,
                                                              std::function<void()> action) {
    auto* button = new QToolButton(toolbar_);
    button->setFixedSize(34, 27);
    button->setIcon(KEToolbarGlyph(image, kGlyphColour));
    button->setIconSize(QSize(16, 16));
    button->setToolTip(tooltip);
    connect(button, &QToolButton::clicked, this, std::move(action));
    return button;
}

QAction* KEViewerWindowToolbarController::menuItem(const QString& title, const QKeySequence& keys,
                                                   std::function<void()> action) {
    QAction* item = menu_->addAction(title);
    item->setShortcut(keys);
    item->setShortcutContext(Qt::WindowShortcut);
    connect(item, &QAction::triggered, this, std::move(action));
    return item;
}

void KEViewerWindowToolbarController::setRecordingMode(bool recording) {
    if (recording == recordingMode_) {
        return;
    }
    recordingMode_ = recording;
    record_->setEnabled(!recordingMode_);
}

// ======== The browser toolbar

KESafariToolbarController::KESafariToolbarController(QObject* parent)
    : QObject(parent), toolbar_(makeToolbar(QStringLiteral("KESafariToolbar"))),
      addressBarText_(QString::fromLatin1(kDefaultAddress)) {
    auto* backForward = new QWidget(toolbar_);
    backForward->setObjectName(QStringLiteral("BackForward"));
    backForward->setFixedSize(56, 30);
    auto* row = new QHBoxLayout(backForward);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    const auto segment = [&](QStyle::StandardPixmap arrow, int index) {
        auto* button = new QToolButton(backForward);
        button->setFixedSize(23, 24);
        button->setIcon(toolbar_->style()->standardIcon(arrow));
        connect(button, &QToolButton::clicked, this, [this, index] {
            if (backForward_) {
                backForward_(index);
            }
        });
        row->addWidget(button);
        return button;
    };
    back_ = segment(QStyle::SP_ArrowLeft, 0);
    forward_ = segment(QStyle::SP_ArrowRight, 1);
    toolbar_->addWidget(backForward);
    toolbar_->addWidget(flexibleSpace(toolbar_));
    address_ = new QLineEdit(addressBarText_, toolbar_);
    address_->setObjectName(QStringLiteral("URLField"));
    address_->setAlignment(Qt::AlignCenter);
    address_->setMinimumSize(200, 22);
    address_->setMaximumSize(780, 22);
    address_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    toolbar_->addWidget(address_);
    toolbar_->addWidget(flexibleSpace(toolbar_));
}

KESafariToolbarController::~KESafariToolbarController() {
    deleteUnowned(toolbar_);
}

void KESafariToolbarController::setAddressBarText(const QString& text) {
    if (text == addressBarText_) {
        return;
    }
    addressBarText_ = text;
    address_->setText(addressBarText_);
}

void KESafariToolbarController::setEnableBackButton(bool enable) {
    if (enable != enableBack_) {
        enableBack_ = enable;
        back_->setEnabled(enable);
    }
}

void KESafariToolbarController::setEnableForwardButton(bool enable) {
    if (enable != enableForward_) {
        enableForward_ = enable;
        forward_->setEnabled(enable);
    }
}
