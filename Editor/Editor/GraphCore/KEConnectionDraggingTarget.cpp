#include "GraphCore/KEConnectionDraggingTarget.h"

KEConnectionDraggingTargetRef KEConnectionDraggingTarget::targetWithResponder(KEEditorResponder responder,
                                                                              std::uint64_t port,
                                                                              std::uint64_t patch,
                                                                              std::uint64_t component) {
    return std::make_shared<const KEConnectionDraggingTarget>(Passkey{}, responder, port, patch, component);
}

KEConnectionDraggingTarget::KEConnectionDraggingTarget(Passkey, KEEditorResponder responder,
                                                       std::uint64_t port, std::uint64_t patch,
                                                       std::uint64_t component)
    : responder_(responder), port_(port), patch_(patch), component_(component) {}

bool KEConnectionDraggingTarget::isEqualToConnectionDraggingTarget(
    const KEConnectionDraggingTarget& other) const {
    return responder_ == other.responder_ && port_ == other.port_ && patch_ == other.patch_ &&
           component_ == other.component_;
}

bool KEConnectionDraggingTarget::isEqual(const KEConnectionDraggingTargetRef& a,
                                         const KEConnectionDraggingTargetRef& b) {
    if (a == b) {
        return true;
    }
    return a && b && a->isEqualToConnectionDraggingTarget(*b);
}
