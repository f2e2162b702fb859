#include "KEValueEditorTestSurface.h"

#include "KEStandInValueEditors.h"

#include "Values/KEValueScrubbingGestureRecognizer.h"

#include "Paneware/KEView.h"
#include "Quiltwork/component_context.h"

#include <QApplication>

#include <algorithm>

using namespace kelvo::quiltwork;

namespace {

std::string address(std::uint64_t patch, std::uint64_t port) {
    return std::to_string(patch) + "/" + std::to_string(port);
}

// Stacks its rows top to bottom, each at the given size, 4 points apart.
class Column final : public QWComponent {
  public:
    Column(std::vector<QWComponentRef> rows, QWSize rowSize)
        : QWComponent({}, {}), rows_(std::move(rows)), rowSize_(rowSize) {}
    using QWComponent::computeLayoutThatFits;
    QWComponentLayout computeLayoutThatFits(const QWSizeRange& range) const override {
        std::vector<QWComponentLayoutChild> children;
        double y = 0;
        for (const QWComponentRef& row : rows_) {
            if (row) {
                children.push_back({{0, y}, row->layoutThatFits(QWSizeRange::exact(rowSize_), rowSize_)});
            }
            y += rowSize_.height + 4;
        }
        return QWComponentLayout(self(), range.max, std::move(children));
    }

  private:
    std::vector<QWComponentRef> rows_;
    QWSize rowSize_;
};

} // namespace

void KEValueEditorTestMouse::send(QWGestureEvent::Type type, double x, QPointF delta) {
    static double time = 100;
    QWGestureEvent event;
    event.type = type;
    event.window = field_->window();
    event.locationInWindow = field_->mapTo(field_->window(), QPointF(x, 5));
    event.timestamp = time += 0.05;
    event.delta = delta;
    event.modifiers = modifiers_;
    QWDispatchGestureEvent(field_, event);
}

void KEValueEditorTestMouse::press() {
    for (QObject* child : field_->children()) {
        if (auto* recognizer = dynamic_cast<KEValueScrubbingGestureRecognizer*>(child)) {
            recognizer->setMinimumPressDuration(0);
        }
    }
    send(QWGestureEvent::Type::LeftMouseDown, kX);
    QApplication::processEvents(); // the begin timer
}

void KEValueEditorTestMouse::scrub(double dx) {
    press();
    drag(dx);
    release(dx);
}

void KEValueEditorTestMouse::click() {
    send(QWGestureEvent::Type::LeftMouseDown, kX);
    send(QWGestureEvent::Type::LeftMouseUp, kX);
}

KEValueEditorTestSurface::KEValueEditorTestSurface() {
    resize(400, 300);
}

KEValueEditorTestSurface::~KEValueEditorTestSurface() {
    unmount();
}

void KEValueEditorTestSurface::build(const std::function<std::vector<QWComponentRef>()>& make,
                                     QWSize rowSize) {
    const QWBuildComponentResult result = QWBuildComponent(root_, {}, [&]() -> QWComponentRef {
        QWComponentContext<const KEGraphProps> propsContext(props);
        QWComponentContext<KEPortValuesManager> managerContext(manager);
        QWComponentContext<KEValueFormatter> formatterContext(formatter);
        return QWComponentRef(new Column(make(), rowSize));
    });
    root_ = result.scopeRoot;
    tree_ = result.component;
}

std::vector<std::shared_ptr<const KEPortValueHostComponent>>
KEValueEditorTestSurface::buildHosts(const std::vector<KEPortModelRef>& ports, std::uint64_t patch,
                                     bool isInput) {
    std::vector<std::shared_ptr<const KEPortValueHostComponent>> hosts;
    build([&] {
        std::vector<QWComponentRef> rows;
        for (const KEPortModelRef& port : ports) {
            QWComponentContext<const KEComponentIndexPath> path(
                KEComponentIndexPath::pathWithResponder(responder, patch, port->identifier(), isInput));
            hosts.push_back(
                KEPortValueHostComponent::newForPatchWithPort(port, isInput, {}, KEPatchColorDefault));
            rows.push_back(hosts.back());
        }
        return rows;
    });
    return hosts;
}

void KEValueEditorTestSurface::mount() {
    const QWSize size{static_cast<double>(width()), static_cast<double>(height())};
    layout_ = tree_->layoutThatFits(QWSizeRange::exact(size), size);
    mounted_ = QWMountComponentLayout(layout_, this, mounted_, nullptr);
    layoutHosts();
}

void KEValueEditorTestSurface::layoutHosts() {
    // Twice: a remount may ask the hosts inside a mounted layer form for a pass of their own.
    for (int pass = 0; pass < 2; ++pass) {
        for (const QWComponentRef& component : mounted_) {
            if (auto* view = dynamic_cast<KEView*>(component->viewContext().view)) {
                view->layoutIfNeeded();
            }
        }
    }
}

void KEValueEditorTestSurface::unmount() {
    QWUnmountComponents(mounted_);
    mounted_.clear();
}

KEPortValueDynamicComponentRef KEValueEditorTestSurface::editorOf(const KEPortValueHostComponent& host) {
    KEPortValueHostComponentController* controller = host.hostController();
    return controller ? controller->valueComponent() : nullptr;
}

std::vector<KEEditableLabelButton*> KEValueEditorTestSurface::fieldsOf(const KEPortValueHostComponent& host) {
    QWidget* view = host.viewContext().view;
    std::vector<KEEditableLabelButton*> fields;
    if (view == nullptr) {
        return fields;
    }
    for (KEEditableLabelButton* field : view->findChildren<KEEditableLabelButton*>()) {
        if (!field->isHidden()) {
            fields.push_back(field);
        }
    }
    // Left to right, as shown.
    std::sort(fields.begin(), fields.end(), [view](QWidget* a, QWidget* b) {
        return a->mapTo(view, QPoint(0, 0)).x() < b->mapTo(view, QPoint(0, 0)).x();
    });
    return fields;
}

void KEValueEditorTestSurface::valueDidBeginEditing(const QWComponent*, std::uint64_t patch,
                                                    std::uint64_t port) {
    log.push_back("begin " + address(patch, port));
}

void KEValueEditorTestSurface::valueDidBeginEditingSubport(const QWComponent*, std::uint64_t patch,
                                                           std::uint64_t port, std::uint64_t subport) {
    log.push_back("begin " + address(patch, port) + "." + std::to_string(subport));
}

void KEValueEditorTestSurface::valueShouldEndEditing(const QWComponent*, std::uint64_t patch,
                                                     std::uint64_t port) {
    log.push_back("end " + address(patch, port));
}

void KEValueEditorTestSurface::valueShouldSelectNextPortInDirection(const QWComponent*, bool forward,
                                                                    std::uint64_t patch, std::uint64_t port) {
    log.push_back((forward ? "next " : "previous ") + address(patch, port));
}

void KEValueEditorTestSurface::valueDidBeginScrubbing(const QWComponent*, std::uint64_t patch,
                                                      std::uint64_t port) {
    log.push_back("scrub " + address(patch, port));
}

void KEValueEditorTestSurface::valueDidEndScrubbing(const QWComponent*, std::uint64_t patch,
                                                    std::uint64_t port) {
    log.push_back("unscrub " + address(patch, port));
}

void KEValueEditorTestSurface::valueComponentChanged(const QWComponent*, const KEValueRef& value,
                                                     std::uint64_t patch, std::uint64_t port) {
    log.push_back("value " + address(patch, port) + " " + (value ? value->stringValue() : "none"));
    sent.push_back(value);
}

void KEValueEditorTestSurface::valueDidTapLabel(const QWComponent*, std::uint64_t patch, std::uint64_t port,
                                                std::int64_t index) {
    log.push_back("label " + address(patch, port) + " " + std::to_string(index));
}

void KEValueEditorTestSurface::valueComponentChangedComponent(const QWComponent*, double componentValue,
                                                              const KEValueRef& value, std::uint64_t patch,
                                                              std::uint64_t port,
                                                              std::uint64_t componentIndex) {
    log.push_back("component " + address(patch, port) + " " + std::to_string(componentIndex) + " " +
                  KEValueFormatter::stringFromNumber(componentValue) + " " +
                  (value ? value->stringValue() : "none"));
    sent.push_back(value);
}

void KEValueEditorTestSurface::layerShouldAddPortBinding(const QWComponent*, std::uint64_t layer,
                                                         std::uint64_t port) {
    log.push_back("bind " + address(layer, port));
}

void KEValueEditorTestSurface::clickedCombinerCount(const QWComponent&, QWGestureRecognizer&) {
    log.push_back("badge");
}
