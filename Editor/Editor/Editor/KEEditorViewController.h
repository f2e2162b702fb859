// KEEditorViewController: the editor of one document in its window. It builds the surfaces in the split view
// (the patch graph beside the layer panel, the viewer docked over the graph's corner; placeholders until
// those surfaces exist), waits for the document to load, then hands every surface the document's state
// through the surface setters, keeps the patch back stack, and follows the model controller's graph and
// execution updates. Main thread only.

#pragma once

#include "Editor/KEEditorSurfaceViewController.h"
#include "Graph/KEGraphProps.h"
#include "Editor/KEPatchBackStack.h"
#include "Editor/KESplitViewController.h"

#include "ModelController/KEModelController.h"

#include <QWidget>

#include <memory>
#include <vector>

class KEDocument;

// A surface that later work replaces: its title, and one line of what it would show.
class KEPlaceholderSurface final : public KEEditorSurfaceViewController {
  public:
    KEPlaceholderSurface(KEEditorSurfaceContext context, QString title, QWidget* parent = nullptr);
    void setDetail(QString detail);
    const QString& title() const { return title_; }
    const QString& detail() const { return detail_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void rootWillChange(const KEPatchModelRef& root) override;
    void deviceWillChange(const KEDeviceDescriptionRef& device) override;

  private:
    QString title_;
    QString detail_;
};

class KEEditorViewController final : public QWidget,
                                     public KEEditorControllerInterface,
                                     public KEGraphObserver,
                                     public KESplitViewControllerDivideObserver {
  public:
    static constexpr const char* kPatchEditorItem = "patchEditor";
    static constexpr const char* kLayersItem = "layers";

    explicit KEEditorViewController(std::shared_ptr<KEDocument> document, QWidget* parent = nullptr);
    ~KEEditorViewController() override;

    const std::shared_ptr<KEDocument>& document() const { return document_; }
    KESplitViewController* splitViewController() const { return splitViewController_; }
    KEPatchBackStack& patchBackStack() { return backStack_; }
    KEPlaceholderSurface* graphSurface() const { return graph_; }
    KEPlaceholderSurface* layerSurface() const { return layers_; }
    KEPlaceholderSurface* viewerSurface() const { return viewer_; }
    std::vector<KEEditorSurfaceViewController*> surfaces() const { return {graph_, layers_, viewer_}; }
    const KEGraphPropsRef& props() const { return props_; }

    bool awaitingDocumentLoading() const { return awaitingDocumentLoading_; }
    // Cleared once the document's content is in the model controller: the editor becomes ready.
    void setAwaitingDocumentLoading(bool awaiting);
    bool isReady() const { return ready_; }

    // Stops following the model controller and tells the surfaces the document closes.
    void invalidate();

    // KEEditorControllerInterface
    void deleteSelection() override {}

    // KEGraphObserver
    void graphUpdated(const KEPatchModelRef& root) override;
    void graphObserverExecutionUpdated(KEModelController& controller) override;

    // KESplitViewControllerDivideObserver: the docked viewer follows divider 0.
    void splitViewDividerUpdated(KESplitViewController&, std::size_t, double) override { placeViewer(); }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void becomeReady();
    void placeViewer();

    std::shared_ptr<KEDocument> document_;
    KEPatchBackStack backStack_;
    KEPlaceholderSurface* graph_;
    KEPlaceholderSurface* layers_;
    KEPlaceholderSurface* viewer_;
    KESplitViewController* splitViewController_;
    KEGraphPropsRef props_;
    bool awaitingDocumentLoading_ = true;
    bool ready_ = false;
    bool observing_ = false;
};
