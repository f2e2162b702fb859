// KELiveValuesOrStatePickerComponent: the bar at the top of the layer list that shows and changes what the
// port rows show: the live values of the running prototype ("Viewing") or the values of one canvas state
// of the patch being edited ("Editing"). A drop-down offers "✦ Live Values", the start state and every
// canvas state; a pick goes to the panel controller as a state switch and a live-values change. The bar
// exists only while the patch has canvas states. Main thread only.

#pragma once

#include "Model/KECanvasStateModel.h"
#include "Values/KEDropdownComponent.h"

#include "Quiltwork/composite_component.h"

#include <any>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The drop-down's pick, answered by the picker itself.
class KELiveValuesOrStatePickerActions {
  public:
    virtual ~KELiveValuesOrStatePickerActions() = default;
    virtual void stateDropdownPickedItem(const kelvo::quiltwork::QWComponent& sender, const std::any& item) const = 0;
};

class KELiveValuesOrStatePickerComponent final : public kelvo::quiltwork::QWCompositeComponent,
                                                 public KELiveValuesOrStatePickerActions {
  public:
    static constexpr double kBarHeight = 40;

    // None without canvas states. Memoized on its three inputs (the states compared element by element).
    static std::shared_ptr<const KELiveValuesOrStatePickerComponent>
    newWithShowLiveValues(bool showLiveValues, std::uint64_t selectedCanvasState,
                          const std::vector<KECanvasStateModelRef>& canvasStates);

    // The menu: live values (no object), a separator, the start state (0), then every state (its
    // identifier), as std::uint64_t objects.
    static std::vector<KEDropdownComponentItem> menuItems(const std::vector<KECanvasStateModelRef>& canvasStates);
    // The item shown: live values when on, else the last state with the selected identifier, else the start
    // state for 0, else none (KENotFound).
    static std::uint64_t selectionIndex(bool showLiveValues, std::uint64_t selectedCanvasState,
                                        const std::vector<KECanvasStateModelRef>& canvasStates);
    // "Viewing" with live values, "Editing" without.
    static std::string caption(bool showLiveValues);

    // A state (or the start state): switch to it, then live values off. The live values item: live values
    // on, the selected state unchanged.
    void stateDropdownPickedItem(const kelvo::quiltwork::QWComponent& sender, const std::any& item) const override;

    explicit KELiveValuesOrStatePickerComponent(kelvo::quiltwork::QWComponentRef child);
};
