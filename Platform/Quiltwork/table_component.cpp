#include "Quiltwork/table_component.h"

#include "Quiltwork/mount.h"
#include "Quiltwork/view_state.h"

#include "Outcome/KELog.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>

#include <algorithm>
#include <cmath>

namespace kelvo::quiltwork {

const char* const kQWMScrollViewClassIdentifier = "QWMScrollView";
const char* const kQWMTableViewClassIdentifier = "QWMTableView";

namespace {

const char* const kRowHeight = "setRowHeight:";
const char* const kSelectionHighlightStyle = "setSelectionHighlightStyle:";
// The highlight style that draws no selection.
constexpr std::int64_t kSelectionHighlightNone = -1;

QWComponentViewConfiguration withStockScrollView(QWComponentViewConfiguration view) {
    if (!view.hasView()) {
        view.viewClass = QWViewClass(kQWMScrollViewClassIdentifier);
    }
    return view;
}

std::optional<double> numberAttribute(const QWViewAttributeValueMap& attributes, const char* identifier) {
    const QWAttributeValue* value = attributes.find(identifier);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (const auto* number = std::get_if<double>(value)) {
        return *number;
    }
    if (const auto* number = std::get_if<std::int64_t>(value)) {
        return static_cast<double>(*number);
    }
    return std::nullopt;
}

QWSizeRange rowRange(double width, std::optional<double> rowHeight) {
    return rowHeight ? QWSizeRange::exact({width, *rowHeight}) : QWSizeRange::make({width, 0}, {width, kQWInfinity});
}

int roundedEdge(double value) {
    return static_cast<int>(std::lround(std::clamp(value, 0.0, static_cast<double>(QWIDGETSIZE_MAX))));
}

} // namespace

QWMTableComponentCellProvider::~QWMTableComponentCellProvider() = default;
QWMTableViewSelectionProposal::~QWMTableViewSelectionProposal() = default;
QWMTableViewSelectionObserver::~QWMTableViewSelectionObserver() = default;
QWMTableViewDoubleClick::~QWMTableViewDoubleClick() = default;

QWMTableComponent::QWMTableComponent(QWComponentViewConfiguration scrollView, QWComponentViewConfiguration tableView,
                                     std::vector<QWOpaqueValue> models, std::set<std::size_t> selection,
                                     std::vector<QWComponentRef> rows, QWComponentSize size)
    : QWComponent(withStockScrollView(std::move(scrollView)), size), tableView_(std::move(tableView)),
      models_(std::move(models)), selection_(std::move(selection)), rows_(std::move(rows)) {}

std::shared_ptr<const QWMTableComponent>
QWMTableComponent::newWithScrollView(QWComponentViewConfiguration scrollView, QWComponentViewConfiguration tableView,
                                     std::vector<QWOpaqueValue> models, std::set<std::size_t> selection,
                                     std::shared_ptr<const QWMTableComponentCellProvider> cellProvider,
                                     QWComponentSize size) {
    std::vector<QWComponentRef> rows;
    rows.reserve(models.size());
    for (std::size_t index = 0; index < models.size(); ++index) {
        rows.push_back(cellProvider ? cellProvider->componentWithModel(models[index], selection.count(index) != 0)
                                    : nullptr);
    }
    return std::shared_ptr<const QWMTableComponent>(new QWMTableComponent(
        std::move(scrollView), std::move(tableView), std::move(models), std::move(selection), std::move(rows), size));
}

std::optional<double> QWMTableComponent::rowHeight() const {
    std::optional<double> height = numberAttribute(tableView_.attributes, kRowHeight);
    if (height && !(*height >= 0.0 && std::isfinite(*height))) {
        height.reset();
    }
    return height;
}

QWComponentLayout QWMTableComponent::computeLayoutThatFits(const QWSizeRange& constrainedSize) const {
    const bool boundedWidth = std::isfinite(constrainedSize.max.width);
    const bool boundedHeight = std::isfinite(constrainedSize.max.height);
    const std::optional<double> fixedHeight = rowHeight();
    double width = 0.0;
    if (!boundedWidth) {
        for (const QWComponentRef& row : rows_) {
            if (row) {
                width = std::max(width, row->layoutThatFits(rowRange(0.0, fixedHeight).intersect(QWSizeRange::unconstrained()),
                                                            kQWComponentParentSizeUndefined)
                                            .size()
                                            .width);
            }
        }
    } else {
        width = constrainedSize.max.width;
    }
    double height = 0.0;
    if (boundedHeight) {
        height = constrainedSize.max.height;
    } else {
        for (const QWComponentRef& row : rows_) {
            height += fixedHeight.value_or(
                row ? row->layoutThatFits(rowRange(width, std::nullopt), {width, kQWComponentParentDimensionUndefined})
                          .size()
                          .height
                    : 0.0);
        }
    }
    return QWComponentLayout(self(), constrainedSize.clamp({width, height}));
}

void QWMTableComponent::didMountView(QWidget* view) const {
    auto* area = dynamic_cast<QScrollArea*>(view);
    if (area == nullptr) {
        KELog("Quiltwork: a table's scroll view must be a QScrollArea");
        return;
    }
    const QWViewClass& tableClass = tableView_.viewClass;
    const std::string key = tableClass.hasView() ? tableClass.identifier() : kQWMTableViewClassIdentifier;
    auto* tableView = dynamic_cast<QWMTableView*>(area->widget());
    const detail::ViewState* tableState = detail::ViewState::of(tableView, false);
    if (tableView == nullptr || tableState == nullptr || tableState->reuseKey != key) {
        QWidget* made = tableClass.factory() ? tableClass.factory()() : new QWMTableView;
        tableView = dynamic_cast<QWMTableView*>(made);
        if (tableView == nullptr) {
            KELog("Quiltwork: the table view class " + key + " does not make a QWMTableView");
            delete made;
            return;
        }
        detail::ViewState::of(tableView, true)->reuseKey = key;
        area->setWidget(tableView); // the area deletes the table view it showed before
    }
    QWViewAttributeValueMap attributes = tableView_.attributes;
    attributes.erase(kRowHeight);
    const std::optional<double> highlight = numberAttribute(attributes, kSelectionHighlightStyle);
    attributes.erase(kSelectionHighlightStyle);
    tableView->setProperty("qwSelectionHighlightNone", highlight && *highlight == kSelectionHighlightNone);
    detail::applyViewAttributes(tableView, attributes, *detail::ViewState::of(tableView, true));
    tableView->showRows(std::static_pointer_cast<const QWMTableComponent>(self()));
}

void QWMTableComponent::willUnmountView(QWidget* view) const {
    if (auto* area = dynamic_cast<QScrollArea*>(view)) {
        if (auto* tableView = dynamic_cast<QWMTableView*>(area->widget())) {
            tableView->unmountRows();
        }
    }
}

QWMTableView::QWMTableView(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
}

QWMTableView::~QWMTableView() {
    unmountRows();
}

std::optional<std::size_t> QWMTableView::rowAtPoint(QPoint point) const {
    for (std::size_t row = 0; row < rowFrames_.size(); ++row) {
        if (rowFrames_[row].contains(point)) {
            return row;
        }
    }
    return std::nullopt;
}

QRect QWMTableView::rectOfRow(std::size_t row) const {
    return row < rowFrames_.size() ? rowFrames_[row] : QRect();
}

QWidget* QWMTableView::viewOfRow(std::size_t row) const {
    return row < rowViews_.size() ? rowViews_[row] : nullptr;
}

void QWMTableView::showRows(const std::shared_ptr<const QWMTableComponent>& table) {
    table_ = table;
    selection_ = table->selection();
    const std::size_t count = table->rows().size();
    while (rowViews_.size() > count) {
        QWUnmountComponents(rowMounts_.back());
        rowMounts_.pop_back();
        rowViews_.back()->hide();
        rowViews_.back()->deleteLater();
        rowViews_.pop_back();
    }
    while (rowViews_.size() < count) {
        auto* rowView = new QWidget(this);
        rowView->show();
        rowViews_.push_back(rowView);
        rowMounts_.emplace_back();
    }
    if (QWidget* viewport = parentWidget()) {
        viewport->installEventFilter(this);
    }
    relayout();
}

void QWMTableView::unmountRows() {
    for (QWMountedComponents& mounted : rowMounts_) {
        QWUnmountComponents(mounted);
        mounted.clear();
    }
}

void QWMTableView::relayout() {
    const std::shared_ptr<const QWMTableComponent> table = table_.lock();
    if (!table) {
        return;
    }
    const int width = parentWidget() != nullptr ? parentWidget()->width() : this->width();
    const std::optional<double> fixedHeight = table->rowHeight();
    rowFrames_.clear();
    double y = 0.0;
    for (std::size_t index = 0; index < rowViews_.size(); ++index) {
        const QWComponentRef& row = table->rows()[index];
        const QWComponentLayout layout =
            row ? row->layoutThatFits(rowRange(width, fixedHeight), {static_cast<double>(width),
                                                                     kQWComponentParentDimensionUndefined})
                : QWComponentLayout();
        const double height = fixedHeight.value_or(layout.size().height);
        const QRect frame(0, roundedEdge(y), width, roundedEdge(y + height) - roundedEdge(y));
        rowFrames_.push_back(frame);
        rowViews_[index]->setGeometry(frame);
        rowMounts_[index] = QWMountComponentLayout(layout, rowViews_[index], rowMounts_[index], table);
        y += height;
    }
    laidOutWidth_ = width;
    resize(width, roundedEdge(y));
    update();
}

void QWMTableView::setComponentDelegateForwarder(const std::string& slot,
                                                 std::shared_ptr<QWComponentDelegateForwarder> forwarder) {
    if (slot == "setDelegate:") {
        delegate_ = std::move(forwarder);
    } else if (slot == "setTarget:" || slot == "setTarget") {
        target_ = std::move(forwarder);
    }
}

void QWMTableView::paintEvent(QPaintEvent*) {
    if (property("qwSelectionHighlightNone").toBool()) {
        return;
    }
    QPainter painter(this);
    const QColor highlight = palette().color(hasFocus() ? QPalette::Active : QPalette::Inactive, QPalette::Highlight);
    for (std::size_t row : selection_) {
        if (row < rowFrames_.size()) {
            painter.fillRect(rowFrames_[row], highlight);
        }
    }
}

void QWMTableView::proposeSelection(std::set<std::size_t> proposed) {
    if (delegate_) {
        if (std::optional<std::set<std::size_t>> answer =
                delegate_->forward<&QWMTableViewSelectionProposal::tableViewSelectionIndexesForProposedSelection>(*this,
                                                                                                                  proposed)) {
            proposed = std::move(*answer);
        }
    }
    if (proposed == selection_) {
        return;
    }
    selection_ = std::move(proposed);
    update();
    if (delegate_) {
        delegate_->forward<&QWMTableViewSelectionObserver::tableViewSelectionDidChange>(*this);
    }
}

void QWMTableView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    clickedRow_ = rowAtPoint(event->position().toPoint());
    proposeSelection(clickedRow_ ? std::set<std::size_t>{*clickedRow_} : std::set<std::size_t>{});
    event->accept();
}

void QWMTableView::mouseDoubleClickEvent(QMouseEvent* event) {
    clickedRow_ = rowAtPoint(event->position().toPoint());
    if (clickedRow_ && target_) {
        target_->forward<&QWMTableViewDoubleClick::tableViewDoubleClicked>(*this);
    }
    event->accept();
}

void QWMTableView::keyPressEvent(QKeyEvent* event) {
    const bool up = event->key() == Qt::Key_Up;
    if ((!up && event->key() != Qt::Key_Down) || rowFrames_.empty()) {
        QWidget::keyPressEvent(event);
        return;
    }
    std::size_t row = 0;
    if (!selection_.empty()) {
        row = up ? (*selection_.begin() > 0 ? *selection_.begin() - 1 : 0)
                 : std::min(*selection_.rbegin() + 1, rowFrames_.size() - 1);
    }
    proposeSelection({row});
    event->accept();
}

bool QWMTableView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize && parentWidget()->width() != laidOutWidth_) {
        relayout();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace kelvo::quiltwork
