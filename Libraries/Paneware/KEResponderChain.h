// The responder chain as a list, for debugging: an object, then its next responder, and so on to the end.
//
// The next responder is the one that component actions follow (Quiltwork's): a widget's is its parent
// widget, a window's is the application, which ends the chain; any other object's is its parent object,
// unless a responder of its own names another. Links that are not QObjects (components and their
// controllers) are passed over, so both chains end at the same object. Chains that pass through objects of
// their own give their rule for the next responder to KEResponderChainOf.

#pragma once

#include <QObject>

#include <algorithm>
#include <vector>

// `responder`, then `nextResponder(responder)`, and so on until it gives null; a responder met a second
// time ends the list, so a cycle cannot hang the caller.
template <class Responder, class NextResponder>
std::vector<Responder*> KEResponderChainOf(Responder* responder, NextResponder nextResponder) {
    std::vector<Responder*> chain;
    for (Responder* current = responder; current != nullptr; current = nextResponder(current)) {
        if (std::find(chain.begin(), chain.end(), current) != chain.end()) {
            break;
        }
        chain.push_back(current);
    }
    return chain;
}

// The next QObject up the responder chain from `responder` under the rule above; null at the end.
QObject* KENextResponder(QObject* responder);

// The chain of `responder` under that rule; empty for null.
std::vector<QObject*> ke_responderChain(QObject* responder);
