#include "Model/KEEditorFocus.h"

#include <utility>

std::optional<std::string_view> NSStringFromKEEditorResponder(KEEditorResponder responder) {
    switch (responder) {
    case KEEditorResponder::Viewer:
        return "Viewer";
    case KEEditorResponder::Graph:
        return "Graph";
    case KEEditorResponder::LayerHierarchy:
        return "LayerHierarchy";
    case KEEditorResponder::Canvas:
        return "Canvas";
    }
    return std::nullopt;
}

KEEditorFocus::KEEditorFocus(Passkey, KEEditorResponder responder, KEEditorFocusTarget target,
                             KEIdentifierList selectedPatches, std::uint64_t selectedPort,
                             std::uint64_t selectedSubport, std::optional<std::uint64_t> canvasState)
    : responder_(responder), target_(target), selectedPatches_(std::move(selectedPatches)),
      selectedPort_(selectedPort), selectedSubport_(selectedSubport), selectedCanvasState_(canvasState) {}

KEEditorFocusRef KEEditorFocus::make(KEEditorResponder responder, KEEditorFocusTarget target,
                                     KEIdentifierList patches, std::uint64_t port, std::uint64_t subport,
                                     std::optional<std::uint64_t> canvasState) {
    return std::make_shared<const KEEditorFocus>(Passkey{}, responder, target, std::move(patches), port,
                                                 subport, canvasState);
}

KEEditorFocusRef KEEditorFocus::focusWithResponder(KEEditorResponder responder, KEEditorFocusTarget target,
                                                   KEIdentifierList selectedPatches,
                                                   std::uint64_t selectedPort,
                                                   std::uint64_t selectedSubport) {
    return make(responder, target, std::move(selectedPatches), selectedPort, selectedSubport);
}

// ---- Surface foci

KEEditorFocusRef KEEditorFocus::viewer() {
    static const KEEditorFocusRef focus = make(KEEditorResponder::Viewer, KEEditorFocusTarget::None, {});
    return focus;
}

KEEditorFocusRef KEEditorFocus::graph() {
    static const KEEditorFocusRef focus = make(KEEditorResponder::Graph, KEEditorFocusTarget::None, {});
    return focus;
}

KEEditorFocusRef KEEditorFocus::canvas() {
    static const KEEditorFocusRef focus = make(KEEditorResponder::Canvas, KEEditorFocusTarget::None, {});
    return focus;
}

KEEditorFocusRef KEEditorFocus::canvasState(std::uint64_t state) {
    return make(KEEditorResponder::Canvas, KEEditorFocusTarget::None, {}, 0, KENotFound, state);
}

// ---- Graph

KEEditorFocusRef KEEditorFocus::graphPatches(KEIdentifierList patches) {
    if (patches.empty()) {
        return graph();
    }
    return make(KEEditorResponder::Graph, KEEditorFocusTarget::Patches, std::move(patches));
}

KEEditorFocusRef KEEditorFocus::graphPatch(std::uint64_t patch) {
    return graphPatches({patch});
}

KEEditorFocusRef KEEditorFocus::graphPatchTitle(std::uint64_t patch) {
    return make(KEEditorResponder::Graph, KEEditorFocusTarget::PatchTitle, {patch});
}

KEEditorFocusRef KEEditorFocus::graphPort(std::uint64_t port, std::uint64_t patch, bool isInput) {
    return make(KEEditorResponder::Graph,
                isInput ? KEEditorFocusTarget::InputPort : KEEditorFocusTarget::OutputPort, {patch}, port);
}

KEEditorFocusRef KEEditorFocus::graphPortValue(std::uint64_t port, std::uint64_t patch) {
    return make(KEEditorResponder::Graph, KEEditorFocusTarget::PortValue, {patch}, port);
}

KEEditorFocusRef KEEditorFocus::graphSubportValue(std::uint64_t component, std::uint64_t port,
                                                  std::uint64_t patch) {
    return make(KEEditorResponder::Graph, KEEditorFocusTarget::PortValue, {patch}, port, component);
}

KEEditorFocusRef KEEditorFocus::graphSearch() {
    return make(KEEditorResponder::Graph, KEEditorFocusTarget::SearchField, {});
}

// ---- Layer hierarchy

KEEditorFocusRef KEEditorFocus::layerPatches(KEIdentifierList patches) {
    if (patches.empty()) {
        return canvas();
    }
    return make(KEEditorResponder::LayerHierarchy, KEEditorFocusTarget::Patches, std::move(patches));
}

KEEditorFocusRef KEEditorFocus::layerPatch(std::uint64_t patch) {
    return layerPatches(KEIdentifierList{patch});
}

KEEditorFocusRef KEEditorFocus::layerPatches(KEIdentifierList patches, std::uint64_t state) {
    if (patches.empty()) {
        return canvasState(state);
    }
    return make(KEEditorResponder::LayerHierarchy, KEEditorFocusTarget::Patches, std::move(patches), 0,
                KENotFound, state);
}

KEEditorFocusRef KEEditorFocus::layerPatch(std::uint64_t patch, std::uint64_t state) {
    return layerPatches(KEIdentifierList{patch}, state);
}

KEEditorFocusRef KEEditorFocus::layerPreview(std::uint64_t patch) {
    return make(KEEditorResponder::LayerHierarchy, KEEditorFocusTarget::LayerPreview, {patch});
}

KEEditorFocusRef KEEditorFocus::layerPatchTitle(std::uint64_t patch) {
    return make(KEEditorResponder::LayerHierarchy, KEEditorFocusTarget::PatchTitle, {patch});
}

KEEditorFocusRef KEEditorFocus::layerPortValue(std::uint64_t port, std::uint64_t patch) {
    return make(KEEditorResponder::LayerHierarchy, KEEditorFocusTarget::PortValue, {patch}, port);
}

KEEditorFocusRef KEEditorFocus::layerSubportValue(std::uint64_t component, std::uint64_t port,
                                                  std::uint64_t patch) {
    return make(KEEditorResponder::LayerHierarchy, KEEditorFocusTarget::PortValue, {patch}, port, component);
}

// ---- Canvas

KEEditorFocusRef KEEditorFocus::canvasPortValue(std::uint64_t port, std::uint64_t patch) {
    return make(KEEditorResponder::Canvas, KEEditorFocusTarget::PortValue, {patch}, port);
}

KEEditorFocusRef KEEditorFocus::canvasPortValue(std::uint64_t port, std::uint64_t patch,
                                                std::uint64_t state) {
    return make(KEEditorResponder::Canvas, KEEditorFocusTarget::PortValue, {patch}, port, KENotFound, state);
}

KEEditorFocusRef KEEditorFocus::canvasSubportValue(std::uint64_t component, std::uint64_t port,
                                                   std::uint64_t patch) {
    return make(KEEditorResponder::Canvas, KEEditorFocusTarget::PortValue, {patch}, port, component);
}

// ---- Queries

std::uint64_t KEEditorFocus::selectedPatch() const {
    return selectedPatches_.empty() ? 0 : selectedPatches_.front();
}

bool KEEditorFocus::containsPatch(std::uint64_t patch) const {
    for (std::uint64_t selected : selectedPatches_) {
        if (selected == patch) {
            return true;
        }
    }
    return false;
}

bool KEEditorFocus::patchSelected(std::uint64_t patch) const {
    return target_ == KEEditorFocusTarget::Patches && containsPatch(patch);
}

bool KEEditorFocus::editingPatchTitle(std::uint64_t patch) const {
    return target_ == KEEditorFocusTarget::PatchTitle && containsPatch(patch);
}

bool KEEditorFocus::isEqualToEditorFocus(const KEEditorFocus& other) const {
    if (this == &other) {
        return true;
    }
    return responder_ == other.responder_ && target_ == other.target_ &&
           selectedPort_ == other.selectedPort_ && selectedSubport_ == other.selectedSubport_ &&
           selectedPatches_ == other.selectedPatches_ && selectedCanvasState_ == other.selectedCanvasState_;
}

bool KEEditorFocus::isEqual(const KEEditorFocusRef& a, const KEEditorFocusRef& b) {
    if (a == b) {
        return true;
    }
    return a && b && a->isEqualToEditorFocus(*b);
}

std::string KEEditorFocus::description() const {
    std::string patches = "(";
    for (std::size_t i = 0; i < selectedPatches_.size(); ++i) {
        patches += (i ? ", " : "") + std::to_string(selectedPatches_[i]);
    }
    patches += ")";
    return "<KEEditorFocus responder:" + std::to_string(static_cast<std::uint64_t>(responder_)) +
           ", target:" + std::to_string(static_cast<std::uint64_t>(target_)) +
           ", selectedPatches:" + patches + ", selectedPort:" + std::to_string(selectedPort_) + ">";
}

// ---- Changed copies

KEEditorFocusRef KEEditorFocus::focusWithPatches(KEIdentifierList patches) const {
    const KEEditorFocusTarget target =
        patches.empty() ? KEEditorFocusTarget::None : KEEditorFocusTarget::Patches;
    return make(responder_, target, std::move(patches));
}

KEEditorFocusRef KEEditorFocus::hackChangeCanvasToGraphResponder() const {
    return make(KEEditorResponder::Graph, target_, selectedPatches_, selectedPort_, selectedSubport_);
}

KEEditorFocusRef KEEditorFocus::hackAddCanvasStateIfNoneSelected(std::uint64_t state) const {
    if (selectedCanvasState_) {
        return shared_from_this();
    }
    return make(responder_, target_, selectedPatches_, selectedPort_, selectedSubport_, state);
}
