// KEComponentIndexPath: the address of one editable value on a surface: the surface that shows it, the patch
// and port it belongs to, the vector component (KENotFound for the whole port) and whether the port is an
// input. Value editors carry one and read the patch and port of their actions from it.

#pragma once

#include "Model/KEEditorFocus.h"

#include <cstdint>
#include <memory>

class KEComponentIndexPath;
using KEComponentIndexPathRef = std::shared_ptr<const KEComponentIndexPath>;

class KEComponentIndexPath final {
    struct Passkey {};

  public:
    static KEComponentIndexPathRef pathWithResponder(KEEditorResponder responder, std::uint64_t patch,
                                                     std::uint64_t port, std::uint64_t subport, bool isInput);
    // The whole port: subport KENotFound.
    static KEComponentIndexPathRef pathWithResponder(KEEditorResponder responder, std::uint64_t patch,
                                                     std::uint64_t port, bool isInput);

    KEComponentIndexPath(Passkey, KEEditorResponder responder, std::uint64_t patch, std::uint64_t port,
                         std::uint64_t subport, bool isInput);

    KEEditorResponder responder() const { return responder_; }
    std::uint64_t patch() const { return patch_; }
    std::uint64_t port() const { return port_; }
    std::uint64_t subport() const { return subport_; }
    bool isInput() const { return isInput_; }

    // All five fields equal.
    bool isEqualToComponentIndexPath(const KEComponentIndexPath& other) const;
    // Both absent, or both present and equal.
    static bool isEqual(const KEComponentIndexPathRef& a, const KEComponentIndexPathRef& b);

  private:
    KEEditorResponder responder_;
    std::uint64_t patch_;
    std::uint64_t port_;
    std::uint64_t subport_;
    bool isInput_;
};
