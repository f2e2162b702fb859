// KELayerIDValueComponent: the editor of layer reference ports (Unstructured, subtype Layer). Its dropdown
// lists "None" and the layers of the rows the host passes, each with its name and icon, indented as in the
// layers panel; a reference to a layer the rows do not list shows as "Invalid Layer". A pick is sent up
// the responder chain as a new value, even when it is the current one.
//
// Main thread only.

#pragma once

#include "Values/KEDropdownComponent.h"
#include "Values/KEPortValueDynamicComponent.h"

#include "SharedViews/KELayerIcons.h"

#include <cstdint>
#include <memory>
#include <vector>

class KELayerIDValueComponent final : public KEPortValueDynamicComponent, public KEDropdownMenuResponder {
  public:
    struct Menu {
        std::vector<KEDropdownComponentItem> items;
        std::uint64_t selectionIndex = 0;
    };

    static bool canDisplayPort(const KEPortModel& port);
    // None without a port.
    static std::shared_ptr<KEPortValueDynamicComponent> make(const KEPortValueEditorArguments& arguments);

    // "None", then a row's layer per item (a run of rows without a layer is one separator, none at the
    // end), then, for a reference no row carries, a separator and "Invalid Layer". The object of a layer's
    // item is its identifier (std::uint64_t); "None" has none.
    // `systems` (may be null) gives the icons of layers that installed systems provide.
    static Menu menuForValue(const KEValueRef& value, const std::vector<KELayerRowModelRef>& rows,
                             const KESystemIconLookup* systems = nullptr);

    std::shared_ptr<const KEDropdownComponent> dropdown() const;

    // Writes an Unstructured value of the picked identifier, or one without an object for "None".
    void menuPickedObject(const kelvo::quiltwork::QWComponent& menu, const std::any& object) const override;

    KELayerIDValueComponent(kelvo::quiltwork::QWComponentViewConfiguration view,
                            kelvo::quiltwork::QWComponentRef component);
};
