#include "EditorSurface/KESplitViewController.h"

#include "Outcome/KELog.h"

#include <QEvent>
#include <QResizeEvent>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

bool constrained(double size) {
    return size != kKESplitViewItemUnconstrained;
}

int pixels(double size) {
    return static_cast<int>(std::lround(std::clamp(size, 0.0, double(QWIDGETSIZE_MAX))));
}

} // namespace

// ======== Items

KESplitViewItem::KESplitViewItem(QWidget* pane, std::string identifier)
    : pane_(pane), identifier_(std::move(identifier)) {
    (void)KEAssert(pane != nullptr, "Invalid parameter not satisfying: viewController");
    (void)KEAssert(!identifier_.empty(), "Invalid parameter not satisfying: identifier");
}

void KESplitViewItem::setCollapsed(bool collapsed) {
    if (collapsed == collapsed_) {
        return;
    }
    collapsed_ = collapsed;
    if (pane_) {
        pane_->setHidden(collapsed);
    }
    if (owner_) {
        owner_->itemCollapsedChanged(*this);
    }
}

// ======== Controller

KESplitViewController::KESplitViewController(std::vector<std::shared_ptr<KESplitViewItem>> items,
                                             unsigned direction, QWidget* parent)
    : QWidget(parent), items_(std::move(items)), direction_(direction), splitView_(new KESplitView(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitView_);
    splitView_->setOrientation(direction_ == 0 ? Qt::Horizontal : Qt::Vertical);
    splitView_->setHandleWidth(1);
    splitView_->setChildrenCollapsible(false);
    for (std::size_t i = 0; i < items_.size(); ++i) {
        KESplitViewItem& item = *items_[i];
        item.owner_ = this;
        if (!item.pane_) {
            continue;
        }
        QWidget* pane = item.pane_;
        // The rules become the pane's own limits along the axis, which the split view's dividers respect.
        if (constrained(item.minimumSize)) {
            direction_ == 0 ? pane->setMinimumWidth(pixels(item.minimumSize))
                            : pane->setMinimumHeight(pixels(item.minimumSize));
        }
        if (constrained(item.maximumSize)) {
            direction_ == 0 ? pane->setMaximumWidth(pixels(item.maximumSize))
                            : pane->setMaximumHeight(pixels(item.maximumSize));
        }
        splitView_->addWidget(pane);
        const int index = static_cast<int>(i);
        splitView_->setCollapsible(index, item.canCollapse);
        splitView_->setStretchFactor(index, item.isFixedPanel ? 0 : 1);
        item.collapsed_ = pane->isHidden() && pane->testAttribute(Qt::WA_WState_ExplicitShowHide);
        pane->installEventFilter(this);
    }
    connect(splitView_, &QSplitter::splitterMoved, this, [this](int, int index) {
        if (index > 0) {
            notifyDivider(static_cast<std::size_t>(index - 1));
        }
    });
}

KESplitViewController::~KESplitViewController() {
    invalidate();
}

std::shared_ptr<KESplitViewItem>
KESplitViewController::itemWithIdentifier(const std::string& identifier) const {
    for (auto item = items_.rbegin(); item != items_.rend(); ++item) {
        if ((*item)->identifier() == identifier) {
            return *item;
        }
    }
    return nullptr;
}

double KESplitViewController::extent() const {
    return direction_ == 0 ? width() : height();
}

double KESplitViewController::positionOfDividerAtIndex(std::size_t divider) const {
    if (divider >= items_.size() || !items_[divider]->pane_) {
        return 0.0;
    }
    const QRect frame = items_[divider]->pane_->geometry();
    return direction_ == 0 ? frame.x() + frame.width() : frame.y() + frame.height();
}

double KESplitViewController::initialDividerPosition() const {
    if (items_.empty()) {
        return 0.0;
    }
    const KESplitViewItem& first = *items_.front();
    const KESplitViewItem& last = *items_.back();
    if (last.isCollapsed()) {
        return extent();
    }
    if (constrained(last.preferredInitialSize)) {
        return extent() - last.preferredInitialSize;
    }
    if (constrained(first.preferredInitialSize)) {
        return first.preferredInitialSize;
    }
    return extent() / 2.0;
}

double KESplitViewController::constrainMinCoordinate(double proposed, std::size_t divider) const {
    if (divider + 1 >= items_.size()) {
        return proposed;
    }
    const KESplitViewItem& before = *items_[divider];
    const KESplitViewItem& after = *items_[divider + 1];
    double result = proposed;
    if (constrained(before.minimumSize) && before.minimumSize > result) {
        result = before.minimumSize;
    }
    if (constrained(after.maximumSize) && extent() - after.maximumSize > result) {
        result = extent() - after.maximumSize;
    }
    return result;
}

double KESplitViewController::constrainMaxCoordinate(double proposed, std::size_t divider) const {
    if (divider + 1 >= items_.size()) {
        return proposed;
    }
    const KESplitViewItem& before = *items_[divider];
    const KESplitViewItem& after = *items_[divider + 1];
    double result = proposed;
    if (constrained(before.maximumSize) && result > before.maximumSize) {
        result = before.maximumSize;
    }
    if (constrained(after.minimumSize) && result > extent() - after.minimumSize) {
        result = extent() - after.minimumSize;
    }
    return result;
}

void KESplitViewController::setDividerPosition(double position, std::size_t divider) {
    if (divider + 1 >= items_.size()) {
        return;
    }
    const double bounded = constrainMaxCoordinate(constrainMinCoordinate(position, divider), divider);
    QList<int> sizes = splitView_->sizes();
    const int total = sizes[static_cast<int>(divider)] + sizes[static_cast<int>(divider) + 1];
    int start = 0;
    for (std::size_t i = 0; i < divider; ++i) {
        start += sizes[static_cast<int>(i)] + splitView_->handleWidth();
    }
    const int before = std::clamp(pixels(bounded) - start, 0, total);
    sizes[static_cast<int>(divider)] = before;
    sizes[static_cast<int>(divider) + 1] = total - before;
    splitView_->setSizes(sizes);
    notifyDivider(divider);
}

void KESplitViewController::placeFirstDivider() {
    if (items_.size() < 2) {
        return;
    }
    if (items_.back()->isCollapsed()) {
        notifyDivider(0);
        return;
    }
    setDividerPosition(initialDividerPosition(), 0);
}

void KESplitViewController::addDivideObserver(KESplitViewControllerDivideObserver* observer,
                                              std::size_t divider) {
    if (!observer) {
        return;
    }
    observers_[divider].push_back(observer);
    observer->splitViewDividerUpdated(*this, divider, positionOfDividerAtIndex(divider));
}

void KESplitViewController::removeDivideObserver(KESplitViewControllerDivideObserver* observer) {
    for (auto& [divider, observers] : observers_) {
        std::erase(observers, observer);
    }
}

void KESplitViewController::notifyDivider(std::size_t divider) {
    const auto found = observers_.find(divider);
    if (found == observers_.end() || found->second.empty()) {
        return;
    }
    const double position = positionOfDividerAtIndex(divider);
    const std::vector<KESplitViewControllerDivideObserver*> observers = found->second;
    for (KESplitViewControllerDivideObserver* observer : observers) {
        observer->splitViewDividerUpdated(*this, divider, position);
    }
}

void KESplitViewController::invalidate() {
    if (invalidated_) {
        return;
    }
    invalidated_ = true;
    for (const auto& item : items_) {
        if (item->pane_) {
            item->pane_->removeEventFilter(this);
        }
        item->owner_ = nullptr;
    }
}

void KESplitViewController::itemCollapsedChanged(KESplitViewItem& item) {
    const auto found =
        std::find_if(items_.begin(), items_.end(), [&](const auto& held) { return held.get() == &item; });
    if (!KEAssert(found != items_.end(),
                  "Failed to find item in our split view item collection. This is almost certainly a bug")) {
        return;
    }
    const auto index = static_cast<std::size_t>(found - items_.begin());
    notifyDivider(index == 0 ? 0 : index - 1);
    if (!item.isCollapsed() && item.pane_) {
        item.pane_->updateGeometry();
    }
    splitView_->refresh();
}

void KESplitViewController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) {
        placeFirstDivider();
    }
}

void KESplitViewController::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    notifyDivider(0);
}

bool KESplitViewController::eventFilter(QObject* watched, QEvent* event) {
    if (!invalidated_ && (event->type() == QEvent::HideToParent || event->type() == QEvent::ShowToParent)) {
        for (const auto& item : items_) {
            if (item->pane_ == watched) {
                const bool hidden = event->type() == QEvent::HideToParent;
                if (hidden != item->collapsed_) {
                    item->collapsed_ = hidden;
                    itemCollapsedChanged(*item);
                }
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}
