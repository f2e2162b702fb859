#include "SharedViews/KEActionProxy.h"

#include "Outcome/KELog.h"

using kelvo::quiltwork::QWResponderRef;
using kelvo::quiltwork::QWSelector;

QWResponderRef KEActionProxy::targetForSelector(const QWSelector& selector) const {
    QWResponderRef target;
    if (object_) {
        const QWResponderRef first = object_.targetForAction(selector, object_);
        target = first ? first.targetForAction(selector, first) : QWResponderRef();
    }
    if (!target) {
        KELog("No responder handles the action " + selector.name() + "; it is dropped");
    }
    return target;
}
