// KEEditorFocus: what the user is working on: the surface that responds to commands, what in it is
// targeted, the selected patches in selection order, the selected port and vector component, and the
// selected canvas state. The editor replaces its focus with new values and hands it to every surface;
// every editing operation answers the focus that follows it.

#pragma once

#include "Model/KEIdentifier.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class KEEditorFocus;
class KEPatchModel;
using KEEditorFocusRef = std::shared_ptr<const KEEditorFocus>;

// The responding surface; other numbers have no name.
enum class KEEditorResponder : std::uint64_t {
    Viewer = 0,
    Graph = 1,
    LayerHierarchy = 2,
    Canvas = 3,
};

// "Viewer", "Graph", "LayerHierarchy", "Canvas"; none for any other number.
std::optional<std::string_view> NSStringFromKEEditorResponder(KEEditorResponder responder);

enum class KEEditorFocusTarget : std::uint64_t {
    None = 0,         // a plain surface focus
    Patches = 1,      // the selected patches
    PatchTitle = 2,   // the title of the selected patch, being edited
    PortValue = 3,    // the value of the selected port, or of one component of it
    InputPort = 4,    // the selected input port
    OutputPort = 5,   // the selected output port
    LayerPreview = 6, // the preview of the selected layer
    SearchField = 7,  // the patch search field
};

// How the selected patches of a focus stand in the current patch.
enum class KEEditorSelectionType : std::uint64_t {
    None = 0,    // nothing selected
    Patches = 1, // only ordinary subpatches
    Layers = 2,  // only layer subpatches
    Mixed = 3,   // anything else, including identifiers that name no subpatch
};

// The index of no vector component (the largest signed 64-bit number).
inline constexpr std::uint64_t KENotFound =
    static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

class KEEditorFocus final : public std::enable_shared_from_this<KEEditorFocus> {
    struct Passkey {};

  public:
    // The three plain surface foci, each one shared value.
    static KEEditorFocusRef viewer();
    static KEEditorFocusRef graph();
    static KEEditorFocusRef canvas();
    static KEEditorFocusRef canvasState(std::uint64_t state);

    // Graph foci. An empty list of patches gives graph().
    static KEEditorFocusRef graphPatches(KEIdentifierList patches);
    static KEEditorFocusRef graphPatch(std::uint64_t patch);
    static KEEditorFocusRef graphPatchTitle(std::uint64_t patch);
    static KEEditorFocusRef graphPort(std::uint64_t port, std::uint64_t patch, bool isInput);
    static KEEditorFocusRef graphPortValue(std::uint64_t port, std::uint64_t patch);
    static KEEditorFocusRef graphSubportValue(std::uint64_t component, std::uint64_t port,
                                              std::uint64_t patch);
    static KEEditorFocusRef graphSearch();

    // Layer hierarchy foci. An empty list of patches gives canvas(), or canvasState(state).
    static KEEditorFocusRef layerPatches(KEIdentifierList patches);
    static KEEditorFocusRef layerPatch(std::uint64_t patch);
    static KEEditorFocusRef layerPatches(KEIdentifierList patches, std::uint64_t state);
    static KEEditorFocusRef layerPatch(std::uint64_t patch, std::uint64_t state);
    static KEEditorFocusRef layerPreview(std::uint64_t patch);
    static KEEditorFocusRef layerPatchTitle(std::uint64_t patch);
    static KEEditorFocusRef layerPortValue(std::uint64_t port, std::uint64_t patch);
    static KEEditorFocusRef layerSubportValue(std::uint64_t component, std::uint64_t port,
                                              std::uint64_t patch);

    // Canvas foci.
    static KEEditorFocusRef canvasPortValue(std::uint64_t port, std::uint64_t patch);
    static KEEditorFocusRef canvasPortValue(std::uint64_t port, std::uint64_t patch, std::uint64_t state);
    static KEEditorFocusRef canvasSubportValue(std::uint64_t component, std::uint64_t port,
                                               std::uint64_t patch);

    // The designated initializer: no canvas state selected.
    static KEEditorFocusRef focusWithResponder(KEEditorResponder responder, KEEditorFocusTarget target,
                                               KEIdentifierList selectedPatches, std::uint64_t selectedPort,
                                               std::uint64_t selectedSubport);

    KEEditorFocus(Passkey, KEEditorResponder responder, KEEditorFocusTarget target,
                  KEIdentifierList selectedPatches, std::uint64_t selectedPort, std::uint64_t selectedSubport,
                  std::optional<std::uint64_t> canvasState);

    KEEditorResponder responder() const { return responder_; }
    KEEditorFocusTarget target() const { return target_; }
    const KEIdentifierList& selectedPatches() const { return selectedPatches_; }
    std::uint64_t selectedPort() const { return selectedPort_; }
    std::uint64_t selectedSubport() const { return selectedSubport_; }
    // The selected canvas state, when one is selected.
    std::optional<std::uint64_t> selectedCanvasState() const { return selectedCanvasState_; }

    // The first selected patch; 0 when none is selected.
    std::uint64_t selectedPatch() const;
    bool containsPatch(std::uint64_t patch) const;
    // Target Patches, and the patch selected.
    bool patchSelected(std::uint64_t patch) const;
    // Target PatchTitle, and the patch selected.
    bool editingPatchTitle(std::uint64_t patch) const;

    // Responder, target, port, component, the patch list in order and the canvas state all equal.
    bool isEqualToEditorFocus(const KEEditorFocus& other) const;
    static bool isEqual(const KEEditorFocusRef& a, const KEEditorFocusRef& b);
    // "<KEEditorFocus responder:R, target:T, selectedPatches:(...), selectedPort:P>".
    std::string description() const;

    // ---- Changed copies
    // The same responder with these patches selected (target Patches, or None for an empty list).
    KEEditorFocusRef focusWithPatches(KEIdentifierList patches) const;
    // The graph responder with this focus's target and selection, no canvas state.
    KEEditorFocusRef hackChangeCanvasToGraphResponder() const;
    // With `state` selected when no canvas state is; otherwise this very focus.
    KEEditorFocusRef hackAddCanvasStateIfNoneSelected(std::uint64_t state) const;

    // ---- Selection within the current patch
    static KEEditorSelectionType selectionTypeForPatchSelection(const KEIdentifierList& selection,
                                                                const KEPatchModel& currentPatch);
    KEEditorSelectionType selectionTypeInCurrentPatch(const KEPatchModel& currentPatch) const;
    // Every selected subpatch groupable with the selection (true for an empty selection).
    bool selectionCanBeGroupedInCurrentPatch(const KEPatchModel& currentPatch) const;
    bool selectionCanGroupPatchesInCurrentPatch(const KEPatchModel& currentPatch) const;
    bool selectionCanGroupLayersInCurrentPatch(const KEPatchModel& currentPatch) const;

  private:
    static KEEditorFocusRef make(KEEditorResponder responder, KEEditorFocusTarget target,
                                 KEIdentifierList patches, std::uint64_t port = 0,
                                 std::uint64_t subport = KENotFound,
                                 std::optional<std::uint64_t> canvasState = std::nullopt);
    bool selectionCanGroupPatchesOfType(KEEditorSelectionType type, const KEPatchModel& currentPatch) const;

    KEEditorResponder responder_;
    KEEditorFocusTarget target_;
    KEIdentifierList selectedPatches_;
    std::uint64_t selectedPort_;
    std::uint64_t selectedSubport_;
    std::optional<std::uint64_t> selectedCanvasState_;
};
