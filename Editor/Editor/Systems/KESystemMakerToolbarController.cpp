#include "Systems/KESystemMakerToolbarController.h"

#include "Systems/KESystemToolbars.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QSizePolicy>
#include <QToolBar>

KESystemMakerToolbarController::KESystemMakerToolbarController(QObject* parent) : QObject(parent) {}

KESystemMakerToolbarController::~KESystemMakerToolbarController() {
    if (toolbar_ && toolbar_->parent() == nullptr) {
        delete toolbar_.data();
    }
}

QToolBar* KESystemMakerToolbarController::toolbar() {
    if (!toolbar_) {
        toolbar_ = KEMakeSystemToolbar(nullptr, kToolbarIdentifier, toolbarDefaultItemIdentifiers(),
                                       [this](const std::string& identifier) { return itemForItemIdentifier(identifier); });
    }
    return toolbar_;
}

std::vector<std::string> KESystemMakerToolbarController::toolbarDefaultItemIdentifiers() const {
    return {kFlexibleSpace, kBuildMaker};
}

std::vector<std::string> KESystemMakerToolbarController::toolbarAllowedItemIdentifiers() const {
    return toolbarDefaultItemIdentifiers();
}

QWidget* KESystemMakerToolbarController::itemForItemIdentifier(const std::string& identifier) {
    if (identifier == kFlexibleSpace) {
        auto* space = new QWidget();
        space->setObjectName(QString::fromLatin1(kFlexibleSpace));
        space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        return space;
    }
    if (identifier != kBuildMaker) {
        return nullptr;
    }
    auto* button = new QPushButton(QStringLiteral("Publish System"));
    button->setObjectName(QString::fromLatin1(kBuildMaker));
    button->setToolTip(QCoreApplication::translate(
        "KESystemMakerToolbar", "Packages all components into an easily distributable Lattix System package"));
    button->setFixedSize(kButtonWidth, kButtonHeight);
    connect(button, &QPushButton::clicked, this, [this, button] {
        if (KESystemMakerToolbarTarget* target = makerController()) {
            target->buildClicked(button);
        }
    });
    return button;
}
