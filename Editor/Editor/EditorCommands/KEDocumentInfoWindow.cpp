#include "EditorCommands/KEDocumentInfoWindow.h"

#include "EditorCommands/KEPasteRules.h"

#include "SharedViews/KEActionProxy.h"
#include "SharedViews/KEStyle.h"

#include "Docstore/KPlatformFileTypes.h"

#include <QBuffer>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QImage>
#include <QImageReader>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QShortcut>
#include <QUrl>
#include <QVBoxLayout>

using kelvo::quiltwork::QWResponderRef;

namespace {

QString localized(const char* text) {
    return QCoreApplication::translate("KEDocumentInfoWindow", text);
}

// The identifiers of the text fields, kept on the widgets.
constexpr const char* kFieldProperty = "keFieldIdentifier";

KDocumentImageRef pngImage(QImageReader& reader) {
    const QImage image = reader.read();
    if (image.isNull() || image.width() > static_cast<int>(KDocumentImage::kMaxDimension) ||
        image.height() > static_cast<int>(KDocumentImage::kMaxDimension)) {
        return nullptr;
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
        return nullptr;
    }
    return KDocumentImage::imageWithPNGData(std::vector<std::uint8_t>(png.begin(), png.end()));
}

QImage qImageOf(const KDocumentImageRef& image) {
    if (!image) {
        return {};
    }
    QImage decoded;
    decoded.loadFromData(image->pngData().data(), static_cast<int>(image->pngData().size()), "PNG");
    return decoded;
}

QString text(const KDocumentInfoModel::Text& value) {
    return value ? QString::fromStdString(*value) : QString();
}

} // namespace

KDocumentImageRef KEDocumentImageFromFile(const std::string& path) {
    QImageReader reader(QString::fromStdString(path));
    return pngImage(reader);
}

KDocumentImageRef KEDocumentImageFromData(const QByteArray& data) {
    QByteArray copy = data;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return pngImage(reader);
}

// ======== Host view

KEDocumentInfoWindowHostView::KEDocumentInfoWindowHostView(KEExternalMediaCoordinator* mediaCoordinator,
                                                           QWidget* parent)
    : QWidget(parent), mediaCoordinator_(mediaCoordinator) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(10, 10, 10, 8);
    outer->setSpacing(0);

    const auto addTitle = [&](const char* title) {
        auto* label = new QLabel(localized(title), this);
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
        outer->addWidget(label);
        outer->addSpacing(3);
        titles_.push_back(label);
    };
    const auto addLine = [&](const char* title, const char* identifier) {
        addTitle(title);
        auto* field = new QLineEdit(this);
        field->setProperty(kFieldProperty, QString::fromLatin1(identifier));
        field->setFixedHeight(20 + 4);
        field->installEventFilter(this);
        connect(field, &QLineEdit::textEdited, this,
                [this, identifier](const QString& value) { fieldEdited(identifier, value.toStdString()); });
        outer->addWidget(field);
        outer->addSpacing(10);
        return field;
    };

    name_ = addLine("Name", "name");
    addTitle("Description");
    description_ = new QPlainTextEdit(this);
    description_->setProperty(kFieldProperty, QStringLiteral("desc"));
    description_->setFixedHeight(20 * 3 + 4);
    description_->installEventFilter(this);
    connect(description_, &QPlainTextEdit::textChanged, this, [this] {
        // Programmatic refreshes are not edits.
        if (description_->property("keRefreshing").toBool()) {
            return;
        }
        fieldEdited("desc", description_->toPlainText().toStdString());
    });
    outer->addWidget(description_);
    outer->addSpacing(10);
    author_ = addLine("Author", "author");
    version_ = addLine("Version", "version");

    addTitle("Preview Image");
    image_ = new KEImageView(this);
    image_->setFixedSize(300, 300);
    image_->setEditable(true);
    image_->setCanAcceptImageData(true);
    image_->setImageScaling(KEImageScaling::proportionallyDown);
    image_->setShowFocusRingWhenDropTarget(true);
    image_->setBackgroundBrush(QBrush(KEStyle::bundleImageNamed("CheckeredPreview")));
    image_->setDelegate(this);
    image_->installEventFilter(this);
    outer->addWidget(image_);
    outer->addStretch(1);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    done_ = new KEDialogButtonComponent(localized("Done"), true, QVariant(), this);
    buttons->addWidget(done_);
    outer->addLayout(buttons);
}

QStringList KEDocumentInfoWindowHostView::fieldTitles() const {
    QStringList titles;
    for (const QLabel* label : titles_) {
        titles << label->text();
    }
    return titles;
}

void KEDocumentInfoWindowHostView::setModel(KDocumentInfoModelRef model) {
    if (model == model_) {
        return;
    }
    model_ = std::move(model);
    refresh();
}

void KEDocumentInfoWindowHostView::refresh() {
    if (!model_) {
        return;
    }
    // setText moves the cursor, so a field that already shows the text (the one typed in) is left alone.
    const auto update = [](QLineEdit* field, const KDocumentInfoModel::Text& value) {
        if (field->text() != text(value)) {
            field->setText(text(value));
        }
    };
    update(name_, model_->name());
    update(author_, model_->author());
    update(version_, model_->version());
    if (description_->toPlainText() != text(model_->detailedDescription())) {
        description_->setProperty("keRefreshing", true);
        description_->setPlainText(text(model_->detailedDescription()));
        description_->setProperty("keRefreshing", false);
    }
    image_->setImage(qImageOf(model_->previewImage()));
}

void KEDocumentInfoWindowHostView::fieldEdited(const std::string& identifier, const std::string& value) {
    const QWResponderRef sender(this);
    if (identifier == "name") {
        ke_sendAction<&KEDocumentInfoActions::documentInfoUpdatedName>(sender, value);
    } else if (identifier == "author") {
        ke_sendAction<&KEDocumentInfoActions::documentInfoUpdatedAuthor>(sender, value);
    } else if (identifier == "desc") {
        ke_sendAction<&KEDocumentInfoActions::documentInfoUpdatedDescription>(sender, value);
    } else if (identifier == "version") {
        ke_sendAction<&KEDocumentInfoActions::documentInfoUpdatedVersion>(sender, value);
    }
}

bool KEDocumentInfoWindowHostView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        editingField_ = watched->property(kFieldProperty).toString().toStdString();
    } else if (event->type() == QEvent::MouseButtonDblClick && watched == image_) {
        doubleClickedImagePreview();
        return true;
    } else if (event->type() == QEvent::KeyPress && watched != image_) {
        // Return and Escape inside a field neither break the line nor end or cancel anything.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void KEDocumentInfoWindowHostView::sendPreviewImage(const KDocumentImageRef& image) {
    ke_sendAction<&KEDocumentInfoActions::documentInfoUpdatedPreviewImage>(QWResponderRef(this), image);
}

void KEDocumentInfoWindowHostView::doubleClickedImagePreview() {
    if (!mediaCoordinator_) {
        return;
    }
    const QPointer<KEDocumentInfoWindowHostView> self(this);
    mediaCoordinator_->showMediaPickerForType(
        static_cast<std::uint64_t>(KEMediaKind::image), window(), [self](std::optional<std::string> path) {
            if (!self || !path) {
                return;
            }
            if (const KDocumentImageRef image = KEDocumentImageFromFile(*path)) {
                self->sendPreviewImage(image);
            }
        });
}

std::vector<std::string> KEDocumentInfoWindowHostView::allowedFileExtensionsForImageView(KEImageView&) {
    return KPlatformFileTypes::imageTypes();
}

QStringList KEDocumentInfoWindowHostView::allowedPastedDataContentTypesForImageView(KEImageView&) {
    QStringList types;
    if (mediaCoordinator_) {
        for (const std::string& type : mediaCoordinator_->validPastedDataContentTypes()) {
            if (const auto mime = KEMimeTypeForPastedContentType(type)) {
                types << QString::fromStdString(*mime);
            }
        }
    }
    return types;
}

void KEDocumentInfoWindowHostView::imageViewUpdatedResourceWithURL(KEImageView&, const QUrl& fileURL) {
    if (const KDocumentImageRef image = KEDocumentImageFromFile(fileURL.toLocalFile().toStdString())) {
        sendPreviewImage(image);
    }
}

void KEDocumentInfoWindowHostView::imageViewUpdatedResourceWithData(KEImageView&, const QByteArray& data,
                                                                    const QString&) {
    if (const KDocumentImageRef image = KEDocumentImageFromData(data)) {
        sendPreviewImage(image);
    }
}

void KEDocumentInfoWindowHostView::imageViewDidDeleteResource(KEImageView&) {
    sendPreviewImage(nullptr);
}

void KEDocumentInfoWindowHostView::dialogButtonWasClicked(KEDialogButtonComponent&) {
    if (auto* dialog = qobject_cast<QDialog*>(window())) {
        dialog->accept();
    }
}

// ======== Controller

KEDocumentInfoWindowController::KEDocumentInfoWindowController(KDocumentInfoModelRef info,
                                                               KEExternalMediaCoordinator* mediaCoordinator,
                                                               QWidget* parent)
    : QDialog(parent, Qt::Sheet | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      model_(info ? std::move(info) : KDocumentInfoModel::defaultInfoModel()),
      hostView_(new KEDocumentInfoWindowHostView(mediaCoordinator, this)) {
    setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(hostView_);
    hostView_->setModel(model_);
    resize(kWidth, kHeight);
    auto* closeKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this);
    connect(closeKey, &QShortcut::activated, this, &QDialog::accept);
}

void KEDocumentInfoWindowController::closeEvent(QCloseEvent* event) {
    // Every edit has reached the document already: closing is "Done", never a cancel.
    if (isVisible()) {
        accept();
    }
    QDialog::closeEvent(event);
}

void KEDocumentInfoWindowController::updateModel(KDocumentInfoModelRef model) {
    if (delegate_) {
        delegate_->documentInfoControllerUpdatedInfo(*this, model);
    }
    showModel(std::move(model));
}

void KEDocumentInfoWindowController::showModel(KDocumentInfoModelRef model) {
    model_ = std::move(model);
    hostView_->setModel(model_);
}

void KEDocumentInfoWindowController::documentInfoUpdatedName(const std::string& name) {
    updateModel(model_->modelWithName(name));
}

void KEDocumentInfoWindowController::documentInfoUpdatedAuthor(const std::string& author) {
    updateModel(model_->modelWithAuthor(author));
}

void KEDocumentInfoWindowController::documentInfoUpdatedVersion(const std::string& version) {
    updateModel(model_->modelWithVersion(version));
}

void KEDocumentInfoWindowController::documentInfoUpdatedDescription(const std::string& description) {
    updateModel(model_->modelWithDetailedDescription(description));
}

void KEDocumentInfoWindowController::documentInfoUpdatedPreviewImage(const KDocumentImageRef& image) {
    updateModel(model_->modelWithPreviewImage(image));
}
