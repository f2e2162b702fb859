// KELayerPickerPopoverController: the content of the layer picker's popover: the search row over the
// library's layer entries in groups (a heading per named group, a grid of four tiles to a row), with the
// selected entry's description at the bottom when it has one, or "No Results". It asks the library for
// the groups of the search (again at every library update), keeps the selection (the first entry of
// every new result), moves it with the arrow keys in rows of four (KELayerPickerModel) and reports a pick
// (Return, or a click on a tile) or a cancel (Escape) to its delegate. Its size follows its content
// between 350 points and five eighths of the screen's height, beyond which the list scrolls; the kit's
// popover base carries each new size to the popover.
//
// Main thread only.

#pragma once

#include "LayerPicker/KELayerPickerActions.h"

#include "PatchLibrary/KEPatchLibrary.h"
#include "SharedViews/KEBasicComponentPopoverController.h"

#include "Toolbin/notification_center.h"
#include "Toolbin/weak_delegate.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class KELayerPickerPopoverController;
class KESystemIconLookup;

// Held weakly.
class KELayerPickerPopoverControllerDelegate {
  public:
    virtual ~KELayerPickerPopoverControllerDelegate() = default;
    // `patch` is the entry as it is to be inserted (none when the library no longer holds the picked
    // identifier); `prototype` the one the library entry bears ("" then).
    virtual void layerPickerPopoverControllerPickedLayerPatch(KELayerPickerPopoverController& controller,
                                                              const KEPatchAndValuesModelRef& patch,
                                                              const std::string& prototype) = 0;
    virtual void layerPickerPopoverControllerCancelled(KELayerPickerPopoverController& controller) = 0;
};

class KELayerPickerPopoverController final : public KEBasicComponentPopoverController,
                                             public KELayerPickerPopoverActions {
  public:
    // `library` must outlive the controller; `platform` limits the entries unless `includeAllLayers`.
    KELayerPickerPopoverController(const KEPatchLibrary* library, std::string platform, bool includeAllLayers,
                                   QObject* parent = nullptr);
    ~KELayerPickerPopoverController() override;

    KELayerPickerPopoverControllerDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(KELayerPickerPopoverControllerDelegate* delegate) { delegate_.set(delegate); }

    const KEPatchLibrary* patchLibrary() const { return library_; }
    const std::string& platform() const { return platform_; }
    bool includeAllLayers() const { return includeAllLayers_; }
    // A change asks the library for the groups of the search again (and selects the first entry).
    void setIncludeAllLayers(bool includeAllLayers);
    // The search as typed, and trimmed as the library is asked.
    const std::string& shownSearchText() const { return shownSearchText_; }
    const std::string& searchText() const { return searchText_; }
    const std::vector<KEPatchLibraryLayerSearchResultGroup>& patchGroups() const { return patchGroups_; }

    // 0 for none. A new value rebuilds the content.
    std::uint64_t selectedPatchIdentifier() const { return selected_; }
    void setSelectedPatchIdentifier(std::uint64_t identifier);
    // The shown entry with the selected identifier, or none.
    KEPatchLibraryInfoRef selectedPatchInfo() const;
    // Moves the selection by the arrow keys' rule.
    void selectNextPatch(std::int64_t horizontalOffset, std::int64_t verticalOffset);

    // Picks the entry with this library identifier (Return and the tiles come here).
    void didPickLayer(std::uint64_t identifier);

    // KELayerPickerPopoverActions
    void searchFieldChangedText(const kelvo::quiltwork::QWComponent& field, const std::string& text) override;
    bool searchFieldCommand(const kelvo::quiltwork::QWComponent& field, KETextCommand command) override;
    void shouldSelectPatchIdentifier(std::uint64_t identifier) override { didPickLayer(identifier); }

    // The search changed to `text` (as typed): the groups are asked for again and the first entry selected.
    void changeSearch(const std::string& text);

    void getSizeRange(kelvo::quiltwork::QWSizeRange& sizeRange, kelvo::quiltwork::QWSize& parentSize,
                      KEBasicComponentHostView& hostView) override;
    QColor popoverContentBackgroundColor() const override;

  protected:
    kelvo::quiltwork::QWComponentRef buildComponentFromInputs() override;

  private:
    void updateFromPatchLibrary();
    void setPatchGroups(std::vector<KEPatchLibraryLayerSearchResultGroup> groups);

    const KEPatchLibrary* library_;
    std::string platform_;
    bool includeAllLayers_;
    std::string shownSearchText_;
    std::string searchText_;
    std::vector<KEPatchLibraryLayerSearchResultGroup> patchGroups_;
    std::uint64_t selected_ = 0;
    std::shared_ptr<const KESystemIconLookup> systemLookup_;
    kelvo::toolbin::NotificationToken libraryUpdated_;
    kelvo::toolbin::WeakDelegate<KELayerPickerPopoverControllerDelegate> delegate_;
};
