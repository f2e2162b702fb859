#include "Paneware/KETextView.h"

#include <QPalette>
#include <QResizeEvent>
#include <QTextBrowser>

KETextView::KETextView(QWidget* parent) : QWidget(parent) {}

KETextView::KETextView(const QRect& frame, QWidget* parent) : KETextView(parent) {
    setGeometry(frame);
}

KETextView::~KETextView() {
    // Taken out of whatever widget holds it before it goes, as the host owns it.
    if (textView_ != nullptr) {
        delete textView_.data();
    }
}

QTextBrowser* KETextView::textView() {
    if (textView_ == nullptr) {
        auto* view = new QTextBrowser(this);
        view->setGeometry(rect());
        view->setReadOnly(false);
        view->setOpenLinks(false);
        view->setFrameShape(QFrame::NoFrame);
        view->viewport()->setAutoFillBackground(false);
        view->setAutoFillBackground(false);
        QPalette palette = view->palette();
        palette.setColor(QPalette::Base, Qt::transparent);
        view->setPalette(palette);
        view->show();
        textView_ = view;
    }
    return textView_;
}

void KETextView::setTextView(QTextBrowser* textView) {
    textView_ = textView;
}

void KETextView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (textView_ != nullptr) {
        textView_->setGeometry(rect());
    }
}
