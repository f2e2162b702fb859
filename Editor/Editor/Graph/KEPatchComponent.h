// KEPatchComponent: one patch drawn as a node of the graph: a title bar over the node's body, and a row per
// visible port with its dot, its name and its value host, inputs on the left and outputs on the right, in
// the colours of the patch's class. Special forms: a comment shows its text on a coloured note; a layer
// preview node shows the preview of its layer under the title; a media node shows its media input as a
// preview well; a wireless receiver shows a menu of the broadcasters.
//
// The node reads nothing from the props but its own selection, loop count and execution order, so a frame
// of new live values never rebuilds it: its value hosts follow the surface's KEPortValuesManager themselves.
// Without props a node is unselected, shows no live values and no layer rows. It builds in any tree whose
// context holds a KEPortValuesManager (an empty one will do).
//
// Main thread only.

#pragma once

#include "GraphCore/KEGraphProps.h"

#include "Model/KEPatchModel.h"
#include "Model/KEPatchPrototypeNameLookup.h"
#include "SharedViews/KEStyle.h"
#include "Values/KEPortFocusNavigation.h"

#include "Quiltwork/component.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// The colour class of a patch as the graph shows it.
KEPatchColor KEPatchColorForPatch(const KEPatchModel& patch, bool searchResult);

// A layer preview node's input that names its layer: the one typed as a layer reference, else the first.
KEPortModelRef KELayerPreviewNodeLayerPort(const KEPatchModel& patch);
// The layer a layer preview node's layer port names (its live value, else its own), among the current
// patch's layer rows of the props; null for no reference or a layer the rows do not hold.
KEPatchModelRef KELayerPreviewNodeLayer(const KEPatchModel& patch, const KEGraphProps* props);
// The name the layer of a layer binding or output has now, among the current patch's layer rows of
// the props; none for other patches and for a layer the rows do not hold. Such a patch carries the name its
// layer had when it was made, which a renaming of the layer does not change.
std::optional<std::string> KELayerPatchNodeLayerName(const KEPatchModel& patch, const KEGraphProps* props);

// Leaves inside a node that the graph finds again in the layout: a port's dot.
class KEPatchPortDotComponent final : public kelvo::quiltwork::QWComponent {
  public:
    static std::shared_ptr<const KEPatchPortDotComponent> newWithPort(std::uint64_t patch, std::uint64_t port,
                                                                      bool isInput, bool connected,
                                                                      KEPatchColor patchColor);
    std::uint64_t patch() const { return patch_; }
    std::uint64_t port() const { return port_; }
    bool isInput() const { return isInput_; }
    // The dot's side in points.
    static double diameter();

  private:
    KEPatchPortDotComponent(kelvo::quiltwork::QWComponentViewConfiguration view, std::uint64_t patch,
                            std::uint64_t port, bool isInput);
    std::uint64_t patch_;
    std::uint64_t port_;
    bool isInput_;
};

// The sizes of port value hosts, for nodes built without their value editors (KEPatchComponent's sizes
// only): a host is built and measured once for each kind of port, value and side, and its size stands for
// every equal one. Within one build only: the value editors also read the surface's formatter and layer
// rows, which a build keeps.
class KEValueHostSizes {
  public:
    // The size of the host `build` makes for the port with `value` on that side of a node of that colour;
    // none when it makes none.
    std::optional<kelvo::quiltwork::QWSize>
    sizeOf(const KEPortModelRef& port, const KEValueRef& value, bool isInput, KEPatchColor color,
           const std::function<kelvo::quiltwork::QWComponentRef()>& build);
    // The hosts measured so far.
    std::size_t measured() const { return measured_; }

  private:
    struct Entry {
        KEPortModelRef port;
        KEValueRef value;
        bool isInput;
        KEPatchColor color;
        std::optional<kelvo::quiltwork::QWSize> size;
    };
    std::unordered_map<std::size_t, std::vector<Entry>> entries_;
    std::size_t measured_ = 0;
};

// A node holds the port values of its patch: Tab moves keyboard editing among its value hosts.
class KEPatchComponent final : public kelvo::quiltwork::QWComponent, public KEPortValueContainer {
  public:
    // The body of a layer preview node, for the patch's layer port; the stand-in draws a plain square.
    using LayerPreviewFactory = std::function<kelvo::quiltwork::QWComponentRef(
        const KEPatchModelRef& patch, std::uint64_t layerPort, bool dimmed)>;
    static void setLayerPreviewFactory(LayerPreviewFactory factory);

    // With `sizesOnly`, the node is built to be laid out but never mounted: each value host is a blank of the
    // host's size (measured through `sizesOnly`), so that the node takes the frame and dots that the node
    // built in full takes, at a fraction of its cost.
    static std::shared_ptr<const KEPatchComponent>
    newWithPatch(const KEPatchModelRef& patch, const KEGraphPropsRef& props,
                 const KEPatchPrototypeNameLookupRef& prototypeNameLookup, bool dimmed, bool searching,
                 bool searchResult, bool activeSearchResult, KEValueHostSizes* sizesOnly = nullptr);

    std::uint64_t identifier() const { return patch_->identifier(); }
    std::uint64_t portValueContainerPatch() const override { return identifier(); }
    const KEPatchModelRef& patch() const { return patch_; }
    KEPatchColor patchColor() const { return patchColor_; }
    // The title the node shows.
    const std::string& title() const { return title_; }
    // The ports whose rows the node shows (inputs, then outputs).
    const std::vector<KEPortModelRef>& visiblePorts() const { return visiblePorts_; }
    // Built with blanks for its value hosts: it may be laid out, never mounted.
    bool sizesOnly() const { return sizesOnly_; }
    // Shows the node selected or not on the view it is mounted on now, as a node built with that selection
    // shows it, without building one (the node itself keeps what it was built with). False when the node
    // has no mounted view.
    bool showSelectedInPlace(bool selected) const;
    // The loop-count badge's frame in a layout of this node (node points), or none when it shows none.
    std::optional<KERect> loopBadgeFrame(const kelvo::quiltwork::QWComponentLayout& layout) const;

    using QWComponent::computeLayoutThatFits;
    kelvo::quiltwork::QWComponentLayout
    computeLayoutThatFits(const kelvo::quiltwork::QWSizeRange& constrainedSize) const override;
    bool shouldMemoizeLayout() const override { return true; }
    // A graph pass mounts every node again; a node whose layout did not change keeps its views as they are.
    bool remountsChildrenOnlyWhenChanged() const override { return true; }
    // Nodes come and go as the graph mounts those near the view: each keeps its own widget.
    std::uint64_t viewReuseIdentity() const override { return identifier(); }

    // What tells two builds of a node apart: a node is built again only when one of these differs.
    struct Inputs {
        KEPatchModelRef patch;
        bool selected = false;
        bool dimmed = false;
        bool searching = false;
        bool searchResult = false;
        bool activeSearchResult = false;
        std::int64_t loopCount = 0;
        std::int64_t executionIndex = -1; // shown only under the debug switch
        bool showHiddenPorts = false;
        std::uint64_t receiverBroadcaster = 0;  // wireless receivers only
        KEWirelessBroadcastStateRef broadcasts; // wireless receivers only: the menu's entries
        KEIdentifierSet connectedPorts;         // of this node only
        std::string commentText;                // comments only, as the live values have it
        std::int64_t commentColor = 0;
        KEPatchModelRef previewLayer;           // layer preview nodes only: the layer shown, by identity
        std::optional<std::string> layerName;   // a layer's bindings and outputs: the layer's name now
        // Of this node's ports only: the value being edited (its value host shows a field) and the one a
        // dragged wire is over, with their components.
        std::uint64_t editingPort = 0;
        std::uint64_t editingSubport = 0;
        std::uint64_t dragTargetPort = 0;
        std::uint64_t dragTargetComponent = 0;

        // Position aside: a node that only moved is the same node.
        bool operator==(const Inputs& other) const;
    };
    static Inputs inputsFor(const KEPatchModelRef& patch, const KEGraphPropsRef& props, bool dimmed,
                            bool searching, bool searchResult, bool activeSearchResult);

  private:
    struct Part {
        kelvo::quiltwork::QWComponentRef component;
        enum class Place { Title, Badge, InputDot, InputLabel, InputValue, OutputDot, OutputLabel, OutputValue,
                           Body } place;
        std::size_t row = 0;
    };
    KEPatchComponent(kelvo::quiltwork::QWComponentViewConfiguration view, KEPatchModelRef patch,
                     KEPatchColor patchColor, std::string title, std::vector<KEPortModelRef> visiblePorts,
                     std::vector<Part> parts, std::size_t inputRows, std::size_t outputRows, bool comment);

    KEPatchModelRef patch_;
    KEPatchColor patchColor_;
    std::string title_;
    std::vector<KEPortModelRef> visiblePorts_;
    std::vector<Part> parts_;
    mutable std::vector<kelvo::quiltwork::QWComponentLayout> partLayouts_; // measured on the first layout
    std::size_t inputRows_;
    std::size_t outputRows_;
    bool comment_;
    bool sizesOnly_ = false;
    std::shared_ptr<const void> look_; // the node view's look, as built
};
