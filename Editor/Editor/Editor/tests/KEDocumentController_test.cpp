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
        dialogs.showError = [this](QWidget*, const QString& title, const KEError&) {
            errors_.push_back(title);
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
    EXPECT_EQ(errors_.size(), 1u);
    EXPECT_TRUE(controller_->windows().empty());
}

} // namespace
