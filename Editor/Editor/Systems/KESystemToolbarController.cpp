#include "Systems/KESystemToolbarController.h"

#include "Systems/KESystemController.h"
#include "Systems/KESystemToolbars.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QPushButton>
#include <QSizePolicy>
#include <QToolBar>

KESystemToolbarController::KESystemToolbarController(QMainWindow* window, QObject* parent)
    : QObject(parent), window_(window) {}

KESystemToolbarController::~KESystemToolbarController() = default;

KESystemController* KESystemToolbarController::systemController() const {
    return systemController_.data();
}

void KESystemToolbarController::setSystemController(KESystemController* systemController) {
    systemController_ = systemController;
}

std::vector<std::string> KESystemToolbarController::toolbarDefaultItemIdentifiers() {
    return {KEToolbarItemFlexibleSpace, KEToolbarItemInstallSystem};
}

std::vector<std::string> KESystemToolbarController::toolbarAllowedItemIdentifiers() {
    return toolbarDefaultItemIdentifiers();
}

QToolBar* KESystemToolbarController::toolbar() {
    if (toolbar_) {
        return toolbar_;
    }
    toolbar_ = KEMakeSystemToolbar(window_, KESystemToolbarIdentifier, toolbarDefaultItemIdentifiers(),
                                   [this](const std::string& identifier) { return itemForItemIdentifier(identifier); });
    return toolbar_;
}

QWidget* KESystemToolbarController::itemForItemIdentifier(const std::string& identifier) {
    if (identifier == KEToolbarItemFlexibleSpace) {
        auto* space = new QWidget;
        space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        return space;
    }
    if (identifier != KEToolbarItemInstallSystem) {
        return nullptr;
    }
    const bool installed = systemController_ && systemController_->systemAlreadyInstalled();
    auto* button = new QPushButton(installed
                                       ? QCoreApplication::translate("KESystemWindow", "System Already Installed")
                                       : QCoreApplication::translate("KESystemWindow", "Install System"));
    button->setObjectName(QString::fromLatin1(KEToolbarItemInstallSystem));
    button->setFixedSize(installed ? 200 : 120, 27);
    button->setEnabled(!installed);
    QPointer<KESystemController> controller = systemController_;
    connect(button, &QPushButton::clicked, button, [controller, button] {
        if (controller) {
            controller->installClicked(button);
        }
    });
    return button;
}

QPushButton* KESystemToolbarController::installButton() const {
    return toolbar_ ? toolbar_->findChild<QPushButton*>(QString::fromLatin1(KEToolbarItemInstallSystem)) : nullptr;
}

void KESystemToolbarController::reloadData() {
    if (QToolBar* old = toolbar_) {
        toolbar_ = nullptr;
        if (window_) {
            window_->removeToolBar(old);
        }
        old->deleteLater();
    }
    QToolBar* fresh = toolbar();
    if (window_) {
        window_->addToolBar(Qt::TopToolBarArea, fresh);
    }
}
