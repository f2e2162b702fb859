// CompTester: runs a saved composition folder without any user interface. It plays both the editor and
// a renderer for an engine of its own: it loads the folder's "graph" (and the files of its "resources"
// folder, by path) with one document transaction, then steps the engine frame by frame over in-process
// channels the way a renderer does (sending scripted renderer input when given some), timing every frame
// and recording the render hierarchy of each frame and the values of the composition's test ports.
//
// A test port is the first output of a patch whose name begins with "#TEST_"; the rest of the name is
// its test name. Outside test and benchmark programs construct a tester, call run() and read the
// histories, which grow with every run; a program that writes each frame as it is stepped reads that frame
// in onFrame instead and keeps no history.
//
// Everything happens synchronously on the thread that calls run(): no channel has a callback queue, so
// each reply is handled inside the send that caused it. Each run creates and destroys its own engine,
// channels and private resource cache folder, also when the run ends early.

#pragma once

#include "Base/value.h"
#include "Wire/editor_records.h"
#include "Wire/renderer_records.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kelvo {
class BasicMessageChannel;
}

namespace kelvo::engine {

class CompTester {
  public:
    struct Options {
        // The composition folder; "/graph" and "/resources/" are appended to it as they are.
        std::string path;
        // Written after "Run " at the start of every progress line; nothing else uses it.
        std::uint64_t runIndex = 0;
        std::uint64_t frameCount = 0;
        // Progress and timing lines go to the engine's log (logLine) only when set.
        bool verbose = false;
        // The device the engine previews on, sent before loading so that screen-relative sizes are
        // finite: its screen size in points and its scale in pixels per point.
        FloatVec2 screenSize{375.0, 667.0};
        double screenScale = 2.0;
        // When clear, each frame's hierarchy is still fetched and decoded but not kept, so that long runs
        // of large compositions need no memory per frame; renderHistory() then stays as it was.
        bool keepRenderHistory = true;
        // When clear, valueHistories() stays as it was; each frame's values are still read (frameValues()).
        bool keepValueHistory = true;
        // When clear, frameTimes() stays empty and a verbose run writes each frame's lines right after the
        // frame (untimed) instead of after the last one, so that a run of any length keeps nothing per
        // frame; lastFrameTime() gives each time in onFrame.
        bool keepFrameTimes = true;
        // Where the private resource cache folder of a run is made; empty for the system's temporary folder.
        std::string temporaryFolder;
        // Further renderers to attach for the run, by the renderer-side end of a channel pair: each is
        // connected to an engine-side end of its own, attached to the engine after the tester's, so the
        // tester stays the primary renderer that steps frames while these fetch what they need.
        std::vector<std::shared_ptr<BasicMessageChannel>> rendererChannels;
        // Called after every stepped frame, once its layers arrived, with the frame's index; the time it
        // takes counts in neither the frame times nor the total. frameValues(), frameObserved() and
        // frameLayers() describe that frame while it runs. An exception leaves run() through it.
        std::function<void(std::uint64_t frame)> onFrame;
        // Scripted renderer input: each entry is sent from the tester's renderer as an UpdateInput request
        // right before the Step of the frame it is keyed by (0 is the first stepped frame), and stands, as
        // a renderer's input does, until a later entry replaces it.
        std::map<std::uint64_t, WireRendererUpdateInputRequest> inputs;
        // Sees the bytes of every observation answer before they are decoded. The engine never sends an
        // answer the tester cannot read, so tests of how a run goes on past such a frame make one here.
        std::function<void(std::vector<std::uint8_t>& answer)> observationAnswerFilter;
    };

    // Why the engine did not load the composition.
    struct LoadError {
        ErrorCode code = ErrorCode::None;
        std::string message;
    };

    using ValueHistories = std::unordered_map<std::string, std::vector<std::optional<Value>>>;
    // A frame's test values: one per test name found at load time, in byte order of the names.
    using FrameValues = std::vector<std::pair<std::string, std::optional<Value>>>;

    explicit CompTester(Options options);
    CompTester(const CompTester&) = delete;
    CompTester& operator=(const CompTester&) = delete;

    // Loads the folder and steps frameCount frames; returns the mean frame time in milliseconds (0 for no
    // frames). A composition the engine refuses is not stepped: loadError() then says why and the
    // histories are unchanged. Throws std::runtime_error when "graph" cannot be read.
    double run();

    // By test name, one element per stepped frame: the port's value, or nothing when the port had no
    // value in that frame or the frame's observation reply did not arrive or could not be decoded (see
    // frameObserved()), so that every element stays on its own frame.
    ValueHistories& valueHistories() { return valueHistories_; }
    // One hierarchy per stepped frame; a frame whose layers did not arrive appends the default one.
    std::vector<RenderLayerHierarchy>& renderHistory() { return renderHistory_; }

    // Of the last run: the refusal, if the engine refused the composition.
    const std::optional<LoadError>& loadError() const { return loadError_; }
    // Of the last run: whether the engine accepted the composition, so that frames were (or were to be)
    // stepped; an exception out of run() after this came during the frames, not while loading.
    bool loaded() const { return loaded_; }

    // Of the frame last stepped (in onFrame: the frame it is called for): its test values, all nothing
    // when its observation reply did not arrive or could not be decoded (frameObserved() is then false),
    // and its render hierarchy (the default one when its layers did not arrive).
    const FrameValues& frameValues() const { return frameValues_; }
    bool frameObserved() const { return frameObserved_; }
    const RenderLayerHierarchy& frameLayers() const {
        if (options_.keepRenderHistory && !renderHistory_.empty()) {
            return renderHistory_.back();
        }
        return replyLayers_ != nullptr ? *replyLayers_ : frameLayers_;
    }
    // Of the last run: each frame's duration in seconds, in frame order, and the time from just before
    // the first frame to just after the last.
    const std::vector<double>& frameTimes() const { return frameTimes_; }
    double totalTime() const { return totalTime_; }
    // Of the last run: the frames stepped so far, and the time in seconds of the last one.
    std::uint64_t steppedFrames() const { return steppedFrames_; }
    double lastFrameTime() const { return lastFrameTime_; }

  private:
    Options options_;
    ValueHistories valueHistories_;
    std::vector<RenderLayerHierarchy> renderHistory_;
    std::optional<LoadError> loadError_;
    bool loaded_ = false;
    FrameValues frameValues_;
    bool frameObserved_ = false;
    RenderLayerHierarchy frameLayers_;
    // While frames run: the last GetLayers reply's hierarchy, read in place; frameLayers_ then gets a copy.
    const RenderLayerHierarchy* replyLayers_ = nullptr;
    std::vector<double> frameTimes_;
    double totalTime_ = 0.0;
    std::uint64_t steppedFrames_ = 0;
    double lastFrameTime_ = 0.0;
};

} // namespace kelvo::engine
