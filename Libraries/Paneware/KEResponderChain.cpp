#include "Paneware/KEResponderChain.h"

#include <QWidget>

QObject* KENextResponder(QObject* responder) {
    if (responder == nullptr) {
        return nullptr;
    }
    if (responder->isWidgetType()) {
        return static_cast<QWidget*>(responder)->parentWidget();
    }
    return responder->parent();
}

std::vector<QObject*> ke_responderChain(QObject* responder) {
    return KEResponderChainOf(responder, KENextResponder);
}
