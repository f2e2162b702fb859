#include "Imagoralink/OVImagoraCreatePostView.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace {

constexpr const char* kDefaultTagString = "defaultTagString";
constexpr const char* kShowInFeed = "showInFeed";

QString userSettingsFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/lattix-loft/com.orvanta.imagora.ini");
}

// The frames are given with the origin at the lower left of the 174 points high view.
QRect frame(int x, int y, int width, int height) {
    return QRect(x, 174 - y - height, width, height);
}

// Sizes are in the composer's own units, which are pixels here.
QFont systemFont(int size) {
    QFont font = QApplication::font();
    font.setPixelSize(size);
    return font;
}

} // namespace

std::vector<std::string> OVImagoraSplitTags(const std::string& text) {
    std::vector<std::string> tags;
    for (const QString& piece : QString::fromStdString(text).split(QLatin1Char(','))) {
        const QString trimmed = piece.trimmed();
        if (!trimmed.isEmpty()) {
            tags.push_back(trimmed.toStdString());
        }
    }
    return tags;
}

QRect OVImagoraCreatePostView::preferredFrame() {
    return QRect(0, 0, 424, 174);
}

OVImagoraCreatePostView::OVImagoraCreatePostView(const QString& settingsFile, QWidget* parent)
    : QWidget(parent),
      userDefaults_(std::make_unique<QSettings>(settingsFile.isEmpty() ? userSettingsFile() : settingsFile,
                                                QSettings::IniFormat)),
      descriptionField_(new QPlainTextEdit(this)), tagsField_(new QLineEdit(this)),
      showInFeedButton_(new QCheckBox(tr("Show in feed"), this)), cancelButton_(new QPushButton(tr("Cancel"), this)),
      postButton_(new QPushButton(tr("Post"), this)) {
    setFixedSize(preferredFrame().size());

    descriptionField_->setGeometry(frame(12, 76, 400, 88));
    descriptionField_->setFont(systemFont(14));
    descriptionField_->setPlaceholderText(tr("Write caption..."));
    // Return adds a line to the caption; it does not post.
    descriptionField_->setTabChangesFocus(true);

    tagsField_->setGeometry(frame(12, 42, 400, 24));
    tagsField_->setFont(systemFont(14));
    tagsField_->setText(QString::fromStdString(defaultTagString()));
    tagsField_->setPlaceholderText(tr("Tag 1, Tag 2, Tag 3..."));

    showInFeedButton_->setGeometry(frame(12, 9, 96, 24));
    showInFeedButton_->setFont(systemFont(12));
    showInFeedButton_->setChecked(showInFeed());
    connect(showInFeedButton_, &QCheckBox::toggled, this, [this](bool on) { setShowInFeed(on); });

    // Cancel stops where Post starts: drawn buttons have no transparent margin to overlap in.
    cancelButton_->setGeometry(frame(288, 9, 70, 24));
    cancelButton_->setFont(systemFont(14));
    connect(cancelButton_, &QPushButton::clicked, this, [this] { cancel(); });

    postButton_->setGeometry(frame(358, 9, 60, 24));
    postButton_->setFont(systemFont(14));
    postButton_->setDefault(true);
    connect(postButton_, &QPushButton::clicked, this, [this] { submit(); });
}

OVImagoraCreatePostView::~OVImagoraCreatePostView() = default;

std::string OVImagoraCreatePostView::description() const {
    return descriptionField_->toPlainText().toStdString();
}

std::vector<std::string> OVImagoraCreatePostView::tags() {
    std::vector<std::string> tags = OVImagoraSplitTags(tagsField_->text().toStdString());
    setDefaultTags(tags);
    return tags;
}

bool OVImagoraCreatePostView::showInFeed() const {
    return userDefaults_->value(kShowInFeed, true).toBool();
}

void OVImagoraCreatePostView::setShowInFeed(bool show) {
    userDefaults_->setValue(kShowInFeed, show);
    userDefaults_->sync();
}

std::string OVImagoraCreatePostView::defaultTagString() const {
    return userDefaults_->value(kDefaultTagString, QString()).toString().toStdString();
}

void OVImagoraCreatePostView::setDefaultTags(const std::vector<std::string>& tags) {
    std::string joined;
    for (const std::string& tag : tags) {
        joined += (joined.empty() ? "" : ", ") + tag;
    }
    userDefaults_->setValue(kDefaultTagString, QString::fromStdString(joined));
    userDefaults_->sync();
}

void OVImagoraCreatePostView::cancel() {
    if (delegate_ != nullptr) {
        delegate_->cancelledCreatePostView(*this);
    }
}

void OVImagoraCreatePostView::submit() {
    if (delegate_ != nullptr) {
        delegate_->submittedCreatePostView(*this);
    }
}

namespace {

// One sheet: the dialog, its composer, and the answer owed to the operation.
class ComposerSession final : public QObject, public OVImagoraCreatePostViewDelegate {
  public:
    ComposerSession(QWidget* parentWindow, const QString& settingsFile,
                    std::function<void(std::optional<OVImagoraComposerResult>)> done)
        : dialog_(new QDialog(parentWindow)), done_(std::move(done)) {
        setParent(dialog_);
        dialog_->setAttribute(Qt::WA_DeleteOnClose);
        dialog_->setWindowModality(parentWindow != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
        auto* view = new OVImagoraCreatePostView(settingsFile, dialog_);
        view->setDelegate(this);
        auto* layout = new QVBoxLayout(dialog_);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        // Escape and closing the window cancel.
        connect(dialog_, &QDialog::rejected, this, [this] { answer(std::nullopt); });
        dialog_->show();
    }

    void cancelledCreatePostView(OVImagoraCreatePostView&) override { dialog_->reject(); }
    void submittedCreatePostView(OVImagoraCreatePostView& view) override {
        answer(OVImagoraComposerResult{view.description(), view.tags(), view.showInFeed()});
        dialog_->accept();
    }

  private:
    void answer(std::optional<OVImagoraComposerResult> result) {
        if (done_) {
            auto done = std::move(done_);
            done_ = nullptr;
            done(std::move(result));
        }
    }

    QDialog* dialog_;
    std::function<void(std::optional<OVImagoraComposerResult>)> done_;
};

} // namespace

OVImagoraComposerSheet::OVImagoraComposerSheet(QWidget* parentWindow, QString settingsFile)
    : parentWindow_(parentWindow), settingsFile_(std::move(settingsFile)) {}

void OVImagoraComposerSheet::presentComposer(std::function<void(std::optional<OVImagoraComposerResult>)> done) {
    QMetaObject::invokeMethod(qApp, [parent = parentWindow_, file = settingsFile_, done = std::move(done)]() mutable {
        new ComposerSession(parent.data(), file, std::move(done));
    });
}
