// KELayerPickerSearchComponent: the layer picker's search row, a magnifier and the search field, 42 points
// (times the interface scale) high. The field holds the focus, shows "Insert Layer" while it is empty, and
// reports its text changes and key commands up the chain (KELayerPickerPopoverActions).

#pragma once

#include "Quiltwork/composite_component.h"

#include <memory>
#include <optional>
#include <string>

class KELayerPickerSearchComponent : public kelvo::quiltwork::QWCompositeComponent {
  public:
    static constexpr const char* kFieldIdentifier = "search";

    static std::shared_ptr<const KELayerPickerSearchComponent>
    newWithSearchText(const std::optional<std::string>& text);

    explicit KELayerPickerSearchComponent(kelvo::quiltwork::QWComponentRef child);
};
