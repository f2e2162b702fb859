// The port inspector of the "Port Setup" page: the settings of the selected port, one labelled row each
// (identifier, name, type, default value or enumeration options, minimum and maximum, tag, hide value or
// category) and "Remove Port". It owns no model: every edit goes up the widget chain to the page
// (KEPortConfigurationInspectorResponder), which commits it and gives the inspector the changed port.
// Which one field is being edited lives in a KEPortInspectorState, kept while the inspector shows the same
// port.
//
// The default, minimum and maximum are edited by the ordinary value editors, each for a substitute port that
// has only the port's type and subtype (so the port's own range does not clamp what it shows), mounted in a
// KEPortConfigurationValueWidget that turns the editors' actions into the inspector's.

#pragma once

#include "Values/PortConfiguration/KEPortConfigurationResponders.h"
#include "Values/PortConfiguration/KEPortInspectorState.h"

#include "Model/KEPatchModel.h"
#include "Values/KEPortValueComponentResponder.h"
#include "Values/KEValueFormatter.h"

#include "Quiltwork/build_component.h"
#include "Quiltwork/mount.h"

#include <QComboBox>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class KEEnumOptionsEditor;
class KEResourceManager;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QLabel;

// One value editor of the inspector. Shows nothing when no editor exists for the port's type. It listens to
// its editors' state, so that a field being edited keeps its text as typed through the rebuild that each
// evaluated keystroke brings.
class KEPortConfigurationValueWidget final : public QWidget,
                                             public KEPortValueComponentResponder,
                                             private kelvo::quiltwork::QWComponentStateListener {
  public:
    KEPortConfigurationValueWidget(KEPortInspectorValue which, QWidget* parent);
    ~KEPortConfigurationValueWidget() override;

    // The substitute port of `port`, showing `value`. Answers whether an editor exists for it.
    bool setInputs(const KEPortModel& port, const KEValueRef& value, const KEValueEditingState& editing,
                   const KEValueFormatterRef& formatter, const std::shared_ptr<KEResourceManager>& resourceManager);
    KEPortInspectorValue which() const { return which_; }
    bool hasEditor() const { return !mounted_.empty(); }

    // ---- KEPortValueComponentResponder: the patch and port they carry are not used.
    void valueDidBeginEditing(const kelvo::quiltwork::QWComponent*, std::uint64_t, std::uint64_t) override;
    void valueDidBeginEditingSubport(const kelvo::quiltwork::QWComponent*, std::uint64_t, std::uint64_t,
                                     std::uint64_t subport) override;
    void valueShouldEndEditing(const kelvo::quiltwork::QWComponent*, std::uint64_t, std::uint64_t) override;
    void valueShouldSelectNextPortInDirection(const kelvo::quiltwork::QWComponent*, bool, std::uint64_t,
                                              std::uint64_t) override {}
    void valueDidBeginScrubbing(const kelvo::quiltwork::QWComponent*, std::uint64_t, std::uint64_t) override {}
    void valueDidEndScrubbing(const kelvo::quiltwork::QWComponent*, std::uint64_t, std::uint64_t) override {}
    void valueComponentChanged(const kelvo::quiltwork::QWComponent*, const KEValueRef& value, std::uint64_t,
                               std::uint64_t) override;
    void valueDidTapLabel(const kelvo::quiltwork::QWComponent*, std::uint64_t, std::uint64_t, std::int64_t) override {}
    void valueComponentChangedComponent(const kelvo::quiltwork::QWComponent*, double, const KEValueRef& value,
                                        std::uint64_t, std::uint64_t, std::uint64_t) override;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    // Builds the editor from the inputs last given, with the state updates sent since the last build.
    void build();
    void mount();
    void componentScopeHandleWithIdentifier(kelvo::quiltwork::QWComponentScopeHandleIdentifier handleIdentifier,
                                            kelvo::quiltwork::QWComponentScopeRootIdentifier rootIdentifier,
                                            kelvo::quiltwork::QWComponentStateUpdate update,
                                            kelvo::quiltwork::QWStateUpdateMode mode) override;

    KEPortInspectorValue which_;
    KEPortModelRef port_; // the substitute port
    KEValueRef value_;
    KEValueEditingState editing_;
    KEValueFormatterRef formatter_;
    std::shared_ptr<KEResourceManager> resourceManager_;
    kelvo::quiltwork::QWComponentScopeRootRef root_;
    kelvo::quiltwork::QWPendingStateUpdates pendingStateUpdates_;
    bool buildQueued_ = false;
    kelvo::quiltwork::QWComponentRef tree_;
    kelvo::quiltwork::QWMountedComponents mounted_;
};

// The tag of the port: an editable combo box. A layer patch's ports list the named layer port tags; a
// named tag shows its name until editing starts. Typed text is read as digits only.
class KETagComboBox final : public QComboBox {
  public:
    explicit KETagComboBox(QWidget* parent);
    void setInputs(std::uint64_t tag, bool isLayerPatch, bool editing);
    bool editing() const { return editing_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void textEdited(const QString& text);
    void picked(int index);

    std::uint64_t tag_ = 0;
    bool isLayerPatch_ = false;
    bool editing_ = false;
    bool updating_ = false;
};

class KEPortInspector final : public QWidget,
                              public KEPortConfigurationEnumValueResponder,
                              public KEPortConfigurationTagPickerResponder,
                              public KEPortConfigurationValueResponder {
  public:
    explicit KEPortInspector(QWidget* parent);

    // Shows `port` of a patch of `patchType`. Another port than before starts from the fresh state.
    void setInputs(const KEPortModelRef& port, KEPatchType patchType, const KEValueFormatterRef& formatter,
                   const std::shared_ptr<KEResourceManager>& resourceManager);
    const KEPortModelRef& port() const { return port_; }
    const KEPortInspectorState& state() const { return state_; }

    // Ends any text editing inside, then returns to the fresh state.
    void endEditing();

    // The rows' titles, in order (for tests and the screenshot's description).
    QStringList rowTitles() const;
    QLineEdit* nameField() const { return name_; }
    QLineEdit* categoryField() const { return category_; }
    QComboBox* typeMenu() const { return type_; }
    KETagComboBox* tagPicker() const { return tag_; }
    KEEnumOptionsEditor* enumOptions() const { return options_; }
    QCheckBox* hideValueBox() const { return hideValue_; }
    QPushButton* removeButton() const { return remove_; }
    KEPortConfigurationValueWidget* valueWidget(KEPortInspectorValue which) const;

    // ---- From the options list.
    void enumValueDidSelectOption(QObject*, std::optional<std::size_t> index) override;
    void enumValueDidBeginEditingOption(QObject*, std::size_t index) override;
    void enumValueDidEditOption(QObject*, const std::string& text, std::size_t index) override;
    void enumValueDidEndEditingOption(QObject*, std::size_t index) override;
    void enumValueDidAddOption(QObject*, const std::string& text) override;
    void enumValueDidRemoveOption(QObject*, std::size_t index) override;
    void enumValueDidMoveOption(QObject*, std::size_t from, std::size_t to) override;
    // ---- From the tag picker.
    void tagPickerBeganEditing(QObject*) override;
    void tagPickerEndedEditing(QObject*) override;
    void tagPickerUpdatedTag(QObject*, std::uint64_t tag) override;
    // ---- From the value editors.
    void portValueBeganEditing(QObject*, KEPortInspectorValue which, std::optional<std::uint64_t> subport) override;
    void portValueEndedEditing(QObject*, KEPortInspectorValue which) override;
    void portValueChanged(QObject*, KEPortInspectorValue which, const KEValueRef& value) override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void build();
    void update();
    void setState(KEPortInspectorState state);
    void sendOptions(const std::vector<std::string>& options);
    QLineEdit* makeField(const char* identifier);
    void addRow(const char* title, QWidget* content);

    KEPortModelRef port_;
    KEPatchType patchType_ = KEPatchType::Patch;
    KEValueFormatterRef formatter_;
    std::shared_ptr<KEResourceManager> resourceManager_;
    KEPortInspectorState state_;
    std::vector<KETypeMenuItem> typeItems_;

    // The rows of the current shape (port, type, patch type); rebuilt when the shape changes.
    QPointer<QWidget> body_;
    QStringList titles_;
    QLineEdit* name_ = nullptr;
    QLineEdit* category_ = nullptr;
    QComboBox* type_ = nullptr;
    KETagComboBox* tag_ = nullptr;
    KEEnumOptionsEditor* options_ = nullptr;
    QCheckBox* hideValue_ = nullptr;
    QPushButton* remove_ = nullptr;
    std::vector<KEPortConfigurationValueWidget*> values_;
    struct Shape {
        std::uint64_t port = 0;
        KEValueType type = KEValueType::Float;
        KEValueSubtype subtype = 0;
        KEPatchType patchType = KEPatchType::Patch;
        bool operator==(const Shape&) const = default;
    };
    std::optional<Shape> shape_;
    bool updating_ = false;
};
