// The small square picture of one layer patch, shown at the start of every row of the layers panel and in
// the graph's layer preview node, and the machinery that keeps it live without rebuilding the surface
// around it:
//
// - KELayerPreviewDynamicComponent: the base of the value previews (colour, media, icon), a composite of
//   one child that names the layer inputs whose live values it draws;
// - KELayerPreviewClass: one preview kind (which layers it takes, how it is made); the host picks the
//   first kind that takes the layer: colour, then media, then icon (which takes every layer);
// - KELayerPreviewHostComponent: stands in the enclosing tree at the preview's size; its controller puts
//   a KELayerPreviewHostView inside the component's view and feeds it on every mount;
// - KELayerPreviewHostView: builds and memoizes the preview and follows the values of the ports it draws
//   in the surface's KEPortValuesManager, so a live value rebuilds only this small tree.
//
// The enclosing build provides KEGraphProps, KEPortValuesManager and the KESystemLookup (when there is one)
// in the component context. Nothing here
// depends on the layers panel. Main thread only.

#pragma once

#include "GraphCore/KEGraphProps.h"
#include "GraphCore/KEPortValueObserver.h"
#include "GraphCore/KEPortValuesManager.h"
#include "Model/KEPortValues.h"
#include "Model/KEPatchModel.h"
#include "Model/KEPortModel.h"
#include "SharedViews/KEBasicComponentHostView.h"
#include "SharedViews/KEStyle.h"
#include "SystemModels/KESystemLookup.h"

#include "Quiltwork/component_controller.h"
#include "Quiltwork/composite_component.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class KELayerPreviewDynamicComponent : public kelvo::quiltwork::QWCompositeComponent {
  public:
    const kelvo::quiltwork::QWComponentRef& component() const { return child(); }
    // The layer inputs whose live values the preview draws, in a fixed order; empty for none.
    virtual std::vector<KEPortModelRef> portsRequiredForPreview() const { return {}; }

  protected:
    explicit KELayerPreviewDynamicComponent(kelvo::quiltwork::QWComponentRef child);
};

using KELayerPreviewRef = std::shared_ptr<const KELayerPreviewDynamicComponent>;

// What a preview is made from.
struct KELayerPreviewInputs {
    KEPatchModelRef layer; // may be null
    KEGraphPropsRef props;
    const KEPortValues* portValues = nullptr; // never null while a preview is made
    KEPreviewContext context = KEPreviewContextLayer;
    bool allowsEditing = false;
    KESystemLookupRef systemLookup; // may be null
};

struct KELayerPreviewClass {
    const char* name;
    bool (*canDisplayPreviewForLayer)(const KEPatchModel* layer);
    KELayerPreviewRef (*make)(const KELayerPreviewInputs& inputs);
};

// Editing: editable here, and the props' focus is on this layer's preview.
bool KELayerPreviewIsEditing(const KELayerPreviewInputs& inputs);
// The preview's value of a layer input: its live value, else its default.
KEValueRef KELayerPreviewValueOf(const KEPortModelRef& port, const KEPortValues& values);
// The content's size and insets within the preview: in the graph node, inset by `graphInset` on each side
// (horizontally) and `graphVerticalInset` (vertically); elsewhere the whole preview.
struct KELayerPreviewContentBox {
    QSizeF size;
    kelvo::quiltwork::QWEdgeInsets insets;
};
KELayerPreviewContentBox KELayerPreviewContent(KEPreviewContext context, double graphInset, double graphVerticalInset);

class KELayerPreviewHostComponent final : public kelvo::quiltwork::QWComponent {
  public:
    // The kinds in the order they are asked.
    static const std::vector<const KELayerPreviewClass*>& previewClasses();
    // The first kind that takes the layer; never null with the icon preview last.
    static const KELayerPreviewClass* componentClassToRenderLayerPreview(const KEPatchModel* layer);

    // `layerPortID` (0: none): a port whose value change must rebuild the enclosing surface (the graph
    // node's layer input). `layerID` is accepted and not used. Dimmed draws at alpha 0.3.
    static std::shared_ptr<const KELayerPreviewHostComponent>
    newWithLayerModel(KEPatchModelRef layer, KEPreviewContext context, bool allowsEditing, std::uint64_t layerPortID,
                      std::uint64_t layerID, bool dimmed);

    const KEGraphPropsRef& props() const { return props_; }
    const KEPatchModelRef& layerModel() const { return layerModel_; }
    const KELayerPreviewClass* previewClass() const { return previewClass_; }
    KEPreviewContext previewContext() const { return context_; }
    std::uint64_t layerPortIdentifier() const { return layerPortIdentifier_; }
    bool allowsEditing() const { return allowsEditing_; }
    const KESystemLookupRef& systemLookup() const { return systemLookup_; }
    const std::shared_ptr<KEPortValuesManager>& manager() const { return manager_; }
    void setManager(std::shared_ptr<KEPortValuesManager> manager) { manager_ = std::move(manager); }

    std::shared_ptr<kelvo::quiltwork::QWComponentController> newController() const override;

    KELayerPreviewHostComponent(kelvo::quiltwork::QWComponentViewConfiguration view,
                                kelvo::quiltwork::QWComponentSize size);

  private:
    KEGraphPropsRef props_;
    KEPatchModelRef layerModel_;
    const KELayerPreviewClass* previewClass_ = nullptr;
    KEPreviewContext context_ = KEPreviewContextLayer;
    std::uint64_t layerPortIdentifier_ = 0;
    bool allowsEditing_ = false;
    KESystemLookupRef systemLookup_;
    std::shared_ptr<KEPortValuesManager> manager_;
};

class KELayerPreviewHostView;

class KELayerPreviewHostComponentController final : public kelvo::quiltwork::QWComponentController {
  public:
    void didMount() override;
    void didRemount() override;
    // The host view inside the component's view (made on first mount), fed the component's inputs.
    void updateHostView();
    KELayerPreviewHostView* hostView() const;
};

class KELayerPreviewHostView final : public KEBasicComponentHostView, public KEPortValueObserver {
  public:
    explicit KELayerPreviewHostView(QWidget* parent = nullptr);
    ~KELayerPreviewHostView() override;

    // Each marks the view for a rebuild when the value changes (objects by identity).
    void setModel(const KEPatchModelRef& model);
    void setProps(const KEGraphPropsRef& props);
    void setPreviewComponentClass(const KELayerPreviewClass* previewClass);
    void setPreviewContext(KEPreviewContext context);
    // A new manager first takes this view's registrations out of the old one.
    void setPortValuesManager(const std::shared_ptr<KEPortValuesManager>& manager);
    void setLayerPortIdentifier(std::uint64_t identifier);
    void setAllowsEditing(bool allowsEditing);
    void setSystemLookup(const KESystemLookupRef& systemLookup);

    const KEPatchModelRef& model() const { return model_; }
    const KEGraphPropsRef& props() const { return props_; }
    const std::shared_ptr<KEPortValuesManager>& portValuesManager() const { return manager_; }
    // The ports registered with the manager; none before the first build.
    const std::optional<std::vector<KEPortModelRef>>& observedPorts() const { return observedPorts_; }
    // The preview of the last build.
    const KELayerPreviewRef& preview() const { return preview_; }

    // KEPortValueObserver: any value of a registered port rebuilds the preview.
    void setValue(const KEValueRef& value, std::uint64_t port) override;

  protected:
    kelvo::quiltwork::QWComponentRef buildComponentFromInputs() override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    struct MemoKey;
    void forgetRegistrations();

    std::optional<std::vector<KEPortModelRef>> observedPorts_;
    bool allowsEditing_ = false;
    KEGraphPropsRef props_;
    KEPatchModelRef model_;
    std::shared_ptr<KEPortValuesManager> manager_;
    const KELayerPreviewClass* previewClass_ = nullptr;
    KEPreviewContext context_ = KEPreviewContextLayer;
    std::uint64_t layerPortIdentifier_ = 0;
    KESystemLookupRef systemLookup_;
    std::shared_ptr<MemoKey> lastKey_;
    KELayerPreviewRef preview_;
};
