#include "Paneware/KEResponderChain.h"

#include "Quiltwork/responder.h"

using kelvo::quiltwork::QWResponderRef;

QObject* KENextResponder(QObject* responder) {
    if (responder == nullptr) {
        return nullptr;
    }
    std::vector<QWResponderRef> passed;
    for (QWResponderRef next = QWResponderRef(responder).nextResponder(); next; next = next.nextResponder()) {
        if (next.object() != nullptr) {
            return next.object();
        }
        // A link that is not a QObject; met twice, the chain runs in a circle without one.
        if (std::find(passed.begin(), passed.end(), next) != passed.end()) {
            return nullptr;
        }
        passed.push_back(next);
    }
    return nullptr;
}

std::vector<QObject*> ke_responderChain(QObject* responder) {
    return KEResponderChainOf(responder, KENextResponder);
}
