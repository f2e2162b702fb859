#include "Canvas/KECanvasContentHostView.h"

#include "Canvas/KECanvasController.h"
#include "Canvas/KECanvasRenderComponent.h"
#include "Values/KEValueFormatter.h"

#include "Quiltwork/component_context.h"
#include "Quiltwork/memoizer.h"

#include <QPainter>

#include <cmath>

using namespace kelvo::quiltwork;

KECanvasContentHostView::KECanvasContentHostView(KECanvasController* canvas, QWidget* parent)
    : KEBasicComponentHostView(parent), canvas_(canvas) {}

void KECanvasContentHostView::setRootCanvasStateNode(KECanvasStateTreeNodeRef node) {
    if (node != rootCanvasStateNode_) {
        rootCanvasStateNode_ = std::move(node);
        setNeedsComponentUpdate();
    }
}

void KECanvasContentHostView::setFocus(KEEditorFocusRef focus) {
    if (focus != focus_) {
        focus_ = std::move(focus);
        setNeedsComponentUpdate();
    }
}

void KECanvasContentHostView::setStyle(KECanvasComponentStyleRef style) {
    if (style != style_) {
        style_ = std::move(style);
        setNeedsComponentUpdate();
    }
}

void KECanvasContentHostView::setProps(KEGraphPropsRef props) {
    if (props == props_) {
        return;
    }
    // The tree is made of the props' bindings alone: new props with the same bindings (new live values, at
    // every step of a drag) would build the very same tree.
    const auto bindings = [](const KEGraphPropsRef& p) { return p ? p->bindingsState() : nullptr; };
    const bool rebuilds = !props || !props_ || bindings(props) != bindings(props_);
    props_ = std::move(props);
    if (rebuilds) {
        setNeedsComponentUpdate();
    }
}

void KECanvasContentHostView::setScreenSize(KESize screen) {
    if (!(screen == screen_)) {
        screen_ = screen;
        setNeedsComponentUpdate();
    }
}

void KECanvasContentHostView::setScale(double scale) {
    if (scale != scale_) {
        scale_ = scale;
        setNeedsComponentUpdate();
    }
}

void KECanvasContentHostView::setValueFormatter(std::shared_ptr<KEValueFormatter> formatter) {
    if (formatter != valueFormatter_) {
        valueFormatter_ = std::move(formatter);
        setNeedsComponentUpdate();
    }
}

KECanvasRenderComponent* KECanvasContentHostView::primaryStateController() const {
    const std::uint64_t state = focus_ ? focus_->selectedCanvasState().value_or(0) : 0;
    const auto found = stateControllers_.find(state);
    return found == stateControllers_.end() ? nullptr : found->second;
}

namespace {

// What the content tree is made of. Of the props only the bindings count: every frame of new live values
// brings new props and rebuilds the tree, which then is the one built before, already laid out.
struct KECanvasContentKey {
    KECanvasStateTreeNodeRef root;
    KECanvasComponentStyleRef style;
    KEPortBindingsStateRef bindings;
    const KECanvasController* canvas = nullptr;
    KESize screen;
    double scale = 1.0;
    std::shared_ptr<KEValueFormatter> formatter;

    bool operator==(const KECanvasContentKey&) const = default;
};

} // namespace

QWComponentRef KECanvasContentHostView::buildComponentFromInputs() {
    ++buildCount_;
    if (!style_ || !rootCanvasStateNode_) {
        return nullptr;
    }
    KEPortBindingsStateRef bindings = props_ ? props_->bindingsState() : nullptr;
    KECanvasContentKey key{rootCanvasStateNode_, style_, bindings, canvas_.data(), screen_, scale_,
                           valueFormatter_};
    return QWMemoize(std::move(key), [&] {
        QWComponentContext<KEValueFormatter> formatter(valueFormatter_);
        return KECanvasComponent::newWithTree(rootCanvasStateNode_, *style_, bindings.get(),
                                              {canvas_, screen_, scale_});
    });
}

void KECanvasContentHostView::updateOutputsFromLayout(QWComponentLayout& layout, const QWMountedComponents&) {
    rendererFrames_ = KECanvasContentLayout::framesForStateScreens(layout);
    stateControllers_ = KECanvasContentLayout::stateControllersFromLayout(layout);
    // The pane is as large as its tree; its bounds do not change the tree's layout.
    const QSize size(static_cast<int>(std::ceil(layout.size().width)), static_cast<int>(std::ceil(layout.size().height)));
    if (size != this->size()) {
        resize(size);
    }
    takeBoundsAsLaidOut();
}

void KECanvasContentHostView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0xf2, 0xf2, 0xf2));
}
