// KECanvasComponentStyle: the one object from which the canvas's components take their zoom-dependent
// decisions and metrics: which canvas state counts as selected and how its title is coloured, whether
// titles and port stacks show at the current zoom, how wide a port stack is, and the paddings and spacings
// of the state screens. The canvas makes a new style whenever it pushes its inputs.
//
// Colours are answered by their theme name; the views look the name up in the editor's theme, so that one
// change of the theme reaches the canvas too.

#pragma once

#include <cstdint>
#include <memory>

class KECanvasComponentStyle;
class KECanvasStateModel;
class KEEditorFocus;
class KEPatchModel;
class KEPortBindingsState;
using KECanvasComponentStyleRef = std::shared_ptr<const KECanvasComponentStyle>;
using KEEditorFocusRef = std::shared_ptr<const KEEditorFocus>;
using KEPatchModelRef = std::shared_ptr<const KEPatchModel>;

// The theme colours the canvas's state titles and connections use.
enum class KECanvasThemeColor : std::uint8_t {
    Clear,
    StateName,                   // oveCanvasStateName
    StateNameSelectedActive,     // oveCanvasStateNameSelectedActive
    StateNameSelectedInactive,   // oveCanvasStateNameSelectedInactive
    StateNameBackgroundActive,   // oveCanvasStateNameBackgroundActive
    StateNameBackgroundInactive, // oveCanvasStateNameBackgroundInactive
    OverlayStateConnectionLine,  // oveCanvasOverlayStateConnectionLineColor
};

class KECanvasComponentStyle final {
    struct Passkey {};

  public:
    static constexpr double kTitlesMinimumScale = 0.165;
    static constexpr double kPortStackMinimumScale = 0.25;
    static constexpr double kPortStackWidth = 260.0;

    static KECanvasComponentStyleRef initWithFocus(KEEditorFocusRef focus, KEPatchModelRef root,
                                                   double scale);
    KECanvasComponentStyle(Passkey, KEEditorFocusRef focus, KEPatchModelRef root, double scale);

    const KEEditorFocusRef& editorFocus() const { return focus_; }
    const KEPatchModelRef& root() const { return root_; }
    double scale() const { return scale_; }

    // The state is the focus's selected canvas state (0, the start state, when none is set), judged by
    // identifier alone.
    bool isSelectedState(const KECanvasStateModel& state) const;
    // Selected, and the focus has no target.
    bool titleFocusedInState(const KECanvasStateModel& state) const;
    // Selected: the inactive background when the focus has a target, else the active one; others clear.
    KECanvasThemeColor backgroundColorForState(const KECanvasStateModel& state) const;
    // Selected: the inactive foreground when the focus has a target, else the active one; others the plain
    // state-name colour.
    KECanvasThemeColor foregroundColorForState(const KECanvasStateModel& state) const;
    // 0 when the state has neither a switch patch in the root (its cause) nor bindings, else 260 × `scale`
    // (the argument, not the style's own scale). `bindingsState` may be none.
    double portStackWidthForBindingState(const KEPortBindingsState* bindingsState,
                                         const KECanvasStateModel& state, double scale) const;

    bool shouldDisplayTitles() const { return scale_ >= kTitlesMinimumScale; }
    bool shouldDisplayPortStack() const { return scale_ >= kPortStackMinimumScale; }
    static double overlayComponentPadding() { return 10; }
    static double canvasStatePadding() { return 300; }
    static double canvasStateSpacing() { return 95; }

    // The integer-array hash of the root's hash, the focus's identity and the scale × 100 truncated toward
    // zero. Equality is identity: two styles are equal only when they are one object.
    std::uint64_t hash() const;

  private:
    KEEditorFocusRef focus_;
    KEPatchModelRef root_;
    double scale_;
};
