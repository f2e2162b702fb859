// KEPortValueComponentResponder: the actions with which port value editors report what the user did. An
// editor sends each through ke_sendAction, so it reaches the first object up the responder chain that
// implements this interface (the graph view, the layers panel, a layer port row, the canvas, the port
// inspector). Editors never change the model or the focus themselves: the receiver does, and the host
// rebuilds the editor from the new focus and value.
//
// Nine actions; the two that have a second form with more arguments are named apart (…Subport,
// …Component) so that each is one selector.
//
// The sender is the editor (null where a node sends for a value it edits by other means, such as a colour
// picked from a menu); `patch` and `port` come from the editor's index path.

#pragma once

#include "Quiltwork/component.h"

#include <cstdint>
#include <memory>

class KEValue;
using KEValueRef = std::shared_ptr<const KEValue>;

class KEPortValueComponentResponder {
  public:
    virtual ~KEPortValueComponentResponder() = default;

    // The user began editing the whole value: the receiver focuses it.
    virtual void valueDidBeginEditing(const kelvo::quiltwork::QWComponent* sender, std::uint64_t patch,
                                      std::uint64_t port) = 0;
    // The user began editing one vector component.
    virtual void valueDidBeginEditingSubport(const kelvo::quiltwork::QWComponent* sender, std::uint64_t patch,
                                             std::uint64_t port, std::uint64_t subport) = 0;
    // Editing should end (Return, Escape, a closed panel): the focus leaves the value.
    virtual void valueShouldEndEditing(const kelvo::quiltwork::QWComponent* sender, std::uint64_t patch,
                                       std::uint64_t port) = 0;
    // Tab (`forward`) or Shift-Tab: the receiver focuses the next editable value, if any.
    virtual void valueShouldSelectNextPortInDirection(const kelvo::quiltwork::QWComponent* sender,
                                                      bool forward, std::uint64_t patch,
                                                      std::uint64_t port) = 0;
    // A mouse scrub: the values sent in between make one undo step, under the left-right resize cursor.
    virtual void valueDidBeginScrubbing(const kelvo::quiltwork::QWComponent* sender, std::uint64_t patch,
                                        std::uint64_t port) = 0;
    virtual void valueDidEndScrubbing(const kelvo::quiltwork::QWComponent* sender, std::uint64_t patch,
                                      std::uint64_t port) = 0;
    // A new whole value; a null value changes nothing.
    virtual void valueComponentChanged(const kelvo::quiltwork::QWComponent* sender, const KEValueRef& value,
                                       std::uint64_t patch, std::uint64_t port) = 0;
    // A click on the label of vector component `index`.
    virtual void valueDidTapLabel(const kelvo::quiltwork::QWComponent* sender, std::uint64_t patch,
                                  std::uint64_t port, std::int64_t index) = 0;
    // One component of a vector changed, in the layer inspector or on the canvas: its number, the whole new
    // vector and the component's index.
    virtual void valueComponentChangedComponent(const kelvo::quiltwork::QWComponent* sender,
                                                double componentValue, const KEValueRef& value,
                                                std::uint64_t patch, std::uint64_t port,
                                                std::uint64_t componentIndex) = 0;
};
