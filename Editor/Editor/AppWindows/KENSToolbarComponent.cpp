#include "AppWindows/KENSToolbarComponent.h"

#include <QAction>
#include <QActionGroup>
#include <QMainWindow>
#include <QToolBar>

std::unique_ptr<KENSToolbarComponent> KENSToolbarComponent::newWithItems(std::vector<KENSToolbarItem> items) {
    if (items.empty()) {
        return nullptr;
    }
    return std::make_unique<KENSToolbarComponent>(std::move(items));
}

KENSToolbarComponent::KENSToolbarComponent(std::vector<KENSToolbarItem> items) : items_(std::move(items)) {}

KENSToolbarComponent::~KENSToolbarComponent() {
    willUnmount();
    delete toolbar_;
}

const KENSToolbarItem& KENSToolbarComponent::shownItem() const {
    for (const KENSToolbarItem& item : items_) {
        if (state_ && item.identifier == *state_ && item.component) {
            return item;
        }
    }
    return items_.front();
}

QToolBar* KENSToolbarComponent::toolbar() {
    if (!toolbar_) {
        toolbar_ = new QToolBar();
        toolbar_->setObjectName(QStringLiteral("Preferences"));
        toolbar_->setMovable(false);
        toolbar_->setFloatable(false);
        toolbar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        toolbar_->setIconSize(QSize(32, 32));
        group_ = new QActionGroup(toolbar_);
        for (const std::string& identifier : toolbarDefaultItemIdentifiers()) {
            if (QAction* action = toolbarItemForItemIdentifier(identifier)) {
                toolbar_->addAction(action);
            }
        }
    }
    return toolbar_;
}

void KENSToolbarComponent::didMount(QMainWindow* window) {
    window_ = window;
    if (window == nullptr) {
        return;
    }
    window->addToolBar(Qt::TopToolBarArea, toolbar());
    if (!items_.empty()) {
        window->setWindowTitle(QString::fromStdString(items_.front().title));
        for (QAction* action : toolbar_->actions()) {
            if (action->data().toString().toStdString() == items_.front().identifier && action->isCheckable()) {
                action->setChecked(true);
            }
        }
    }
}

void KENSToolbarComponent::willUnmount() {
    if (auto* window = qobject_cast<QMainWindow*>(window_.data()); window != nullptr && toolbar_) {
        window->removeToolBar(toolbar_);
    }
    window_ = nullptr;
}

std::vector<std::string> KENSToolbarComponent::identifiersWithFilter(
    const std::function<bool(const KENSToolbarItem&)>& filter) const {
    std::vector<std::string> identifiers;
    for (const KENSToolbarItem& item : items_) {
        if (!filter || filter(item)) {
            identifiers.push_back(item.identifier);
        }
    }
    return identifiers;
}

std::vector<std::string> KENSToolbarComponent::toolbarSelectableItemIdentifiers() const {
    return identifiersWithFilter([](const KENSToolbarItem& item) { return item.selectable; });
}

std::vector<std::string> KENSToolbarComponent::toolbarAllowedItemIdentifiers() const {
    return identifiersWithFilter([](const KENSToolbarItem& item) { return static_cast<bool>(item.component); });
}

std::vector<std::string> KENSToolbarComponent::toolbarDefaultItemIdentifiers() const {
    return toolbarAllowedItemIdentifiers();
}

QAction* KENSToolbarComponent::toolbarItemForItemIdentifier(const std::string& identifier) {
    for (const KENSToolbarItem& item : items_) {
        if (item.identifier != identifier) {
            continue;
        }
        auto* action = new QAction(item.image, QString::fromStdString(item.title), toolbar_);
        action->setData(QString::fromStdString(identifier));
        action->setObjectName(QString::fromStdString(identifier));
        if (item.selectable) {
            action->setCheckable(true);
            if (group_ != nullptr) {
                group_->addAction(action);
            }
        }
        connect(action, &QAction::triggered, this, [this, identifier] { toolbarItemAction(identifier); });
        return action;
    }
    return nullptr;
}

void KENSToolbarComponent::toolbarItemAction(const std::string& identifier) {
    for (const KENSToolbarItem& item : items_) {
        if (item.identifier == identifier) {
            selectItem(item);
            return;
        }
    }
}

void KENSToolbarComponent::selectItem(const KENSToolbarItem& item) {
    // The item may live in items_, which the action could not change; copy what is used after it.
    const std::string identifier = item.identifier;
    const std::string title = item.title;
    if (item.action) {
        item.action();
    }
    state_ = identifier;
    // The toolbar keeps the chosen item highlighted, however it was chosen.
    if (toolbar_) {
        for (QAction* action : toolbar_->actions()) {
            if (action->isCheckable() && action->data().toString().toStdString() == identifier) {
                action->setChecked(true);
            }
        }
    }
    if (onStateChanged_) {
        onStateChanged_();
    }
    if (!title.empty() && window_ != nullptr) {
        window_->setWindowTitle(QString::fromStdString(title));
    }
}
