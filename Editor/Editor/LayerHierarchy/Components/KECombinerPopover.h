// The combiner popover: the values one layer input takes in every canvas state, opened from the combiner
// count badge of a layer port row. A header names the input and its layer; below it come a row for the
// start state (the start value of the bottom-most combiner) and one row per combiner of the chain, in
// chain order, each with its state's name, the combiner's type and its value.
//
// The popover is a snapshot of the moment it opened: nothing updates it afterwards, and its content takes
// no mouse input (no editing, no hover). Its size is fixed at 215 by 223 points; rows that do not fit
// scroll under the header.
//
//   KECombinerListItemComponent   one row
//   KECombinerPopoverDivider      the 1-point line under the header and under every row
//   KEFindCombinerState           the canvas state a combiner of the chain belongs to
//   KECombinerPopoverController   the popover's content: its inputs, its own port values manager, the tree
//
// Main thread only.

#pragma once

#include "GraphCore/KEGraphProps.h"
#include "GraphCore/KEPortValuesManager.h"
#include "Model/KECanvasStateModel.h"
#include "Model/KECombinerStack.h"
#include "Model/KEPatchModel.h"
#include "SharedViews/KEBasicComponentPopoverController.h"

#include "Quiltwork/composite_component.h"

#include <QPointer>

#include <cstdint>
#include <memory>
#include <vector>

class KECombinerListItemComponent final : public kelvo::quiltwork::QWCompositeComponent {
  public:
    // None without a value port. `combinerTypePort` and `state` may be none (no type editor, no state
    // label); `parent` is the patch the editors' index paths name.
    static std::shared_ptr<const KECombinerListItemComponent>
    newWithPort(const KEPortModelRef& port, const KEPortModelRef& combinerTypePort,
                const KECanvasStateModelRef& state, std::uint64_t parent);

    const KEPortModelRef& port() const { return port_; }
    const KEPortModelRef& combinerTypePort() const { return combinerTypePort_; }
    const KECanvasStateModelRef& state() const { return state_; }

    KECombinerListItemComponent(kelvo::quiltwork::QWComponentViewConfiguration view,
                                kelvo::quiltwork::QWComponentRef child);

  private:
    KEPortModelRef port_;
    KEPortModelRef combinerTypePort_;
    KECanvasStateModelRef state_;
};

kelvo::quiltwork::QWComponentRef KECombinerPopoverDivider();

// The canvas state among `canvasStates` whose combiner in `stack` has the identifier `combiner`; none when
// the combiner is recorded for no state, for the start state only, or its state is not among them.
KECanvasStateModelRef KEFindCombinerState(const std::vector<KECanvasStateModelRef>& canvasStates,
                                          const KECombinerStack& stack, std::uint64_t combiner);

class KECombinerPopoverController final : public KEBasicComponentPopoverController {
  public:
    static constexpr double kWidth = 215;
    static constexpr double kHeight = 223;
    static constexpr double kHeaderHeight = 38;

    explicit KECombinerPopoverController(QObject* parent = nullptr);
    ~KECombinerPopoverController() override;

    // Each setter rebuilds when given another object than the one held.
    void setStack(const KECombinerStackRef& stack);
    void setLayerModel(const KEPatchModelRef& layerModel);
    void setCanvasStates(const std::vector<KECanvasStateModelRef>& canvasStates);
    // The props' port values go to the popover's own manager; a rebuild only when an observer asks for it.
    void setProps(const KEGraphPropsRef& props);

    const KECombinerStackRef& stack() const { return stack_; }
    const KEPatchModelRef& layerModel() const { return layerModel_; }
    const std::shared_ptr<KEPortValuesManager>& portValuesManager() const { return manager_; }

    // Where the actions of the popover's components end: the layers panel controller.
    void setComponentResponder(QObject* responder) { componentResponder_ = responder; }
    QObject* componentResponder() const { return componentResponder_; }
    kelvo::quiltwork::QWResponderRef nextResponder() const override;

    // Exactly the fixed size, whatever the rows need.
    void getSizeRange(kelvo::quiltwork::QWSizeRange& sizeRange, kelvo::quiltwork::QWSize& parentSize,
                      KEBasicComponentHostView& hostView) override;

  protected:
    kelvo::quiltwork::QWComponentRef buildComponentFromInputs() override;

  private:
    KECombinerStackRef stack_;
    KEPatchModelRef layerModel_;
    std::vector<KECanvasStateModelRef> canvasStates_;
    KEGraphPropsRef props_;
    // No delegate: the popover's ports never join the panel's observed ports.
    std::shared_ptr<KEPortValuesManager> manager_;
    QPointer<QObject> componentResponder_;
};
