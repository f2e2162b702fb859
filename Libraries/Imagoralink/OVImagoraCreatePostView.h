// OVImagoraCreatePostView: the composer of a new Imagora post: its caption, its tags (comma-separated)
// and whether it shows in the feed, with Cancel and Post. The last tags and the feed choice are kept
// between posts in the settings file "lattix-loft/com.orvanta.imagora.ini" of the user's configuration
// folder.
//
// OVImagoraComposerSheet shows it as a sheet on the editor's window for the create-post operation.
//
// Main thread only (the sheet's presentComposer may be called on any thread).

#pragma once

#include "Imagoralink/OVImagoraClient.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class OVImagoraCreatePostView;
class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSettings;

class OVImagoraCreatePostViewDelegate {
  public:
    virtual void cancelledCreatePostView(OVImagoraCreatePostView& view) = 0;
    virtual void submittedCreatePostView(OVImagoraCreatePostView& view) = 0;

  protected:
    ~OVImagoraCreatePostViewDelegate() = default;
};

class OVImagoraCreatePostView final : public QWidget {
  public:
    // 424 × 174.
    static QRect preferredFrame();
    // The settings file; empty `settingsFile`: the user's.
    explicit OVImagoraCreatePostView(const QString& settingsFile = QString(), QWidget* parent = nullptr);
    ~OVImagoraCreatePostView() override;

    // Must outlive the view, or be reset.
    void setDelegate(OVImagoraCreatePostViewDelegate* delegate) { delegate_ = delegate; }

    std::string description() const;
    // The tags text split at commas, each piece trimmed, empty ones dropped; also kept as the next
    // composer's tags.
    std::vector<std::string> tags();
    bool showInFeed() const;
    void setShowInFeed(bool show);
    std::string defaultTagString() const;
    void setDefaultTags(const std::vector<std::string>& tags);

    void cancel();
    void submit();

    QPlainTextEdit* descriptionField() const { return descriptionField_; }
    QLineEdit* tagsField() const { return tagsField_; }
    QCheckBox* showInFeedButton() const { return showInFeedButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    QPushButton* postButton() const { return postButton_; }

  private:
    std::unique_ptr<QSettings> userDefaults_;
    QPlainTextEdit* descriptionField_;
    QLineEdit* tagsField_;
    QCheckBox* showInFeedButton_;
    QPushButton* cancelButton_;
    QPushButton* postButton_;
    OVImagoraCreatePostViewDelegate* delegate_ = nullptr;
};

// Splits a tags text at commas, trims every piece and drops the empty ones.
std::vector<std::string> OVImagoraSplitTags(const std::string& text);

class OVImagoraComposerSheet final : public OVImagoraComposerHost {
  public:
    // `parentWindow` is held weakly; with none the composer is a window of its own.
    explicit OVImagoraComposerSheet(QWidget* parentWindow, QString settingsFile = QString());
    void presentComposer(std::function<void(std::optional<OVImagoraComposerResult>)> done) override;

  private:
    QPointer<QWidget> parentWindow_;
    const QString settingsFile_;
};
