// KELayerPickerGridItemComponent: one tile of the layer picker: the entry's icon in a rounded box over its
// name. A selected tile has a 2 point accent border and an accent title; a pressed one a darker box. The
// press is component state kept in the scope of the entry's identifier, so a tile rebuilt while pressed
// stays pressed. A press and its release pick the entry (sent up as shouldSelectPatchIdentifier); a press
// alone only highlights. No hover look.

#pragma once

#include "PatchLibrary/KEPatchLibraryInfo.h"

#include "Quiltwork/composite_component.h"
#include "Quiltwork/gesture_recognizer.h"

#include <cstdint>
#include <memory>

class KESystemIconLookup;

class KELayerPickerGridItemComponent : public kelvo::quiltwork::QWCompositeComponent {
  public:
    // 64 x 104 points times the interface scale.
    static kelvo::quiltwork::QWSize itemSize();

    // `systemLookup` may be null.
    static std::shared_ptr<const KELayerPickerGridItemComponent>
    newWithLibraryInfo(const KEPatchLibraryInfo& info, const KESystemIconLookup* systemLookup, bool selected);

    std::uint64_t identifier() const { return identifier_; }
    bool selected() const { return selected_; }
    bool pressed() const { return pressed_; }

    // The tile's mouse-down gesture: pressed when it begins; on the release not pressed, then the pick.
    void clickedItem(const kelvo::quiltwork::QWComponent& sender,
                     kelvo::quiltwork::QWGestureRecognizer& gesture) const;

    KELayerPickerGridItemComponent(kelvo::quiltwork::QWComponentViewConfiguration view,
                                   kelvo::quiltwork::QWComponentRef child, std::uint64_t identifier,
                                   bool selected, bool pressed);

  private:
    std::uint64_t identifier_;
    bool selected_;
    bool pressed_;
};
