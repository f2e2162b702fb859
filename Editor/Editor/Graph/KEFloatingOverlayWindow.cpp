#include "Graph/KEFloatingOverlayWindow.h"

#include <QEvent>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// Follows the size of its parent while shown.
class OverlayView final : public QWidget {
  public:
    explicit OverlayView(QWidget* parentWindow) : QWidget(parentWindow) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        parentWindow->installEventFilter(this);
    }

    void coverParent() {
        if (parentWidget() != nullptr) {
            setGeometry(parentWidget()->rect());
        }
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) {
            coverParent();
        }
        return QWidget::eventFilter(watched, event);
    }
};

} // namespace

KEFloatingOverlayWindow::KEFloatingOverlayWindow(QWidget* parentWindow, QWidget* contentHostView) {
    if (parentWindow == nullptr) {
        return;
    }
    auto* overlay = new OverlayView(parentWindow->window());
    overlay->hide();
    auto* layout = new QVBoxLayout(overlay);
    layout->setContentsMargins(0, 0, 0, 0);
    if (contentHostView != nullptr) {
        layout->addWidget(contentHostView);
    }
    overlay_ = overlay;
}

KEFloatingOverlayWindow::~KEFloatingOverlayWindow() {
    delete overlay_.data();
}

void KEFloatingOverlayWindow::show() {
    if (overlay_.isNull()) {
        return;
    }
    static_cast<OverlayView*>(overlay_.data())->coverParent();
    overlay_->raise();
    overlay_->show();
}

void KEFloatingOverlayWindow::hide() {
    if (!overlay_.isNull()) {
        overlay_->hide();
    }
}
