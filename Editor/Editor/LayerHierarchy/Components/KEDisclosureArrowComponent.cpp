// The disclosure arrow and the pop-up button component.

#include "LayerHierarchy/Components/KEDisclosureArrowComponent.h"

#include "LayerHierarchy/Components/Preview/KETypedViewAttribute.h"

#include "Quiltwork/qt_values.h"

#include <QPainter>

using namespace kelvo::quiltwork;

KEDisclosureArrowView::KEDisclosureArrowView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
}

void KEDisclosureArrowView::changed() {
    ++updatesRequested_;
    update();
}

void KEDisclosureArrowView::setPath(const QPainterPath& path) {
    if (path != path_) {
        path_ = path;
        changed();
    }
}

void KEDisclosureArrowView::setStart(double radians) {
    if (radians != start_) {
        start_ = radians;
        changed();
    }
}

void KEDisclosureArrowView::setEnd(double radians) {
    if (radians != end_) {
        end_ = radians;
        changed();
    }
}

void KEDisclosureArrowView::setProgress(double progress) {
    if (progress != progress_) {
        progress_ = progress;
        changed();
    }
}

void KEDisclosureArrowView::setColor(const QColor& color) {
    if (color != color_) {
        color_ = color;
        changed();
    }
}

void KEDisclosureArrowView::paintEvent(QPaintEvent*) {
    if (color_.alpha() == 0 || path_.isEmpty()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The middle of the path's bounding box sits in the middle of the view, turned about it. Paths and
    // angles are those of a bottom-up view (y upwards, positive angles counter-clockwise): the triangles
    // point up unturned, so π points down and 3π/2 right. Flipping y gives that view in Qt's top-down one.
    painter.translate(width() * 0.5, height() * 0.5);
    painter.scale(1, -1);
    painter.rotate(angle() * 180.0 / M_PI);
    painter.translate(-path_.boundingRect().center());
    painter.fillPath(path_, color_);
}

namespace {
const QWViewClass& arrowViewClass() {
    static const QWViewClass viewClass("KEDisclosureArrowView", [] { return new KEDisclosureArrowView; });
    return viewClass;
}
} // namespace

KEDisclosureArrowComponent::KEDisclosureArrowComponent(QWComponentViewConfiguration view, QWComponentSize size)
    : QWComponent(std::move(view), size) {}

std::shared_ptr<const KEDisclosureArrowComponent>
KEDisclosureArrowComponent::newWithPath(const QPainterPath& path, QWComponentAction action, double start, double end,
                                        double progress, QColor color, QWComponentSize size) {
    using View = KEDisclosureArrowView;
    QWViewAttributeValueMap attributes{
        QWComponentClickGestureAttribute(QWComponentGestureAction::of<&KEDisclosureArrowComponent::tapped>()),
        KETypedViewAttribute<View, QPainterPath>("setPath:", path, [](View& v, const QPainterPath& p) { v.setPath(p); }),
        KETypedViewAttribute<View, double>("setStart:", start, [](View& v, const double& a) { v.setStart(a); }),
        KETypedViewAttribute<View, double>("setEnd:", end, [](View& v, const double& a) { v.setEnd(a); }),
        KETypedViewAttribute<View, double>("setProgress:", progress, [](View& v, const double& p) { v.setProgress(p); }),
        KETypedViewAttribute<View, QWColor>("setColor:", QWColor{color.redF(), color.greenF(), color.blueF(), color.alphaF()},
                                            [](View& v, const QWColor& c) { v.setColor(QWQtColor(c)); })};
    auto arrow = std::make_shared<KEDisclosureArrowComponent>(
        QWComponentViewConfiguration{arrowViewClass(), std::move(attributes)}, size);
    arrow->action_ = action;
    return arrow;
}

void KEDisclosureArrowComponent::tapped(const QWComponent&, QWGestureRecognizer& gesture) {
    if (gesture.state() == QWGestureRecognizerState::Ended) {
        // From the arrow's next responder up: the arrow itself answers none of these.
        action_.send(*this);
    }
}

KEPopUpButtonComponent::KEPopUpButtonComponent(QWComponentViewConfiguration view, QWComponentSize size)
    : QWComponent(std::move(view), size) {}

std::shared_ptr<const KEPopUpButtonComponent>
KEPopUpButtonComponent::newWithView(QWComponentViewConfiguration view, QWMTextLabelComponentAttrs /*textAttributes*/,
                                    std::vector<KEDropdownComponentItem> menuItems, std::size_t /*selectionIndex*/,
                                    QWComponentAction /*action*/, bool /*enabled*/, std::uint64_t /*viewSizing*/,
                                    QWComponentSize size) {
    auto button = std::make_shared<KEPopUpButtonComponent>(std::move(view), size);
    button->menuItems_ = std::move(menuItems);
    return button;
}
