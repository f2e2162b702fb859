// The sheets of the editor's commands: the paste origin-scale dialog and the document information window,
// driven through their widgets.

#include "EditorCommands/KEDocumentInfoWindow.h"
#include "EditorCommands/KEPasteDocumentOriginScaleDialog.h"
#include "EditorCommands/KEPasteRules.h"
#include "EditorCommands/tests/KEPngTestData.h"

#include "Outcome/KELog.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QFileDialog>
#include <QImageReader>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// ======== Origin-scale dialog

struct ScaleAnswer {
    int calls = 0;
    double scale = 0;
    bool remember = true;
};

TEST(KEPasteDocumentOriginScaleDialog, OffersOneAndTheDeviceScale) {
    KEPasteDocumentOriginScaleDialogController dialog(QSizeF(414, 736), 3.0);
    KEPasteDocumentOriginScaleDialogHostView& view = *dialog.hostView();
    const auto buttons = view.scaleButtons();
    ASSERT_EQ(buttons.size(), 2U);
    EXPECT_EQ(buttons[0]->text(), "Use 1x");
    EXPECT_EQ(buttons[1]->text(), "Use 3x");
    EXPECT_FALSE(buttons[0]->isDefault());
    EXPECT_TRUE(buttons[1]->isDefault());
    EXPECT_EQ(view.questionText(),
              "Is the document you're pasting from a 1x document (414x736) or a 3x document (1242x2208)?");
    EXPECT_EQ(view.rememberCheckBox()->text(), "Remember my preference");
    EXPECT_EQ(dialog.size(), QSize(525, 180));
}

TEST(KEPasteDocumentOriginScaleDialog, QuestionForATwoTimesScreen) {
    KEPasteDocumentOriginScaleDialogController dialog(QSizeF(375, 667), 2.0);
    EXPECT_EQ(dialog.hostView()->questionText(),
              "Is the document you're pasting from a 1x document (375x667) or a 2x document (750x1334)?");
}

TEST(KEPasteDocumentOriginScaleDialog, ClickReportsTheScaleAndTheCheckBox) {
    struct Case {
        int toggles;
        int button;
        double scale;
        bool remember;
    };
    // Untouched: NO; ticked and unticked: NO; ticked once: YES.
    for (const Case c : {Case{0, 1, 2.0, false}, Case{2, 0, 1.0, false}, Case{1, 1, 2.0, true}}) {
        KEPasteDocumentOriginScaleDialogController dialog(QSizeF(375, 667), 2.0);
        ScaleAnswer answer;
        dialog.setScaleSelected([&](double scale, bool remember) {
            ++answer.calls;
            answer.scale = scale;
            answer.remember = remember;
        });
        dialog.open();
        for (int i = 0; i < c.toggles; ++i) {
            dialog.hostView()->rememberCheckBox()->click();
        }
        // Escape does not end the sheet.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        EXPECT_EQ(answer.calls, 0);
        dialog.hostView()->scaleButtons()[static_cast<std::size_t>(c.button)]->click();
        EXPECT_EQ(answer.calls, 1);
        EXPECT_EQ(answer.scale, c.scale);
        EXPECT_EQ(answer.remember, c.remember);
        EXPECT_FALSE(dialog.isVisible());
    }
}

// ======== Document information window

class RecordingDelegate final : public KEDocumentInfoDelegate {
  public:
    void documentInfoControllerUpdatedInfo(KEDocumentInfoWindowController&,
                                           const KDocumentInfoModelRef& info) override {
        models.push_back(info);
    }
    std::vector<KDocumentInfoModelRef> models;
};

class StubCoordinator final : public KEExternalMediaCoordinator {
  public:
    void showMediaPickerForType(std::uint64_t kind, QWidget*,
                                std::function<void(std::optional<std::string>)> completion) override {
        pickedKinds.push_back(kind);
        completion(pickerAnswer);
    }
    void determineOriginScaleForPasteDataOfType(const std::string&, QWidget*,
                                                std::function<void(double)> completion) override {
        completion(1.0);
    }
    std::vector<std::string> validPastedDataContentTypes() const override {
        return KEValidPastedDataContentTypes(false);
    }

    std::optional<std::string> pickerAnswer;
    std::vector<std::uint64_t> pickedKinds;
};

class DocumentInfoWindowTest : public testing::Test {
  protected:
    void SetUp() override {
        controller_ = std::make_unique<KEDocumentInfoWindowController>(
            KDocumentInfoModel::newWithName("Demo", "About it", "Ann", "2.0", nullptr), &coordinator_);
        controller_->setDelegate(&delegate_);
        controller_->show();
    }
    KEDocumentInfoWindowHostView& view() { return *controller_->hostView(); }

    StubCoordinator coordinator_;
    RecordingDelegate delegate_;
    std::unique_ptr<KEDocumentInfoWindowController> controller_;
};

TEST_F(DocumentInfoWindowTest, ShowsTheFiveFieldsAndDone) {
    EXPECT_EQ(view().fieldTitles(),
              (QStringList{"Name", "Description", "Author", "Version", "Preview Image"}));
    EXPECT_EQ(view().nameField()->text(), "Demo");
    EXPECT_EQ(view().descriptionField()->toPlainText(), "About it");
    EXPECT_EQ(view().authorField()->text(), "Ann");
    EXPECT_EQ(view().versionField()->text(), "2.0");
    EXPECT_EQ(view().imageWell()->size(), QSize(300, 300));
    EXPECT_EQ(view().doneButton()->text(), "Done");
    EXPECT_TRUE(view().doneButton()->isDefault());
    EXPECT_EQ(controller_->size(), QSize(500, 650));
}

TEST(KEDocumentInfoWindow, WithoutAModelShowsTheDefaultInformation) {
    KEDocumentInfoWindowController controller(nullptr, nullptr);
    EXPECT_EQ(controller.hostView()->nameField()->text(), "Untitled");
    EXPECT_EQ(controller.hostView()->versionField()->text(), "1.0");
    EXPECT_TRUE(controller.hostView()->descriptionField()->toPlainText().isEmpty());
    EXPECT_FALSE(controller.model()->previewImage());
}

TEST_F(DocumentInfoWindowTest, EveryKeystrokeSendsOneModel) {
    struct Case {
        QWidget* field;
        std::function<std::optional<std::string>(const KDocumentInfoModel&)> read;
        std::string expected;
    };
    const Case cases[] = {
        {view().nameField(), [](const KDocumentInfoModel& m) { return m.name(); }, "Demox"},
        {view().authorField(), [](const KDocumentInfoModel& m) { return m.author(); }, "Annx"},
        {view().versionField(), [](const KDocumentInfoModel& m) { return m.version(); }, "2.0x"},
        {view().descriptionField(), [](const KDocumentInfoModel& m) { return m.detailedDescription(); },
         "About itx"},
    };
    for (const Case& c : cases) {
        delegate_.models.clear();
        c.field->setFocus();
        if (auto* line = qobject_cast<QLineEdit*>(c.field)) {
            line->end(false);
        } else {
            view().descriptionField()->moveCursor(QTextCursor::End);
        }
        QTest::keyClicks(c.field, "x");
        ASSERT_EQ(delegate_.models.size(), 1U) << c.expected;
        EXPECT_EQ(c.read(*delegate_.models.back()), c.expected);
        EXPECT_EQ(controller_->model(), delegate_.models.back());
    }
}

TEST_F(DocumentInfoWindowTest, ReturnAndEscapeInAFieldDoNothing) {
    for (QWidget* field : std::initializer_list<QWidget*>{view().nameField(), view().descriptionField()}) {
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Return);
        QTest::keyClick(field, Qt::Key_Escape);
    }
    EXPECT_TRUE(delegate_.models.empty());
    EXPECT_EQ(view().descriptionField()->toPlainText(), "About it");
    EXPECT_TRUE(controller_->isVisible());
    view().doneButton()->click();
    EXPECT_FALSE(controller_->isVisible());
    EXPECT_EQ(controller_->result(), QDialog::Accepted);
}

// The window manager's close (its button, Alt+F4) and Ctrl+W end the sheet as "Done" does, once; Escape on
// the sheet itself (no field focused) ends nothing.
TEST_F(DocumentInfoWindowTest, WindowCloseAndCtrlWEndTheSheetAsDone) {
    const std::vector<std::pair<const char*, std::function<void(KEDocumentInfoWindowController&)>>> ways = {
        {"window manager", [](KEDocumentInfoWindowController& sheet) { sheet.close(); }},
        {"Ctrl+W",
         [](KEDocumentInfoWindowController& sheet) {
             QTest::keyClick(&sheet, Qt::Key_W, Qt::ControlModifier);
         }},
    };
    for (const auto& [way, end] : ways) {
        SCOPED_TRACE(way);
        controller_->show();
        QApplication::setActiveWindow(controller_.get());
        controller_->setResult(0);
        int accepted = 0;
        const QMetaObject::Connection counting =
            QObject::connect(controller_.get(), &QDialog::accepted, [&accepted] { ++accepted; });
        view().doneButton()->setFocus();
        QTest::keyClick(controller_.get(), Qt::Key_Escape);
        EXPECT_TRUE(controller_->isVisible());
        end(*controller_);
        EXPECT_FALSE(controller_->isVisible());
        EXPECT_EQ(controller_->result(), QDialog::Accepted);
        EXPECT_EQ(accepted, 1);
        QObject::disconnect(counting);
    }
    EXPECT_TRUE(delegate_.models.empty());
}

TEST_F(DocumentInfoWindowTest, FocusedFieldIsTheEditingField) {
    QApplication::setActiveWindow(controller_.get());
    view().authorField()->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(view().editingField(), "author");
    view().descriptionField()->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(view().editingField(), "desc");
}

TEST_F(DocumentInfoWindowTest, PastedImageBecomesThePreviewAndDeleteRemovesIt) {
    view().imageViewUpdatedResourceWithData(*view().imageWell(), KEPngTestBytes(4, 3), "image/png");
    ASSERT_EQ(delegate_.models.size(), 1U);
    ASSERT_TRUE(delegate_.models.back()->previewImage());
    EXPECT_EQ(delegate_.models.back()->previewImage()->width(), 4U);
    EXPECT_FALSE(view().imageWell()->image().isNull());

    view().imageWell()->setFocus();
    view().imageWell()->deleteBackward();
    ASSERT_EQ(delegate_.models.size(), 2U);
    EXPECT_FALSE(delegate_.models.back()->previewImage());
}

TEST_F(DocumentInfoWindowTest, UnreadableImageKeepsTheOldPreview) {
    view().imageViewUpdatedResourceWithData(*view().imageWell(), KEPngTestBytes(2, 2), "image/png");
    ASSERT_EQ(delegate_.models.size(), 1U);
    const KDocumentImageRef kept = controller_->model()->previewImage();

    QTemporaryDir folder;
    const QString broken = folder.filePath("broken.png");
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not an image");
    file.close();
    view().imageViewUpdatedResourceWithURL(*view().imageWell(), QUrl::fromLocalFile(broken));
    view().imageViewUpdatedResourceWithData(*view().imageWell(), QByteArray("garbage"), "image/png");
    coordinator_.pickerAnswer = broken.toStdString();
    view().doubleClickedImagePreview();
    EXPECT_EQ(delegate_.models.size(), 1U);
    EXPECT_EQ(controller_->model()->previewImage(), kept);
}

TEST_F(DocumentInfoWindowTest, DoubleClickPicksAnImageAndCancelChangesNothing) {
    view().doubleClickedImagePreview();
    EXPECT_EQ(coordinator_.pickedKinds, (std::vector<std::uint64_t>{1}));
    EXPECT_TRUE(delegate_.models.empty());

    QTemporaryDir folder;
    const QString path = folder.filePath("preview.png");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(KEPngTestBytes(8, 5));
    file.close();
    coordinator_.pickerAnswer = path.toStdString();
    view().doubleClickedImagePreview();
    ASSERT_EQ(delegate_.models.size(), 1U);
    EXPECT_EQ(delegate_.models.back()->previewImage()->height(), 5U);
}

TEST_F(DocumentInfoWindowTest, ImageWellAcceptsImageFilesAndTheCoordinatorsTypes) {
    const auto extensions = view().allowedFileExtensionsForImageView(*view().imageWell());
    EXPECT_NE(std::find(extensions.begin(), extensions.end(), "png"), extensions.end());
    EXPECT_EQ(std::find(extensions.begin(), extensions.end(), "json"), extensions.end());
    EXPECT_EQ(view().allowedPastedDataContentTypesForImageView(*view().imageWell()),
              (QStringList{"image/png", "image/jpeg", "image/tiff", "application/pdf"}));
}

// ======== Media picker

TEST(KEMediaPicker, InvalidKindShowsNothingAndNeverCallsBack) {
    QWidget window;
    KELogCapture log;
    int calls = 0;
    KEShowMediaPicker(2, &window, [&](std::optional<std::string>) { ++calls; });
    EXPECT_EQ(log.count("invalid media type"), 1U);
    EXPECT_TRUE(window.findChildren<QFileDialog*>().isEmpty());
    EXPECT_EQ(calls, 0);
}

TEST(KEMediaPicker, OffersTheImageTypesThatCanBeRead) {
    QWidget window;
    KEShowMediaPicker(1, &window, [](std::optional<std::string>) {});
    const auto dialogs = window.findChildren<QFileDialog*>();
    ASSERT_EQ(dialogs.size(), 1);
    const QStringList offered = dialogs.front()->nameFilters().join(' ').split(' ');
    const QList<QByteArray> readable = QImageReader::supportedImageFormats();
    const struct {
        const char* pattern;
        bool offered;
    } rows[] = {
        {"*.png", true},
        {"*.jpg", true},
        {"*.jpeg", true},
        {"*.psd", readable.contains("psd")},
        {"*.tiff", readable.contains("tiff")},
        {"*.tif", readable.contains("tiff")},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(offered.contains(row.pattern), row.offered) << row.pattern;
    }
    dialogs.front()->reject();
}

TEST(KEMediaPicker, CancelCallsBackWithNothing) {
    QWidget window;
    std::vector<std::optional<std::string>> answers;
    KEShowMediaPicker(1, &window, [&](std::optional<std::string> path) { answers.push_back(path); });
    const auto dialogs = window.findChildren<QFileDialog*>();
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_TRUE(dialogs.front()->nameFilters().join(' ').contains("*.png"));
    dialogs.front()->reject();
    ASSERT_EQ(answers.size(), 1U);
    EXPECT_FALSE(answers.front());
}

} // namespace
