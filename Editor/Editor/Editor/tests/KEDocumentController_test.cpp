#include "Editor/KEDocumentController.h"

#include "Editor/KEEditorWindow.h"
#include "Editor/KEPlaceholderSurface.h"
#include "Editor/KERecentDocuments.h"
#include "Editor/tests/KEEditorTestSupport.h"

#include "Document/tests/KEDocumentTestSupport.h"

#include "Dispatch/qt_main_queue.h"
#include "Docstore/KDocument.h"
#include "Preferences/preferences.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <fstream>

namespace fs = std::filesystem;
using namespace kedocumenttest;

namespace {

class DocumentControllerTest : public testing::Test {
  protected:
    void SetUp() override {
        // The user's patch folder goes to a folder of the tests.
        keeditortest::processFolder();
        // The controller waits for saves in an event loop of Qt's, where the main queue must run.
        kelvo::dispatch::bindMainQueueToQt();
        kelvo::preferences::KEPreferences::useStoreFile((folder_.path() / "preferences.ini").string());
        KEDocument::Options options;
        options.temporaryFolder = folder_.path();
        controller_ = std::make_unique<KEDocumentController>(options);
        KEDocumentController::Dialogs dialogs;
        dialogs.unsavedChanges = [this](KEEditorWindow&) {
            ++prompts_;
            return answer_;
        };
        dialogs.saveDestination = [this](KEEditorWindow&, KESaveOperation) { return destination_; };
        dialogs.showError = [this](QWidget*, const QString& title, const KEError& error) {
            errors_.push_back(title);
            shownErrors_.push_back(error);
        };
        dialogs.confirmRevert = [](KEEditorWindow&) { return true; };
        controller_->setDialogs(dialogs);
    }
    void TearDown() override {
        controller_.reset();
        QApplication::processEvents();
    }

    KEEditorWindow* openAndWaitForLoad(const fs::path& path) {
        bool loaded = false;
        KEResult<KEEditorWindow*> window =
            controller_->openDocument(path, [&](KEEditorWindow*, KEResult<void> result) {
                EXPECT_TRUE(result);
                loaded = true;
            });
        EXPECT_TRUE(window);
        EXPECT_TRUE(runUntil([&] { return loaded; }));
        return window ? window.value() : nullptr;
    }

    TemporaryFolder folder_;
    std::unique_ptr<KEDocumentController> controller_;
    KEUnsavedChangesAnswer answer_ = KEUnsavedChangesAnswer::Cancel;
    std::optional<KESaveDestination> destination_;
    int prompts_ = 0;
    std::vector<QString> errors_;
    std::vector<KEError> shownErrors_;
};

TEST_F(DocumentControllerTest, TwoWindowsOnTwoDocumentsAndTheSameFileOnlyOnce) {
    const fs::path first = folder_.path() / "First.lattix";
    const fs::path second = folder_.path() / "Second.kelvo";
    ASSERT_TRUE(saveExampleAs("counter_toggle", first, KDocumentTypeZipComposition, folder_.path()));
    ASSERT_TRUE(saveExampleAs("spring", second, KDocumentTypeComposition, folder_.path()));

    KEEditorWindow* one = openAndWaitForLoad(first);
    KEEditorWindow* two = openAndWaitForLoad(second);
    ASSERT_TRUE(one && two);
    EXPECT_NE(one, two);
    EXPECT_NE(one->document(), two->document());
    EXPECT_EQ(controller_->windows().size(), 2u);
    EXPECT_TRUE(one->isVisible());
    // Ready once the builtin patches are in too.
    EXPECT_TRUE(runUntil([&] { return one->editor()->isReady() && two->editor()->isReady(); }));
    EXPECT_EQ(one->windowTitle(), "First[*] — Lattix Loft");
    EXPECT_GE(one->minimumWidth(), KEEditorWindow::kMinimumWidth);
    EXPECT_GE(one->minimumHeight(), KEEditorWindow::kMinimumHeight);
    // The graph placeholder shows the loaded root.
    const auto* placeholder = dynamic_cast<const KEPlaceholderGraphSurface*>(one->editor()->graphSurface());
    ASSERT_NE(placeholder, nullptr);
    EXPECT_TRUE(placeholder->detail().contains("patches"));
    // The surfaces hold the same root as the model controller.
    EXPECT_EQ(one->editor()->graphSurface()->root(), one->document()->modelController()->root());
    EXPECT_EQ(one->editor()->patchBackStack().identifiers(),
              KEIdentifierList{one->document()->modelController()->root()->identifier()});

    // Opening the same file again (by another spelling) brings its window, not a second one.
    EXPECT_EQ(openAndWaitForLoad(folder_.path() / "." / "First.lattix"), one);
    EXPECT_EQ(controller_->windows().size(), 2u);
    EXPECT_EQ(KERecentDocuments::paths(),
              (std::vector<std::string>{fs::absolute(second).string(), fs::absolute(first).string()}));

    EXPECT_TRUE(controller_->closeAll());
    EXPECT_EQ(prompts_, 0); // nothing changed, nothing asked
    EXPECT_TRUE(controller_->windows().empty());
}

TEST_F(DocumentControllerTest, ClosingWithChangesAsksAndFollowsTheAnswer) {
    const fs::path file = folder_.path() / "Counter.lattix";
    ASSERT_TRUE(saveExampleAs("counter_toggle", file, KDocumentTypeZipComposition, folder_.path()));
    KEEditorWindow* window = openAndWaitForLoad(file);
    ASSERT_TRUE(window);
    const std::shared_ptr<KEDocument> document = window->document();
    renameFirstSubpatch(*document, "Changed");
    EXPECT_TRUE(window->isWindowModified());

    answer_ = KEUnsavedChangesAnswer::Cancel;
    EXPECT_FALSE(window->close());
    EXPECT_EQ(prompts_, 1);
    EXPECT_FALSE(controller_->closeAll());
    EXPECT_EQ(prompts_, 2);
    EXPECT_EQ(controller_->windows().size(), 1u);

    answer_ = KEUnsavedChangesAnswer::Save;
    EXPECT_TRUE(controller_->closeWindow(*window));
    EXPECT_EQ(prompts_, 3);
    EXPECT_TRUE(document->isClosed());
    EXPECT_TRUE(controller_->windows().empty());

    // The save reached the file.
    KEEditorWindow* again = openAndWaitForLoad(file);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->document()->modelController()->root()->subpatches().front()->name(), "Changed");
    renameFirstSubpatch(*again->document(), "Dropped");
    answer_ = KEUnsavedChangesAnswer::DontSave;
    EXPECT_TRUE(controller_->closeAll());
    KEEditorWindow* third = openAndWaitForLoad(file);
    ASSERT_TRUE(third);
    EXPECT_EQ(third->document()->modelController()->root()->subpatches().front()->name(), "Changed");
}

TEST_F(DocumentControllerTest, SavingAnUntitledDocumentAsksWhereAndACancelledDialogKeepsItOpen) {
    KEEditorWindow* window = controller_->newDocument();
    ASSERT_TRUE(window);
    EXPECT_TRUE(runUntil([&] { return window->editor()->isReady(); }));
    renameFirstSubpatch(*window->document(), "New");
    EXPECT_EQ(window->windowTitle(), "Untitled[*] — Lattix Loft");

    answer_ = KEUnsavedChangesAnswer::Save;
    destination_.reset(); // the save dialog is cancelled
    EXPECT_FALSE(controller_->closeWindow(*window));
    EXPECT_EQ(controller_->windows().size(), 1u);

    destination_ = KESaveDestination{folder_.path() / "Saved.lattix", KDocumentTypeZipComposition};
    std::optional<KEResult<void>> saved;
    controller_->saveDocument(*window, [&](KEResult<void> result) { saved = result; });
    ASSERT_TRUE(runUntil([&] { return saved.has_value(); }));
    ASSERT_TRUE(*saved);
    EXPECT_EQ(window->windowTitle(), "Saved[*] — Lattix Loft");
    EXPECT_FALSE(window->isWindowModified());
    EXPECT_EQ(KERecentDocuments::paths().front(), (folder_.path() / "Saved.lattix").string());
    EXPECT_TRUE(controller_->closeWindow(*window));
}

TEST_F(DocumentControllerTest, TheStandardSaveDialogOfADocumentOfASystemMakerStartsInTheMakersFolder) {
    const fs::path kit = folder_.path() / "Kit";
    const fs::path maker = kit / "Buttons.lattix-system-maker";
    fs::create_directories(maker);
    KEDocumentController::Dialogs dialogs;
    dialogs.showError = [this](QWidget*, const QString& title, const KEError&) { errors_.push_back(title); };
    controller_->setDialogs(dialogs); // the standard save dialog

    KEEditorWindow* window = controller_->newDocument();
    ASSERT_TRUE(window);
    window->document()->setSystemMakerURL(maker);
    std::optional<QString> shownFolder;
    QTimer::singleShot(0, [&shownFolder] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            shownFolder = dialog->directory().canonicalPath();
            dialog->reject();
        }
    });
    // Whatever happens, the dialog does not stay open.
    QTimer::singleShot(5000, [] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            modal->close();
        }
    });
    std::optional<KEResult<void>> saved;
    controller_->saveDocument(*window, [&](KEResult<void> result) { saved = result; });
    ASSERT_TRUE(saved.has_value());
    EXPECT_FALSE(*saved); // cancelled
    EXPECT_EQ(shownFolder, QDir(QString::fromStdString(kit.string())).canonicalPath());
    EXPECT_TRUE(errors_.empty());
}

TEST_F(DocumentControllerTest, AFileThatCannotBeReadOpensNoWindow) {
    const fs::path broken = folder_.path() / "Broken.lattix";
    std::ofstream(broken) << "not an archive";
    EXPECT_FALSE(controller_->openDocument(broken));
    controller_->openPathsReportingErrors({broken}, nullptr);
    EXPECT_EQ(errors_.size(), 1u);
    EXPECT_TRUE(controller_->windows().empty());
}

TEST_F(DocumentControllerTest, ACompositionTheEngineRefusesShowsTheErrorAndClosesItsWindow) {
    const fs::path package = folder_.path() / "Bad.kelvo";
    fs::create_directories(package);
    std::ofstream(package / "graph") << "root: [ this is { not a composition\n";
    bool loaded = false;
    KEResult<KEEditorWindow*> window =
        controller_->openDocument(package, [&](KEEditorWindow*, KEResult<void> result) {
            EXPECT_FALSE(result);
            loaded = true;
        });
    ASSERT_TRUE(window);
    ASSERT_TRUE(runUntil([&] { return loaded; }));
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_TRUE(controller_->windows().empty());
    // The engine's reason is what the box says under its title, not the title again with the reason hidden
    // under its details.
    EXPECT_EQ(errors_.front(), "Could not open document");
    EXPECT_NE(shownErrors_.front().message, "Could not open document");
    EXPECT_FALSE(shownErrors_.front().message.empty());
    EXPECT_TRUE(shownErrors_.front().recoverySuggestion.empty());
}

TEST_F(DocumentControllerTest, AMissingPathIsReportedAsMissingAndAFolderWithoutAGraphAsNoComposition) {
    fs::create_directories(folder_.path() / "Plain");
    fs::create_directories(folder_.path() / "Empty.kelvo");
    const struct {
        const char* name;
        const char* says;
    } cases[] = {
        {"Missing.lattix", "\"Missing.lattix\" does not exist."},
        {"Missing.kelvo", "\"Missing.kelvo\" does not exist."},
        {"Missing", "\"Missing\" does not exist."},
        {"Missing.txt", "\"Missing.txt\" does not exist."},
        {"Plain", "\"Plain\" is not a composition."},
    };
    for (const auto& each : cases) {
        errors_.clear();
        shownErrors_.clear();
        controller_->openPathsReportingErrors({folder_.path() / each.name}, nullptr);
        ASSERT_EQ(shownErrors_.size(), 1u) << each.name;
        EXPECT_NE(shownErrors_.front().message.find(each.says), std::string::npos)
            << each.name << ": " << shownErrors_.front().message;
    }
    EXPECT_TRUE(controller_->windows().empty());
}

// A sheet (a window-modal dialog) blocks its window's menus, and with them the quit shortcut: the shortcut
// pressed on the sheet closes the sheet and quits, asking about unsaved changes as quitting always does.
TEST_F(DocumentControllerTest, TheQuitShortcutOnASheetClosesTheSheetAndQuitsOrAsks) {
    const fs::path file = folder_.path() / "Counter.lattix";
    ASSERT_TRUE(saveExampleAs("counter_toggle", file, KDocumentTypeZipComposition, folder_.path()));
    const struct {
        bool changed;
        KEUnsavedChangesAnswer answer;
        int prompts;
        bool quits;
    } cases[] = {
        {false, KEUnsavedChangesAnswer::Cancel, 0, true},
        {true, KEUnsavedChangesAnswer::Cancel, 1, false},
        {true, KEUnsavedChangesAnswer::DontSave, 1, true},
    };
    for (const auto& each : cases) {
        const int index = static_cast<int>(&each - cases);
        prompts_ = 0;
        answer_ = each.answer;
        int quits = 0;
        controller_->setQuitHandler([&quits] { ++quits; });
        KEEditorWindow* window = openAndWaitForLoad(file);
        ASSERT_TRUE(window);
        ASSERT_TRUE(runUntil([&] { return window->editor()->isReady(); }));
        if (each.changed) {
            renameFirstSubpatch(*window->document(), "Changed");
        }
        auto* sheet = new QMessageBox(QMessageBox::Warning, "Upgrade Patches", "Upgrade Patches",
                                      QMessageBox::Ok | QMessageBox::Cancel, window);
        sheet->setWindowModality(Qt::WindowModal);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        const QPointer<QMessageBox> guard(sheet);
        sheet->open();
        ASSERT_TRUE(runUntil([&] { return QApplication::activeModalWidget() == sheet; })) << index;

        QTest::keyClick(sheet, Qt::Key_Q, Qt::ControlModifier);
        EXPECT_TRUE(runUntil([&] { return guard.isNull() || !guard->isVisible(); })) << index;
        EXPECT_TRUE(runUntil([&] { return prompts_ == each.prompts && quits == (each.quits ? 1 : 0); })) << index;
        EXPECT_EQ(controller_->windows().empty(), each.quits) << index;
        if (!each.quits) {
            answer_ = KEUnsavedChangesAnswer::DontSave;
            EXPECT_TRUE(controller_->closeAll());
        }
    }
}

TEST_F(DocumentControllerTest, APackageOfARegisteredExtensionOpensThroughItsOpenerOnce) {
    const fs::path bundle = folder_.path() / "Kit.lattix-system";
    fs::create_directories(bundle);
    std::vector<fs::path> opened;
    controller_->registerPackageDocumentType("lattix-system", [&opened](const fs::path& path) {
        opened.push_back(path);
        auto* window = new QWidget;
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
        return KEResult<QWidget*>(window);
    });
    controller_->registerPackageDocumentType("refused", [](const fs::path& path) {
        return KEResult<QWidget*>(KEError{"test", 1, "cannot open " + path.filename().string(), {}});
    });
    EXPECT_EQ(controller_->packageDocumentExtensions(), (std::vector<std::string>{"lattix-system", "refused"}));

    const struct {
        fs::path path;
        bool package;
    } kinds[] = {
        {bundle, true},
        {folder_.path() / "Kit.lattix-system/", true},
        {folder_.path() / "Other.refused", true},
        {folder_.path() / "Proto.kelvo", false},
        {folder_.path() / "Kit.lattix-system-maker", false},
    };
    for (const auto& kind : kinds) {
        EXPECT_EQ(controller_->isPackageDocumentPath(kind.path), kind.package) << kind.path;
    }

    KEResult<QWidget*> first = controller_->openPackageDocument(bundle);
    ASSERT_TRUE(first);
    EXPECT_EQ(opened, std::vector<fs::path>{bundle});
    // Another spelling of the same folder, and the path through openDocument and the paths list, bring the
    // same window forward without asking the opener again.
    EXPECT_EQ(controller_->openPackageDocument(folder_.path() / "." / "Kit.lattix-system/").value(), first.value());
    bool loaded = false;
    KEResult<KEEditorWindow*> throughOpen =
        controller_->openDocument(bundle, [&](KEEditorWindow* window, KEResult<void> result) {
            EXPECT_EQ(window, nullptr);
            EXPECT_TRUE(result);
            loaded = true;
        });
    ASSERT_TRUE(throughOpen);
    EXPECT_EQ(throughOpen.value(), nullptr);
    EXPECT_TRUE(loaded);
    controller_->openPathsReportingErrors({bundle}, nullptr);
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_TRUE(errors_.empty());
    EXPECT_EQ(controller_->packageDocumentWindows(), std::vector<QWidget*>{first.value()});
    EXPECT_TRUE(controller_->windows().empty()); // no composition window
    EXPECT_EQ(KERecentDocuments::paths().front(), fs::absolute(bundle).string());

    // A refusing opener reports its error and leaves no window.
    controller_->openPathsReportingErrors({folder_.path() / "Other.refused"}, nullptr);
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_FALSE(controller_->openDocument(folder_.path() / "Other.refused"));

    // Once its window has closed, the folder opens afresh.
    first.value()->close();
    ASSERT_TRUE(runUntil([&] { return controller_->packageDocumentWindows().empty(); }));
    ASSERT_TRUE(controller_->openPackageDocument(bundle));
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_TRUE(controller_->closeAll());
}

} // namespace
