// KECanvasRenderComponent: the on-screen face of one canvas state. It shows the last picture of the
// state's live screen (the canvas controller's KECanvasStateRenderer for that state), is exactly the size
// of the device's screen in points, so its own coordinates are the screen's output-view points, and turns
// the presses on it into the canvas's pointer routing: a click (begun at the press, ended at a release that
// stayed put), a double click and a drag, each with its gesture state. Image, video, sound and model files
// dropped on it become layers of its state where they were dropped; with Alt held they stay live.
//
// The click recognizes together with the drag (a press that becomes a drag has begun a click), and the
// double click together with the click; no other pair. A drag that starts with Alt held moves copies.
//
// The controller keeps the components of its states to convert points between the canvas and a state's
// screen. Main thread only.

#pragma once

#include "Quiltwork/gesture_recognizer.h"

#include "Paneware/KEDragDestinationView.h"
#include "SharedViews/KEShownPicture.h"

#include <QFont>
#include <QPointer>
#include <QRect>

#include <cstdint>

class KECanvasController;
class QLineEdit;
class KEDragGestureRecognizer;
class KECanvasClickGestureRecognizer;
class KEDoubleClickGestureRecognizer;

enum class KECanvasRenderRecognizer { Click, Drag, DoubleClick };

class KECanvasRenderComponent final : public KEDragDestinationView,
                                      private kelvo::quiltwork::QWGestureRecognizerDelegate {
  public:
    KECanvasRenderComponent(KECanvasController& canvas, std::uint64_t state, QWidget* parent = nullptr);
    ~KECanvasRenderComponent() override;

    std::uint64_t state() const { return state_; }
    // The state's renderer, or none while its universe is on its way.
    kelvo::viewforge::KRRenderer* renderer() const;

    // Whether a recognizer of `asked` may recognize together with one of `other` (ordered pairs).
    static bool recognizesTogether(KECanvasRenderRecognizer asked, KECanvasRenderRecognizer other);

    // Follows the device's screen size; repaints.
    void screenChanged();
    // The canvas's magnification: the component is the screen's size times it, and its own coordinates
    // divided by it are the screen's points.
    double displayScale() const { return displayScale_; }
    void setDisplayScale(double scale);
    // A new frame was drawn: repaints when its picture is not the one shown, only where it changed when the
    // renderer says so against that one.
    void rendererDidDraw();

    // The text field over a text layer being edited: typing writes the layer's text, Return or Escape ends
    // the editing. `frame` and `fontSize` in the screen's points (they follow the magnification, also while
    // the text is edited), the font's size aside; an empty `text` shows "Type something".
    void showTextEditor(std::uint64_t layer, const QRect& frame, const QString& text, const QFont& font,
                        double fontSize);
    void hideTextEditor();
    QLineEdit* textEditor() const { return textEditor_; }

    KECanvasClickGestureRecognizer* clickRecognizer() const { return click_; }
    KEDragGestureRecognizer* dragRecognizer() const { return drag_; }
    KEDoubleClickGestureRecognizer* doubleClickRecognizer() const { return doubleClick_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void acceptDraggedImages(const QStringList& paths, QPointF point) override;
    void acceptDraggedVideos(const QStringList& paths, QPointF point) override;
    void acceptDraggedSounds(const QStringList& paths, QPointF point) override;
    void acceptDraggedModels(const QStringList& paths, QPointF point) override;

  private:
    friend class KECanvasController;
    bool gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(
        kelvo::quiltwork::QWGestureRecognizer& recognizer, kelvo::quiltwork::QWGestureRecognizer& other) override;
    KECanvasRenderRecognizer kindOf(const kelvo::quiltwork::QWGestureRecognizer& recognizer) const;

    void clicked(kelvo::quiltwork::QWGestureRecognizer& recognizer);
    void doubleClicked(kelvo::quiltwork::QWGestureRecognizer& recognizer);
    void dragged(kelvo::quiltwork::QWGestureRecognizer& recognizer);
    void dropped(const QStringList& paths, std::uint8_t type, QPointF point);

    QPointer<KECanvasController> canvas_;
    const std::uint64_t state_;
    KECanvasClickGestureRecognizer* click_ = nullptr;
    KEDragGestureRecognizer* drag_ = nullptr;
    KEDoubleClickGestureRecognizer* doubleClick_ = nullptr;
    double displayScale_ = 1.0;
    // The picture to show, and the renderer it came from: a new renderer numbers its pictures anew. A new
    // picture is taken when the component hears of it and repaints where it changed; every repaint
    // until the next shows it, so that the parts not yet repainted always show the picture taken before,
    // which differs from it only in the parts asked for.
    kelvo::viewforge::KRRendererPicture pending_;
    const kelvo::viewforge::KRRenderer* pictureRenderer_ = nullptr;
    KEShownPicture picture_; // the picture as last painted
    // The component's size in device pixels, which the picture is shown at.
    QSize shownPixels(double ratio) const;
    // A point in the component's coordinates as the screen's points.
    QPointF screenPoint(QPointF local) const { return local / displayScale_; }
    bool dragDuplicates_ = false;
    bool dropIsLive_ = false;
    void placeTextEditor();
    QLineEdit* textEditor_ = nullptr;
    std::uint64_t textEditorLayer_ = 0;
    QRect textEditorFrame_;
    QFont textEditorFont_;
    double textEditorFontSize_ = 12.0;
};
