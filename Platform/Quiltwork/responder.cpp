#include "Quiltwork/responder.h"

#include "Quiltwork/class_name.h"

#include "Outcome/KELog.h"

#include <QCoreApplication>
#include <QWidget>

namespace kelvo::quiltwork {

namespace {

QWResponderRef defaultNextResponder(QObject* object) {
    QObject* application = QCoreApplication::instance();
    if (object == application) {
        return {};
    }
    if (auto* widget = qobject_cast<QWidget*>(object)) {
        if (!widget->isWindow() && widget->parentWidget() != nullptr) {
            return QWResponderRef(widget->parentWidget());
        }
        return QWResponderRef(application);
    }
    return QWResponderRef(object->parent());
}

} // namespace

QWResponder::~QWResponder() = default;

QWResponderRef QWResponder::nextResponder() const {
    if (auto* object = dynamic_cast<QObject*>(const_cast<QWResponder*>(this))) {
        return defaultNextResponder(object);
    }
    return {};
}

QWResponderRef QWResponder::targetForAction(const QWSelector& action, const QWResponderRef& sender) const {
    const QWResponderRef self(this);
    if (action.isHandledBy(self)) {
        return self;
    }
    const QWResponderRef next = nextResponder();
    return next ? next.targetForAction(action, sender) : QWResponderRef();
}

QWResponderRef::QWResponderRef(const QWResponder* responder)
    : responder_(const_cast<QWResponder*>(responder)),
      object_(responder != nullptr ? dynamic_cast<QObject*>(responder_) : nullptr) {}

QWResponderRef::QWResponderRef(QObject* object)
    : responder_(object != nullptr ? dynamic_cast<QWResponder*>(object) : nullptr), object_(object) {}

QWResponderRef QWResponderRef::nextResponder() const {
    if (responder_ != nullptr) {
        return responder_->nextResponder();
    }
    return object_ != nullptr ? defaultNextResponder(object_) : QWResponderRef();
}

QWResponderRef QWResponderRef::targetForAction(const QWSelector& action, const QWResponderRef& sender) const {
    if (responder_ != nullptr) {
        return responder_->targetForAction(action, sender);
    }
    // A plain QObject cannot redirect; walk on from it.
    for (QWResponderRef current = *this; current;) {
        if (current.responder_ != nullptr) {
            return current.responder_->targetForAction(action, sender);
        }
        if (action.isHandledBy(current)) {
            return current;
        }
        current = current.nextResponder();
    }
    return {};
}

namespace detail {

std::string selectorName(const std::type_info& tag) {
    // "kelvo::quiltwork::detail::MethodTag<&ns::Interface::method>", or for some signatures
    // "...MethodTag<&(ns::Interface::method(int) const)>": keep "ns::Interface::method".
    std::string name = demangledName(tag);
    const std::size_t open = name.find("<&");
    if (open == std::string::npos || name.back() != '>') {
        return name;
    }
    name = name.substr(open + 2, name.size() - open - 3);
    if (name.size() >= 2 && name.front() == '(' && name.back() == ')') {
        name = name.substr(1, name.size() - 2);
    }
    static const std::string anonymous = "(anonymous namespace)";
    for (std::size_t at = name.find('('); at != std::string::npos; at = name.find('(', at + 1)) {
        if (name.compare(at, anonymous.size(), anonymous) != 0) {
            name.erase(at);
            break;
        }
    }
    return name;
}

void logUnhandledAction(const QWSelector& action) {
    KELog("Quiltwork: no responder handles the action " + action.name());
}

} // namespace detail

} // namespace kelvo::quiltwork
