// KEDragDestinationView: a KEView that turns drags of files and of image data into calls of per-kind hooks.
//
// A subclass states once, in its constructor, which kinds it accepts (KEDragAcceptance) and overrides the
// hooks of those kinds; each hook gets exactly the dropped paths of its kind (or the drag's data) and the
// drop point in the view's coordinates. The base hooks do nothing. A view that accepts no kind but folders
// takes no drops at all.
//
// Files come from the drag's file-name list when it has one, else from the files it promises (kept at the
// drop, see KEDraggedFiles.h); extensions are compared lower-cased against KPlatformFileTypes. Image data
// is PNG, JPEG or TIFF, and PDF first or last as the preference pasteAsPDFDataWhenAvailable says.
//
// While a drag hovers, the view offers the link operation for files while Alt (the option key) is held and
// copy otherwise, copy for accepted data, and nothing when the drag holds neither. A drop that reached a
// hook is reported as performed.
//
// Main thread only.

#pragma once

#include "Paneware/KEView.h"

#include <QPointF>
#include <QStringList>

#include <string>
#include <vector>

class QMimeData;

// The kinds a drag destination accepts; every kind is off unless the subclass turns it on.
struct KEDragAcceptance {
    bool images = false;
    bool videos = false;
    bool sounds = false;
    bool models = false;
    bool dataFiles = false;
    bool folders = false;
    bool pasteboardData = false;
};

enum class KEDragOperation { none, copy, link };

class KEDragDestinationView : public KEView {
  public:
    explicit KEDragDestinationView(KEDragAcceptance acceptance, QWidget* parent = nullptr);
    ~KEDragDestinationView() override;

    bool acceptsDraggedImages() const { return acceptance_.images; }
    bool acceptsDraggedVideos() const { return acceptance_.videos; }
    bool acceptsDraggedSounds() const { return acceptance_.sounds; }
    bool acceptsDraggedModels() const { return acceptance_.models; }
    bool acceptsDraggedDataFiles() const { return acceptance_.dataFiles; }
    bool acceptsDraggedFolders() const { return acceptance_.folders; }
    bool acceptsDraggedPasteboardData() const { return acceptance_.pasteboardData; }
    // Any kind but folders alone: whether the view takes drops.
    bool acceptsDraggedItems() const;

    // The extensions of each kind (empty for a kind not accepted).
    const std::vector<std::string>& acceptedImageTypes() const;
    const std::vector<std::string>& acceptedVideoTypes() const;
    const std::vector<std::string>& acceptedSoundTypes() const;
    const std::vector<std::string>& acceptedModelTypes() const;
    const std::vector<std::string>& acceptedDataTypes() const;
    // Sounds, images, videos, models and data files, in this order.
    std::vector<std::string> allowedFileTypes() const;
    // The accepted image data types, best first: "image/png", "image/jpeg", "image/tiff", with
    // "application/pdf" first while the preference pasteAsPDFDataWhenAvailable is on and last otherwise;
    // empty when data is not accepted. Read afresh at each call.
    QStringList acceptedPasteboardDataTypes() const;

    // The paths of the drag's file-name list that the view accepts: those with an accepted extension,
    // then, when folders are accepted, the existing folders. Empty for a drag without a file-name list.
    QStringList allowedFilesFromDraggingInfo(const QMimeData* data) const;
    // The promised names with an accepted extension, when the drag has no file-name list.
    QStringList allowedPromisedFileNamesFromDraggingInfo(const QMimeData* data) const;
    // `data` when it offers one of the accepted data types, else null.
    const QMimeData* allowedPasteboardFromDraggingInfo(const QMimeData* data) const;

    // The operation for the current drag, with `modifiers` held.
    KEDragOperation validDragOperation(Qt::KeyboardModifiers modifiers) const;

  protected:
    // The hooks: the dropped paths of one kind and the drop point. `data` lives only during the call.
    virtual void acceptDraggedImages(const QStringList& paths, QPointF point);
    virtual void acceptDraggedVideos(const QStringList& paths, QPointF point);
    virtual void acceptDraggedSounds(const QStringList& paths, QPointF point);
    virtual void acceptDraggedModels(const QStringList& paths, QPointF point);
    virtual void acceptDraggedDataFile(const QStringList& paths, QPointF point);
    virtual void acceptDraggedFilesInFolders(const QStringList& paths, QPointF point);
    virtual void acceptedDraggedPasteboardData(const QMimeData* data, QPointF point);

    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    // Whether the drop of `data` reached a hook.
    bool performDrop(const QMimeData* data, QPointF point);
    void concludeDrag();

    KEDragAcceptance acceptance_;
    // The current drag: the files to import (or the promised names, kept at the drop) and whether its data
    // is accepted.
    QStringList filesToImport_;
    QStringList promisedFiles_;
    bool pasteboardAccepted_ = false;
};
