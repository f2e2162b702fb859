// KEImageView: an image well. It shows an image and takes a new one from a dropped or pasted file, from
// pasted image data, or a removal by the backspace key, and reports each to its delegate, which decides
// what is accepted and stores the result. The view never changes its own image.
//
// - Drop: the first file of the drag's file-name list whose lower-cased extension the delegate allows (for
//   a drag that only promises files, the first allowed one the promise writes, see KEDraggedFiles.h) goes
//   to imageViewUpdatedResourceWithURL. Any drag is welcome while it hovers (copy); the drop is reported
//   as performed when a file reached the delegate.
// - Paste (Ctrl+V, or paste()), only while canAcceptImageData: the first of the delegate's data types, in
//   its order, that the clipboard offers; for a file-name list its first allowed file goes to
//   imageViewUpdatedResourceWithURL, for any other type the clipboard's data of that type to
//   imageViewUpdatedResourceWithData.
// - Backspace (deleteBackward) reports imageViewDidDeleteResource.
// - A focus ring is drawn inside the bounds while the view has the keyboard focus, or while a drag hovers
//   and showFocusRingWhenDropTarget is on.
//
// Keys reach the view only while it has the focus; it takes the focus while editable.
//
// Main thread only.

#pragma once

#include "Toolbin/weak_delegate.h"

#include <QBrush>
#include <QByteArray>
#include <QImage>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <string>
#include <vector>

class KEImageView;
class QMimeData;

enum class KEImageViewDelegateMessage { updatedResourceWithURL, updatedResourceWithData, didDeleteResource };

// Held weakly (see Toolbin/weak_delegate.h). The two lists are required; the three reports are optional:
// the view sends one only when implementsMessage says the delegate has it (by default every one).
class KEImageViewDelegate {
  public:
    virtual ~KEImageViewDelegate();

    // Lower-case extensions without the dot.
    virtual std::vector<std::string> allowedFileExtensionsForImageView(KEImageView& imageView) = 0;
    // MIME types, best first.
    virtual QStringList allowedPastedDataContentTypesForImageView(KEImageView& imageView) = 0;

    virtual bool implementsMessage(KEImageViewDelegateMessage message) const;
    virtual void imageViewUpdatedResourceWithURL(KEImageView& imageView, const QUrl& fileURL);
    virtual void imageViewUpdatedResourceWithData(KEImageView& imageView, const QByteArray& data,
                                                  const QString& type);
    virtual void imageViewDidDeleteResource(KEImageView& imageView);
};

// How the image fits the bounds.
enum class KEImageScaling {
    proportionallyDown = 0, // scaled down to fit, keeping its proportions, never up
    axesIndependently = 1,  // stretched to the bounds
    none = 2,               // at its own size
    proportionallyUpOrDown = 3,
};

class KEImageView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool canAcceptImageData READ canAcceptImageData WRITE setCanAcceptImageData)
    Q_PROPERTY(bool userInteractionEnabled READ isUserInteractionEnabled WRITE setUserInteractionEnabled)
    Q_PROPERTY(bool showFocusRingWhenDropTarget READ showFocusRingWhenDropTarget WRITE
                   setShowFocusRingWhenDropTarget)
    Q_PROPERTY(bool editable READ isEditable WRITE setEditable)
    Q_PROPERTY(bool allowsCutCopyPaste READ allowsCutCopyPaste WRITE setAllowsCutCopyPaste)
    Q_PROPERTY(QImage image READ image WRITE setImage)

  public:
    explicit KEImageView(QWidget* parent = nullptr);
    explicit KEImageView(const QRect& frame, QWidget* parent = nullptr);
    ~KEImageView() override;

    KEImageViewDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(KEImageViewDelegate* delegate) { delegate_.set(delegate); }

    bool canAcceptImageData() const { return canAcceptImageData_; }
    void setCanAcceptImageData(bool accepts) { canAcceptImageData_ = accepts; }

    // While false, the view and its children take no mouse events, and so no drops.
    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool enabled);
    // None while user interaction is off or outside the view, else the deepest widget at `point`.
    QWidget* hitTest(QPoint point) const;

    bool showFocusRingWhenDropTarget() const { return showFocusRingWhenDropTarget_; }
    void setShowFocusRingWhenDropTarget(bool show);
    bool isDragTarget() const { return isDragTarget_; }

    // What it shows.
    const QImage& image() const { return image_; }
    void setImage(const QImage& image);
    KEImageScaling imageScaling() const { return imageScaling_; }
    void setImageScaling(KEImageScaling scaling);
    // Drawn under the image over the whole bounds (a colour or a tiled pattern); none by default.
    const QBrush& backgroundBrush() const { return background_; }
    void setBackgroundBrush(const QBrush& brush);
    // Whether the view takes the keyboard focus (and so keys and pastes).
    bool isEditable() const { return editable_; }
    void setEditable(bool editable);
    // Whether Ctrl+C copies the image.
    bool allowsCutCopyPaste() const { return allowsCutCopyPaste_; }
    void setAllowsCutCopyPaste(bool allows) { allowsCutCopyPaste_ = allows; }

    // The rectangle the image is drawn in, for the current bounds and scaling.
    QRectF imageRect() const;

    void paste();
    void deleteBackward();
    void copy();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    void setDragTarget(bool target);
    // Whether a file reached the delegate.
    bool performDrop(const QMimeData* data);

    kelvo::toolbin::WeakDelegate<KEImageViewDelegate> delegate_;
    QImage image_;
    QBrush background_;
    KEImageScaling imageScaling_ = KEImageScaling::proportionallyDown;
    bool canAcceptImageData_ = false;
    bool userInteractionEnabled_ = true;
    bool showFocusRingWhenDropTarget_ = false;
    bool isDragTarget_ = false;
    bool editable_ = false;
    bool allowsCutCopyPaste_ = true;
};
