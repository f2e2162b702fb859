// KEPatchEditorViewController: the editor's patch graph surface. It shows the current patch (layer patches
// filtered out as the debug switch says) in a KEPatchEditorView, feeds each frame's live values to the
// view's port values manager, keeps the layout coordinator through which insertions are placed, answers
// the ports in view (so only those are observed), scrolls to the focused patch, and shows a status message
// over the graph. Editing by mouse and keyboard comes later; the hit tests it will use are in
// KEGraphHitTesting.h.
//
// Main thread only.

#pragma once

#include "Graph/KEGraphPlacement.h"
#include "Graph/KEPatchEditorView.h"

#include "Editor/KEEditorSurfaceViewController.h"
#include "Editor/KEEditorViewController.h"
#include "Editor/KEPatchEditorSurface.h"

#include <QLabel>
#include <QPointer>

#include <memory>
#include <string>

class KEPatchPickerInsertion;

// The message shown over the bottom of the graph.
class KEEditorStatusMessageView final : public QLabel {
  public:
    explicit KEEditorStatusMessageView(const QString& message, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

class KEPatchEditorViewController final : public KEEditorSurfaceViewController, public KEPatchEditorSurface {
  public:
    explicit KEPatchEditorViewController(KEEditorSurfaceContext context, QWidget* parent = nullptr);
    ~KEPatchEditorViewController() override;

    // The graph factory the program installs in KEEditorSurfaceFactory.
    static KEEditorSurfaceFactory::GraphSurface createSurface(const KEEditorSurfaceContext& context);

    KEPatchEditorView* editorView() const { return view_; }
    // The ports of the nodes in view, the ports their previews need included.
    KEIdentifierSet visiblePorts() const override;
    KEPatchModelRef hoveredPatch() const override { return nullptr; }

    // KEPatchEditorSurface
    void showStatusMessage(const std::string& message) override;
    void hideStatusMessage() override;
    std::string statusMessage() const override;
    const KEPatchLayoutCoordinator& layoutCoordinator() const override { return coordinator_; }
    KEPoint centerInsertionPoint() const override;
    KEPoint insertionPointForOutputPort(std::uint64_t port) const override;
    KEPoint insertionPointForInputPort(std::uint64_t port) const override;
    KEConnectionDraggingTargetRef connectionDraggingTarget() const override { return nullptr; }
    // A suggested place for a new patch, rounded to whole cells.
    KEPoint suggestPatchPosition(KEPoint cell) const { return roundPatchPosition(cell); }

    // Opens the patch picker for a new patch at `point` of the graph (the host view's coordinates); the
    // picked patch is inserted there.
    void showPatchPicker(QPointF point);
    KEPatchPickerInsertion* patchPicker() const { return patchPicker_.get(); }

    // Lays out now what is pending (before the scroll area is sized or a screenshot is taken).
    void forceComponentUpdateIfNeeded();

  protected:
    void currentPatchWillChange(const KEPatchModelRef& patch) override;
    void propsWillChange(const KEGraphPropsRef& props) override;
    void focusWillChange(const KEEditorFocusRef& focus) override;
    void prototypeNameLookupWillChange(const KEPatchPrototypeNameLookupRef& lookup) override;
    void systemLookupWillChange(const KESystemLookupRef& lookup) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void showPatch(const KEPatchModelRef& patch, const KEGraphPropsRef& props);
    void graphDidLayout();
    void placeStatusMessage();

    KEPatchEditorView* view_;
    KEGraphLayoutCoordinator coordinator_;
    KEEditorStatusMessageView* status_ = nullptr;
    bool scrollToFocusPending_ = false;
    std::unique_ptr<KEPatchPickerInsertion> patchPicker_;
    QPointer<QWidget> insertionTarget_;
};

// The size in view points of a patch's node laid out with no limit, as the graph would show it.
KESize KESizeForPatchModel(const KEPatchModel& patch, const KEPatchPrototypeNameLookupRef& lookup);
