#include "GraphCore/KEComponentIndexPath.h"

KEComponentIndexPathRef KEComponentIndexPath::pathWithResponder(KEEditorResponder responder,
                                                                std::uint64_t patch, std::uint64_t port,
                                                                std::uint64_t subport, bool isInput) {
    return std::make_shared<const KEComponentIndexPath>(Passkey{}, responder, patch, port, subport, isInput);
}

KEComponentIndexPathRef KEComponentIndexPath::pathWithResponder(KEEditorResponder responder,
                                                                std::uint64_t patch, std::uint64_t port,
                                                                bool isInput) {
    return pathWithResponder(responder, patch, port, KENotFound, isInput);
}

KEComponentIndexPath::KEComponentIndexPath(Passkey, KEEditorResponder responder, std::uint64_t patch,
                                           std::uint64_t port, std::uint64_t subport, bool isInput)
    : responder_(responder), patch_(patch), port_(port), subport_(subport), isInput_(isInput) {}

bool KEComponentIndexPath::isEqualToComponentIndexPath(const KEComponentIndexPath& other) const {
    return responder_ == other.responder_ && patch_ == other.patch_ && port_ == other.port_ &&
           subport_ == other.subport_ && isInput_ == other.isInput_;
}

bool KEComponentIndexPath::isEqual(const KEComponentIndexPathRef& a, const KEComponentIndexPathRef& b) {
    if (a == b) {
        return true;
    }
    return a && b && a->isEqualToComponentIndexPath(*b);
}
