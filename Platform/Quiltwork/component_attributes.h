// View attributes that connect a mounted widget to its component: control actions, gestures, delegate
// forwarding and shown text. Each answers an entry for a QWViewAttributeValueMap.
//
// The messages these attributes send go to the component that is mounted on the widget when they are
// sent (so a reused widget speaks for its new component), and travel the responder chain from that
// component itself: a component may handle its own control actions.

#pragma once

#include "Quiltwork/gesture_recognizer.h"
#include "Quiltwork/responder.h"
#include "Quiltwork/view_configuration.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kelvo::quiltwork {

class QWComponent;

// An action that a widget sends on behalf of its component: a member function taking the sending
// component and then the `Extra` arguments.
template <class... Extra> class QWComponentActionOf {
  public:
    QWComponentActionOf() = default;

    template <auto Method> static QWComponentActionOf of() {
        QWComponentActionOf action;
        action.selector_ = &QWSelector::of<Method>();
        action.invoke_ = [](const QWResponderRef& target, const QWComponent& sender, Extra... extra) {
            QWInvokeAction<Method>(target, sender, extra...);
        };
        return action;
    }

    explicit operator bool() const { return selector_ != nullptr; }
    const QWSelector* selector() const { return selector_; }

    // Calls the first responder from `sender` itself up that handles the action; false (and a logged line)
    // when none does.
    bool send(const QWComponent& sender, Extra... extra) const;

  private:
    const QWSelector* selector_ = nullptr;
    void (*invoke_)(const QWResponderRef&, const QWComponent&, Extra...) = nullptr;
};

using QWComponentAction = QWComponentActionOf<>;
using QWComponentGestureAction = QWComponentActionOf<QWGestureRecognizer&>;

namespace detail {
// The target of `action` from `sender` itself up, or none (logged).
QWResponderRef componentActionTarget(const QWComponent& sender, const QWSelector& action);
} // namespace detail

template <class... Extra> bool QWComponentActionOf<Extra...>::send(const QWComponent& sender, Extra... extra) const {
    if (selector_ == nullptr) {
        return false;
    }
    const QWResponderRef target = detail::componentActionTarget(sender, *selector_);
    if (!target) {
        return false;
    }
    invoke_(target, sender, extra...);
    return true;
}

// Widgets with a control action of their own kind say how to hear it; the stock Qt controls need not
// (buttons: clicked; line edits: Return; combo boxes: an item chosen; sliders: a new value).
class QWControlActionSource {
  public:
    virtual ~QWControlActionSource();
    virtual QMetaObject::Connection connectControlAction(std::function<void()> handler) = 0;
};

// The widget's control action sends `action`.
QWViewAttributeValueMap::Entry QWComponentActionAttribute(QWComponentAction action);

// A recognizer made by `make` is attached to the widget (once per widget; a reused widget keeps it), set
// up by `setup`, and sends `action` whenever its state changes as the recognizer reports. The listed
// delegate questions (members of QWGestureRecognizerDelegate) are put to the nearest responder from the
// component up that answers them.
QWViewAttributeValueMap::Entry
QWComponentGestureAttribute(const std::string& recognizerClass, std::function<QWGestureRecognizer*()> make,
                            std::function<void(QWGestureRecognizer&)> setup, QWComponentGestureAction action,
                            std::vector<const QWSelector*> delegateSelectors = {});

template <class Recognizer>
QWViewAttributeValueMap::Entry
QWComponentGestureAttribute(std::function<void(QWGestureRecognizer&)> setup, QWComponentGestureAction action,
                            std::vector<const QWSelector*> delegateSelectors = {}) {
    return QWComponentGestureAttribute(
        typeid(Recognizer).name(), [] { return static_cast<QWGestureRecognizer*>(new Recognizer()); },
        std::move(setup), action, std::move(delegateSelectors));
}

// A single left click (the stock QWClickGestureRecognizer).
QWViewAttributeValueMap::Entry QWComponentClickGestureAttribute(QWComponentGestureAction action);

// Passes the listed messages that a widget sends to its delegate, data source or target on to the nearest
// responder, from the component mounted on the widget (or on the nearest widget around it) up, that
// handles them.
class QWComponentDelegateForwarder {
  public:
    explicit QWComponentDelegateForwarder(std::vector<const QWSelector*> selectors);

    void setView(QWidget* view);
    QWidget* view() const;

    bool isListed(const QWSelector& selector) const;
    // The responder that would receive the message, or none: unlisted, unmounted or unhandled.
    QWResponderRef targetFor(const QWSelector& selector) const;
    bool respondsTo(const QWSelector& selector) const { return static_cast<bool>(targetFor(selector)); }

    template <auto Method, class... Args> auto forward(Args&&... args) const {
        return QWInvokeAction<Method>(targetFor(QWSelector::of<Method>()), std::forward<Args>(args)...);
    }

  private:
    std::vector<const QWSelector*> selectors_;
    struct ViewLink;
    std::shared_ptr<ViewLink> view_;
};

// Widgets with delegates take forwarders through this, by the slot the attribute names ("setDelegate:",
// "setDataSource:", "setTarget:"); a null forwarder clears the slot.
class QWDelegatingView {
  public:
    virtual ~QWDelegatingView();
    virtual void setComponentDelegateForwarder(const std::string& slot,
                                               std::shared_ptr<QWComponentDelegateForwarder> forwarder) = 0;
};

// A widget that takes its text through this rather than through its "text" property: "setStringValue:"
// compares with shownText() and calls showText() with a different text (a label that paints a text it
// does not lay out until it is edited). Declared to Qt (Q_INTERFACES) so that finding it is a qobject_cast.
class QWTextShowingView {
  public:
    virtual ~QWTextShowingView();
    virtual QString shownText() const = 0;
    virtual void showText(const QString& text) = 0;
};

QWViewAttributeValueMap::Entry QWComponentDelegateAttribute(const std::string& slot,
                                                            std::vector<const QWSelector*> selectors);

} // namespace kelvo::quiltwork

Q_DECLARE_INTERFACE(kelvo::quiltwork::QWTextShowingView, "kelvo.quiltwork.QWTextShowingView")
