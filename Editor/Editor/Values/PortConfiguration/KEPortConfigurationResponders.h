// The actions of the "Port Setup" page, sent up the widget chain with ke_sendAction: the options list and
// the tag picker report to the port inspector, the value editors' wrappers to the inspector, and the
// inspector to the page, which turns each into an edit of the authored patch.

#pragma once

#include "Model/KEValue.h"

#include <QObject>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Values/PortConfiguration/KEPortInspectorState.h"

class KEPortConfigurationInspectorResponder {
  public:
    virtual ~KEPortConfigurationInspectorResponder() = default;
    virtual void portConfigurationInspectorDidEditName(QObject* inspector, const std::string& name) = 0;
    virtual void portConfigurationInspectorDidEditCategory(QObject* inspector, const std::string& category) = 0;
    // Only the type and subtype.
    virtual void portConfigurationInspectorDidEditType(QObject* inspector, KEValueType type,
                                                       KEValueSubtype subtype) = 0;
    virtual void portConfigurationInspectorDidEditTag(QObject* inspector, std::uint64_t tag) = 0;
    virtual void portConfigurationInspectorDidEditHideShowValue(QObject* inspector, bool hidden) = 0;
    virtual void portConfigurationInspectorDidEditValue(QObject* inspector, KEPortInspectorValue which,
                                                        const KEValueRef& value) = 0;
    virtual void portConfigurationInspectorDidEditEnumOptions(QObject* inspector,
                                                              const std::vector<std::string>& options) = 0;
    virtual void portConfigurationInspectorDidRemovePort(QObject* inspector) = 0;
};

// From the options list; indexes are rows of the list as it was shown.
class KEPortConfigurationEnumValueResponder {
  public:
    virtual ~KEPortConfigurationEnumValueResponder() = default;
    virtual void enumValueDidSelectOption(QObject* editor, std::optional<std::size_t> index) = 0;
    virtual void enumValueDidBeginEditingOption(QObject* editor, std::size_t index) = 0;
    virtual void enumValueDidEditOption(QObject* editor, const std::string& text, std::size_t index) = 0;
    virtual void enumValueDidEndEditingOption(QObject* editor, std::size_t index) = 0;
    virtual void enumValueDidAddOption(QObject* editor, const std::string& text) = 0;
    virtual void enumValueDidRemoveOption(QObject* editor, std::size_t index) = 0;
    virtual void enumValueDidMoveOption(QObject* editor, std::size_t from, std::size_t to) = 0;
};

class KEPortConfigurationTagPickerResponder {
  public:
    virtual ~KEPortConfigurationTagPickerResponder() = default;
    virtual void tagPickerBeganEditing(QObject* picker) = 0;
    virtual void tagPickerEndedEditing(QObject* picker) = 0;
    virtual void tagPickerUpdatedTag(QObject* picker, std::uint64_t tag) = 0;
};

// From the wrapper of a default, minimum or maximum value editor.
class KEPortConfigurationValueResponder {
  public:
    virtual ~KEPortConfigurationValueResponder() = default;
    virtual void portValueBeganEditing(QObject* wrapper, KEPortInspectorValue which,
                                       std::optional<std::uint64_t> subport) = 0;
    virtual void portValueEndedEditing(QObject* wrapper, KEPortInspectorValue which) = 0;
    virtual void portValueChanged(QObject* wrapper, KEPortInspectorValue which, const KEValueRef& value) = 0;
};
