#include "Viewforge/renderer.h"

#include "Viewforge/engine_bridge.h"
#include "Viewforge/image.h"
#include "Viewforge/media_store.h"
#include "Viewforge/painter.h"
#include "Viewforge/particles.h"
#include "Viewforge/picture_damage.h"

#include "Dispatch/queue.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace kelvo::viewforge {

const char* const KRRendererTypeCoreAnimation = "CoreAnimation";

KRRendererDelegate::~KRRendererDelegate() = default;
KRRendererTextInputDelegate::~KRRendererTextInputDelegate() = default;

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kEngineFramesPerSecond = 60.0;
constexpr auto kFrameInterval = std::chrono::microseconds(16667);
// How often a resting renderer looks again on its own, for changes no one announces to it (the graph or a
// value edited in the engine, a delivery).
constexpr auto kRestInterval = std::chrono::milliseconds(1000);
// Frames drawn after a wake before the renderer may rest again: what woke it (an edit, a touch) may reach
// the engine's frames only a few frames later.
constexpr int kFramesAwake = 30;

int pixelsFor(double points, double scale) {
    const double pixels = std::ceil(points * scale);
    return std::isfinite(pixels) ? static_cast<int>(std::clamp(pixels, 0.0, static_cast<double>(kKRMaxImageSide))) : 0;
}

KRRendererInfo infoOf(const engine::RendererBrowserInfo& browser) {
    return {browser.enabled, browser.url, browser.backEnabled, browser.forwardEnabled};
}

} // namespace

struct KRRenderer::State {
    explicit State(KRResourceSource* resources) : media(resources), painter(media, particles) {}

    // Settings.
    mutable std::mutex settingsMutex;
    KRSize screenSize{375.0, 667.0};
    double screenScale = 2.0;
    double pictureScale = 0.0;
    engine::FloatVec4 calloutColor{0.0, 0.5, 1.0, 1.0};
    engine::FloatVec4 backgroundColor{0.0, 0.0, 0.0, 1.0};
    std::uint64_t calloutLayer = 0;

    // Delegates and the renderer they are told about; the renderer clears `owner` when it goes.
    std::recursive_mutex delegateMutex;
    KRRenderer* owner = nullptr;
    KRRendererDelegate* delegate = nullptr;
    KRRendererTextInputDelegate* textInputDelegate = nullptr;
    dispatch::Queue* delegateQueue = nullptr;

    // Drawing: one frame at a time. Each drawn frame takes the next sequence; one drawn before the frame
    // last shown is never shown.
    std::mutex frameMutex;
    KRMediaStore media;
    KRParticleSystems particles;
    KRPainter painter;
    std::shared_ptr<KRImage> back;
    std::uint64_t backSequence = 0; // the frame whose picture `back` holds; 0 when none is known
    // Where the last few painted frames' pictures differ from the picture painted before each, newest
    // last: a picture kept to draw into, older than the last, is brought up to date by repainting them.
    struct Change {
        std::uint64_t sequence = 0;
        std::uint64_t since = 0;
        std::shared_ptr<const std::vector<KRPixelRect>> rects; // none: not known
    };
    static constexpr std::size_t kChangesKept = 4;
    std::vector<Change> changes;
    // What the last drawn picture was drawn from, to know a frame that would draw it again, and where the
    // next picture differs from it; the frame that drew it.
    std::shared_ptr<const KRLayerTree> paintedTree;
    // The serial the engine in this process handed paintedTree's hierarchy over with; 0: none.
    std::uint64_t paintedHandedSerial = 0;
    KRPainter::Options paintedOptions;
    bool paintedRepeats = false;
    std::uint64_t paintedSequence = 0;
    KRPictureDamage damage;
    double lastDrawSeconds = 0.0;
    std::optional<std::int64_t> lastEngineFrame;
    std::uint64_t drawnCount = 0;
    std::uint64_t shownSequence = 0;
    KRRendererInfo info;
    engine::RendererTextInputStatus textStatus;

    // What readers see.
    mutable std::mutex outputMutex;
    std::shared_ptr<const KRImage> output = std::make_shared<const KRImage>();
    bool outputOpaque = false;
    std::uint64_t outputSequence = 0; // of the frame that drew the picture out; 0 for the empty one
    std::uint64_t outputChangedSince = 0;
    std::shared_ptr<const std::vector<KRPixelRect>> outputChanged;
    std::shared_ptr<const KRLayerTree> tree = std::make_shared<const KRLayerTree>();
    std::int64_t nextFrameNumber = 0;
    std::uint64_t pictureNumber = 0;

    // Running.
    std::mutex runMutex;
    std::condition_variable wake;
    bool running = false;
    bool wakeRequested = false; // something changed since the last frame was begun
    int framesAwake = 0;        // frames still to draw before resting
    bool mayRest = true;
    std::thread clock;

    // A frame drawn and not yet shown.
    struct Drawn {
        std::uint64_t sequence = 0;
        std::shared_ptr<KRImage> image; // none when the frame repeats the picture before it
        bool opaque = false;            // the image's every pixel
        // Where the image differs from the picture of the frame numbered `changedSince` (0: not known).
        std::uint64_t changedSince = 0;
        std::shared_ptr<const std::vector<KRPixelRect>> changed;
        std::shared_ptr<const KRLayerTree> tree;
        double drawSeconds = 0.0;
        KRRendererInfo info;
        engine::RendererTextInputStatus textStatus;
        bool textIsEcho = false; // the text is what was last typed into the field
        // The engine is at rest and the picture moves on by nothing else: the next frame would be this one.
        bool rest = false;
    };

    // Steps the engine and draws the frame it gives.
    Drawn draw(KRRendererEngineBridge* bridge);
    // Puts a drawn frame out for readers and tells the delegates, unless a later frame is out already.
    void show(Drawn frame, const std::shared_ptr<State>& self);
    // Takes back a frame that will not be shown, keeping its picture to draw into.
    void discard(Drawn frame);
    // Keeps a picture, that of the frame numbered `sequence`, to draw the next frame into, unless one is
    // kept already (frameMutex held).
    void keepToDrawInto(std::shared_ptr<KRImage> image, std::uint64_t sequence) {
        if (back == nullptr) {
            back = std::move(image);
            backSequence = sequence;
        }
    }
    // Where the last painted picture differs from that of the frame numbered `sequence`, as far as the
    // changes kept tell (frameMutex held).
    std::optional<std::vector<KRPixelRect>> changedSince(std::uint64_t sequence, int width, int height) const {
        std::vector<KRPixelRect> rects;
        std::uint64_t at = paintedSequence;
        for (std::size_t steps = 0; at != sequence; ++steps) {
            const auto change = std::ranges::find(changes, at, &Change::sequence);
            if (steps == changes.size() || change == changes.end() || change->rects == nullptr) {
                return std::nullopt;
            }
            for (const KRPixelRect& rect : *change->rects) {
                KRAddDamage(rects, rect, width, height);
            }
            at = change->since;
        }
        return rects;
    }

    // A running renderer that rests draws the next frame now.
    void requestWake() {
        std::lock_guard lock(runMutex);
        wakeRequested = true;
        framesAwake = kFramesAwake;
        wake.notify_all();
    }

    // Runs a delegate call where calls go, if the renderer still exists then.
    void tell(std::function<void(KRRenderer&, KRRendererDelegate*, KRRendererTextInputDelegate*)> call,
              const std::shared_ptr<State>& self) {
        dispatch::Queue* queue = nullptr;
        {
            std::lock_guard lock(delegateMutex);
            queue = delegateQueue;
        }
        auto deliver = [self, call = std::move(call)] {
            std::lock_guard lock(self->delegateMutex);
            if (self->owner != nullptr) {
                call(*self->owner, self->delegate, self->textInputDelegate);
            }
        };
        if (queue != nullptr) {
            queue->async(std::move(deliver));
        } else {
            deliver();
        }
    }
};

std::unique_ptr<KRRenderer> KRRenderer::rendererWithType(std::string type, std::shared_ptr<KRRendererEngineBridge> bridge) {
    return std::unique_ptr<KRRenderer>(new KRRenderer(std::move(type), std::move(bridge)));
}

KRRenderer::KRRenderer(std::string type, std::shared_ptr<KRRendererEngineBridge> bridge)
    : type_(std::move(type)), bridge_(std::move(bridge)), state_(std::make_shared<State>(bridge_.get())) {
    state_->owner = this;
    if (bridge_ != nullptr) {
        bridge_->setInputObserver([weak = std::weak_ptr<State>(state_)] {
            if (const std::shared_ptr<State> state = weak.lock()) {
                state->requestWake();
            }
        });
    }
}

KRRenderer::~KRRenderer() {
    // The bridge's input observer is left in place: a renderer made after this one on the same bridge has
    // set its own already, and this one's finds nothing to wake once the state is gone.
    stopRunning();
    {
        std::lock_guard lock(state_->runMutex);
        if (state_->clock.joinable()) {
            state_->clock.join();
        }
    }
    std::lock_guard lock(state_->delegateMutex);
    state_->owner = nullptr;
}

void KRRenderer::setDelegate(KRRendererDelegate* delegate) {
    std::lock_guard lock(state_->delegateMutex);
    state_->delegate = delegate;
}

void KRRenderer::setTextInputDelegate(KRRendererTextInputDelegate* delegate) {
    std::lock_guard lock(state_->delegateMutex);
    state_->textInputDelegate = delegate;
}

void KRRenderer::setDelegateQueue(dispatch::Queue* queue) {
    std::lock_guard lock(state_->delegateMutex);
    state_->delegateQueue = queue;
}

void KRRenderer::setScreenSize(KRSize size) {
    {
        std::lock_guard lock(state_->settingsMutex);
        state_->screenSize = size;
    }
    state_->requestWake();
}

KRSize KRRenderer::screenSize() const {
    std::lock_guard lock(state_->settingsMutex);
    return state_->screenSize;
}

void KRRenderer::setScreenScale(double scale) {
    {
        std::lock_guard lock(state_->settingsMutex);
        state_->screenScale = scale;
    }
    state_->requestWake();
}

double KRRenderer::screenScale() const {
    std::lock_guard lock(state_->settingsMutex);
    return state_->screenScale;
}

void KRRenderer::setPictureScale(double scale) {
    {
        std::lock_guard lock(state_->settingsMutex);
        if (state_->pictureScale == scale) {
            return;
        }
        state_->pictureScale = scale;
    }
    state_->requestWake();
}

double KRRenderer::pictureScale() const {
    std::lock_guard lock(state_->settingsMutex);
    return state_->pictureScale;
}

void KRRenderer::setCalloutColor(engine::FloatVec4 colour) {
    {
        std::lock_guard lock(state_->settingsMutex);
        state_->calloutColor = colour;
    }
    state_->requestWake();
}

void KRRenderer::setTransparentBackgroundColor(engine::FloatVec4 colour) {
    {
        std::lock_guard lock(state_->settingsMutex);
        state_->backgroundColor = colour;
    }
    state_->requestWake();
}

void KRRenderer::setCalloutLayer(std::uint64_t layerId) {
    {
        std::lock_guard lock(state_->settingsMutex);
        state_->calloutLayer = layerId;
    }
    state_->requestWake();
}

void KRRenderer::startRunning() {
    std::lock_guard lock(state_->runMutex);
    if (state_->running) {
        return;
    }
    if (state_->clock.joinable()) {
        state_->clock.join();
    }
    state_->running = true;
    // Each frame is drawn ahead, while the one before is on screen, and put out on the beat of an absolute
    // clock: how long a frame takes to draw then does not move the moment it is shown.
    state_->clock = std::thread([this] {
        auto beat = Clock::now();
        std::unique_lock runLock(state_->runMutex);
        while (state_->running) {
            state_->wakeRequested = false;
            runLock.unlock();
            State::Drawn frame = state_->draw(bridge_.get());
            const bool rest = frame.rest;
            runLock.lock();
            if (state_->wake.wait_until(runLock, beat, [this] { return !state_->running; })) {
                state_->discard(std::move(frame)); // stopped: nothing is shown after stopRunning
                break;
            }
            runLock.unlock();
            state_->show(std::move(frame), state_);
            beat += kFrameInterval;
            if (const auto now = Clock::now(); beat < now) {
                beat = now; // fell behind: do not try to catch up
            }
            runLock.lock();
            if (state_->framesAwake > 0) {
                --state_->framesAwake;
            } else if (rest && state_->mayRest) {
                // The next frame would repeat this one: no frames until the input or a setting changes, or
                // the next look on its own. The engine's clock waits too, which nothing at rest can tell.
                state_->wake.wait_for(runLock, kRestInterval,
                                      [this] { return !state_->running || state_->wakeRequested; });
                beat = std::max(beat, Clock::now());
            }
        }
    });
}

void KRRenderer::stopRunning() {
    std::unique_lock lock(state_->runMutex);
    if (!state_->running) {
        return;
    }
    state_->running = false;
    state_->wake.notify_all();
    // A delegate may stop the renderer from the drawing thread itself: that thread then ends on its own.
    if (state_->clock.joinable() && state_->clock.get_id() != std::this_thread::get_id()) {
        std::thread clock = std::move(state_->clock);
        lock.unlock();
        clock.join();
    }
}

void KRRenderer::wake() {
    state_->requestWake();
}

void KRRenderer::setMayRest(bool mayRest) {
    {
        std::lock_guard lock(state_->runMutex);
        state_->mayRest = mayRest;
    }
    state_->requestWake();
}

bool KRRenderer::isRunning() const {
    std::lock_guard lock(state_->runMutex);
    return state_->running;
}

void KRRenderer::renderFrame() {
    state_->show(state_->draw(bridge_.get()), state_);
}

KRRenderer::State::Drawn KRRenderer::State::draw(KRRendererEngineBridge* bridge) {
    KRSize screen;
    KRPainter::Options options;
    {
        std::lock_guard lock(settingsMutex);
        screen = screenSize;
        options.scale = pictureScale > 0.0 && std::isfinite(pictureScale) ? std::min(pictureScale, screenScale)
                                                                          : screenScale;
        options.calloutLayer = calloutLayer;
        options.calloutColor = calloutColor;
        options.backgroundColor = backgroundColor;
    }

    std::lock_guard frameLock(frameMutex);
    Drawn drawn;
    drawn.sequence = ++drawnCount;
    const KRRendererEngineBridge::Frame frame =
        bridge != nullptr ? bridge->stepFrame(lastDrawSeconds) : KRRendererEngineBridge::Frame{};
    const std::shared_ptr<const engine::RenderLayerHierarchy> hierarchy =
        frame.hierarchy != nullptr ? frame.hierarchy : std::make_shared<const engine::RenderLayerHierarchy>();
    options.editingTextLayer = frame.textInputStatus.layerId;

    double seconds = 0.0;
    if (lastEngineFrame && frame.frameNumber > *lastEngineFrame) {
        seconds = static_cast<double>(frame.frameNumber - *lastEngineFrame) / kEngineFramesPerSecond;
    }
    lastEngineFrame = frame.frameNumber;

    // A still prototype (or a paused one) gives the same layers frame after frame: its picture is not
    // drawn again, nor laid out.
    // A bridge whose trees differ wherever their addresses do spares comparing them.
    const bool repeat = paintedRepeats && paintedTree != nullptr && paintedTree->screenSize() == screen &&
                        paintedOptions == options &&
                        (&paintedTree->hierarchy() == hierarchy.get() ||
                         (frame.handedOver == nullptr && paintedTree->hierarchy() == *hierarchy));
    if (repeat) {
        drawn.tree = paintedTree;
        lastDrawSeconds = 0.0;
    } else {
        // The engine says which records differ from the tree painted, when it handed that one over just
        // before: the others keep their placements, and need no comparison.
        const engine::SharedRenderTree* handed = frame.handedOver.get();
        const std::vector<std::uint32_t>* told = handed != nullptr && paintedTree != nullptr &&
                                                         paintedHandedSerial != 0 &&
                                                         handed->changedSince == paintedHandedSerial
                                                     ? &handed->changed
                                                     : nullptr;
        auto laidOut = told != nullptr ? std::make_shared<KRLayerTree>(hierarchy, screen, *paintedTree, *told)
                                       : std::make_shared<KRLayerTree>(hierarchy, screen);
        // Editors look layers up in every frame they are shown, by id, and read again only what moved
        // since the frame out (which this lock keeps from changing).
        laidOut->indexLayers();
        laidOut->notePlacementsSince(*tree);
        drawn.tree = std::move(laidOut);
        particles.advance(*drawn.tree, seconds);

        const int width = pixelsFor(screen.width, options.scale);
        const int height = pixelsFor(screen.height, options.scale);
        drawn.image = std::move(back);
        std::uint64_t holds = std::exchange(backSequence, 0);
        if (drawn.image == nullptr || drawn.image.use_count() > 1 || drawn.image->width() != width ||
            drawn.image->height() != height) {
            drawn.image = std::make_shared<KRImage>(width, height);
            holds = 0;
        }
        const auto start = Clock::now();
        // Where this picture differs from the one drawn before, both drawn from their records alone.
        std::optional<std::vector<KRPixelRect>> changed;
        if (paintedTree != nullptr && paintedRepeats && paintedOptions == options &&
            paintedTree->screenSize() == screen) {
            changed = damage.between(*paintedTree, *drawn.tree, options.scale, options.calloutLayer, width,
                                     height, told);
        }
        // The picture drawn into holds an earlier one: only what differs from that is painted again.
        bool within = false;
        if (changed && holds != 0) {
            if (std::optional<std::vector<KRPixelRect>> region = changedSince(holds, width, height)) {
                for (const KRPixelRect& rect : *changed) {
                    KRAddDamage(*region, rect, width, height);
                }
                within = painter.paintWithin(*drawn.tree, *drawn.image, options, *region);
            }
        }
        if (!within) {
            painter.paint(*drawn.tree, *drawn.image, options);
            // What the painted layers showed counts as used; a paint within a region skips layers whose
            // media must stay.
            media.endFrame();
        }
        // The painter fills the whole picture with the background colour, then only draws over it.
        drawn.opaque = options.backgroundColor.w >= 1.0 && !drawn.image->empty();
        // Emitters run on whether their particles show or not (a tree with particles tells no change).
        const bool repeats =
            painter.lastPaintRepeats() &&
            (within || std::ranges::none_of(drawn.tree->nodes(), [](const KRLayerTree::Node& node) {
                 return node.layer != nullptr && node.layer->type == engine::RenderLayerType::Particle;
             }));
        if (changed && repeats) {
            if (const std::optional<std::span<const KRPixelRect>> keptAnew = painter.lastPaintKeptAnew()) {
                for (const KRPixelRect& rect : *keptAnew) {
                    KRAddDamage(*changed, rect, width, height);
                }
                drawn.changed = std::make_shared<const std::vector<KRPixelRect>>(std::move(*changed));
                drawn.changedSince = paintedSequence;
            }
        }
        changes.push_back({drawn.sequence, paintedSequence, drawn.changed});
        if (changes.size() > kChangesKept) {
            changes.erase(changes.begin());
        }
        drawn.drawSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        lastDrawSeconds = drawn.drawSeconds;
        paintedTree = drawn.tree;
        paintedHandedSerial = frame.handedOver != nullptr ? frame.handedOver->serial : 0;
        paintedOptions = options;
        paintedRepeats = repeats;
        paintedSequence = drawn.sequence;
    }
    drawn.rest = frame.atRest && frame.answered && paintedRepeats;

    drawn.info = infoOf(frame.browserInfo);
    drawn.textStatus = frame.textInputStatus;
    const std::uint64_t layer = drawn.textStatus.layerId;
    // Asked now: by the time the frame is shown, the user may have typed more.
    drawn.textIsEcho = layer != 0 && bridge != nullptr && bridge->lastSentText(layer) == drawn.textStatus.text;
    return drawn;
}

void KRRenderer::State::discard(Drawn frame) {
    std::lock_guard frameLock(frameMutex);
    if (frame.image != nullptr) {
        keepToDrawInto(std::move(frame.image), frame.sequence);
        paintedTree.reset(); // its picture never went out: the next frame is drawn anew
    }
}

void KRRenderer::State::show(Drawn frame, const std::shared_ptr<State>& self) {
    std::optional<KRRendererInfo> changedInfo;
    engine::RendererTextInputStatus textBefore;
    std::int64_t frameNumber = 0;
    {
        std::lock_guard frameLock(frameMutex);
        if (frame.sequence < shownSequence) {
            // A frame drawn later (renderFrame while running) is out already. When this one had a picture of
            // its own, the next frame is drawn anew: the later one may have repeated this picture.
            if (frame.image != nullptr) {
                keepToDrawInto(std::move(frame.image), frame.sequence);
                paintedTree.reset();
            }
            return;
        }
        shownSequence = frame.sequence;
        {
            std::lock_guard lock(outputMutex);
            if (frame.image != nullptr) {
                // The picture shown before becomes the one drawn into next, unless a reader still holds it.
                keepToDrawInto(std::const_pointer_cast<KRImage>(std::move(output)), outputSequence);
                output = std::move(frame.image);
                outputOpaque = frame.opaque;
                // What changed is told against the picture drawn before, which need not be the one out.
                const bool told = frame.changed != nullptr && frame.changedSince == outputSequence;
                outputChangedSince = told ? pictureNumber : 0;
                outputChanged = told ? std::move(frame.changed) : nullptr;
                outputSequence = frame.sequence;
                ++pictureNumber;
            }
            tree = std::move(frame.tree);
            frameNumber = nextFrameNumber++;
        }
        if (frameNumber == 0 || !(frame.info == info)) {
            info = frame.info;
            changedInfo = frame.info;
        }
        textBefore = std::move(textStatus);
        textStatus = frame.textStatus;
    }

    // Delegates hear of the frame once it is out, with no lock of the renderer held.
    if (changedInfo) {
        tell([info = *changedInfo](KRRenderer& renderer, KRRendererDelegate* delegate, KRRendererTextInputDelegate*) {
            if (delegate != nullptr) {
                delegate->rendererUpdatedInfo(renderer, info);
            }
        }, self);
    }
    const engine::RendererTextInputStatus& textNow = frame.textStatus;
    const std::uint64_t before = textBefore.layerId;
    const std::uint64_t now = textNow.layerId;
    if (before != 0 && before != now) {
        tell([before](KRRenderer& renderer, KRRendererDelegate*, KRRendererTextInputDelegate* text) {
            if (text != nullptr) {
                text->rendererEndedTextEditing(renderer, before, 0);
            }
        }, self);
    }
    if (now != 0 && before != now) {
        tell([status = textNow](KRRenderer& renderer, KRRendererDelegate*, KRRendererTextInputDelegate* text) {
            if (text != nullptr) {
                text->rendererBeganTextEditing(renderer, status.text, false, status.keyboardType, status.layerId, 0);
            }
        }, self);
    } else if (now != 0 && textNow.text != textBefore.text && !frame.textIsEcho) {
        // The prototype changed the text itself (not the echo of what was typed).
        tell([status = textNow](KRRenderer& renderer, KRRendererDelegate*, KRRendererTextInputDelegate* text) {
            if (text != nullptr) {
                text->rendererUpdateEditingText(renderer, status.text, status.layerId, 0);
            }
        }, self);
    }
    tell([drawSeconds = frame.drawSeconds, frameNumber](KRRenderer& renderer, KRRendererDelegate* delegate,
                                                         KRRendererTextInputDelegate*) {
        if (delegate != nullptr) {
            delegate->rendererDidRenderTime(renderer, drawSeconds, frameNumber);
        }
    }, self);
}

std::shared_ptr<const KRImage> KRRenderer::outputImage() const {
    std::lock_guard lock(state_->outputMutex);
    return state_->output;
}

KRRendererPicture KRRenderer::outputPicture() const {
    std::lock_guard lock(state_->outputMutex);
    return {state_->output, state_->pictureNumber, state_->outputOpaque, state_->outputChangedSince,
            state_->outputChanged};
}

std::uint64_t KRRenderer::outputPictureNumber() const {
    std::lock_guard lock(state_->outputMutex);
    return state_->pictureNumber;
}

std::shared_ptr<const KRLayerTree> KRRenderer::lastTree() const {
    std::lock_guard lock(state_->outputMutex);
    return state_->tree;
}

std::int64_t KRRenderer::nextFrameNumber() const {
    std::lock_guard lock(state_->outputMutex);
    return state_->nextFrameNumber;
}

KRPoint KRRenderer::convertPoint(KRPoint point, std::uint64_t layerId, std::uint64_t loopIndex) const {
    return lastTree()->convertPoint(point, layerId, loopIndex).value_or(KRPoint{});
}

KRRect KRRenderer::convertRect(KRRect rect, std::uint64_t layerId, std::uint64_t loopIndex) const {
    return lastTree()->convertRect(rect, layerId, loopIndex).value_or(KRRect{});
}

KRRect KRRenderer::boundingRectForLayerPatches(std::span<const std::uint64_t> layerIds) const {
    return lastTree()->boundingRect(layerIds).value_or(KRRect{});
}

KRRect KRRenderer::boundingRectForLayerPatch(std::uint64_t layerId, std::uint64_t loopIndex) const {
    return lastTree()->boundingRect(layerId, loopIndex).value_or(KRRect{});
}

std::vector<KRHitResult> KRRenderer::hitLayerAndInteractiveAncestorsForPoint(KRPoint point) const {
    return lastTree()->hitLayerAndInteractiveAncestors(point);
}

std::vector<KRHitResult> KRRenderer::hoveredLayerAndAncestorsForPoint(KRPoint point) const {
    return lastTree()->hoveredLayerAndAncestors(point);
}

std::vector<KRHitResult> KRRenderer::hitTestLayerPatchAndAncestorsForEditing(KRPoint point, std::uint64_t parentLayer,
                                                                             std::uint64_t loopIndex,
                                                                             const KRLayerTree::LayerTest& test) const {
    return lastTree()->hitTestForEditing(point, parentLayer, loopIndex, test);
}

std::vector<std::vector<KRHitResult>> KRRenderer::hitTestLayerPatchAndAncestorsForEditingInRect(
    KRRect rect, std::uint64_t parentLayer, std::uint64_t loopIndex, const KRLayerTree::LayerTest& test) const {
    return lastTree()->hitTestForEditingInRect(rect, parentLayer, loopIndex, test);
}

} // namespace kelvo::viewforge
