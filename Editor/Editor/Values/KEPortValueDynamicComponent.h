// KEPortValueDynamicComponent: the base of every port value editor (text field, vector, check box, pulse
// button, colour well, anchor grid, font picker, enum and layer dropdowns, media well). An editor is a
// composite of one child, its content; its host builds it through the editor class's common constructor and
// then sets, in this order, value and editing, port, path, connectionDragIndex, bindingModel and
// valueFormatter, before anything lays it out or mounts it. Editors are immutable once handed out: the
// setters are for that one moment, on the editor the constructor made. The one exception is a live value
// shown in place (showLiveValueInPlace): the mounted editor then stands for the new value.
//
// KEPortValueDynamicComponentController is the base of editors' controllers: it remembers the value the
// editor showed when editing began, so that Escape can put it back (cancelEditing), and tells whether the
// editor was editing at the last update.
//
// KEPortValueStaticMarker: a surface whose values must not follow the editor focus (the layers panel's row
// list) places the shared marker in the component context; a null entry under the class means no marker.
//
// Main thread only.

#pragma once

#include "Values/KEPortValueComponentStyling.h"
#include "Values/KEValueFormatter.h"

#include "GraphCore/KEComponentIndexPath.h"
#include "Model/KELayerRowModel.h"
#include "Model/KEPortBindingsState.h"
#include "Model/KEPortModel.h"

#include "SharedViews/KEComponentLayoutDescription.h"

#include "Quiltwork/component_controller.h"
#include "Quiltwork/composite_component.h"

#include <cstdint>
#include <memory>
#include <vector>

class KEResourceManager;

class KEPortValueDynamicComponent;
using KEPortValueDynamicComponentRef = std::shared_ptr<const KEPortValueDynamicComponent>;

// The arguments of the common constructor.
struct KEPortValueEditorArguments {
    KEPortModelRef port;
    KEPortValueLocation location = KEPortValueLocation::PatchNode;
    std::vector<KELayerRowModelRef> layerRowModels;
    bool isInput = true;
    const KEPortValueComponentStyling::Attributes* styling = nullptr; // never null when built by a host
    KEValueRef value;
    bool editing = false;
    std::uint64_t editingSubport = KENotFound;
    std::uint64_t connectionDragIndex = KENotFound;
    KEPortBindingModelRef bindingModel;
    std::shared_ptr<KEResourceManager> resourceManager;
};

// How a layout description shows a value's path: "(responder 1, patch 12, port 34, subport 2, input)",
// without the subport for a whole port; "(null)" for none.
std::string KEComponentIndexPathLayoutDescription(const KEComponentIndexPathRef& path);

class KEPortValueDynamicComponent : public kelvo::quiltwork::QWCompositeComponent, public KEComponentLayoutPath {
  public:
    // Whether the class shows this port's value: the base never does.
    static bool canDisplayPort(const KEPortModel& port);

    bool editing() const { return editing_; }
    void setEditing(bool editing) { editing_ = editing; }
    // Whether the editor takes part in Tab navigation (the text field and vector editors say so).
    bool canHaveFocus() const { return canHaveFocus_; }
    // The wrapped content.
    const kelvo::quiltwork::QWComponentRef& component() const { return child(); }
    std::uint64_t connectionDragIndex() const { return connectionDragIndex_; }
    void setConnectionDragIndex(std::uint64_t index) { connectionDragIndex_ = index; }
    const KEPortModelRef& port() const { return port_; }
    void setPort(KEPortModelRef port) { port_ = std::move(port); }
    const KEValueRef& value() const { return value_; }
    void setValue(KEValueRef value) { value_ = std::move(value); }
    const KEComponentIndexPathRef& path() const { return path_; }
    void setPath(KEComponentIndexPathRef path) { path_ = std::move(path); }
    const KEPortBindingModelRef& bindingModel() const { return bindingModel_; }
    void setBindingModel(KEPortBindingModelRef bindingModel) { bindingModel_ = std::move(bindingModel); }
    const KEValueFormatterRef& valueFormatter() const { return valueFormatter_; }
    void setValueFormatter(KEValueFormatterRef formatter) { valueFormatter_ = std::move(formatter); }

    // Editors lay out from their fields alone.
    bool shouldMemoizeLayout() const override;
    // The path, in a layout description.
    std::string layoutDescriptionPath() const override;

    // Shows a new value in the views this mounted editor has, without a build and a mount, when the editor
    // for it would have the same shape (the same components and layout, only view attributes differ), and
    // then stands for it. False, and nothing changed, when the value needs a new editor or this one is
    // editing. The host's fast path for live values.
    bool showLiveValueInPlace(const KEValueRef& value) const;

  protected:
    KEPortValueDynamicComponent(kelvo::quiltwork::QWComponentViewConfiguration view,
                                kelvo::quiltwork::QWComponentRef component);

    // The editor of class T around `component` (with T's extra constructor arguments), or none when there
    // is no content: an editor with nothing to show is no editor.
    template <class T, class... Args>
    static std::shared_ptr<T> newWithView(kelvo::quiltwork::QWComponentViewConfiguration view,
                                          kelvo::quiltwork::QWComponentRef component, Args&&... args) {
        if (!component) {
            return nullptr;
        }
        return std::shared_ptr<T>(new T(std::move(view), std::move(component), std::forward<Args>(args)...));
    }
    template <class T, class... Args>
    static std::shared_ptr<T> newWithComponent(kelvo::quiltwork::QWComponentRef component, Args&&... args) {
        return newWithView<T>(kelvo::quiltwork::QWComponentViewConfiguration::none(), std::move(component),
                              std::forward<Args>(args)...);
    }

    void setCanHaveFocus(bool canHaveFocus) { canHaveFocus_ = canHaveFocus; }

    // The class's part of showLiveValueInPlace: applies what differs for `value` to the mounted views,
    // answering false before changing anything when the value needs another shape. The base always does.
    virtual bool applyLiveValueInPlace(const KEValueRef& value) const;

  private:
    bool editing_ = false;
    bool canHaveFocus_ = false;
    std::uint64_t connectionDragIndex_ = KENotFound;
    KEPortModelRef port_;
    mutable KEValueRef value_; // replaced only by showLiveValueInPlace
    KEComponentIndexPathRef path_;
    KEPortBindingModelRef bindingModel_;
    KEValueFormatterRef valueFormatter_;
};

class KEPortValueDynamicComponentController : public kelvo::quiltwork::QWComponentController {
  public:
    std::shared_ptr<const KEPortValueDynamicComponent> valueComponent() const;

    // Whether the editor was editing at its last update.
    bool isEditing() const { return editing_; }
    // The value the editor showed when editing began; none while it is not editing.
    const KEValueRef& valueAtStartOfEditing() const { return valueAtStartOfEditing_; }

    // Escape: sends the value from the start of editing when the editor now shows another, then asks for
    // the end of editing. Nothing while the editor is not editing.
    void cancelEditing();

    void didUpdateComponent() override;

  private:
    bool editing_ = false;
    KEValueRef valueAtStartOfEditing_;
};

class KEPortValueStaticMarker final {
  public:
    // The one shared marker.
    static const std::shared_ptr<KEPortValueStaticMarker>& marker();
};
