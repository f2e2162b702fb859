// Stand-in port value editors for the host's tests, its benchmark and the screenshot program, until the
// real editors of each value type exist: every editor class gets a one-line text field that shows the
// value's formatted text, is editable on inputs while the value is being edited, keeps the text as typed
// in its scope state, sends each typed text that reads as a value, ends editing on Return and puts the
// value from the start of editing back on Escape.

#pragma once

#include "Values/KEPortValueDynamicComponent.h"
#include "Values/KEPortValueEditorClass.h"

#include "SharedViews/KETextCommand.h"
#include "GraphCore/KEGraphProps.h"

#include <string>

// Installs the stand-in as the constructor of every editor class (and of the vector component field).
void KEInstallStandInValueEditors();
// Removes every installed constructor.
void KEUninstallValueEditors();

// Props holding what a port value host reads: the focus, the live values, the layer rows and the drag target.
KEGraphPropsRef KEValueHostProps(KEEditorFocusRef focus, KEValuesMap values, KELayerRowList rows,
                                 KEConnectionDraggingTargetRef dragTarget);

class KEStandInValueComponent final : public KEPortValueDynamicComponent {
  public:
    static std::shared_ptr<KEPortValueDynamicComponent> make(const KEPortValueEditorArguments& arguments);
    // The stand-in as class `kind`, showing the value as `typeInfo` formats it.
    static std::shared_ptr<KEPortValueDynamicComponent> build(const KEPortValueEditorArguments& arguments,
                                                              KEPortValueEditorKind kind,
                                                              const KETypeInfoRef& typeInfo);

    // The kind of the class whose constructor made it.
    KEPortValueEditorKind kind() const { return kind_; }
    const std::string& text() const { return text_; }

    std::shared_ptr<kelvo::quiltwork::QWComponentController> newController() const override;

    KEStandInValueComponent(kelvo::quiltwork::QWComponentViewConfiguration view,
                            kelvo::quiltwork::QWComponentRef component, KEPortValueEditorKind kind,
                            std::string text, KETypeInfoRef typeInfo);

  protected:
    // Every value has the one field: its new text goes to the mounted field.
    bool applyLiveValueInPlace(const KEValueRef& value) const override;

  private:
    KEPortValueEditorKind kind_;
    mutable std::string text_;
    KETypeInfoRef typeInfo_;
};

// What the stand-in's field sends to its editor's controller.
class KEStandInValueActions {
  public:
    virtual ~KEStandInValueActions() = default;
    virtual void standInTextChanged(const kelvo::quiltwork::QWComponent& sender, const std::string& text) = 0;
    virtual bool standInCommand(const kelvo::quiltwork::QWComponent& sender, KETextCommand command) = 0;
};

class KEStandInValueComponentController final : public KEPortValueDynamicComponentController,
                                                public KEStandInValueActions {
  public:
    void standInTextChanged(const kelvo::quiltwork::QWComponent& sender, const std::string& text) override;
    bool standInCommand(const kelvo::quiltwork::QWComponent& sender, KETextCommand command) override;
    void didUpdateComponent() override;
};
