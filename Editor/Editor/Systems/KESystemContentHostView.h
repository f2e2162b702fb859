// KESystemContentHostView: the content of a system bundle's window, built from components. While the
// system's patches are loading it shows only "Loading System Preview..."; once they are set it shows the
// system's icon, name, description, version and author, then the list of its patches (sorted by platform)
// beside a preview of the selected one, and last a slider for the brightness of the preview's background.
//
// The selected row and the brightness are the view's own state: nothing is reported to its owner. Every
// input setter stores the value (objects by reference, compared by identity) and rebuilds when it differs.
// Main thread only.

#pragma once

#include "SystemModels/KESystemModel.h"

#include "Model/KEPatchAndValuesModel.h"
#include "SharedViews/KEBasicComponentHostView.h"

#include "Quiltwork/responder.h"
#include "Quiltwork/table_component.h"

#include <QImage>
#include <QPointer>

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

class KEPatchLibrary;
class KEPortValuesManager;

using KESystemPatchList = std::shared_ptr<const std::vector<KEPatchAndValuesModelRef>>;

// The action of the brightness slider.
class KESystemContentHostViewActions {
  public:
    virtual ~KESystemContentHostViewActions() = default;
    virtual void previewBackgroundWhiteBalanceChanged(const kelvo::quiltwork::QWComponent& sender) = 0;
};

class KESystemContentHostView final : public KEBasicComponentHostView,
                                      public kelvo::quiltwork::QWResponder,
                                      public KESystemContentHostViewActions,
                                      public kelvo::quiltwork::QWMTableViewSelectionProposal {
  public:
    explicit KESystemContentHostView(QWidget* parent = nullptr);
    ~KESystemContentHostView() override;

    // Actions the view does not handle go on to this object (the system controller) instead of the widget
    // around the view, when one is set.
    void setNextResponder(QObject* next) { nextResponder_ = next; }
    kelvo::quiltwork::QWResponderRef nextResponder() const override;

    const KESystemModelRef& model() const { return model_; }
    void setModel(KESystemModelRef model);
    // None while the patches are loading.
    const KESystemPatchList& systemPatches() const { return systemPatches_; }
    // While the header's icon is being decoded (off the main thread); a picture of the window waits for it.
    bool isDecodingHeaderIcon() const { return decodingHeaderIcon_; }
    void setSystemPatches(KESystemPatchList systemPatches);
    // Held for the patches' sake; the build does not read it.
    const std::shared_ptr<KEPatchLibrary>& patchLibrary() const { return patchLibrary_; }
    void setPatchLibrary(std::shared_ptr<KEPatchLibrary> patchLibrary);
    // An index into the patches sorted by platform.
    std::uint64_t selectedPatchIndex() const { return selectedPatchIndex_; }
    void setSelectedPatchIndex(std::uint64_t index);
    // The white level of the opaque grey behind the preview: 0 black, 1 white.
    double previewBackgroundWhiteBalance() const { return previewBackgroundWhiteBalance_; }
    void setPreviewBackgroundWhiteBalance(double whiteBalance);

    // The patches in the order the list shows them: by their "platform" library entry, ignoring case;
    // patches without one after the others. Stable.
    static std::vector<KEPatchAndValuesModelRef> sortedByPlatform(const std::vector<KEPatchAndValuesModelRef>& patches);
    // A patch's "platform" library entry, or "".
    static std::string platformOfPatch(const KEPatchAndValuesModel& patch);
    // One row of the patch list.
    static kelvo::quiltwork::QWComponentRef componentWithModel(const KEPatchAndValuesModelRef& patch, bool selected);

    // A proposal whose first index is a row makes it the selected patch; the proposal is answered as it is.
    std::set<std::size_t> tableViewSelectionIndexesForProposedSelection(kelvo::quiltwork::QWMTableView& tableView,
                                                                        const std::set<std::size_t>& proposed) override;
    // Reads the slider's value.
    void previewBackgroundWhiteBalanceChanged(const kelvo::quiltwork::QWComponent& sender) override;

  protected:
    kelvo::quiltwork::QWComponentRef buildComponentFromInputs() override;

  private:
    kelvo::quiltwork::QWComponentRef loadingComponent() const;
    kelvo::quiltwork::QWComponentRef headerComponent() const;
    // Starts decoding the model's large icon at the header's size, off the main thread, when it changed.
    void updateHeaderIcon();
    kelvo::quiltwork::QWComponentRef systemPreviewComponents(const std::vector<KEPatchAndValuesModelRef>& sorted);
    kelvo::quiltwork::QWComponentRef brightnessBarComponent() const;

    KESystemModelRef model_;
    KESystemPatchList systemPatches_;
    std::shared_ptr<KEPatchLibrary> patchLibrary_;
    std::uint64_t selectedPatchIndex_ = 0;
    double previewBackgroundWhiteBalance_ = 1.0;
    // The empty manager of the last build: the graph node's value hosts look for one.
    // The header's icon as shown, decoded from `headerIconSource_` (null until the decode has ended).
    KEImageRef headerIconSource_;
    QImage headerIcon_;
    bool decodingHeaderIcon_ = false;

    std::shared_ptr<KEPortValuesManager> portValuesManager_;
    QPointer<QObject> nextResponder_;
};
