// Forms: a list of titled fields stacked vertically (KEEditorFormComponent), one field with its title
// beside or above its control (KEEditorFormFieldComponent), several fields side by side as one row
// (KEEditorFormMultiColumnComponent), and the state with which a form's owner remembers the field being
// edited (KEEditorFormState). Built from stock stacks, labels and composites. Main thread only.

#pragma once

#include "Quiltwork/composite_component.h"
#include "Quiltwork/text_label_component.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// One field of a form; any part may be absent.
struct KEEditorFormComponentField {
    std::optional<std::string> title{};
    std::optional<std::string> subtitle{};
    kelvo::quiltwork::QWComponentRef component{};
};

struct KEEditorFormComponentFieldStyle {
    // 0: the title beside the control; any other value: the title above it.
    std::uint32_t direction = 0;
    // The title column's share of the row in the side-by-side arrangement (0.4 is 40 %).
    double columnWidthPercent = 0.4;
    double spacing = 0; // not read by the form components
};

class KEEditorFormFieldComponent : public kelvo::quiltwork::QWCompositeComponent {
  public:
    static std::shared_ptr<const KEEditorFormFieldComponent>
    newWithTitle(const std::optional<std::string>& title, const std::optional<std::string>& subtitle,
                 const KEEditorFormComponentFieldStyle& style,
                 const kelvo::quiltwork::QWMTextLabelComponentAttrs& titleAttributes,
                 const kelvo::quiltwork::QWMTextLabelComponentAttrs& subtitleAttributes,
                 kelvo::quiltwork::QWComponentRef component);

    static kelvo::quiltwork::QWComponentRef makeTextComponent(const std::string& text,
                                                              kelvo::quiltwork::QWMTextLabelComponentAttrs attributes);

    static std::shared_ptr<const KEEditorFormFieldComponent>
    horizontalDirectionFieldComponent(kelvo::quiltwork::QWComponentRef title, kelvo::quiltwork::QWComponentRef subtitle,
                                      kelvo::quiltwork::QWComponentRef component, double columnWidthPercent);
    static std::shared_ptr<const KEEditorFormFieldComponent>
    verticalDirectionFieldComponent(kelvo::quiltwork::QWComponentRef title, kelvo::quiltwork::QWComponentRef subtitle,
                                    kelvo::quiltwork::QWComponentRef component);

    explicit KEEditorFormFieldComponent(kelvo::quiltwork::QWComponentRef child);
};

class KEEditorFormMultiColumnComponent : public kelvo::quiltwork::QWCompositeComponent {
  public:
    // The columns share the row's width equally; a field without a control shows only its titles.
    static std::shared_ptr<const KEEditorFormMultiColumnComponent>
    newWithFieldTitleAttributes(const kelvo::quiltwork::QWMTextLabelComponentAttrs& titleAttributes,
                                const kelvo::quiltwork::QWMTextLabelComponentAttrs& subtitleAttributes,
                                const KEEditorFormComponentFieldStyle& style,
                                const std::vector<KEEditorFormComponentField>& children);

    explicit KEEditorFormMultiColumnComponent(kelvo::quiltwork::QWComponentRef child);
};

class KEEditorFormComponent : public kelvo::quiltwork::QWCompositeComponent {
  public:
    // A multi-column field shows as it is (without the field's own titles); a field without a control
    // takes no room.
    static std::shared_ptr<const KEEditorFormComponent>
    newWithView(kelvo::quiltwork::QWComponentViewConfiguration view, const KEEditorFormComponentFieldStyle& style,
                const kelvo::quiltwork::QWMTextLabelComponentAttrs& fieldTitleAttributes,
                const kelvo::quiltwork::QWMTextLabelComponentAttrs& fieldSubtitleAttributes,
                const std::vector<KEEditorFormComponentField>& children, kelvo::quiltwork::QWComponentSize size);

    KEEditorFormComponent(kelvo::quiltwork::QWComponentViewConfiguration view, kelvo::quiltwork::QWComponentRef child);
};

// Which field of a form is being edited, if any. Immutable.
class KEEditorFormState final {
  public:
    static std::shared_ptr<const KEEditorFormState> newWithEditingFieldIdentifier(std::optional<std::string> identifier);
    // A new state naming `identifier`; this state's own identifier plays no part.
    std::shared_ptr<const KEEditorFormState> stateWithEditingFieldIdentifier(std::optional<std::string> identifier) const;
    bool editingFieldWithIdentifier(const std::string& identifier) const;
    const std::optional<std::string>& editingFieldIdentifier() const { return editingFieldIdentifier_; }

    explicit KEEditorFormState(std::optional<std::string> identifier) : editingFieldIdentifier_(std::move(identifier)) {}

  private:
    std::optional<std::string> editingFieldIdentifier_;
};
