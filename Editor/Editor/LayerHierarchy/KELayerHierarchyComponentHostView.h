// KELayerHierarchyComponentHostView: the view in which the whole content of the layers panel is built:
// a split view of the fixed inspector of the selected layer (top, its share remembered in the
// preferences) over the scrolling layer list; or, in a patch group, which cannot hold layers, a centred
// explanation instead. The panel controller hands it plain inputs; each setter rebuilds only when its
// input changed (objects by identity, the drop field by field, flags by value), and new props rebuild only
// when the rebuild rule says so: live values reach the editors through the port values manager.
//
// After each layout it records where the list lies (its layout and scroll view) for hit testing. It
// answers the fixed inspector's title field itself. It draws nothing itself. Main thread only.

#pragma once

#include "LayerHierarchy/Components/KELayerHierarchyComponent.h"
#include "LayerHierarchy/KELayerDropInfo.h"

#include "GraphCore/KEGraphProps.h"
#include "GraphCore/KEPortValuesManager.h"
#include "Model/KECanvasStateModel.h"
#include "Model/KEPatchEditorData.h"
#include "SharedViews/KEBasicComponentHostView.h"
#include "SharedViews/KEPlainBackdrop.h"
#include "SharedViews/KETextCommand.h"
#include "SystemModels/KESystemLookup.h"
#include "Values/KEValueFormatter.h"

#include "Quiltwork/gesture_recognizer.h"

#include <QPointer>

#include <memory>
#include <set>
#include <vector>

class KEResourceManager;
class QScrollArea;
class QSplitter;

class KELayerHierarchyComponentHostView final : public KEBasicComponentHostView, public KEDrawsNothing {
  public:
    using LayerSet = std::set<std::uint64_t>;

    KELayerHierarchyComponentHostView(std::shared_ptr<KEPortValuesManager> portValuesManager, QWidget* parent = nullptr);

    // The rebuild rule for new props.
    static bool shouldRebuildComponentsWithOldProps(const KEGraphPropsRef& oldProps, const KEGraphPropsRef& newProps);
    // The share of the top pane a divider position gives, kept within a tenth and nine tenths.
    static double dividerPercentageForPosition(double position, double height);

    const std::shared_ptr<KEPortValuesManager>& portValuesManager() const { return manager_; }
    // Hands the new live values to the manager first; rebuilds when one of its observers asks for it or
    // the rule says so.
    void setProps(const KEGraphPropsRef& props);
    void setRowModels(const KELayerRowList& rowModels);
    void setCanvasStates(const std::vector<KECanvasStateModelRef>& states);
    void setShowLiveValues(bool show);
    void setExpandedPorts(const LayerSet& layers);
    void setExpandedLayerGroups(const LayerSet& groups);
    void setExpandedLayerPortCategories(const std::optional<KELayerPortCategoryMap>& categories);
    void setProposedDrop(const KELayerDropInfo& drop);
    void setDragReordering(bool dragReordering);
    void setValueFormatter(const KEValueFormatterRef& formatter);
    void setResourceManager(const std::shared_ptr<KEResourceManager>& resourceManager);
    // The installed systems, for the icons of the layers they provide.
    void setSystemLookup(const KESystemLookupRef& systemLookup);
    void setSelectedLayerPatch(const KEPatchModelRef& patch);
    void setCanInsertLayers(bool canInsert);
    void setTouchMenuLayerIdentifier(std::uint64_t layer);
    // Stored in the preferences at every change.
    void setDividerPercentage(double percentage);

    const KEGraphPropsRef& props() const { return props_; }
    const KELayerRowList& rowModels() const { return rowModels_; }
    const KELayerDropInfo& proposedDrop() const { return proposedDrop_; }
    const KEPatchModelRef& selectedLayerPatch() const { return selectedLayerPatch_; }
    const LayerSet& inspectedLayers() const { return inspectedLayers_; }
    bool canInsertLayers() const { return canInsertLayers_; }
    double dividerPercentage() const { return dividerPercentage_; }
    // The layer whose interaction menu is open; 0 for none.
    std::uint64_t touchMenuLayerIdentifier() const { return touchMenuLayerIdentifier_; }
    bool isEditingSelectedLayerTitle() const { return editingSelectedLayerTitle_; }
    // How many times the content was built.
    std::uint64_t buildCount() const { return buildCount_; }

    // Where the list lay in the last layout that held it.
    const kelvo::quiltwork::QWComponentLayout& layerListComponentLayout() const { return layerListLayout_; }
    QScrollArea* layerListEnclosingView() const;

    // ---- The fixed inspector's title field
    void doubleClickedLayerTitle(const kelvo::quiltwork::QWComponent& sender,
                                 kelvo::quiltwork::QWGestureRecognizer& gesture);
    void titleChangedText(const kelvo::quiltwork::QWComponent& sender, const std::string& text);
    bool titleCommand(const kelvo::quiltwork::QWComponent& sender, KETextCommand command);

  protected:
    kelvo::quiltwork::QWComponentRef buildComponentFromInputs() override;
    void updateOutputsFromLayout(kelvo::quiltwork::QWComponentLayout& layout,
                                 const kelvo::quiltwork::QWMountedComponents& mountedComponents) override;

  private:
    kelvo::quiltwork::QWComponentRef layerListComponent();
    kelvo::quiltwork::QWComponentRef fixedInspectorComponent();
    kelvo::quiltwork::QWComponentRef disabledComponent();
    void splitterMoved(int position);
    // The list's part in sight now; none before the list has a scroll view.
    std::optional<std::pair<double, double>> visibleListRange() const;
    // A scroll that brings rows into sight that are not mounted asks for a rebuild.
    void listScrolled();

    std::shared_ptr<KEPortValuesManager> manager_;
    KEGraphPropsRef props_;
    KELayerRowList rowModels_;
    std::vector<KECanvasStateModelRef> canvasStates_;
    bool showLiveValues_ = false;
    LayerSet expandedPorts_;
    LayerSet expandedLayerGroups_;
    std::optional<KELayerPortCategoryMap> expandedLayerPortCategories_;
    KELayerDropInfo proposedDrop_{0, 0, 0, 0, false};
    bool dragReordering_ = false;
    KEValueFormatterRef valueFormatter_;
    std::shared_ptr<KEResourceManager> resourceManager_;
    KESystemLookupRef systemLookup_;
    KEPatchModelRef selectedLayerPatch_;
    bool canInsertLayers_ = true;
    std::uint64_t touchMenuLayerIdentifier_ = 0;
    double dividerPercentage_ = 0.3;
    LayerSet inspectedLayers_;
    bool editingSelectedLayerTitle_ = false;
    std::optional<std::string> titleBeforeEditing_;
    std::uint64_t buildCount_ = 0;

    kelvo::quiltwork::QWComponentLayout layerListLayout_;
    QPointer<QWidget> layerListView_;
    QPointer<QSplitter> splitter_;
    QPointer<QWidget> watchedScrollBar_;
    std::optional<std::pair<double, double>> builtRange_;
};
