#include "Editor/KEEditorWindow.h"

#include "Editor/KEDocumentController.h"
#include "Editor/KEEditorMenus.h"
#include "Editor/KERecentDocuments.h"

#include "Document/KEDocument.h"
#include "Viewer/KEDockedViewerSurface.h"
#include "Viewer/KEViewerDocking.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>

#include <algorithm>
#include <cmath>

namespace {

// Without a screen to measure.
constexpr int kInitialWidth = 1280;
constexpr int kInitialHeight = 800;

void runToolbarHook(const KEEditorToolbarHooks::ButtonHook& hook, KEEditorViewController* editor, QWidget* sender) {
    if (hook && editor != nullptr) {
        hook(*editor, sender);
    }
}

KEEditorWindowFileHooks& fileHooks() {
    static KEEditorWindowFileHooks hooks;
    return hooks;
}

} // namespace

void KEEditorWindowFileHooks::install(KEEditorWindowFileHooks hooks) { fileHooks() = std::move(hooks); }

const KEEditorWindowFileHooks& KEEditorWindowFileHooks::installed() { return fileHooks(); }

KEEditorWindow::KEEditorWindow(KEDocumentController& controller, std::shared_ptr<KEDocument> document)
    : controller_(controller), document_(std::move(document)),
      editor_(new KEEditorViewController(document_)) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    setCentralWidget(KEPlaceViewerForEditor(editor_, {editor_, document_, {}, nullptr}, viewer_));
    editor_->setViewerSurface(viewer_);
    buildMenus();
    toolbarController_ = new KEEditorToolbarController(*this, this);
    addToolBar(Qt::TopToolBarArea, toolbarController_->toolbar());
    runToolbarHook(KEEditorToolbarHooks::installed().layerPickerButtonMade, editor_,
                   toolbarController_->itemView(KEEditorToolbarController::kLayerPicker));
    runToolbarHook(KEEditorToolbarHooks::installed().exportItemMade, editor_,
                   toolbarController_->itemView(KEEditorToolbarController::kDeviceUSB));
    resize(kInitialWidth, kInitialHeight);
    if (const QScreen* screen = QApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        resize(initialSize(available.size()));
        move(available.center() - rect().center());
    }
    editor_->splitViewController()->addDivideObserver(this, 0);
    document_->setStateHandler([this] { updateTitle(); });
    updateTitle();
}

QSize KEEditorWindow::initialSize(QSize available) {
    const auto side = [](int free, int minimum) {
        return std::max(minimum, static_cast<int>(std::lround((free - 50) * 0.9)));
    };
    return {side(available.width(), kMinimumWidth), side(available.height(), kMinimumHeight)};
}

QPoint KEEditorWindow::cascadedPosition(QRect front, QSize size, QRect available) {
    const QPoint stepped = front.topLeft() + QPoint(kCascadeStep, kCascadeStep);
    if (stepped.x() + size.width() > available.right() + 1 ||
        stepped.y() + size.height() > available.bottom() + 1) {
        return available.topLeft();
    }
    return stepped;
}

KEEditorWindow::~KEEditorWindow() {
    if (document_) {
        document_->setStateHandler({});
    }
}

KEDevicePickerController* KEEditorWindow::devicePickerController() {
    auto* viewer = dynamic_cast<KEDockedViewerSurface*>(viewer_);
    return viewer != nullptr ? &viewer->devicePicker() : nullptr;
}

void KEEditorWindow::editorToolbarExportToDeviceClicked(QWidget* sender) {
    runToolbarHook(KEEditorToolbarHooks::installed().exportToDevice, editor_, sender);
}

void KEEditorWindow::editorToolbarNativeShareClicked(QWidget* sender) {
    runToolbarHook(KEEditorToolbarHooks::installed().nativeShare, editor_, sender);
}

bool KEEditorWindow::isPartOfSystemMaker() const {
    return document_ && document_->isPartOfSystemMaker();
}

void KEEditorWindow::editorToolbarOpenSystemMakerClicked(QWidget* sender) {
    runToolbarHook(KEEditorToolbarHooks::installed().openSystemMaker, editor_, sender);
}

void KEEditorWindow::showLayerPicker(QWidget* sender) {
    runToolbarHook(KEEditorToolbarHooks::installed().showLayerPicker, editor_, sender);
}

void KEEditorWindow::documentHasFinishedLoading() {
    editor_->setAwaitingDocumentLoading(false);
    updateTitle();
}

void KEEditorWindow::updateTitle() {
    setWindowTitle(QString::fromStdString(document_->displayName()) + QStringLiteral("[*] — Lattix Loft"));
    setWindowModified(document_->hasUnsavedChanges());
    if (const auto file = document_->fileURLPath()) {
        setWindowFilePath(QString::fromStdString(file->string()));
    }
    updateAutosaveNotice();
}

void KEEditorWindow::updateAutosaveNotice() {
    const std::optional<KEError>& failure = document_->autosaveFailure();
    if (!failure && autosaveNotice_ == nullptr) {
        return;
    }
    if (autosaveNotice_ == nullptr) {
        autosaveNotice_ = new QLabel(this);
        autosaveNotice_->setObjectName(QStringLiteral("autosaveNotice"));
        autosaveNotice_->setWordWrap(true);
        autosaveNotice_->setTextInteractionFlags(Qt::TextSelectableByMouse);
        statusBar()->addWidget(autosaveNotice_, 1);
    }
    if (failure) {
        autosaveNotice_->setText(
            tr("Your changes are not being kept: they could not be autosaved (%1). Save the document to keep "
               "them.")
                .arg(QString::fromStdString(failure->message)));
    } else {
        autosaveNotice_->clear();
    }
    statusBar()->setVisible(failure.has_value());
}

QString KEEditorWindow::autosaveNotice() const {
    return autosaveNotice_ != nullptr && statusBar()->isVisibleTo(this) ? autosaveNotice_->text() : QString();
}

void KEEditorWindow::buildMenus() {
    QMenu* file = menuBar()->addMenu(tr("&File"));
    const auto add = [this](QMenu* menu, const QString& title, QKeySequence keys, auto slot) {
        QAction* action = menu->addAction(title);
        action->setShortcut(keys);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    add(file, tr("&New"), QKeySequence::New, [this] { controller_.newDocument(); });
    if (const auto& newSystemMaker = KEEditorWindowFileHooks::installed().newSystemMaker) {
        add(file, tr("New System Maker…"), QKeySequence(), [this, newSystemMaker] { newSystemMaker(this); });
    }
    add(file, tr("&Open…"), QKeySequence::Open, [this] { controller_.openWithDialog(this); });
    recentMenu_ = file->addMenu(tr("Open &Recent"));
    file->addSeparator();
    add(file, tr("&Close"), QKeySequence(Qt::CTRL | Qt::Key_W), [this] { close(); });
    add(file, tr("&Save"), QKeySequence::Save, [this] { controller_.saveDocument(*this); });
    // Not the platform's Save As binding: outside the desktops that name one it has none, and the program
    // promises Ctrl+Shift+S everywhere.
    add(file, tr("Save &As…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S),
        [this] { controller_.saveDocumentAs(*this, KESaveOperation::SaveAs); });
    add(file, tr("Save a &Copy…"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S),
        [this] { controller_.saveDocumentAs(*this, KESaveOperation::SaveTo); });
    add(file, tr("&Duplicate"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D),
        [this] { controller_.duplicateDocument(*this); });
    add(file, tr("Re&vert to Saved"), QKeySequence(), [this] { controller_.revertDocument(*this); });
    file->addSeparator();
    add(file, tr("&Quit"), KEDocumentController::quitShortcut(), [this] { controller_.quit(); });

    menus_ = new KEEditorMenus(*this);
    updateRecentMenu();
}

void KEEditorWindow::updateRecentMenu() {
    recentMenu_->clear();
    const std::vector<std::string> paths = KERecentDocuments::paths();
    const std::vector<std::string> titles = KERecentDocuments::menuTitles(paths);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string& path = paths[i];
        // A name is text, not a title with a mnemonic: "Tap & Hold" keeps its ampersand.
        QString title = QString::fromStdString(titles[i]);
        title.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* action = recentMenu_->addAction(title);
        connect(action, &QAction::triggered, this,
                [this, path] { controller_.openPathsReportingErrors({std::filesystem::path(path)}, this); });
    }
    recentMenu_->addSeparator();
    QAction* clear = recentMenu_->addAction(tr("Clear Menu"));
    connect(clear, &QAction::triggered, this, [this] { controller_.clearRecentDocuments(); });
}

void KEEditorWindow::closeWithoutAsking() {
    closing_ = true;
    editor_->splitViewController()->removeDivideObserver(this);
    editor_->invalidate();
    close();
}

void KEEditorWindow::closeEvent(QCloseEvent* event) {
    if (closing_) {
        event->accept();
        return;
    }
    // The controller asks, and closes this window itself when it may.
    event->ignore();
    controller_.windowShouldClose(*this);
}
