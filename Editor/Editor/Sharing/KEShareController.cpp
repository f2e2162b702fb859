#include "Sharing/KEShareController.h"

#include "SharedViews/KESpinnerView.h"

#include <QDesktopServices>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QUrl>
#include <QWidgetAction>

// ======== KEShareController

KEShareController::KEShareController(QObject* parent) : QObject(parent) {
    minimumDisplayTimer_.setSingleShot(true);
    minimumDisplayTimer_.setInterval(1000);
    connect(&minimumDisplayTimer_, &QTimer::timeout, this, [this] { minimumTimeTicked(); });
    openURL_ = [](const QUrl& url) { QDesktopServices::openUrl(url); };
}

KEShareController::~KEShareController() {
    delete menu_.data();
    delete oldExportButtonView_.data();
}

void KEShareController::addDestinationProvider(KEShareDestinationProvider* provider) {
    providers_.push_back(provider);
}

QMenu* KEShareController::shareMenu() {
    delete menu_.data();
    auto* menu = new QMenu;
    bool anyAdded = false;
    for (std::size_t i = 0; i < providers_.size(); ++i) {
        const std::vector<KEShareDestinationRef> destinations =
            providers_[i]->provideShareDestinationsForShareController(*this);
        if (destinations.empty()) {
            continue;
        }
        if (i != 0 && anyAdded) {
            menu->addSeparator();
        }
        for (const KEShareDestinationRef& destination : destinations) {
            QAction* item = menu->addAction(QString::fromStdString(destination->title));
            // The item keeps its destination alive.
            connect(item, &QAction::triggered, this, [destination] {
                if (destination->target != nullptr && destination->action) {
                    destination->action(*destination);
                }
            });
        }
        anyAdded = true;
    }
    if (menu->actions().isEmpty()) {
        menu->addAction(noShareDestinationsMenuItem(menu));
    }
    menu_ = menu;
    return menu;
}

QAction* KEShareController::noShareDestinationsMenuItem(QMenu* menu) {
    constexpr int width = 230;
    constexpr int height = 160;
    auto* container = new QWidget;
    container->setFixedSize(width, height);
    auto* text =
        new QLabel(tr("Lattix Loft can export your compositions to an attached device. This allows you "
                      "to run them without being connected.\n\nAttach a device to get started."),
                   container);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    const int needed = text->heightForWidth(width - 20);
    const int inset = std::max(0, (height - needed) / 2);
    text->setGeometry(10, inset, width - 20, height - 2 * inset);
    auto* help = new QToolButton(container);
    help->setText(QStringLiteral("?"));
    help->setAccessibleName(tr("Help"));
    help->adjustSize();
    help->move(width - help->width(), height - help->height());
    connect(help, &QToolButton::clicked, this, [this] { showDeviceHelp(); });
    auto* item = new QWidgetAction(menu);
    item->setDefaultWidget(container);
    return item;
}

void KEShareController::popUpShareMenu(QWidget* sender) {
    QMenu* menu = shareMenu();
    menu->popup(sender->mapToGlobal(QPoint(0, sender->height() + 5)));
}

void KEShareController::showDeviceHelp() {
    if (openURL_) {
        openURL_(QUrl(QString::fromLatin1(kDeviceHelpURL)));
    }
    if (menu_ != nullptr) {
        menu_->close();
    }
}

void KEShareController::startShareOperationWithTitle(const std::string&) {
    minimumDisplayDurationHit_ = false;
    taskFinished_ = false;
    minimumDisplayTimer_.stop();
    if (exportToolbarItem_ != nullptr) {
        // A share that starts while another shows its spinner keeps the button saved by the first.
        if (spinner_ == nullptr) {
            QWidget* button = exportToolbarItem_->view();
            oldItemSize_ = exportToolbarItem_->itemSize();
            auto* container = new QWidget;
            const int width = button != nullptr ? button->width() : 0;
            container->setFixedSize(width, kSpinnerHeight);
            auto* spinner = new KESpinnerView(container);
            spinner->setFixedSize(16, 16);
            spinner->startAnimation();
            spinner->move((width - spinner->width()) / 2, (kSpinnerHeight - spinner->height()) / 2);
            oldExportButtonView_ = exportToolbarItem_->setView(container);
            exportToolbarItem_->setItemSize({width, kSpinnerHeight});
            spinner_ = container;
        }
    }
    minimumDisplayTimer_.start();
}

void KEShareController::completeShareOperation() {
    taskFinished_ = true;
    hideShareOperationUI();
}

void KEShareController::minimumTimeTicked() {
    minimumDisplayDurationHit_ = true;
    hideShareOperationUI();
}

void KEShareController::hideShareOperationUI() {
    if (!minimumDisplayDurationHit_ || !taskFinished_) {
        return;
    }
    if (exportToolbarItem_ != nullptr && spinner_ != nullptr) {
        exportToolbarItem_->setView(oldExportButtonView_);
        exportToolbarItem_->setItemSize(oldItemSize_);
        oldExportButtonView_ = nullptr;
    }
    delete spinner_.data();
    spinner_ = nullptr;
}
