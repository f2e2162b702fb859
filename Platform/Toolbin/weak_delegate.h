// WeakDelegate: a delegate slot that does not keep its delegate alive.
//
// A delegate that is also a QObject is forgotten the moment it is destroyed, so the holder never calls a
// dead object. Any other delegate cannot be watched: it must clear the slot (set(nullptr)) before it goes.
// Main thread only, like the QObjects it watches.

#pragma once

#include <QObject>
#include <QPointer>

namespace kelvo::toolbin {

template <class Delegate> class WeakDelegate {
  public:
    WeakDelegate() = default;

    // The delegate, or null when there is none or when a QObject delegate has been destroyed.
    Delegate* get() const {
        if (watched_ && object_.isNull()) {
            return nullptr;
        }
        return delegate_;
    }

    void set(Delegate* delegate) {
        delegate_ = delegate;
        object_ = dynamic_cast<QObject*>(delegate);
        watched_ = !object_.isNull();
    }

  private:
    Delegate* delegate_ = nullptr;
    QPointer<QObject> object_;
    bool watched_ = false;
};

} // namespace kelvo::toolbin
