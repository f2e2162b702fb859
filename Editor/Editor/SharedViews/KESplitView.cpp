#include "SharedViews/KESplitView.h"

#include "SharedViews/KEColors.h"

#include <QPainter>

namespace {

// A divider filled with its split view's divider colour.
class KESplitViewDivider : public QSplitterHandle {
  public:
    KESplitViewDivider(Qt::Orientation orientation, KESplitView* parent) : QSplitterHandle(orientation, parent) {}

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), static_cast<const KESplitView*>(splitter())->dividerColor());
    }
};

} // namespace

KESplitView::KESplitView(QWidget* parent)
    : QSplitter(parent), keDividerColor_(KEColors::oveSplitViewLightDividerColor().qColor()) {}

KESplitView::~KESplitView() = default;

void KESplitView::setKeDividerColor(const QColor& color) {
    keDividerColor_ = color;
    for (int i = 0; i < count(); ++i) {
        handle(i)->update();
    }
}

QSplitterHandle* KESplitView::createHandle() {
    return new KESplitViewDivider(orientation(), this);
}
