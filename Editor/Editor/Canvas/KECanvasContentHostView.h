// KECanvasContentHostView: the canvas's content pane, the scroll view's document. It builds the canvas
// component (every state's screen laid out as the state tree inside its padding) from its inputs, mounts
// it, takes the size of the laid-out tree, and after every layout finds each state's screen again: its
// frame (rendererFrames, in the pane's coordinates) and its mounted render component
// (legacyStateControllers). Before the first layout both maps are empty.
//
// Each setter compares with what it holds (objects by identity, numbers by value; props by their bindings,
// the only part of them the tree is made of) and only a change marks the tree for a rebuild, which the next
// layout pass (or forceComponentUpdateIfNeeded) performs; several changes in a row make one rebuild. Main
// thread only.

#pragma once

#include "Canvas/Components/KECanvasComponent.h"
#include "Canvas/KECanvasComponentStyle.h"
#include "GraphCore/KEGraphProps.h"
#include "Model/KEEditorFocus.h"
#include "SharedViews/KEBasicComponentHostView.h"

#include <QPointer>

#include <cstdint>
#include <map>
#include <memory>

class KEValueFormatter;

class KECanvasContentHostView final : public KEBasicComponentHostView {
  public:
    // Without a canvas (tests of the layout) the screens are empty widgets.
    explicit KECanvasContentHostView(KECanvasController* canvas, QWidget* parent = nullptr);

    const KECanvasStateTreeNodeRef& rootCanvasStateNode() const { return rootCanvasStateNode_; }
    void setRootCanvasStateNode(KECanvasStateTreeNodeRef node);
    const KEEditorFocusRef& focus() const { return focus_; }
    void setFocus(KEEditorFocusRef focus);
    const KECanvasComponentStyleRef& style() const { return style_; }
    void setStyle(KECanvasComponentStyleRef style);
    const KEGraphPropsRef& props() const { return props_; }
    void setProps(KEGraphPropsRef props);
    KESize screenSize() const { return screen_; }
    void setScreenSize(KESize screen);
    double scale() const { return scale_; }
    void setScale(double scale);
    // The surface's formatter, which the value editors built inside read typed text with.
    const std::shared_ptr<KEValueFormatter>& valueFormatter() const { return valueFormatter_; }
    void setValueFormatter(std::shared_ptr<KEValueFormatter> formatter);

    const std::map<std::uint64_t, KERect>& rendererFrames() const { return rendererFrames_; }
    const std::map<std::uint64_t, KECanvasRenderComponent*>& legacyStateControllers() const {
        return stateControllers_;
    }
    // The focused state's render component (the start state's without a focused state); none without one.
    KECanvasRenderComponent* primaryStateController() const;
    // How many trees were built, for tests of the compare-before-rebuild rule.
    std::size_t buildCount() const { return buildCount_; }

  protected:
    kelvo::quiltwork::QWComponentRef buildComponentFromInputs() override;
    void updateOutputsFromLayout(kelvo::quiltwork::QWComponentLayout& layout,
                                 const kelvo::quiltwork::QWMountedComponents& mountedComponents) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    QPointer<KECanvasController> canvas_;
    KECanvasStateTreeNodeRef rootCanvasStateNode_;
    KEEditorFocusRef focus_;
    KECanvasComponentStyleRef style_;
    KEGraphPropsRef props_;
    KESize screen_;
    double scale_ = 1.0;
    std::shared_ptr<KEValueFormatter> valueFormatter_;
    std::map<std::uint64_t, KERect> rendererFrames_;
    std::map<std::uint64_t, KECanvasRenderComponent*> stateControllers_;
    std::size_t buildCount_ = 0;
};
