#include "Quiltwork/component_attributes.h"

#include "Quiltwork/click_gesture_recognizer.h"
#include "Quiltwork/component.h"
#include "Quiltwork/mount.h"
#include "Quiltwork/view_state.h"

#include "Outcome/KELog.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <string>
#include <unordered_map>

namespace kelvo::quiltwork {

namespace {

// The gesture recognizer that an attribute attached to the widget, if it is still there.
QPointer<QObject>& attachedRecognizer(QWidget* view, const std::string& identifier) {
    return detail::ViewState::of(view, true)->attachments[identifier];
}

// A selector's name is demangled, too slow to repeat at every build of a component that names it; selectors
// live as long as the process, so their names are kept by address.
const std::string& cachedSelectorName(const QWSelector* selector) {
    thread_local std::unordered_map<const QWSelector*, std::string> names;
    const auto [found, added] = names.try_emplace(selector);
    if (added) {
        found->second = selector->name();
    }
    return found->second;
}

std::string joinedNames(const std::vector<const QWSelector*>& selectors) {
    std::string names;
    for (const QWSelector* selector : selectors) {
        names += cachedSelectorName(selector);
        names += ';';
    }
    return names;
}

// Asks the listed delegate questions of the recognizer's component.
class GestureDelegateForwarder final : public QObject, public QWGestureRecognizerDelegate {
  public:
    GestureDelegateForwarder(QWidget* view, std::vector<const QWSelector*> selectors, QObject* parent)
        : QObject(parent), forwarder_(std::move(selectors)) {
        forwarder_.setView(view);
    }

    bool gestureRecognizerShouldAttemptToRecognizeWithEvent(QWGestureRecognizer& recognizer,
                                                            const QWGestureEvent& event) override {
        return forwarder_
            .forward<&QWGestureRecognizerDelegate::gestureRecognizerShouldAttemptToRecognizeWithEvent>(recognizer, event)
            .value_or(true);
    }
    bool gestureRecognizerShouldBegin(QWGestureRecognizer& recognizer) override {
        return forwarder_.forward<&QWGestureRecognizerDelegate::gestureRecognizerShouldBegin>(recognizer).value_or(true);
    }
    bool gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(QWGestureRecognizer& recognizer,
                                                                              QWGestureRecognizer& other) override {
        return forwarder_
            .forward<&QWGestureRecognizerDelegate::gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer>(
                recognizer, other)
            .value_or(false);
    }
    bool gestureRecognizerShouldRequireFailureOfGestureRecognizer(QWGestureRecognizer& recognizer,
                                                                  QWGestureRecognizer& other) override {
        return forwarder_
            .forward<&QWGestureRecognizerDelegate::gestureRecognizerShouldRequireFailureOfGestureRecognizer>(recognizer,
                                                                                                             other)
            .value_or(false);
    }
    bool gestureRecognizerShouldBeRequiredToFailByGestureRecognizer(QWGestureRecognizer& recognizer,
                                                                    QWGestureRecognizer& other) override {
        return forwarder_
            .forward<&QWGestureRecognizerDelegate::gestureRecognizerShouldBeRequiredToFailByGestureRecognizer>(
                recognizer, other)
            .value_or(false);
    }

  private:
    QWComponentDelegateForwarder forwarder_;
};

} // namespace

namespace detail {

QWResponderRef componentActionTarget(const QWComponent& sender, const QWSelector& action) {
    const QWResponderRef self(&sender);
    const QWResponderRef target = self.targetForAction(action, self);
    if (!target) {
        logUnhandledAction(action);
    }
    return target;
}

} // namespace detail

QWControlActionSource::~QWControlActionSource() = default;
QWDelegatingView::~QWDelegatingView() = default;

QWTextShowingView::~QWTextShowingView() = default;

QWViewAttributeValueMap::Entry QWComponentActionAttribute(QWComponentAction action) {
    const std::string identifier =
        "QWComponentActionAttribute:" + (action.selector() != nullptr ? cachedSelectorName(action.selector()) : std::string());
    auto apply = [action, identifier](QWidget* view, const QWAttributeValue&) {
        detail::ViewState& state = *detail::ViewState::of(view, true);
        if (const auto found = state.connections.find(identifier); found != state.connections.end()) {
            QObject::disconnect(found->second);
        }
        QPointer<QWidget> guard(view);
        auto handler = [guard, action] {
            if (!guard) {
                return;
            }
            if (const QWComponentRef component = qw_component(guard)) {
                action.send(*component);
            }
        };
        QMetaObject::Connection connection;
        if (auto* source = dynamic_cast<QWControlActionSource*>(view)) {
            connection = source->connectControlAction(handler);
        } else if (auto* button = qobject_cast<QAbstractButton*>(view)) {
            connection = QObject::connect(button, &QAbstractButton::clicked, view, handler);
        } else if (auto* edit = qobject_cast<QLineEdit*>(view)) {
            connection = QObject::connect(edit, &QLineEdit::returnPressed, view, handler);
        } else if (auto* combo = qobject_cast<QComboBox*>(view)) {
            connection = QObject::connect(combo, &QComboBox::activated, view, handler);
        } else if (auto* slider = qobject_cast<QAbstractSlider*>(view)) {
            connection = QObject::connect(slider, &QAbstractSlider::valueChanged, view, handler);
        } else {
            KELog(std::string("Quiltwork: ") + view->metaObject()->className() + " sends no control action");
            return;
        }
        state.connections[identifier] = connection;
    };
    auto unapply = [identifier](QWidget* view, const QWAttributeValue&) {
        detail::ViewState& state = *detail::ViewState::of(view, true);
        if (const auto found = state.connections.find(identifier); found != state.connections.end()) {
            QObject::disconnect(found->second);
            state.connections.erase(found);
        }
    };
    return {QWViewAttribute(identifier, apply, unapply), QWAttributeValue()};
}

QWViewAttributeValueMap::Entry
QWComponentGestureAttribute(const std::string& recognizerClass, std::function<QWGestureRecognizer*()> make,
                            std::function<void(QWGestureRecognizer&)> setup, QWComponentGestureAction action,
                            std::vector<const QWSelector*> delegateSelectors) {
    const std::string identifier = "QWComponentGestureAttribute:" + recognizerClass + ":" +
                                   (action.selector() != nullptr ? cachedSelectorName(action.selector()) : std::string()) + ":" +
                                   joinedNames(delegateSelectors);
    auto apply = [identifier, make, setup, action, delegateSelectors](QWidget* view, const QWAttributeValue&) {
        QPointer<QObject>& attached = attachedRecognizer(view, identifier);
        if (attached) {
            return;
        }
        QWGestureRecognizer* recognizer = make ? make() : nullptr;
        if (recognizer == nullptr) {
            return;
        }
        QPointer<QWidget> guard(view);
        recognizer->setAction([guard, action](QWGestureRecognizer& gesture) {
            if (!guard) {
                return;
            }
            if (const QWComponentRef component = qw_component(guard)) {
                action.send(*component, gesture);
            }
        });
        if (!delegateSelectors.empty()) {
            recognizer->setDelegate(new GestureDelegateForwarder(view, delegateSelectors, recognizer));
        }
        if (setup) {
            setup(*recognizer);
        }
        QWAddGestureRecognizer(view, recognizer);
        attached = recognizer;
    };
    auto unapply = [identifier](QWidget* view, const QWAttributeValue&) {
        detail::ViewState& state = *detail::ViewState::of(view, true);
        if (const auto found = state.attachments.find(identifier); found != state.attachments.end()) {
            delete found->second.data();
            state.attachments.erase(found);
        }
    };
    return {QWViewAttribute(identifier, apply, unapply), QWAttributeValue()};
}

QWViewAttributeValueMap::Entry QWComponentClickGestureAttribute(QWComponentGestureAction action) {
    return QWComponentGestureAttribute<QWClickGestureRecognizer>({}, action);
}

struct QWComponentDelegateForwarder::ViewLink {
    QPointer<QWidget> view;
};

QWComponentDelegateForwarder::QWComponentDelegateForwarder(std::vector<const QWSelector*> selectors)
    : selectors_(std::move(selectors)), view_(std::make_shared<ViewLink>()) {}

void QWComponentDelegateForwarder::setView(QWidget* view) {
    view_->view = view;
}

QWidget* QWComponentDelegateForwarder::view() const {
    return view_->view;
}

bool QWComponentDelegateForwarder::isListed(const QWSelector& selector) const {
    return std::any_of(selectors_.begin(), selectors_.end(),
                       [&](const QWSelector* listed) { return *listed == selector; });
}

QWResponderRef QWComponentDelegateForwarder::targetFor(const QWSelector& selector) const {
    if (!isListed(selector)) {
        return {};
    }
    // The component of the view, or of the nearest view around it that has one (a table view inside its
    // table's scroll area).
    QWComponentRef component;
    for (const QWidget* view = view_->view; view != nullptr && !component; view = view->parentWidget()) {
        component = qw_component(view);
    }
    if (!component) {
        return {};
    }
    const QWResponderRef self(component.get());
    return self.targetForAction(selector, self);
}

QWViewAttributeValueMap::Entry QWComponentDelegateAttribute(const std::string& slot,
                                                            std::vector<const QWSelector*> selectors) {
    const std::string identifier = "QWComponentDelegateAttribute:" + slot;
    const std::string names = joinedNames(selectors);
    auto apply = [slot, selectors](QWidget* view, const QWAttributeValue&) {
        auto* delegating = dynamic_cast<QWDelegatingView*>(view);
        if (delegating == nullptr) {
            KELog(std::string("Quiltwork: ") + view->metaObject()->className() + " takes no " + slot + " forwarder");
            return;
        }
        auto forwarder = std::make_shared<QWComponentDelegateForwarder>(selectors);
        forwarder->setView(view);
        delegating->setComponentDelegateForwarder(slot, std::move(forwarder));
    };
    auto unapply = [slot](QWidget* view, const QWAttributeValue&) {
        if (auto* delegating = dynamic_cast<QWDelegatingView*>(view)) {
            delegating->setComponentDelegateForwarder(slot, nullptr);
        }
    };
    return {QWViewAttribute(identifier, apply, unapply), QWAttributeValue(names)};
}

} // namespace kelvo::quiltwork
