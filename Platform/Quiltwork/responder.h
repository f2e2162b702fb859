// The responder chain of component screens. A mounted component's next responder is its controller, if
// it has one, then the component that contains it, and so on up to the root component, whose next
// responder is the widget the tree is mounted in; from there the chain follows the widget's ancestors to
// its window, and the window's next responder is the application.
//
// An action is a member function of an interface (one small abstract class per family of actions, such as
// a value editor's "value changed" and "began editing"). A responder handles an action when it implements
// that interface; a selector names the action at run time. Sending an action looks for the first responder
// from a starting point up that handles it and calls the member function there with the arguments given.
//
// Any QObject takes part (widgets, windows, the application); other objects take part by deriving from
// QWResponder (components, controllers). A responder may redirect the search by overriding
// targetForAction. Main thread only, like the objects in the chain.

#pragma once

#include <QObject>

#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <utility>

namespace kelvo::quiltwork {

class QWResponderRef;
class QWSelector;

class QWResponder {
  public:
    virtual ~QWResponder();

    // The next object up the chain, or none at its end. The default, for a responder that is also a
    // QObject, is the QObject's default (see QWResponderRef); for any other, none.
    virtual QWResponderRef nextResponder() const;

    // The first object from this one up that handles `action`, or none: this object when it handles it,
    // otherwise its next responder's answer. Override to redirect the search.
    virtual QWResponderRef targetForAction(const QWSelector& action, const QWResponderRef& sender) const;

  protected:
    QWResponder() = default;
    QWResponder(const QWResponder&) = default;
    QWResponder& operator=(const QWResponder&) = default;
};

// One link of the chain: a QWResponder, a QObject, or an object that is both. Holds no ownership.
class QWResponderRef {
  public:
    QWResponderRef() = default;
    QWResponderRef(const QWResponder* responder);
    QWResponderRef(QObject* object);

    explicit operator bool() const { return responder_ != nullptr || object_ != nullptr; }
    bool operator==(const QWResponderRef& other) const {
        return responder_ == other.responder_ && object_ == other.object_;
    }

    QWResponder* responder() const { return responder_; }
    QObject* object() const { return object_; }

    // The responder's own next responder. For a plain QObject: a widget's parent widget; a window's (and
    // a widget without parent's) is the application; the application's is none; any other object's is its
    // parent object.
    QWResponderRef nextResponder() const;
    QWResponderRef targetForAction(const QWSelector& action, const QWResponderRef& sender) const;

    // This object as the interface, or null when it does not implement it.
    template <class Interface> Interface* as() const {
        if (responder_ != nullptr) {
            if (auto* found = dynamic_cast<Interface*>(responder_)) {
                return found;
            }
        }
        return object_ != nullptr ? dynamic_cast<Interface*>(object_) : nullptr;
    }

  private:
    QWResponder* responder_ = nullptr;
    QObject* object_ = nullptr;
};

namespace detail {

template <class Method> struct MethodTraits;
template <class C, class R, class... P> struct MethodTraits<R (C::*)(P...)> {
    using Class = C;
    using Result = R;
};
template <class C, class R, class... P> struct MethodTraits<R (C::*)(P...) const> {
    using Class = C;
    using Result = R;
};
template <class C, class R, class... P> struct MethodTraits<R (C::*)(P...) noexcept> {
    using Class = C;
    using Result = R;
};
template <class C, class R, class... P> struct MethodTraits<R (C::*)(P...) const noexcept> {
    using Class = C;
    using Result = R;
};

template <auto Method> struct MethodTag {};

template <auto Method> bool respondsTo(const QWResponderRef& responder) {
    return responder.as<typename MethodTraits<decltype(Method)>::Class>() != nullptr;
}

// "Interface::method" from a method tag's type.
std::string selectorName(const std::type_info& tag);

void logUnhandledAction(const QWSelector& action);

} // namespace detail

// An action at run time: which member function, and whether a responder handles it. Selectors of the same
// member function are equal, across libraries.
class QWSelector {
  public:
    template <auto Method> static const QWSelector& of() {
        static const QWSelector selector(typeid(detail::MethodTag<Method>), &detail::respondsTo<Method>);
        return selector;
    }

    bool isHandledBy(const QWResponderRef& responder) const { return responder && respondsTo_(responder); }
    // "Interface::method", for messages.
    std::string name() const { return detail::selectorName(*tag_); }

    bool operator==(const QWSelector& other) const { return std::type_index(*tag_) == *other.tag_; }

  private:
    QWSelector(const std::type_info& tag, bool (*respondsTo)(const QWResponderRef&))
        : tag_(&tag), respondsTo_(respondsTo) {}

    const std::type_info* tag_;
    bool (*respondsTo_)(const QWResponderRef&);
};

// What sending an action of result type R answers: for a void action, whether a responder handled it; for
// any other, the handler's result, or nothing when none did.
template <class R> using QWActionResult = std::conditional_t<std::is_void_v<R>, bool, std::optional<R>>;

// Calls `Method` on `target` with the arguments, when the target handles it.
template <auto Method, class... Args>
QWActionResult<typename detail::MethodTraits<decltype(Method)>::Result> QWInvokeAction(const QWResponderRef& target,
                                                                                     Args&&... args) {
    using Traits = detail::MethodTraits<decltype(Method)>;
    using Result = typename Traits::Result;
    auto* receiver = target.as<typename Traits::Class>();
    if constexpr (std::is_void_v<Result>) {
        if (receiver == nullptr) {
            return false;
        }
        std::invoke(Method, receiver, std::forward<Args>(args)...);
        return true;
    } else {
        if (receiver == nullptr) {
            return std::nullopt;
        }
        return std::optional<Result>(std::invoke(Method, receiver, std::forward<Args>(args)...));
    }
}

// Sends an action from `sender` up the chain: the first responder from the sender's next responder up
// (never the sender itself) that handles `Method` is called with the arguments. An action nobody handles
// is logged and dropped.
template <auto Method, class... Args> auto QWComponentActionSend(const QWResponderRef& sender, Args&&... args) {
    const QWSelector& action = QWSelector::of<Method>();
    const QWResponderRef start = sender.nextResponder();
    const QWResponderRef target = start ? start.targetForAction(action, sender) : QWResponderRef();
    if (!target) {
        detail::logUnhandledAction(action);
    }
    return QWInvokeAction<Method>(target, std::forward<Args>(args)...);
}

} // namespace kelvo::quiltwork
