// KEConnectionDraggingTarget: where a connection being dragged would land: the surface under the pointer
// (the graph, or the layers panel), the patch, the port (0 for none) and the vector component (KENotFound
// for the whole port). The graph decides what a target means for the drag; the surfaces only report it.

#pragma once

#include "Model/KEEditorFocus.h"

#include <cstdint>
#include <memory>

class KEConnectionDraggingTarget;
using KEConnectionDraggingTargetRef = std::shared_ptr<const KEConnectionDraggingTarget>;

class KEConnectionDraggingTarget final {
    struct Passkey {};

  public:
    static KEConnectionDraggingTargetRef targetWithResponder(KEEditorResponder responder, std::uint64_t port,
                                                             std::uint64_t patch, std::uint64_t component);

    KEConnectionDraggingTarget(Passkey, KEEditorResponder responder, std::uint64_t port, std::uint64_t patch,
                               std::uint64_t component);

    KEEditorResponder responder() const { return responder_; }
    std::uint64_t port() const { return port_; }
    std::uint64_t patch() const { return patch_; }
    std::uint64_t component() const { return component_; }

    // Responder, port, patch and component all equal.
    bool isEqualToConnectionDraggingTarget(const KEConnectionDraggingTarget& other) const;
    // Both absent, or both present and equal.
    static bool isEqual(const KEConnectionDraggingTargetRef& a, const KEConnectionDraggingTargetRef& b);

  private:
    KEEditorResponder responder_;
    std::uint64_t port_;
    std::uint64_t patch_;
    std::uint64_t component_;
};
