// KEValueScrubbingGestureRecognizer: the mouse gesture that scrubs a number. A press must be held for
// minimumPressDuration (0.18 s), moving no more than allowableMovement (20 by 20 points) meanwhile, before
// the gesture begins; a quicker drag fails it, and the press then reaches the view as it was (the
// recognizer delays primary button events until it fails). Once begun, every drag that moves adds its
// movement to the translation; the release ends the gesture.
//
// The begin timer comes from a KEScrubTimer, so that tests drive it by hand; the default runs on the Qt
// event loop. Event times are the events' own timestamps. Main thread only.

#pragma once

#include "Model/KEValue.h"

#include "Quiltwork/gesture_recognizer.h"

#include <QPointF>
#include <QSizeF>

#include <cstdint>
#include <functional>
#include <memory>

// A one-shot timer.
class KEScrubTimer {
  public:
    virtual ~KEScrubTimer() = default;
    // Replaces any pending shot.
    virtual void start(double seconds, std::function<void()> fire) = 0;
    virtual void cancel() = 0;
};

// On the Qt event loop.
std::unique_ptr<KEScrubTimer> KEMakeEventLoopScrubTimer();

// The stepping modifier flags (KEModifierFlags) of Qt's modifiers; Alt is Option.
std::uint32_t KEModifierFlagsFromQt(Qt::KeyboardModifiers modifiers);
// The flags of the modifier keys held now.
std::uint32_t KECurrentModifierFlags();

class KEValueScrubbingGestureRecognizer : public kelvo::quiltwork::QWGestureRecognizer {
  public:
    explicit KEValueScrubbingGestureRecognizer(Action action = {},
                                               std::unique_ptr<KEScrubTimer> timer = nullptr);
    ~KEValueScrubbingGestureRecognizer() override;

    double minimumPressDuration() const { return minimumPressDuration_; }
    void setMinimumPressDuration(double seconds) { minimumPressDuration_ = seconds; }
    QSizeF allowableMovement() const { return allowableMovement_; }
    void setAllowableMovement(QSizeF movement) { allowableMovement_ = movement; }
    // A slot in which an editor keeps the value its scrub started from; cleared on reset.
    const KEValueRef& initialValue() const { return initialValue_; }
    void setInitialValue(KEValueRef value) { initialValue_ = std::move(value); }

    // The view argument is ignored: the gesture's own totals. translation minus previousTranslation is
    // the movement of the last event.
    QPointF translationInView(const QWidget* view = nullptr) const;
    QPointF previousTranslationInView(const QWidget* view = nullptr) const;
    QPointF velocityInView(const QWidget* view = nullptr) const;
    // Sets the translation and the previous translation, and stops the velocity.
    void setTranslation(QPointF translation, const QWidget* view = nullptr);

    bool isBeginTimerPending() const { return timerPending_; }

    bool canPreventGestureRecognizer(const kelvo::quiltwork::QWGestureRecognizer& other) const override;
    void mouseDown(const kelvo::quiltwork::QWGestureEvent& event) override;
    void mouseDragged(const kelvo::quiltwork::QWGestureEvent& event) override;
    void mouseUp(const kelvo::quiltwork::QWGestureEvent& event) override;
    void reset() override;

  private:
    void beginTimerFired();
    void cancelBeginTimer();
    // Adds the event's movement when time has passed and it moved; true when it did.
    bool addMovement(const kelvo::quiltwork::QWGestureEvent& event);

    double minimumPressDuration_ = 0.18;
    QSizeF allowableMovement_{20, 20};
    KEValueRef initialValue_;
    QPointF pressLocation_;
    QPointF translation_;
    QPointF previousTranslation_;
    QPointF velocity_;
    double lastMovementTime_ = 0;
    bool timerPending_ = false;
    std::unique_ptr<KEScrubTimer> timer_;
};
