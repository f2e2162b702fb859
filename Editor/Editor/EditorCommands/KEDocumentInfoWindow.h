// The document information window: a sheet on the editor window that edits the composition's name,
// description, author, version and preview image. Every change goes at once to the delegate (the editor,
// which hands it to the document as one undoable change); there is no separate confirmation.
//
// KEDocumentInfoWindowHostView builds the form: "Name", "Description" (three lines), "Author", "Version",
// each title above its field, the "Preview Image" well (300 × 300, checkered background, drops, pastes,
// backspace, double click for the image picker) and the default "Done" button at the bottom right. Return
// and Escape inside a field do nothing. KEDocumentInfoWindowController is the sheet (500 × 650 points,
// window-modal, no close button); it owns the model, and each edit replaces it with a model that differs
// in one field.
//
// An image that cannot be read (a dropped file, pasted data, a picked file) changes nothing: the old
// preview stays.
//
// Main thread only.

#pragma once

#include "EditorCommands/KEDialogButtonComponent.h"

#include "Docstore/KDocumentInfoModel.h"
#include "Paneware/KEImageView.h"

#include <QDialog>
#include <QWidget>

#include <optional>
#include <string>

class KEDocumentInfoWindowController;
class QCloseEvent;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

class KEDocumentInfoDelegate {
  public:
    virtual void documentInfoControllerUpdatedInfo(KEDocumentInfoWindowController& controller,
                                                   const KDocumentInfoModelRef& info) = 0;

  protected:
    ~KEDocumentInfoDelegate() = default;
};

// What the host view sends up the responder chain to its controller.
class KEDocumentInfoActions {
  public:
    virtual void documentInfoUpdatedName(const std::string& name) = 0;
    virtual void documentInfoUpdatedAuthor(const std::string& author) = 0;
    virtual void documentInfoUpdatedVersion(const std::string& version) = 0;
    virtual void documentInfoUpdatedDescription(const std::string& description) = 0;
    // None removes the preview.
    virtual void documentInfoUpdatedPreviewImage(const KDocumentImageRef& image) = 0;

  protected:
    ~KEDocumentInfoActions() = default;
};

// The PNG form of an image file or of image data; none when it does not decode as an image.
KDocumentImageRef KEDocumentImageFromFile(const std::string& path);
KDocumentImageRef KEDocumentImageFromData(const QByteArray& data);

class KEDocumentInfoWindowHostView final : public QWidget,
                                           public KEImageViewDelegate,
                                           public KEDialogButtonComponentResponder {
  public:
    explicit KEDocumentInfoWindowHostView(KEExternalMediaCoordinator* mediaCoordinator,
                                          QWidget* parent = nullptr);

    const KDocumentInfoModelRef& model() const { return model_; }
    // The very same model changes nothing; another refreshes the fields that are not being edited.
    void setModel(KDocumentInfoModelRef model);

    // The field being edited ("name", "desc", "author", "version"), or empty.
    const std::string& editingField() const { return editingField_; }
    QLineEdit* nameField() const { return name_; }
    QPlainTextEdit* descriptionField() const { return description_; }
    QLineEdit* authorField() const { return author_; }
    QLineEdit* versionField() const { return version_; }
    KEImageView* imageWell() const { return image_; }
    KEDialogButtonComponent* doneButton() const { return done_; }
    // The field titles, in order.
    QStringList fieldTitles() const;

    // A text change of the field with this identifier; another identifier sends nothing.
    void fieldEdited(const std::string& identifier, const std::string& text);
    void doubleClickedImagePreview();

    // KEImageViewDelegate
    std::vector<std::string> allowedFileExtensionsForImageView(KEImageView& imageView) override;
    QStringList allowedPastedDataContentTypesForImageView(KEImageView& imageView) override;
    void imageViewUpdatedResourceWithURL(KEImageView& imageView, const QUrl& fileURL) override;
    void imageViewUpdatedResourceWithData(KEImageView& imageView, const QByteArray& data,
                                          const QString& type) override;
    void imageViewDidDeleteResource(KEImageView& imageView) override;

    void dialogButtonWasClicked(KEDialogButtonComponent& button) override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void refresh();
    void sendPreviewImage(const KDocumentImageRef& image);

    std::string editingField_;
    KDocumentInfoModelRef model_;
    KEExternalMediaCoordinator* mediaCoordinator_;

    QLineEdit* name_ = nullptr;
    QPlainTextEdit* description_ = nullptr;
    QLineEdit* author_ = nullptr;
    QLineEdit* version_ = nullptr;
    KEImageView* image_ = nullptr;
    KEDialogButtonComponent* done_ = nullptr;
    std::vector<QLabel*> titles_;
};

class KEDocumentInfoWindowController final : public QDialog, public KEDocumentInfoActions {
  public:
    static constexpr int kWidth = 500;
    static constexpr int kHeight = 650;

    // Shows `info`, or the default information when there is none.
    KEDocumentInfoWindowController(KDocumentInfoModelRef info, KEExternalMediaCoordinator* mediaCoordinator,
                                   QWidget* parent = nullptr);

    const KDocumentInfoModelRef& model() const { return model_; }
    KEDocumentInfoWindowHostView* hostView() const { return hostView_; }
    void setDelegate(KEDocumentInfoDelegate* delegate) { delegate_ = delegate; }

    // The single path of every edit: the delegate first, then the model and the view.
    void updateModel(KDocumentInfoModelRef model);
    // The model shown, without telling the delegate (an undo put it back).
    void showModel(KDocumentInfoModelRef model);

    void documentInfoUpdatedName(const std::string& name) override;
    void documentInfoUpdatedAuthor(const std::string& author) override;
    void documentInfoUpdatedVersion(const std::string& version) override;
    void documentInfoUpdatedDescription(const std::string& description) override;
    void documentInfoUpdatedPreviewImage(const KDocumentImageRef& image) override;

    // Only "Done" ends the sheet: Escape stays with the fields. The window manager's close (its button,
    // Alt+F4) and Ctrl+W end it as "Done" does.
    void reject() override {}

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    KDocumentInfoModelRef model_;
    KEDocumentInfoWindowHostView* hostView_;
    KEDocumentInfoDelegate* delegate_ = nullptr;
};
