#include "SharedViews/KEScrollComponent.h"

#include "SharedViews/KEBasicComponentHostView.h"

#include "Outcome/KELog.h"
#include "Paneware/KEScrollView.h"
#include "Paneware/KEView.h"

#include "Quiltwork/qt_values.h"

#include <QScrollArea>

#include <algorithm>

using namespace kelvo::quiltwork;

KEScrollComponent::KEScrollComponent(QWComponentViewConfiguration scrollView, QWComponentSize size)
    : QWComponent(std::move(scrollView), size) {}

KEScrollComponent::~KEScrollComponent() = default;

std::shared_ptr<const KEScrollComponent> KEScrollComponent::newWithDocument(QWComponentRef document,
                                                                            QWComponentViewConfiguration scrollView,
                                                                            std::uint8_t scrollAxes, QWComponentSize size) {
    if (!document) {
        return nullptr;
    }
    if (!KEAssert(scrollView.hasView(), "Can't pass a nil class here")) {
        return nullptr;
    }
    auto component = std::shared_ptr<KEScrollComponent>(new KEScrollComponent(std::move(scrollView), size));
    // The token unregisters before the component goes, so the handler never sees it destroyed.
    component->scrollerStyleObserver_ = kelvo::toolbin::NotificationCenter::defaultCenter().addObserver(
        KEPreferredScrollerStyleDidChangeNotification, nullptr, nullptr,
        [raw = component.get()](const kelvo::toolbin::Notification&) { raw->scrollerStyleDidChange(); });
    component->content_ = std::move(document);
    component->axes_ = scrollAxes;
    return component;
}

void KEScrollComponent::scrollerStyleDidChange() const {
    // Versions of the component that are no longer shown have no screen to rebuild.
    if (isMounted()) {
        QWComponentActionSend<&KEComponentUpdateActions::setNeedsComponentUpdate>(QWResponderRef(this));
    }
}

QWComponentLayout KEScrollComponent::computeLayoutThatFits(const QWSizeRange& constrainedSize,
                                                           const QWComponentSize& restrictedToSize,
                                                           QWSize parentSize) const {
    const double scroller = KEPreferredScrollerStyle() == KEScrollerStyle::legacy ? KELegacyScrollerWidth() : 0;
    const QWSizeRange outer = constrainedSize.intersect(restrictedToSize.resolve(parentSize));
    // A legacy scroll bar of the scrolling axis sits across the other one and takes its room there.
    QWSizeRange document;
    if ((axes_ & KEScrollAxisHorizontal) == 0) {
        document.min.width = std::max(0.0, outer.min.width - scroller);
        document.max.width = std::max(0.0, outer.max.width - scroller);
    }
    if ((axes_ & KEScrollAxisVertical) == 0) {
        document.min.height = std::max(0.0, outer.min.height - scroller);
        document.max.height = std::max(0.0, outer.max.height - scroller);
    }
    QWComponentLayout documentLayout = content_ ? content_->layoutThatFits(document, parentSize) : QWComponentLayout();
    const QWSize size = outer.clamp(documentLayout.size());
    return QWComponentLayout(self(), size, {{QWPoint{0, 0}, std::move(documentLayout)}});
}

QWidget* KEScrollComponent::childMountView(QWidget* view, const QWComponentLayout& layout) const {
    auto* scrollView = qobject_cast<QScrollArea*>(view);
    if (scrollView == nullptr) {
        return view;
    }
    QWidget* documentView = scrollView->widget();
    if (documentView == nullptr) {
        documentView = new KEView(QRect());
        scrollView->setWidget(documentView);
        // The scroll view's own background shows behind the document.
        documentView->setAutoFillBackground(false);
    }
    if (layout.children().empty()) {
        return view;
    }
    // Only the size: the scroll area scrolls by moving the document view, and its offset must stay.
    const QSize documentSize = QWQtSize(layout.children().front().layout.size());
    if (documentView->size() != documentSize) {
        documentView->resize(documentSize);
    }
    return documentView;
}
