#include "SharedViews/KEBasicComponentPopoverController.h"

#include "SharedViews/KEColors.h"

#include "Dispatch/main_queue.h"
#include "Paneware/KEPopover.h"

#include "Quiltwork/qt_values.h"

#include <QEvent>
#include <QPainter>
#include <QResizeEvent>

using namespace kelvo::quiltwork;

namespace {

// Paints the frame of the window it is put in: a popover's outline, arrow included.
class KEPopoverBackgroundContentView : public KEView {
  public:
    using KEView::KEView;

    void setColor(const QColor& color) {
        color_ = color;
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (const auto* popover = dynamic_cast<const KEPopover*>(parentWidget())) {
            painter.fillPath(popover->outline(), color_);
        } else {
            painter.fillRect(rect(), color_);
        }
    }

  private:
    QColor color_;
};

} // namespace

// The private host view: builds what the controller builds, and reports its mounts to it.
class KEBasicComponentPopoverControllerView : public KEBasicComponentHostView {
  public:
    explicit KEBasicComponentPopoverControllerView(KEBasicComponentPopoverController* controller)
        : controller_(controller) {}

    void forgetController() { controller_ = nullptr; }

  protected:
    QWComponentRef buildComponentFromInputs() override {
        return controller_ ? controller_->buildComponentFromInputs() : nullptr;
    }
    void updateOutputsFromLayout(QWComponentLayout& layout, const QWMountedComponents& mountedComponents) override {
        if (controller_) {
            controller_->hostDidMount(layout, mountedComponents);
        }
    }

  private:
    QPointer<KEBasicComponentPopoverController> controller_;
};

// KEPopoverBackgroundView

KEPopoverBackgroundView::KEPopoverBackgroundView(const QRect& frame, QWidget* parent) : KEView(frame, parent) {}

KEPopoverBackgroundView::~KEPopoverBackgroundView() {
    delete contentView_.data();
}

void KEPopoverBackgroundView::setBackgroundColor(const QColor& color) {
    backgroundColor_ = color;
    QPalette palette = this->palette();
    palette.setColor(backgroundRole(), color);
    setPalette(palette);
    setAutoFillBackground(color.isValid());
    if (auto* content = dynamic_cast<KEPopoverBackgroundContentView*>(contentView_.data())) {
        content->setColor(color);
    }
}

void KEPopoverBackgroundView::setViewController(QWResponder* controller, QObject* controllerObject) {
    controller_ = controller;
    controllerObject_ = controllerObject;
}

QWResponderRef KEPopoverBackgroundView::nextResponder() const {
    if (controller_ != nullptr && controllerObject_) {
        return QWResponderRef(controller_);
    }
    return superviewResponder();
}

QWResponderRef KEPopoverBackgroundView::superviewResponder() const {
    return QWResponder::nextResponder();
}

QSize KEPopoverBackgroundView::sizeHint() const {
    return size();
}

bool KEPopoverBackgroundView::event(QEvent* event) {
    const bool handled = KEView::event(event);
    if (event->type() == QEvent::ParentChange) {
        viewDidMoveToWindow();
    }
    return handled;
}

void KEPopoverBackgroundView::viewDidMoveToWindow() {
    // Only a popover's frame is painted: a view put into any other window leaves that window alone.
    QWidget* frame = isWindow() ? nullptr : dynamic_cast<KEPopover*>(window());
    if (frame == frameWindow_.data() && (frame == nullptr || contentView_ != nullptr)) {
        return;
    }
    delete contentView_.data();
    frameWindow_ = frame;
    if (frame == nullptr) {
        return;
    }
    auto* content = new KEPopoverBackgroundContentView(frame->rect(), frame);
    content->setColor(backgroundColor_);
    content->setAutoresizingMask(KEAutoresizingFlexibleWidth | KEAutoresizingFlexibleHeight);
    content->setAttribute(Qt::WA_TransparentForMouseEvents);
    content->lower();
    content->show();
    contentView_ = content;
}

// KEBasicComponentPopoverController

KEBasicComponentPopoverController::KEBasicComponentPopoverController(QObject* parent) : QObject(parent) {}

KEBasicComponentPopoverController::~KEBasicComponentPopoverController() {
    // The view may outlive the controller inside its popover: it must not call back.
    if (auto* host = static_cast<KEBasicComponentPopoverControllerView*>(hostView_.data())) {
        host->setDelegate(nullptr);
        host->forgetController();
    }
    if (view_) {
        view_->removeEventFilter(this);
        view_->setViewController(nullptr, nullptr);
    }
}

QWidget* KEBasicComponentPopoverController::view() {
    if (!view_) {
        loadView();
    }
    return view_;
}

const QWComponentLayout* KEBasicComponentPopoverController::currentLayout() const {
    return hostView_ ? &hostView_->currentLayout() : nullptr;
}

void KEBasicComponentPopoverController::setNeedsComponentUpdate() {
    if (hostView_) {
        hostView_->setNeedsComponentUpdate();
    }
}

QColor KEBasicComponentPopoverController::popoverContentBackgroundColor() const {
    return KEColors::ovePopoverBackground().qColor();
}

void KEBasicComponentPopoverController::getSizeRange(QWSizeRange&, QWSize&, KEBasicComponentHostView&) {}

void KEBasicComponentPopoverController::componentHostViewDidUpdate(KEBasicComponentHostView&) {}

QWResponderRef KEBasicComponentPopoverController::nextResponder() const {
    return view_ ? view_->superviewResponder() : QWResponderRef();
}

void KEBasicComponentPopoverController::updateOutputsFromLayout(QWComponentLayout&, const QWMountedComponents&) {}

bool KEBasicComponentPopoverController::eventFilter(QObject* watched, QEvent* event) {
    // The host view fills the view, whatever size the popover gives it. (The type first: the view is only
    // a QWidget any more while it is destroyed, and is not looked at then.)
    if (event->type() == QEvent::Resize && hostView_ && watched == static_cast<QObject*>(view_.data())) {
        hostView_->setGeometry(view_->rect());
    }
    return QObject::eventFilter(watched, event);
}

void KEBasicComponentPopoverController::loadView() {
    auto* background = new KEPopoverBackgroundView(QRect());
    background->setBackgroundColor(popoverContentBackgroundColor());
    background->setViewController(this, this);

    auto* host = new KEBasicComponentPopoverControllerView(this);
    host->setParent(background);
    host->setGeometry(QRect());
    host->setDelegate(this);
    hostView_ = host;

    host->forceComponentUpdateIfNeeded();
    background->resize(QWQtSize(host->currentLayout().size()));
    host->setGeometry(background->rect());
    background->installEventFilter(this);
    view_ = background;
}

void KEBasicComponentPopoverController::hostDidMount(QWComponentLayout& layout,
                                                     const QWMountedComponents& mountedComponents) {
    auto* popover = dynamic_cast<KEPopover*>(nextResponder().object());
    const QSize size = QWQtSize(layout.size());
    if (popover != nullptr && !waitingForContentSizeChange_ && popover->contentSize() != size) {
        // Once the update that is running has finished; differences meanwhile wait for the layout pass that
        // follows the change.
        waitingForContentSizeChange_ = true;
        kelvo::dispatch::mainQueue().async([controller = QPointer<KEBasicComponentPopoverController>(this),
                                            shown = QPointer<KEPopover>(popover), size] {
            if (!controller) {
                return;
            }
            controller->waitingForContentSizeChange_ = false;
            if (shown) {
                shown->setContentSize(size);
            }
            if (controller->hostView_) {
                controller->hostView_->setNeedsLayout();
            }
        });
    }
    updateOutputsFromLayout(layout, mountedComponents);
}
