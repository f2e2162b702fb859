// KEBasicComponentPopoverController: the base of every popover whose content is a component tree. A
// subclass supplies the tree (buildComponentFromInputs) and, as the host view's delegate, its size range;
// the base hosts the tree in a component host view, sizes its view to the laid-out tree when the view is
// loaded, and afterwards carries every change of the tree's size to the popover's content size, one
// deferred change at a time. Its view paints the popover's whole frame, arrow included, in
// popoverContentBackgroundColor.
//
// The owner loads the view (view()), gives it to a KEPopover (setContentViewController), which owns it from
// then on, and shows the popover. The view's next responder is the controller, and the controller's is
// the view's parent (the popover while it is shown), so actions from the tree reach the controller.
//
// Main thread only.

#pragma once

#include "SharedViews/KEBasicComponentHostView.h"

#include "Paneware/KEView.h"

#include "Quiltwork/responder.h"

#include <QColor>
#include <QObject>
#include <QPointer>

class KEBasicComponentPopoverController;

// The controller's view: its background colour, and the same colour on the frame of the popover it is put
// in (a view of its own below the popover's other children that paints the popover's outline).
class KEPopoverBackgroundView : public KEView, public kelvo::quiltwork::QWResponder {
  public:
    explicit KEPopoverBackgroundView(const QRect& frame, QWidget* parent = nullptr);
    ~KEPopoverBackgroundView() override;

    QColor backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const QColor& color);
    // The view that paints the popover's frame; null while the view is not in a popover.
    QWidget* contentView() const { return contentView_; }

    // The controller whose view this is: the next responder after this view while it lives.
    void setViewController(kelvo::quiltwork::QWResponder* controller, QObject* controllerObject);
    kelvo::quiltwork::QWResponderRef nextResponder() const override;
    // The responder after this view as for any widget: its parent, or the application for a window.
    kelvo::quiltwork::QWResponderRef superviewResponder() const;

    // The popover takes its content's current size unless it was given one.
    QSize sizeHint() const override;

  protected:
    bool event(QEvent* event) override;

  private:
    void viewDidMoveToWindow();

    QColor backgroundColor_;
    QPointer<QWidget> contentView_;
    QPointer<QObject> frameWindow_;
    kelvo::quiltwork::QWResponder* controller_ = nullptr;
    QPointer<QObject> controllerObject_;
};

class KEBasicComponentPopoverController : public QObject,
                                          public kelvo::quiltwork::QWResponder,
                                          public KEBasicComponentHostViewDelegate,
                                          public KEComponentUpdateActions {
  public:
    explicit KEBasicComponentPopoverController(QObject* parent = nullptr);
    ~KEBasicComponentPopoverController() override;

    // The view, loaded on first request: the tree is built, laid out and mounted, and the view takes its
    // size.
    QWidget* view();
    bool isViewLoaded() const { return view_ != nullptr; }
    // Null before the view is loaded (and once the popover that owned it has gone).
    KEBasicComponentHostView* hostView() const { return hostView_; }
    // The host view's layout; null before the view is loaded.
    const kelvo::quiltwork::QWComponentLayout* currentLayout() const;

    // Rebuilds the tree at the host view's next layout pass; nothing before the view is loaded.
    void setNeedsComponentUpdate() override;

    // The colour of the view and of the popover's frame.
    virtual QColor popoverContentBackgroundColor() const;

    // As the host view's delegate the base leaves the range and the parent size at the host's bounds.
    void getSizeRange(kelvo::quiltwork::QWSizeRange& sizeRange, kelvo::quiltwork::QWSize& parentSize,
                      KEBasicComponentHostView& hostView) override;
    void componentHostViewDidUpdate(KEBasicComponentHostView& hostView) override;

    // The view's parent: the popover while the controller is shown in one.
    kelvo::quiltwork::QWResponderRef nextResponder() const override;

    // Whether a change of the popover's content size is scheduled and not yet made.
    bool isWaitingForContentSizeChange() const { return waitingForContentSizeChange_; }

  protected:
    // The tree, built at every rebuild from the subclass's inputs.
    virtual kelvo::quiltwork::QWComponentRef buildComponentFromInputs() = 0;
    // After every mount, with the new layout; the base does nothing.
    virtual void updateOutputsFromLayout(kelvo::quiltwork::QWComponentLayout& layout,
                                         const kelvo::quiltwork::QWMountedComponents& mountedComponents);

    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    friend class KEBasicComponentPopoverControllerView;

    void loadView();
    // Schedules the popover's content size change when the tree's size differs, then tells the subclass.
    void hostDidMount(kelvo::quiltwork::QWComponentLayout& layout,
                      const kelvo::quiltwork::QWMountedComponents& mountedComponents);

    QPointer<KEBasicComponentHostView> hostView_;
    QPointer<KEPopoverBackgroundView> view_;
    bool waitingForContentSizeChange_ = false;
};
