#include "Quiltwork/mount.h"

#include "Quiltwork/class_name.h"
#include "Quiltwork/component.h"
#include "Quiltwork/mount_state.h"
#include "Quiltwork/stock_views.h"
#include "Quiltwork/view_state.h"

#include "Outcome/KELog.h"

#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kelvo::quiltwork {

namespace {

std::atomic<bool> gDebugMode{false};
std::uint64_t gMountPass = 0;

// Widget coordinates are whole points within what Qt can place.
int roundEdge(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    const double limit = QWIDGETSIZE_MAX;
    return static_cast<int>(std::lround(value < -limit ? -limit : (value > limit ? limit : value)));
}

void logMissingView(const std::string& identifier) {
    static std::set<std::string> logged;
    if (logged.insert(identifier).second) {
        KELog("Quiltwork: the view class " + identifier + " has no factory; its components show no view");
    }
}

} // namespace

namespace detail {

void applyViewAttributes(QWidget* view, const QWViewAttributeValueMap& attributes, ViewState& state) {
    std::vector<AppliedAttribute> applied;
    applied.reserve(attributes.size());
    for (const auto& assigned : attributes) {
        // Named, not a structured binding: clang 14 cannot capture those in the lambda below.
        const auto& attribute = assigned.first;
        const auto& value = assigned.second;
        const auto previous = std::find_if(state.applied.begin(), state.applied.end(), [&](const auto& entry) {
            return entry.attribute == attribute;
        });
        if (previous == state.applied.end() || !(previous->value == value)) {
            if (attribute.applicator()) {
                attribute.applicator()(view, value);
            } else {
                applySetterAttribute(view, attribute.identifier(), value, state);
            }
        }
        applied.push_back({attribute, value});
    }
    for (const AppliedAttribute& old : state.applied) {
        if (attributes.contains(old.attribute.identifier())) {
            continue;
        }
        if (old.attribute.applicator()) {
            if (old.attribute.unapplicator()) {
                old.attribute.unapplicator()(view, old.value);
            }
        } else {
            resetSetterAttribute(view, old.attribute.identifier(), state);
        }
    }
    state.applied = std::move(applied);
}

} // namespace detail

// One mount pass: see mount.h.
class QWComponentMounter {
  public:
    QWComponentMounter(QWidget* root, const QWMountedComponents& previous, const QWComponentRef& supercomponent)
        : root_(root), previous_(previous), supercomponent_(supercomponent), pass_(++gMountPass) {}

    // See QWMountComponentLayoutBeside: the root's pool is neither offered nor trimmed, only added to.
    QWMountedComponents runBeside(const QWComponentLayout& layout, QWPoint origin) {
        Container container;
        container.view = root_;
        container.state = detail::ViewState::of(root_, true);
        mount(layout, origin, container, supercomponent_, supercomponent_ == nullptr);
        for (QWidget* view : container.used) {
            container.state->pool.emplace_back(view);
        }
        return std::move(mounted_);
    }

    QWMountedComponents run(const QWComponentLayout& layout) {
        Container container = open(root_, QPoint());
        mount(layout, QWPoint{}, container, supercomponent_, true);
        close(container);
        for (const QWComponentRef& component : previous_) {
            if (component && mounted_.count(component) == 0) {
                unmount(*component, pass_, false);
            }
        }
        for (const QPointer<QWidget>& view : leftovers_) {
            if (view) {
                view->hide();
                view->deleteLater();
            }
        }
        return std::move(mounted_);
    }

    // Tells the component's controller and forgets its view. Controllers mounted again in `pass` (by a newer
    // version of their component) are left alone.
    static void unmount(const QWComponent& component, std::uint64_t pass, bool hideView) {
        detail::ComponentMountState* state = component.mount_.get();
        if (state == nullptr || !state->mounted) {
            return;
        }
        if (QWComponentController* controller = component.controller()) {
            detail::ControllerMountState& controllerState = *controller->mount_;
            if (controllerState.mounted && controllerState.pass != pass) {
                controller->willUnmount();
                if (controllerState.view) {
                    controller->componentWillRelinquishView();
                }
                controllerState.mounted = false;
                controllerState.view = nullptr;
                controllerState.lastMounted.reset();
            }
        }
        if (QWidget* view = state->view) {
            detail::ViewState* viewState = detail::ViewState::of(view, false);
            if (viewState != nullptr && viewState->component.get() == &component) {
                component.willUnmountView(view);
                viewState->component = nullptr;
                if (hideView && !view->isHidden()) {
                    view->hide();
                    viewState->hiddenForReuse = true;
                }
            }
        }
        state->mounted = false;
        state->view = nullptr;
    }

    static std::uint64_t nextPass() { return ++gMountPass; }

  private:
    struct Container {
        QWidget* view = nullptr;
        detail::ViewState* state = nullptr;
        QPoint origin; // in the root widget's coordinates
        std::unordered_map<std::string, std::vector<QWidget*>> available;
        std::unordered_map<std::string, std::size_t> taken;
        std::vector<QWidget*> used;
    };

    Container open(QWidget* view, QPoint origin) {
        Container container;
        container.view = view;
        container.state = detail::ViewState::of(view, true);
        container.origin = origin;
        for (const QPointer<QWidget>& pooled : container.state->pool) {
            if (pooled) {
                const detail::ViewState* state = detail::ViewState::of(pooled, false);
                container.available[state != nullptr ? state->reuseKey : std::string()].push_back(pooled);
            }
        }
        return container;
    }

    void close(Container& container) {
        const std::unordered_set<QWidget*> used(container.used.begin(), container.used.end());
        for (const QPointer<QWidget>& pooled : container.state->pool) {
            if (pooled && used.count(pooled) == 0) {
                leftovers_.push_back(pooled);
            }
        }
        container.state->pool.assign(container.used.begin(), container.used.end());

        // Stack the views in mounting order when they are not.
        std::vector<QWidget*> order;
        order.reserve(container.used.size());
        for (QObject* child : container.view->children()) {
            auto* widget = qobject_cast<QWidget*>(child);
            if (widget != nullptr && used.count(widget) != 0) {
                order.push_back(widget);
            }
        }
        if (order != container.used) {
            for (QWidget* view : container.used) {
                view->raise();
            }
        }
    }

    QWidget* take(Container& container, const std::string& key, const std::function<QWidget*()>& make) {
        std::vector<QWidget*>& available = container.available[key];
        std::size_t& index = container.taken[key];
        QWidget* view = index < available.size() ? available[index++] : nullptr;
        if (view == nullptr) {
            view = make();
            if (view == nullptr) {
                return nullptr;
            }
            view->setParent(container.view);
            detail::ViewState::of(view, true)->reuseKey = key;
            // Shown once its subtree is mounted (see mount): a child added to a visible parent posts
            // events that Qt compares against the whole queue, so a large new subtree mounted into a shown
            // view would cost time growing with the square of its size.
            fresh_.insert(view);
        }
        container.used.push_back(view);
        return view;
    }

    // The view that the component's view class makes, taken from the container's pool; null for none.
    QWidget* viewFor(const QWComponent& component, Container& container) {
        const QWViewClass& viewClass = component.viewConfiguration().viewClass;
        if (!viewClass.hasView()) {
            return nullptr;
        }
        if (viewClass.factory()) {
            const std::uint64_t identity = component.viewReuseIdentity();
            if (identity == 0) {
                return take(container, viewClass.identifier(), viewClass.factory());
            }
            std::string key = viewClass.identifier();
            key += '#';
            key += std::to_string(identity);
            return take(container, key, viewClass.factory());
        }
        const detail::StockView stock = detail::stockViewFor(component);
        if (!stock.make) {
            logMissingView(viewClass.identifier());
            return nullptr;
        }
        return take(container, stock.reuseKey, stock.make);
    }

    // The controller of the component that had `view` before lets it go, unless it is `taker`.
    static void releaseView(QWidget* view, const QWComponent& previousOwner, const QWComponentController* taker) {
        previousOwner.willUnmountView(view);
        QWComponentController* controller = previousOwner.controller();
        if (controller != nullptr && controller != taker && controller->mount_->view == view) {
            controller->componentWillRelinquishView();
            controller->mount_->view = nullptr;
        }
        if (previousOwner.mount_ && previousOwner.mount_->view == view) {
            previousOwner.mount_->view = nullptr;
        }
    }

    void mount(const QWComponentLayout& layout, QWPoint origin, Container& container,
               const QWComponentRef& supercomponent, bool isRoot) {
        const QWComponentRef& component = layout.component();
        if (!component) {
            return;
        }
        QWComponentController* controller = component->controller();
        detail::ControllerMountState* controllerState = controller != nullptr ? controller->mount_.get() : nullptr;
        const bool wasMounted = controllerState != nullptr && controllerState->mounted;
        if (controller != nullptr) {
            controllerState->pass = pass_;
            controller->component_ = component;
        }

        if (!component->mount_) {
            component->mount_ = std::make_unique<detail::ComponentMountState>();
        }
        detail::ComponentMountState& state = *component->mount_;
        const QWRect frame{{origin.x - container.origin.x(), origin.y - container.origin.y()}, layout.size()};
        const bool wasHere = state.mounted && previous_.count(component) != 0 && state.container == container.view &&
                             state.frame == frame;
        const QPointer<QWidget> previousView = state.view;
        state.mounted = true;
        state.container = container.view;
        state.frame = frame;
        state.supercomponent = supercomponent;
        state.hasSupercomponent = !isRoot || supercomponent != nullptr;
        state.rootView = root_;

        QWidget* view = viewFor(*component, container);
        state.view = view;
        const bool keepChildren = wasHere && view != nullptr && view == previousView &&
                                  component->remountsChildrenOnlyWhenChanged() && sameSubtree(state, layout);
        Container* childContainer = &container;
        Container inner;
        bool acquired = false;
        if (view != nullptr) {
            detail::ViewState& viewState = *detail::ViewState::of(view, true);
            if (viewState.component && viewState.component != component) {
                releaseView(view, *viewState.component, controller);
            }
            viewState.component = component;
            if (viewState.hiddenForReuse) {
                viewState.hiddenForReuse = false;
                view->show();
            }

            const QWEdgeInsets insets = layout.insets();
            const int left = roundEdge(origin.x + insets.left);
            const int top = roundEdge(origin.y + insets.top);
            const int right = roundEdge(origin.x + layout.size().width - insets.right);
            const int bottom = roundEdge(origin.y + layout.size().height - insets.bottom);
            const QRect frame(left - container.origin.x(), top - container.origin.y(), std::max(0, right - left),
                              std::max(0, bottom - top));
            if (view->geometry() != frame) {
                view->setGeometry(frame);
            }
            detail::configureStockView(view, *component);
            detail::applyViewAttributes(view, component->viewConfiguration().attributes, viewState);
            if (gDebugMode.load(std::memory_order_relaxed)) {
                const QWComponent& instance = *component;
                view->setObjectName(QString::fromStdString(detail::shortClassName(typeid(instance))));
            }
            component->didMountView(view);

            if (controllerState != nullptr && controllerState->view != view) {
                if (controllerState->view && wasMounted) {
                    controller->componentWillRelinquishView();
                }
                controllerState->view = view;
                acquired = true;
            }
            if (!keepChildren) {
                QWidget* childView = component->childMountView(view, layout);
                inner = open(childView != nullptr ? childView : view, QPoint(left, top));
                childContainer = &inner;
            }
        } else if (controllerState != nullptr && controllerState->view) {
            controller->componentWillRelinquishView();
            controllerState->view = nullptr;
        }
        if (controllerState != nullptr) {
            controllerState->mounted = true;
        }
        if (acquired) {
            controller->componentDidAcquireView();
        }

        if (keepChildren) {
            for (const std::weak_ptr<const QWComponent>& below : state.subtree) {
                mounted_.insert(below.lock());
            }
        } else {
            const std::size_t first = order_.size();
            for (const QWComponentLayoutChild& child : layout.children()) {
                mount(child.layout, QWPoint{origin.x + child.position.x, origin.y + child.position.y},
                      *childContainer, component, false);
            }
            if (component->remountsChildrenOnlyWhenChanged() && view != nullptr) {
                state.mountedSize = layout.size();
                state.mountedInsets = layout.insets();
                state.mountedChildren = layout.children();
                state.subtree.assign(order_.begin() + static_cast<std::ptrdiff_t>(first), order_.end());
            }
        }
        if (childContainer == &inner) {
            close(inner);
        }
        if (view != nullptr && fresh_.erase(view) != 0) {
            view->show();
        }
        mounted_.insert(component);
        order_.push_back(component);

        if (controller != nullptr) {
            if (wasMounted) {
                controller->didRemount();
            } else {
                controller->didMount();
            }
            const QWComponentRef last = controllerState->lastMounted.lock();
            if (last != component) {
                controllerState->lastMounted = component;
                controller->didUpdateComponent();
            }
        }
    }

    // Whether the layout below a component is the one its last mount left, and everything mounted under
    // it then is still there.
    static bool sameSubtree(const detail::ComponentMountState& state, const QWComponentLayout& layout) {
        if (state.mountedSize != layout.size() || !(state.mountedInsets == layout.insets()) ||
            state.mountedChildren != layout.children()) {
            return false;
        }
        return std::all_of(state.subtree.begin(), state.subtree.end(), [](const auto& below) {
            const QWComponentRef component = below.lock();
            return component && component->mount_ && component->mount_->mounted;
        });
    }

    QWidget* root_;
    const QWMountedComponents& previous_;
    QWComponentRef supercomponent_;
    std::uint64_t pass_;
    QWMountedComponents mounted_;
    std::vector<QWComponentRef> order_; // mounted_ in mounting order
    std::vector<QPointer<QWidget>> leftovers_;
    std::unordered_set<QWidget*> fresh_; // made in this pass, not shown yet
};

QWMountedComponents QWMountComponentLayout(const QWComponentLayout& layout, QWidget* view,
                                           const QWMountedComponents& previouslyMounted,
                                           const QWComponentRef& supercomponent) {
    if (view == nullptr) {
        KELog("Quiltwork: a layout cannot be mounted without a view");
        return {};
    }
    return QWComponentMounter(view, previouslyMounted, supercomponent).run(layout);
}

QWMountedComponents QWMountComponentLayoutBeside(const QWComponentLayout& layout, QWPoint origin,
                                                 QWidget* view, const QWComponentRef& supercomponent) {
    if (view == nullptr) {
        KELog("Quiltwork: a layout cannot be mounted without a view");
        return {};
    }
    const QWMountedComponents none;
    return QWComponentMounter(view, none, supercomponent).runBeside(layout, origin);
}

void QWUnmountComponents(const QWMountedComponents& components) {
    const std::uint64_t pass = QWComponentMounter::nextPass();
    for (const QWComponentRef& component : components) {
        if (component) {
            QWComponentMounter::unmount(*component, pass, true);
        }
    }
}

bool QWApplyMountedViewAttribute(const QWComponent& component, const QWViewAttribute& attribute,
                                 const QWAttributeValue& value) {
    QWidget* view = component.isMounted() ? component.viewContext().view : nullptr;
    detail::ViewState* state = view != nullptr ? detail::ViewState::of(view, false) : nullptr;
    if (state == nullptr || state->component.get() != &component) {
        return false;
    }
    const auto previous = std::find_if(state->applied.begin(), state->applied.end(),
                                       [&](const auto& entry) { return entry.attribute == attribute; });
    if (previous != state->applied.end() && previous->value == value) {
        return true;
    }
    if (attribute.applicator()) {
        attribute.applicator()(view, value);
    } else {
        detail::applySetterAttribute(view, attribute.identifier(), value, *state);
    }
    if (previous != state->applied.end()) {
        previous->value = value;
    } else {
        state->applied.push_back({attribute, value});
    }
    return true;
}

QWComponentRef qw_component(const QWidget* view) {
    const detail::ViewState* state = detail::ViewState::of(view, false);
    return state != nullptr ? state->component : nullptr;
}

bool QWComponentDebugController::debugMode() {
    return gDebugMode.load(std::memory_order_relaxed);
}

void QWComponentDebugController::setDebugMode(bool debugMode) {
    gDebugMode.store(debugMode, std::memory_order_relaxed);
}

} // namespace kelvo::quiltwork
