// KEVecValueComponent: the port value editor of two-, three- and four-component vectors (positions, sizes,
// 3-D points and rotations): one short label and one small field per shown component in a row. Each
// component is edited on its own (click, typing with arithmetic, arrow-key steps, mouse scrub), Tab and
// Shift-Tab walk the components and then leave for the neighbouring ports, and every change sends the whole
// new vector (and, in the layer inspector and on the canvas, the component's own number and index).
//
// Two forms share the class and its controller:
// - the port form, built through the common constructor: the fields of this editor itself;
// - the layer form (newWithLayerPort, in KEVecValueComponent+Layer.cpp): for a vector input of a layer in
//   the layer inspector, one group per component whose value slot is a whole port value host for the port
//   that really holds that component's value (the layer input, a binding patch's input or a combiner's), so
//   the slots edit, step, scrub and take focus themselves; only the label click reaches this controller.
//
// specialCaseType says which components a vector type shows. The components of a layer input's binding
// model that a combiner stack drives are "bound": they are not scrubbed or edited here, a click asks for
// the binding instead. KEVecValueLabelComponent and KEVecValueSubvalueComponent carry the component index
// that hit testing reads from a layout.
//
// Main thread only.

#pragma once

#include "Values/KEPortValueDynamicComponent.h"
#include "Values/KEValueFieldSupport.h"

#include "Model/KECombinerStack.h"

#include "Quiltwork/composite_component.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One shown component: its index (0 x, 1 y, 2 z, 3 w) and label.
struct KEVecSubPort {
    std::int64_t subport = 0;
    std::string label;

    bool operator==(const KEVecSubPort&) const = default;
};
using KEVecValueSubComponents = std::vector<KEVecSubPort>;

// The components a vector type shows, in order: only Z for subtype 3; X and Y for a Vec2 or subtype 1; all
// four of a Vec4; the three of a Vec3. Labels by subtype (R G B A, W H D T or X Y Z W). Any other value
// type shows none (logged: "Unable to determine component count for port.").
KEVecValueSubComponents specialCaseType(const KETypeInfo& typeInfo);

// The editor's transient state: the text typed into the edited component (none shows the number) and the
// component being scrubbed (-1 for none).
struct KEVecValueComponentState {
    std::optional<std::string> editingText;
    std::int64_t scrubbingSubport = -1;

    // "<KEVecValueComponentState 0x... scrubbing:N>".
    std::string description() const;
};

// The label of one component: in the layer inspector an editable text component that cannot be edited
// (identifier "label.N"), elsewhere a plain text label.
class KEVecValueLabelComponent final : public kelvo::quiltwork::QWCompositeComponent {
  public:
    static std::shared_ptr<const KEVecValueLabelComponent>
    newWithTextAttributes(kelvo::quiltwork::QWMTextLabelComponentAttrs attrs,
                          kelvo::quiltwork::QWViewAttributeValueMap viewAttributes,
                          KEEditableTextComponentStyle style, KEPortValueLocation location,
                          std::uint64_t index, kelvo::quiltwork::QWComponentSize size);

    std::uint64_t index() const { return index_; }

    KEVecValueLabelComponent(kelvo::quiltwork::QWComponentRef child, std::uint64_t index);

  private:
    std::uint64_t index_;
};

// The value of one component: its field (identifier "value.N"), or in the layer form a port value host.
class KEVecValueSubvalueComponent final : public kelvo::quiltwork::QWCompositeComponent {
  public:
    static std::shared_ptr<const KEVecValueSubvalueComponent>
    newWithTextAttributes(kelvo::quiltwork::QWMTextLabelComponentAttrs attrs,
                          kelvo::quiltwork::QWViewAttributeValueMap viewAttributes,
                          KEEditableTextComponentStyle style, bool enabled, bool editing, bool scrubbing,
                          std::uint64_t index);
    // The value slot of the layer form: a host of component `index` of the unbound layer input, or with a
    // binding model a host of the whole `port` that holds that component's value.
    static std::shared_ptr<const KEVecValueSubvalueComponent>
    newForLayerValuePort(const KEPortModelRef& port, std::uint64_t layerPortIdentifier,
                         const KEPortBindingModelRef& bindingModel,
                         const KEPortValueComponentStyling::Attributes& styleAttributes, std::uint64_t index);

    std::uint64_t index() const { return index_; }

    KEVecValueSubvalueComponent(kelvo::quiltwork::QWComponentRef child, std::uint64_t index);

  private:
    std::uint64_t index_;
};

// A click on a vector whose port is bound as a whole asks the layers panel for a binding of that port.
class KELayerPortBindingActions {
  public:
    virtual ~KELayerPortBindingActions() = default;
    virtual void layerShouldAddPortBinding(const kelvo::quiltwork::QWComponent* sender, std::uint64_t layer,
                                           std::uint64_t port) = 0;
};

// What the badge of the layer form answers to (the layers panel's layer port component).
class KECombinerCountActions {
  public:
    virtual ~KECombinerCountActions() = default;
    virtual void clickedCombinerCount(const kelvo::quiltwork::QWComponent& sender,
                                      kelvo::quiltwork::QWGestureRecognizer& gesture) = 0;
};

// The badge with the number of a stack's combiners, made by the layers panel: none for no stack or a stack
// without combiners. The layer form shows no badges until one is installed.
using KECombinerCountConstructor = kelvo::quiltwork::QWComponentRef (*)(
    kelvo::quiltwork::QWViewAttributeValueMap viewAttributes, const KECombinerStackRef& stack,
    bool hasCurrentStateCombiner, const KEPortValueComponentStyling& styling);
// Installs the badge's constructor and returns the one it replaces.
KECombinerCountConstructor KESetCombinerCountConstructor(KECombinerCountConstructor constructor);

// The view of a component group in the layer inspector, which marks the component that a connection
// dragged over the layer port would drive.
kelvo::quiltwork::QWComponentViewConfiguration layerDraggingTargetView(bool isTarget);

class KEVecValueComponent final : public KEPortValueDynamicComponent {
  public:
    // Vec2, Vec3 or Vec4.
    static bool canDisplayPort(const KEPortModel& port);
    // The port form (the common constructor).
    static std::shared_ptr<KEPortValueDynamicComponent>
    newWithPort(const KEPortValueEditorArguments& arguments);
    // The layer form: `binding` never binds the entire port here; `selectedState` is the canvas state
    // selected in the panel (0 for none). Reads KEGraphProps from the component context.
    static std::shared_ptr<KEVecValueComponent>
    newWithLayerPort(const KEPortModelRef& layerPort, const KEPortBindingModelRef& binding,
                     std::uint64_t layerPatch, std::uint64_t selectedState, bool showLiveValues,
                     const KEPortValueComponentStyling& styling);
    static KEVecValueComponentState initialState() { return {}; }

    // The components shown, in order (empty in the layer form).
    const KEVecValueSubComponents& include() const { return include_; }
    KEPortValueLocation location() const { return location_; }

    std::shared_ptr<kelvo::quiltwork::QWComponentController> newController() const override;

    // A shown component's field and the width its text measured when the editor was built.
    struct ShownField {
        std::shared_ptr<const KEEditableTextComponent> field;
        double textWidth = 0;
    };

    KEVecValueComponent(kelvo::quiltwork::QWComponentViewConfiguration view,
                        kelvo::quiltwork::QWComponentRef component, KEVecValueSubComponents include,
                        KEPortValueLocation location, bool canHaveFocus, std::vector<ShownField> fields = {});

  protected:
    // A new vector whose numbers' texts fit the fields as laid out (no wider than the texts they were built
    // for) goes straight to the mounted fields, which keep their frames: a value moving every frame neither
    // rebuilds the editor nor makes the row jitter. A wider text needs a new layout, and so a new editor.
    bool applyLiveValueInPlace(const KEValueRef& value) const override;

  private:
    KEVecValueSubComponents include_;
    KEPortValueLocation location_;
    std::vector<ShownField> fields_; // the port form's, in the order of include_
};

class KEVecValueComponentController final : public KEPortValueDynamicComponentController,
                                            public KEValueFieldActions,
                                            public KEValueScrubGestureDelegate {
  public:
    std::shared_ptr<const KEVecValueComponent> vecValueComponent() const;

    void fieldTextChanged(const kelvo::quiltwork::QWComponent& sender, const std::string& text) override;
    bool fieldCommand(const kelvo::quiltwork::QWComponent& sender, KETextCommand command) override;
    void fieldClicked(const kelvo::quiltwork::QWComponent& sender,
                      kelvo::quiltwork::QWGestureRecognizer& gesture) override;
    void fieldScrubbed(const kelvo::quiltwork::QWComponent& sender,
                       kelvo::quiltwork::QWGestureRecognizer& gesture) override;
    void labelClicked(const kelvo::quiltwork::QWComponent& sender,
                      kelvo::quiltwork::QWGestureRecognizer& gesture) override;

    void didUpdateComponent() override;
    void willUnmount() override;

    // Component `subport` (0 to 3) of the shown value; 0 without a value.
    double rawValueForSubPort(std::int64_t subport) const;
    // A value of the port's own vector type from four numbers; none for another type.
    KEValueRef valueFromRawValue(const KEFloatVec4& raw) const;

  private:
    void setState(KEVecValueComponentState state, kelvo::quiltwork::QWStateUpdateMode mode);
    void selectNextSubPortFrom(std::int64_t subport, bool forward);
    bool scrubComponentWithCommand(std::int64_t subport, KETextCommand command);
    void sendUpdateValue(double number, std::int64_t subport);
    void beginEditingSubport(std::int64_t subport);
    void endEditing();
    // Ends the scrub begun here: the state, the cursor and the end action.
    void endScrubbing();
    void bindPort();
    void bindSubport(std::int64_t subport);
    bool portIsBound() const;
    bool subportIsBound(std::int64_t subport) const;

    std::int64_t scrubbingSubport_ = -1; // a scrub began here and has not ended
};

// The component index of a field or label: the last "."-separated piece of its identifier; -1 when there
// is none.
std::int64_t KEVecSubPortFromComponentIdentifier(const std::string& identifier);
