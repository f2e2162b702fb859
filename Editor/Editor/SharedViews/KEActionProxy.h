// ke_sendAction: how components, controllers and views report what the user did to whoever handles it,
// with as many arguments as the action needs.
//
// The action is a member function of an action interface (see Quiltwork/responder.h). The search starts
// at the sender's next responder (the sender itself is never the target): that responder is asked for the
// target of the action, and the answer is asked once more, so that a responder that redirects the search
// to another object (which may redirect again) is followed. The target is called with the arguments and
// its result comes back: for a void action whether a target was found, for any other the result or
// nothing. An action that nothing handles is logged and dropped.
//
// Main thread only, like the responder chain.

#pragma once

#include "Quiltwork/responder.h"

#include <utility>

class KEActionProxy {
  public:
    // A proxy whose search starts at `object` (the sender's next responder).
    static KEActionProxy proxyForObject(const kelvo::quiltwork::QWResponderRef& object) { return KEActionProxy(object); }

    // The responder that a message with this selector goes to, or none.
    kelvo::quiltwork::QWResponderRef targetForSelector(const kelvo::quiltwork::QWSelector& selector) const;

    template <auto Method, class... Args> auto send(Args&&... args) const {
        const kelvo::quiltwork::QWResponderRef target =
            targetForSelector(kelvo::quiltwork::QWSelector::of<Method>());
        return kelvo::quiltwork::QWInvokeAction<Method>(target, std::forward<Args>(args)...);
    }

  private:
    explicit KEActionProxy(kelvo::quiltwork::QWResponderRef object) : object_(object) {}
    kelvo::quiltwork::QWResponderRef object_;
};

template <auto Method, class... Args> auto ke_sendAction(const kelvo::quiltwork::QWResponderRef& sender, Args&&... args) {
    return KEActionProxy::proxyForObject(sender.nextResponder()).send<Method>(std::forward<Args>(args)...);
}
