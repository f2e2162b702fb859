// KEGraphComponentValueResponder: the actions that port value editors send up the responder chain, as a
// surface that edits port values in place (the patch graph, the canvas overlay) answers them. The sender is
// the editor (null where a node sends an action for a value it edits by other means, such as a colour
// picked from a menu); `patch` and `port` come from the editor's index path.

#pragma once

#include "Quiltwork/component.h"

#include <cstdint>
#include <memory>

class KEValue;
using KEValueRef = std::shared_ptr<const KEValue>;

class KEGraphComponentValueResponder {
  public:
    virtual ~KEGraphComponentValueResponder() = default;

    // The user began editing the whole value, or one vector component of it.
    virtual void valueDidBeginEditing(const kelvo::quiltwork::QWComponent* sender, std::uint64_t patch,
                                      std::uint64_t port) = 0;
    virtual void valueDidBeginEditing(const kelvo::quiltwork::QWComponent* sender, std::uint64_t patch,
                                      std::uint64_t port, std::uint64_t subport) = 0;
    // Editing should end (Return, Escape, a closed panel).
    virtual void valueShouldEndEditing(const kelvo::quiltwork::QWComponent* sender, std::uint64_t patch,
                                       std::uint64_t port) = 0;
    // Tab (`forward`) or Shift-Tab.
    virtual void valueShouldSelectNextPortInDirection(const kelvo::quiltwork::QWComponent* sender,
                                                      bool forward, std::uint64_t patch,
                                                      std::uint64_t port) = 0;
    // A scrub gesture: the values sent in between make one undo step.
    virtual void valueDidBeginScrubbing(const kelvo::quiltwork::QWComponent* sender, std::uint64_t patch,
                                        std::uint64_t port) = 0;
    virtual void valueDidEndScrubbing(const kelvo::quiltwork::QWComponent* sender, std::uint64_t patch,
                                      std::uint64_t port) = 0;
    // A new whole value; a null value changes nothing.
    virtual void valueComponentChanged(const kelvo::quiltwork::QWComponent* sender, const KEValueRef& value,
                                       std::uint64_t patch, std::uint64_t port) = 0;
};
