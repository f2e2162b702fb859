// QWMTableComponent: a scrolling list of rows, one per model, each a component that a cell provider builds
// from its model and whether it is selected.
//
// The rows are built with the table, in the same build (so their scopes and the component context work as
// they do for any child), and shown by a QWMTableView inside a scroll area: the scroll view configuration
// is the table component's own view, the table view configuration that of the view inside it. The rows
// are laid out at the table view's width, each at its own height or at the table view's row height when
// one is given ("setRowHeight:"), one under the other, and mounted into row views that are reused by
// index, with the table component as their supercomponent: actions sent from a row travel up through the
// table.
//
// Selection is the builder's: the table shows the selection it is given. A click on a row proposes that
// row to the delegate forwarder's QWMTableViewSelectionProposal (which may answer another set), shows the
// answer and tells QWMTableViewSelectionObserver; a double click on a row sends tableViewDoubleClicked to
// the target forwarder; the owner stores the selection and rebuilds. The up and down arrow keys move a
// single selection the same way. Rows are not dragged or edited by the table.
//
// The layout of the table has no children (its rows are laid out by the table view): on an automatic
// dimension it takes the largest room it is offered, or where that is unbounded, the rows' size.

#pragma once

#include "Quiltwork/component.h"
#include "Quiltwork/component_attributes.h"
#include "Quiltwork/mount.h"

#include <QWidget>

#include <cstddef>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace kelvo::quiltwork {

class QWMTableComponentCellProvider {
  public:
    virtual ~QWMTableComponentCellProvider();
    virtual QWComponentRef componentWithModel(const QWOpaqueValue& model, bool selected) const = 0;
};

// The stock scroll area and table view, for configurations that name no view class.
extern const char* const kQWMScrollViewClassIdentifier;
extern const char* const kQWMTableViewClassIdentifier;

class QWMTableComponent : public QWComponent {
  public:
    static std::shared_ptr<const QWMTableComponent>
    newWithScrollView(QWComponentViewConfiguration scrollView, QWComponentViewConfiguration tableView,
                      std::vector<QWOpaqueValue> models, std::set<std::size_t> selection,
                      std::shared_ptr<const QWMTableComponentCellProvider> cellProvider, QWComponentSize size);

    const QWComponentViewConfiguration& tableViewConfiguration() const { return tableView_; }
    const std::vector<QWOpaqueValue>& models() const { return models_; }
    const std::set<std::size_t>& selection() const { return selection_; }
    // One per model, in order; a row the provider built nothing for is null.
    const std::vector<QWComponentRef>& rows() const { return rows_; }
    // The fixed row height the table view configuration gives, if any.
    std::optional<double> rowHeight() const;

    using QWComponent::computeLayoutThatFits;
    QWComponentLayout computeLayoutThatFits(const QWSizeRange& constrainedSize) const override;
    void didMountView(QWidget* view) const override;
    void willUnmountView(QWidget* view) const override;

  protected:
    QWMTableComponent(QWComponentViewConfiguration scrollView, QWComponentViewConfiguration tableView,
                      std::vector<QWOpaqueValue> models, std::set<std::size_t> selection, std::vector<QWComponentRef> rows,
                      QWComponentSize size);

  private:
    QWComponentViewConfiguration tableView_;
    std::vector<QWOpaqueValue> models_;
    std::set<std::size_t> selection_;
    std::vector<QWComponentRef> rows_;
};

class QWMTableView;

// Questions and notices that a table view passes to its delegate forwarder.
class QWMTableViewSelectionProposal {
  public:
    virtual ~QWMTableViewSelectionProposal();
    virtual std::set<std::size_t> tableViewSelectionIndexesForProposedSelection(QWMTableView& tableView,
                                                                                const std::set<std::size_t>& proposed) = 0;
};

class QWMTableViewSelectionObserver {
  public:
    virtual ~QWMTableViewSelectionObserver();
    virtual void tableViewSelectionDidChange(QWMTableView& tableView) = 0;
};

// The double action, sent to the target forwarder.
class QWMTableViewDoubleClick {
  public:
    virtual ~QWMTableViewDoubleClick();
    virtual void tableViewDoubleClicked(QWMTableView& sender) = 0;
};

// The view inside a table's scroll area. Subclasses (for keys or drops of their own) are made by the table
// view configuration's factory.
class QWMTableView : public QWidget, public QWDelegatingView {
  public:
    explicit QWMTableView(QWidget* parent = nullptr);
    ~QWMTableView() override;

    std::size_t numberOfRows() const { return rowFrames_.size(); }
    const std::set<std::size_t>& selectedRowIndexes() const { return selection_; }
    // The row of the last click or double click, if it was on a row.
    std::optional<std::size_t> clickedRow() const { return clickedRow_; }
    std::optional<std::size_t> rowAtPoint(QPoint point) const;
    QRect rectOfRow(std::size_t row) const;
    // The widget a row's component tree is mounted in.
    QWidget* viewOfRow(std::size_t row) const;

    // Mounts the table's rows at the view's width (the width of the scroll area's viewport), with the
    // table component as their supercomponent.
    void showRows(const std::shared_ptr<const QWMTableComponent>& table);
    void unmountRows();

    void setComponentDelegateForwarder(const std::string& slot,
                                       std::shared_ptr<QWComponentDelegateForwarder> forwarder) override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void relayout();
    void proposeSelection(std::set<std::size_t> proposed);

    std::weak_ptr<const QWMTableComponent> table_;
    std::vector<QRect> rowFrames_;
    std::vector<QWidget*> rowViews_; // children, by index
    std::vector<QWMountedComponents> rowMounts_;
    std::set<std::size_t> selection_;
    std::optional<std::size_t> clickedRow_;
    std::shared_ptr<QWComponentDelegateForwarder> delegate_;
    std::shared_ptr<QWComponentDelegateForwarder> target_;
    int laidOutWidth_ = -1;
};

} // namespace kelvo::quiltwork
