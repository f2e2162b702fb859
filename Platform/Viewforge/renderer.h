// KRRenderer: steps an engine through its KRRendererEngineBridge and draws every frame into an image, its
// output view, for a simulated screen of a size in points and a scale in pixels per point.
//
// renderFrame() makes one frame on the calling thread: the bridge sends the input and steps the engine,
// the layers that come back are laid out (layer_tree.h), particles advance by the engine's frames since
// the last one (a sixtieth of a second each), and the painter draws them (painter.h) together with the
// callout of the hovered layer. A running renderer (startRunning) does that sixty times a second on a
// thread of its own, drawing each frame while the one before is on screen and putting it out on the beat
// of a steady clock, so that frames come evenly however long each took to draw. Points, rectangles and hit
// tests use the last drawn frame, in output-view points (geometry.h gives every coordinate rule).
//
// The delegate hears of every drawn frame and of changes of the browser chrome; the text-input delegate
// hears when a text input gains, changes or loses the keyboard focus (the engine's text-input status).
// Their calls run on the delegate queue when one is set (the editor sets its main queue), else on the
// thread that draws. Everything else may be called from any thread.
//
// A frame whose layers, screen and settings are those of the picture out, and whose picture moves on by
// nothing else (no particles, no video, no picture still loading), is not drawn again: it keeps the
// picture out, whose number (outputPicture) then stays the same, and is still told as a frame. A frame
// drawn after the picture out, with the same screen and settings, also says where its picture can differ
// from that one (picture_damage.h), so that a view repaints only that part; the renderer itself repaints
// only that part, with what the picture it draws into (an older one) lacks of it (KRPainter::paintWithin),
// where the layers there allow. When the engine also answers that it is at rest (paused, or nothing can
// change until something from outside does), a running renderer draws no more frames until woken (see
// wake()).
//
// The renderer type only names the renderer; every type draws the same way here.

#pragma once

#include "Viewforge/geometry.h"
#include "Viewforge/image.h"
#include "Viewforge/layer_tree.h"

#include "Wire/renderer_records.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace kelvo::dispatch {
class Queue;
}

namespace kelvo::viewforge {

class KRImage;
class KRRenderer;
class KRRendererEngineBridge;

// The renderer type of the viewers and the canvas.
extern const char* const KRRendererTypeCoreAnimation;

// What a browser-style chrome around the screen shows.
struct KRRendererInfo {
    bool showBrowserChrome = false;
    std::string addressBarText;
    bool enableBackButton = false;
    bool enableForwardButton = false;
    bool operator==(const KRRendererInfo&) const = default;
};

// A picture put out and its number: 0 before the first, then one more for each picture that differs
// from the one before.
struct KRRendererPicture {
    std::shared_ptr<const KRImage> image;
    std::uint64_t number = 0;
    // Every pixel is opaque: drawn over an opaque background colour, which drawing over keeps opaque.
    bool opaque = false;
    // When known, what changed since the picture out before it, numbered `changedSince`: outside the
    // rectangles `changed` (of this picture's pixels) the two are the same. 0 when not known: then every
    // pixel may differ (as for the first picture; the picture numbered 0 is the empty one).
    std::uint64_t changedSince = 0;
    std::shared_ptr<const std::vector<KRPixelRect>> changed = nullptr;
};

class KRRendererDelegate {
  public:
    virtual ~KRRendererDelegate();
    virtual void rendererUpdatedInfo(KRRenderer& renderer, const KRRendererInfo& info) = 0;
    // After every drawn frame: how long drawing took (seconds) and the frame's number.
    virtual void rendererDidRenderTime(KRRenderer& renderer, double seconds, std::int64_t frameNumber) = 0;
};

class KRRendererTextInputDelegate {
  public:
    virtual ~KRRendererTextInputDelegate();
    virtual void rendererBeganTextEditing(KRRenderer& renderer, const std::string& text, bool multiLine,
                                          std::int64_t keyboardType, std::uint64_t layerId,
                                          std::uint64_t loopIndex) = 0;
    virtual void rendererUpdateEditingText(KRRenderer& renderer, const std::string& text, std::uint64_t layerId,
                                           std::uint64_t loopIndex) = 0;
    virtual void rendererEndedTextEditing(KRRenderer& renderer, std::uint64_t layerId, std::uint64_t loopIndex) = 0;
};

class KRRenderer {
  public:
    static std::unique_ptr<KRRenderer> rendererWithType(std::string type, std::shared_ptr<KRRendererEngineBridge> bridge);

    ~KRRenderer(); // stops running
    KRRenderer(const KRRenderer&) = delete;
    KRRenderer& operator=(const KRRenderer&) = delete;

    // Delegates are not owned and must outlive the renderer or be unset first.
    void setDelegate(KRRendererDelegate* delegate);
    void setTextInputDelegate(KRRendererTextInputDelegate* delegate);
    // Where delegate calls run; not owned. Null runs them on the drawing thread.
    void setDelegateQueue(dispatch::Queue* queue);

    void setScreenSize(KRSize size);
    KRSize screenSize() const;
    void setScreenScale(double scale);
    double screenScale() const;
    // The scale the picture is drawn at, in pixels per point, when it is below the screen scale: a viewer
    // showing the screen smaller asks for the pixels it shows and no more are drawn. 0, the default, draws
    // at the screen scale (recordings, which keep every pixel).
    void setPictureScale(double scale);
    double pictureScale() const;
    void setCalloutColor(engine::FloatVec4 colour);
    // Shown wherever no layer draws (opaque black unless set); a clear colour leaves it transparent.
    void setTransparentBackgroundColor(engine::FloatVec4 colour);
    void setCalloutLayer(std::uint64_t layerId);

    void startRunning();
    void stopRunning();
    // A running renderer whose engine is at rest and whose picture repeats (a still or paused prototype)
    // stops asking for frames until its input or a setting changes, looking again on its own once a
    // second; wake() makes it draw frames again now (the graph or a value changes in the engine). After a
    // wake it draws half a second of frames before it may rest again.
    void wake();
    // Whether it may rest at all (it may unless told otherwise): a recording that times its pictures by the
    // frames drawn keeps every frame.
    void setMayRest(bool mayRest);
    bool isRunning() const;
    // Makes and draws one frame now, on the calling thread.
    void renderFrame();

    // The last drawn picture, screen size times the scale it was drawn at (see setPictureScale); an empty
    // image before the first frame.
    std::shared_ptr<const KRImage> outputImage() const;
    // The same with its number, read together.
    KRRendererPicture outputPicture() const;
    // The number of the picture out, without taking the picture.
    std::uint64_t outputPictureNumber() const;
    // The last drawn frame's layers.
    std::shared_ptr<const KRLayerTree> lastTree() const;
    const std::string& rendererType() const { return type_; }
    const std::shared_ptr<KRRendererEngineBridge>& bridge() const { return bridge_; }
    // The number the next drawn frame carries: 0 for the first.
    std::int64_t nextFrameNumber() const;

    // Geometry of the last drawn frame, in output-view points; layer 0 is the screen. Instances that are
    // not there give the zero point or the zero rectangle.
    KRPoint convertPoint(KRPoint point, std::uint64_t layerId, std::uint64_t loopIndex) const;
    KRRect convertRect(KRRect rect, std::uint64_t layerId, std::uint64_t loopIndex) const;
    KRRect boundingRectForLayerPatches(std::span<const std::uint64_t> layerIds) const;
    KRRect boundingRectForLayerPatch(std::uint64_t layerId, std::uint64_t loopIndex) const;
    std::vector<KRHitResult> hitLayerAndInteractiveAncestorsForPoint(KRPoint point) const;
    std::vector<KRHitResult> hoveredLayerAndAncestorsForPoint(KRPoint point) const;
    std::vector<KRHitResult> hitTestLayerPatchAndAncestorsForEditing(KRPoint point, std::uint64_t parentLayer,
                                                                     std::uint64_t loopIndex,
                                                                     const KRLayerTree::LayerTest& test) const;
    std::vector<std::vector<KRHitResult>> hitTestLayerPatchAndAncestorsForEditingInRect(
        KRRect rect, std::uint64_t parentLayer, std::uint64_t loopIndex, const KRLayerTree::LayerTest& test) const;

  private:
    struct State;
    KRRenderer(std::string type, std::shared_ptr<KRRendererEngineBridge> bridge);

    const std::string type_;
    const std::shared_ptr<KRRendererEngineBridge> bridge_;
    std::shared_ptr<State> state_; // shared with queued delegate calls, which outlive nothing they need
};

} // namespace kelvo::viewforge
