// KELayerHandlesView: the frame over one selected layer on the canvas with its eight handles (corners and
// edge midpoints). A drag on a handle resizes the layer, scales it with Alt held, or rotates it with Control
// held; the choice is made at the first drag and kept until the release. A resize keeps the aspect ratio
// while Shift is held: Shift is read at the first drag and whenever the modifier keys change during the
// drag, which counts as a step of its own even without a move. The view reports every step to its
// delegate, which edits; it edits nothing itself.
//
// The view's geometry is the layer's frame grown by half a handle on every side, so that the handles
// standing out of the frame can be pressed; `bounds()` is the frame itself. Only the visible handles take
// presses: everywhere else a press goes to what lies below. The frame line is drawn by the overlay below
// (a line drawn here would take the presses on it), in the colour this view's state gives: `borderColor()`,
// dimmed while the handles are hidden or one of them is dragged.
//
// Points and frames are in the coordinates of the view's parent. Main thread only.

#pragma once

#include "Canvas/KECanvasController.h"
#include "Model/KEGeometry.h"

#include <QColor>
#include <QCursor>
#include <QWidget>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

class KELayerHandlesView;

enum class KELayerHandleGesture { None, Resize, Scale, Rotate };

class KELayerHandlesViewDelegate {
  public:
    virtual ~KELayerHandlesViewDelegate() = default;
    // `rect`: the frame the drag gives; `aspectRatioRect`: the same drag keeping the aspect ratio, with
    // `keepAspectRatio` when Shift is held.
    virtual void handlesViewResize(KELayerHandlesView& view, KERect rect, KERect aspectRatioRect,
                                   bool keepAspectRatio, KECanvasGestureState state) = 0;
    virtual void handlesViewScale(KELayerHandlesView& view, double scale, KECanvasGestureState state) = 0;
    // Degrees since the drag began, clockwise positive.
    virtual void handlesViewRotate(KELayerHandlesView& view, double rotation, KECanvasGestureState state) = 0;
};

namespace KELayerHandles {

inline constexpr int kHandleCount = 8;
inline constexpr double kHandleSize = 10.0;
// 8 shows every allowed handle.
inline constexpr std::uint64_t kAllHandles = 8;

// The direction of handle `index`: −1 left or top, 1 right or bottom.
KEPoint directionForHandle(int index);
// Whether handle `index` may show for the sizable axes.
bool handleAllowed(int index, bool widthSizable, bool heightSizable);
// Whether the frame line is dimmed: while the handles are hidden or only one shows (it is dragged). Which
// axes are sizable plays no part: a frame without handles keeps its line.
bool borderDimmed(bool hideHandles, std::uint64_t showOnlyHandle);
// The frame line's colour: `oveCanvasLayerInactiveBorderColor` when dimmed, else `oveCanvasLayerBorderColor`.
QColor borderColor(bool dimmed);
// The handle's square, centred on its corner or edge midpoint of `bounds`.
KERect handleFrame(int index, const KERect& bounds);
// The frame a resize drag from `initial` to `current` gives the frame `initialFrame` when pulled by the
// handle of direction `direction`; a frame pulled over its opposite edge turns over rather than going
// negative.
KERect resizedFrame(const KERect& initialFrame, KEPoint direction, KEPoint initial, KEPoint current);
// The same drag keeping the aspect ratio of `initialFrame`: a corner scales by the smaller of the two
// ratios (the frame stays inside the one the pointer pulls), an edge handle by its own axis's ratio and
// scales the other side about its middle.
KERect aspectRatioFrame(const KERect& initialFrame, KEPoint direction, KEPoint initial, KEPoint current);
// Per axis (current − centre) / (initial − centre); the ratio of smaller magnitude wins, x on a tie; an axis
// without an initial offset does not count. 1 when neither axis counts.
double currentScale(KEPoint center, KEPoint initial, KEPoint current);
// The angle turned around `center` from `initial` to `current`, in degrees, clockwise on screen positive
// (y grows downwards); not wrapped.
double currentRotation(KEPoint center, KEPoint initial, KEPoint current);
// The gesture a drag starts with these modifiers: Control rotates, Alt scales, otherwise a resize.
KELayerHandleGesture gestureForModifiers(Qt::KeyboardModifiers modifiers);
// The cursor over handle `index`: a resize cursor ("Resize0" to "Resize3" by the handle's direction), or
// with the rotate modifier (Control) a rotate cursor ("Rotate0" to "Rotate7", counterclockwise from the
// right edge).
std::string cursorNameForHandle(int index, Qt::KeyboardModifiers modifiers);
// The cursor of that name, drawn once: a double arrow for a resize, a curved double arrow for a rotation,
// with its hot spot in the middle; the arrow cursor for an unknown name.
QCursor cursorNamed(const std::string& name);

} // namespace KELayerHandles

class KELayerHandleView final : public QWidget {
  public:
    KELayerHandleView(KELayerHandlesView& owner, int index);
    int index() const { return index_; }
    // The cursor shown over the handle now.
    const std::string& cursorName() const { return cursorName_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    // The resize or rotate cursor for the modifiers held.
    void updateCursor(Qt::KeyboardModifiers modifiers);

    KELayerHandlesView& owner_;
    const int index_;
    std::string cursorName_;
};

class KELayerHandlesView final : public QWidget {
  public:
    KELayerHandlesView(std::uint64_t layer, QWidget* parent = nullptr);
    ~KELayerHandlesView() override;

    std::uint64_t layer() const { return layer_; }
    // The layer's frame in the parent's coordinates.
    KERect bounds() const { return bounds_; }
    void setBounds(const KERect& bounds);

    bool hideHandles() const { return hideHandles_; }
    void setHideHandles(bool hide);
    bool widthSizable() const { return widthSizable_; }
    void setWidthSizable(bool sizable);
    bool heightSizable() const { return heightSizable_; }
    void setHeightSizable(bool sizable);
    std::uint64_t showOnlyHandle() const { return showOnlyHandle_; }
    void setShowOnlyHandle(std::uint64_t index);
    // The frame line as this view's state has it (see above).
    bool borderDimmed() const { return KELayerHandles::borderDimmed(hideHandles_, showOnlyHandle_); }
    QColor borderColor() const { return KELayerHandles::borderColor(borderDimmed()); }

    KELayerHandlesViewDelegate* delegate() const { return delegate_; }
    void setDelegate(KELayerHandlesViewDelegate* delegate) { delegate_ = delegate; }

    KELayerHandleView* handle(int index) const { return handles_[static_cast<std::size_t>(index)]; }
    bool handleVisible(int index) const;
    // The gesture under way, None between drags.
    KELayerHandleGesture gesture() const { return gesture_; }
    // Where the pointer of the drag under way last was, in the parent's coordinates.
    KEPoint pointer() const { return currentPoint_; }
    // Whether the resize under way keeps the aspect ratio (Shift at its first drag or its last modifier
    // change).
    bool maintainAspectRatio() const { return maintainAspectRatio_; }

  protected:
    // The modifier keys pressed and released during a drag.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    friend class KELayerHandleView;
    void relayout();
    // The view's own rectangle for the frame: grown by half a handle, and a pixel more right and down.
    QRect outerRect() const;
    void handlePressed(int index, QPointF parentPoint);
    void handleDragged(int index, QPointF parentPoint, Qt::KeyboardModifiers modifiers);
    void handleReleased(int index, QPointF parentPoint);
    void report(KECanvasGestureState state);
    void stopWatchingModifiers();

    const std::uint64_t layer_;
    KERect bounds_;
    bool hideHandles_ = false;
    bool widthSizable_ = false;
    bool heightSizable_ = false;
    std::uint64_t showOnlyHandle_ = KELayerHandles::kAllHandles;
    KELayerHandlesViewDelegate* delegate_ = nullptr;
    std::array<KELayerHandleView*, KELayerHandles::kHandleCount> handles_{};

    // The drag under way.
    KELayerHandleGesture gesture_ = KELayerHandleGesture::None;
    int dragHandle_ = -1;
    bool pressed_ = false;
    KEPoint initialPoint_;
    KEPoint currentPoint_;
    KERect initialFrame_;
    KEPoint center_;
    bool maintainAspectRatio_ = false;
    Qt::KeyboardModifiers modifiers_;
    bool watchingModifiers_ = false;
};
