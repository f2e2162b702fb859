#include "SharedViews/KEViewClasses.h"

#include "Paneware/KEScrollView.h"
#include "Paneware/KEView.h"

using kelvo::quiltwork::QWViewClass;

const QWViewClass& KEPlainViewClass() {
    static const QWViewClass viewClass("KEView", [] { return new KEView; });
    return viewClass;
}

const QWViewClass& KEVerticalScrollViewClass() {
    static const QWViewClass viewClass("KEScrollView", [] {
        auto* view = new KEScrollView;
        view->setFrameShape(QFrame::NoFrame);
        view->setHasHorizontalScroller(false);
        return view;
    });
    return viewClass;
}
