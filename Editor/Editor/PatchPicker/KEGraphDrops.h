// KEGraphDrops: files dropped on the patch graph. Images, videos, sounds and data files become one constant
// patch each at the drop point (where the library has the constant patch of their kind), linked to their
// files while Alt is held; the image files directly inside
// dropped folders become one loop patch there; library patch documents (".lattix") are read and placed
// there as fresh copies, each as one edit. 3D models, other files and composition packages are refused.
//
// It watches the graph's view as an event filter and takes the view's drags; the owner converts view
// points to graph cells. Main thread only.

#pragma once

#include "EditorSurface/KEEditorControllerInterface.h"
#include "Model/KEGeometry.h"

#include <QObject>
#include <QPointer>
#include <QPointF>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QMimeData;

// What a drop of these paths does.
struct KEGraphDrop {
    std::vector<std::string> mediaFiles;     // one constant patch each
    std::vector<std::string> loopImages;     // the dropped folders' images, one loop patch
    std::vector<std::string> libraryPatches; // library patch documents, each placed
    bool empty() const { return mediaFiles.empty() && loopImages.empty() && libraryPatches.empty(); }
};

// At most this many images are taken from each dropped folder, in name order.
inline constexpr std::size_t KEGraphDropMaxFolderImages = 1000;

// Sorts dropped paths by kind (extensions compared lower-cased); folders are listed, not descended into.
KEGraphDrop KEGraphDropForPaths(const std::vector<std::string>& paths);

class KEGraphDrops final : public QObject {
  public:
    using CellForPoint = std::function<KEPoint(QPointF viewPoint)>;

    // Takes drops on `view`; `editor` must outlive this object.
    KEGraphDrops(QWidget* view, KEEditorControllerInterface* editor, CellForPoint cellForPoint);
    ~KEGraphDrops() override;

    // Carries out a drop of `paths` at `viewPoint`; whether anything of it was taken.
    bool drop(const std::vector<std::string>& paths, QPointF viewPoint, bool live);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void placeLibraryPatch(const std::string& path, KEPoint cell);

    QPointer<QWidget> view_;
    KEEditorControllerInterface* editor_;
    CellForPoint cellForPoint_;
    // Cleared when this object goes, so a document read later places nothing.
    std::shared_ptr<bool> alive_;
};
