#include "Editor/KEEditorToolbarController.h"

#include "Editor/KEEditorViewController.h"
#include "EditorSurface/KEToolbarGlyph.h"
#include "SharedViews/KEShareToolbarItem.h"
#include "Viewer/KEDevicePickerController.h"

#include <QAction>
#include <QLayout>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

namespace {

KEEditorToolbarHooks& installedHooks() {
    static KEEditorToolbarHooks help;
    return help;
}

QToolButton* makeButton(QWidget* parent, QSize size, const QString& objectName) {
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setFixedSize(size);
    button->setAutoRaise(false);
    button->setIconSize(QSize(16, 16));
    return button;
}

} // namespace

void KEEditorToolbarHooks::install(KEEditorToolbarHooks help) {
    installedHooks() = std::move(help);
}

const KEEditorToolbarHooks& KEEditorToolbarHooks::installed() {
    return installedHooks();
}

// ======== The adaptive spacer

KESplitViewSpacerToolbarItem::KESplitViewSpacerToolbarItem(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("adaptiveSpacer"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    updateSize();
}

void KESplitViewSpacerToolbarItem::setSplitViewDividerPosition(double position) {
    if (position != dividerPosition_) {
        dividerPosition_ = position;
        updateSize();
    }
}

void KESplitViewSpacerToolbarItem::setXOffset(double offset) {
    if (offset != xOffset_) {
        xOffset_ = offset;
        updateSize();
    }
}

double KESplitViewSpacerToolbarItem::dividerWidth() const {
    return std::max(0.0, dividerPosition_ - xOffset_);
}

void KESplitViewSpacerToolbarItem::updateSize() {
    setFixedSize(static_cast<int>(dividerWidth()), 1);
}

// ======== The toolbar

KEEditorToolbarController::KEEditorToolbarController(KEEditorControllerToolbarInterface& editor, QObject* parent)
    : QObject(parent), editor_(editor), toolbar_(new QToolBar) {
    toolbar_->setObjectName(QStringLiteral("KEDocumentToolbar"));
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    toolbar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    toolbar_->setContextMenuPolicy(Qt::PreventContextMenu);
    // Laid out as the spacer's arithmetic counts: the first item at the leading inset, items 12 apart.
    toolbar_->layout()->setSpacing(static_cast<int>(kItemSpacing));
    auto* leading = new QWidget(toolbar_);
    leading->setFixedSize(std::max(0, static_cast<int>(kLeadingInset - kItemSpacing) -
                                          toolbar_->layout()->contentsMargins().left()),
                          1);
    toolbar_->addWidget(leading);
    const std::vector<std::string> identifiers = defaultItemIdentifiers();
    for (std::size_t i = 0; i < identifiers.size(); ++i) {
        insertItem(i, identifiers[i]);
    }
    splitView_ = editor_.splitViewController();
    if (splitView_) {
        splitView_->addDivideObserver(this, 0);
    }
}

KEEditorToolbarController::~KEEditorToolbarController() {
    if (splitView_) {
        splitView_->removeDivideObserver(this);
    }
    if (toolbar_->parent() == nullptr) {
        delete toolbar_;
    }
}

std::vector<std::string> KEEditorToolbarController::defaultItemIdentifiers() const {
    std::vector<std::string> identifiers{kDevicePicker, kDeviceUSB, kAdaptiveSpacer};
    if (editor_.isPartOfSystemMaker()) {
        identifiers.emplace_back(kSystemMaker);
    }
    for (const char* tail : {kLayerPicker, kFlexibleSpace, kShare, kHelp}) {
        identifiers.emplace_back(tail);
    }
    return identifiers;
}

std::vector<std::string> KEEditorToolbarController::itemIdentifiers() const {
    std::vector<std::string> identifiers;
    for (const Item& item : items_) {
        identifiers.push_back(item.identifier);
    }
    return identifiers;
}

QWidget* KEEditorToolbarController::itemView(const std::string& identifier) const {
    const auto found = std::find_if(items_.begin(), items_.end(),
                                    [&](const Item& item) { return item.identifier == identifier; });
    return found != items_.end() ? found->view : nullptr;
}

QWidget* KEEditorToolbarController::makeItemView(const std::string& identifier) {
    if (identifier == kDevicePicker) {
        QToolButton* picker = makeButton(toolbar_, QSize(140, 27), QStringLiteral("devicePicker"));
        picker->setToolButtonStyle(Qt::ToolButtonTextOnly);
        picker->setToolTip(tr("Pick Device"));
        if (KEDevicePickerController* devicePicker = editor_.devicePickerController()) {
            devicePicker->setDevicePickerButton(picker);
        }
        return picker;
    }
    if (identifier == kDeviceUSB) {
        // The share item: a share in progress shows its spinner in the button's place.
        auto* item = new KEShareToolbarItem(toolbar_);
        item->setObjectName(QStringLiteral("exportToDeviceItem"));
        QToolButton* exportButton = makeButton(item, QSize(41, 27), QStringLiteral("exportToDevice"));
        exportButton->setIcon(KEToolbarGlyph("toolbar_export", toolbar_->palette().color(QPalette::ButtonText)));
        exportButton->setToolTip(tr("Export to Device"));
        connect(exportButton, &QToolButton::clicked, this,
                [this, exportButton] { editor_.editorToolbarExportToDeviceClicked(exportButton); });
        item->setView(exportButton);
        item->setItemSize(exportButton->size());
        return item;
    }
    if (identifier == kAdaptiveSpacer) {
        if (spacer_ == nullptr) {
            spacer_ = new KESplitViewSpacerToolbarItem(toolbar_);
        }
        return spacer_;
    }
    if (identifier == kSystemMaker) {
        QToolButton* systemMaker = makeButton(toolbar_, QSize(125, 27), QStringLiteral("openSystemMaker"));
        systemMaker->setText(tr("Open System Maker"));
        systemMaker->setToolButtonStyle(Qt::ToolButtonTextOnly);
        connect(systemMaker, &QToolButton::clicked, this,
                [this, systemMaker] { editor_.editorToolbarOpenSystemMakerClicked(systemMaker); });
        return systemMaker;
    }
    if (identifier == kLayerPicker) {
        QToolButton* newLayer = makeButton(toolbar_, QSize(44, 27), QStringLiteral("newLayer"));
        newLayer->setIcon(KEToolbarGlyph("LayerPickerPlus", toolbar_->palette().color(QPalette::ButtonText)));
        newLayer->setToolTip(tr("New Layer"));
        connect(newLayer, &QToolButton::clicked, this, [this, newLayer] { editor_.showLayerPicker(newLayer); });
        return newLayer;
    }
    if (identifier == kFlexibleSpace) {
        auto* space = new QWidget(toolbar_);
        space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        space->setAttribute(Qt::WA_TransparentForMouseEvents);
        return space;
    }
    if (identifier == kShare) {
        QToolButton* share = makeButton(toolbar_, QSize(41, 27), QStringLiteral("share"));
        share->setIcon(KEToolbarGlyph("toolbar_share", toolbar_->palette().color(QPalette::ButtonText)));
        share->setToolTip(tr("Share"));
        // Sent on the press, as a share picker opens under the pressed button.
        connect(share, &QToolButton::pressed, this, [this, share] { editor_.editorToolbarNativeShareClicked(share); });
        return share;
    }
    if (identifier == kHelp) {
        QToolButton* help = makeButton(toolbar_, QSize(44, 27), QStringLiteral("help"));
        help->setIcon(KEToolbarGlyph("toolbar_help", toolbar_->palette().color(QPalette::ButtonText)));
        help->setPopupMode(QToolButton::InstantPopup);
        auto* menu = new QMenu(help);
        menu->addAction(tr("Documentation"), [] {
            if (const auto& showHelp = KEEditorToolbarHooks::installed().showHelp) {
                showHelp();
            }
        });
        menu->addAction(tr("Support Group"), [] { linkClicked(KEEditorToolbarHooks::installed().supportGroupURL); });
        help->setMenu(menu);
        return help;
    }
    return nullptr;
}

void KEEditorToolbarController::insertItem(std::size_t index, const std::string& identifier) {
    index = std::min(index, items_.size());
    QAction* before = index < items_.size() ? items_[index].action : nullptr;
    if (identifier == kAdaptiveSpacer && spacerAction_ != nullptr) {
        // The spacer comes back with its own action, which hands the toolbar the same view again.
        toolbar_->insertAction(before, spacerAction_);
        items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index), Item{identifier, spacerAction_, spacer_});
        return;
    }
    QWidget* view = makeItemView(identifier);
    if (view == nullptr) {
        return;
    }
    QAction* action = toolbar_->insertWidget(before, view);
    if (view == spacer_) {
        spacerAction_ = action;
    }
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index), Item{identifier, action, view});
}

void KEEditorToolbarController::removeItem(std::size_t index) {
    if (index >= items_.size()) {
        return;
    }
    Item item = items_[index];
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
    toolbar_->removeAction(item.action);
    if (item.action != spacerAction_) {
        item.action->deleteLater(); // and its view with it
    }
}

double KEEditorToolbarController::widthOfItemsUpToAdaptiveSpacer() const {
    double width = kLeadingInset;
    for (const Item& item : items_) {
        if (item.identifier == kAdaptiveSpacer) {
            break;
        }
        width += (item.view != nullptr ? item.view->width() : 0) + kItemSpacing;
    }
    return width;
}

void KEEditorToolbarController::setDividerPosition(double position, bool collapsed) {
    const bool wasCollapsed = std::exchange(splitViewCollapsed_, collapsed);
    if (!wasCollapsed && collapsed) {
        removeAdaptableSpacer();
    } else if (wasCollapsed && !collapsed) {
        insertAdaptableSpacer();
    }
    if (spacer_ != nullptr) {
        spacer_->setSplitViewDividerPosition(position);
        spacer_->setXOffset(widthOfItemsUpToAdaptiveSpacer());
    }
}

void KEEditorToolbarController::removeAdaptableSpacer() {
    removeItem(2);
    insertItem(2, kFlexibleSpace);
    if (items_.size() >= 3) {
        removeItem(items_.size() - 3); // the flexible space before share and help
    }
}

void KEEditorToolbarController::insertAdaptableSpacer() {
    removeItem(2);
    insertItem(2, kAdaptiveSpacer);
    insertItem(items_.size() >= 2 ? items_.size() - 2 : 0, kFlexibleSpace);
}

void KEEditorToolbarController::splitViewDividerUpdated(KESplitViewController& controller, std::size_t,
                                                        double position) {
    const std::shared_ptr<KESplitViewItem> layers =
        controller.itemWithIdentifier(KEEditorViewController::kLayersItem);
    setDividerPosition(position, layers && layers->isCollapsed());
}

void KEEditorToolbarController::linkClicked(const QUrl& url) {
    const KEEditorToolbarHooks& help = KEEditorToolbarHooks::installed();
    if (!url.isValid() || url.host().isEmpty() || !help.hostIsWhitelisted || !help.hostIsWhitelisted(url) ||
        !help.openURL) {
        return;
    }
    help.openURL(url);
}
