#include "SharedViews/KEPopoverDivider.h"

#include "SharedViews/KEColors.h"

#include "Paneware/KEView.h"

#include "Quiltwork/inset_component.h"

using namespace kelvo::quiltwork;

namespace {

constexpr double kDividerEndInset = 12;

} // namespace

QWComponentRef KEPopoverDivider(QWStackLayoutDirection direction) {
    const QWEdgeInsets insets = direction == QWStackLayoutDirection::Horizontal
                                    ? QWEdgeInsets{kDividerEndInset, 0, kDividerEndInset, 0}
                                    : QWEdgeInsets{0, kDividerEndInset, 0, kDividerEndInset};
    return KEPopoverDividerWithInsets(direction, insets);
}

QWComponentRef KEFullContentPopoverDivider(QWStackLayoutDirection direction) {
    return KEPopoverDividerWithInsets(direction, {});
}

QWComponentRef KEPopoverDividerWithInsets(QWStackLayoutDirection direction, QWEdgeInsets insets) {
    static const QWViewClass lineView("KEView", [] { return new KEView; });
    QWComponentSize size;
    if (direction == QWStackLayoutDirection::Horizontal) {
        size.width = QWRelativeDimension::points(1);
        size.height = QWRelativeDimension::percent(1);
    } else {
        size.width = QWRelativeDimension::percent(1);
        size.height = QWRelativeDimension::points(1);
    }
    const auto line = QWComponent::newWithView(
        {lineView, {{QWViewAttribute("setBackgroundColor:"), KEColors::ovePatchPickerPopoverDivider().color}}}, size);
    return QWInsetComponent::newWithInsets(insets, line);
}
