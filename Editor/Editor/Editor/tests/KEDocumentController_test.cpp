#include "Editor/KEDocumentController.h"

#include "Editor/KEApplicationServer.h"
#include "Editor/KEEditorWindow.h"
#include "EditorSurface/KEPlaceholderSurface.h"
#include "Editor/KERecentDocuments.h"
#include "Editor/tests/KEEditorTestSupport.h"
#include "Values/KEValueFormatter.h"
#include "Viewer/KEDeviceLibrary.h"
#include "Viewer/KEDevicePickerController.h"

#include "Document/tests/KEDocumentTestSupport.h"

#include "Dispatch/qt_main_queue.h"
#include "Docstore/KDocument.h"
#include "Model/KEPatchModel.h"
#include "ModelController/KEModelController.h"
#include "Preferences/preferences.h"

#include "tree_paths.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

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
    // Sized after the screen it opens on.
    ASSERT_NE(QApplication::primaryScreen(), nullptr);
    EXPECT_EQ(one->size(), KEEditorWindow::initialSize(QApplication::primaryScreen()->availableGeometry().size()));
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

// Dialogs that answer without showing anything.
KEDocumentController::Dialogs quietDialogs() {
    KEDocumentController::Dialogs dialogs;
    dialogs.unsavedChanges = [](KEEditorWindow&) { return KEUnsavedChangesAnswer::DontSave; };
    dialogs.showError = [](QWidget*, const QString& title, const KEError&) {
        ADD_FAILURE() << title.toStdString();
    };
    return dialogs;
}

// A document that links to a file outside it asks once it has loaded, naming the file; the links follow the
// answer. A document without links asks nothing.
TEST_F(DocumentControllerTest, ADocumentThatLinksToOutsideFilesAsksWhetherToFollowThem) {
    const fs::path outside = folder_.path() / "private" / "notes.png";
    fs::create_directories(outside.parent_path());
    for (const bool follow : {false, true}) {
        SCOPED_TRACE(follow ? "followed" : "not followed");
        const fs::path package = folder_.path() / (follow ? "Followed.kelvo" : "Unfollowed.kelvo");
        fs::copy(kelvo::testing::sourcePath(KELVO_EXAMPLES_DIR) / "layer_geometry", package,
                 fs::copy_options::recursive);
        std::ofstream(package / "resources" / "photo.png.bookmark")
            << nlohmann::json{{"path", outside.string()}}.dump();
        std::vector<std::vector<KEResourceManager::HeldLink>> asked;
        KEDocumentController::Dialogs dialogs = quietDialogs();
        dialogs.followLinkedFiles = [&asked, follow](KEEditorWindow&,
                                                     const std::vector<KEResourceManager::HeldLink>& links) {
            asked.push_back(links);
            return follow;
        };
        controller_->setDialogs(dialogs);
        KEEditorWindow* window = openAndWaitForLoad(package);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(runUntil([&asked] { return !asked.empty(); }));
        ASSERT_EQ(asked[0].size(), 1u);
        EXPECT_EQ(asked[0][0].resource, "photo.png");
        EXPECT_EQ(asked[0][0].file, outside.string());
        EXPECT_TRUE(runUntil([&] { return window->document()->linksAwaitingConsent().empty() == follow; }));
        EXPECT_EQ(window->document()->linksAwaitingConsent().empty(), follow);
        EXPECT_EQ(asked.size(), 1u);
        EXPECT_TRUE(controller_->closeAll());
    }
    std::size_t questions = 0;
    KEDocumentController::Dialogs dialogs = quietDialogs();
    dialogs.followLinkedFiles = [&questions](KEEditorWindow&,
                                             const std::vector<KEResourceManager::HeldLink>&) {
        ++questions;
        return true;
    };
    controller_->setDialogs(dialogs);
    ASSERT_NE(openAndWaitForLoad(kelvo::testing::sourcePath(KELVO_EXAMPLES_DIR) / "layer_geometry"), nullptr);
    QApplication::processEvents();
    EXPECT_EQ(questions, 0u);
}

// An example's folder opens without a file of its own, yet the recent list keeps it, and opening it from
// there opens it again.
TEST_F(DocumentControllerTest, ACompositionFolderIsKeptInTheRecentList) {
    const fs::path example = folder_.path() / "tap_button";
    fs::copy(kelvo::testing::sourcePath(KELVO_EXAMPLES_DIR) / "tap_button", example,
             fs::copy_options::recursive);
    KEEditorWindow* window = openAndWaitForLoad(fs::path(example.string() + "/"));
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->document()->fileURLPath());
    ASSERT_FALSE(KERecentDocuments::paths().empty());
    EXPECT_EQ(KERecentDocuments::paths().front(), fs::absolute(example).string());
    EXPECT_TRUE(controller_->closeAll());
    KEEditorWindow* again = openAndWaitForLoad(KERecentDocuments::paths().front());
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(runUntil([&] { return again->editor()->isReady(); }));
    EXPECT_TRUE(controller_->closeAll());
}

TEST_F(DocumentControllerTest, AnOpenedCompositionIsPreviewedOnTheDeviceItWasSavedWith) {
    KEDeviceLibrary& library = KEDeviceLibrary::sharedLibrary();
    const KEDeviceInfoRef saved = library.deviceWithKey("MotoG");
    ASSERT_TRUE(saved);
    ASSERT_NE(library.defaultDevice()->key(), saved->key());
    // As the program makes its documents: the library's default device, the library's devices.
    KEDocument::Options options;
    options.temporaryFolder = folder_.path();
    options.initialDevice = library.defaultDevice();
    options.devices = library.deviceList();

    const fs::path file = folder_.path() / "Tall.kelvo";
    {
        KEResult<std::shared_ptr<KEDocument>> made = KEDocument::create(options);
        ASSERT_TRUE(made);
        const std::shared_ptr<KEDocument> document = made.value();
        ASSERT_TRUE(openAndWait(*document, kelvo::testing::sourcePath(KELVO_EXAMPLES_DIR) / "tap_button"));
        document->modelController()->setDevice(saved);
        ASSERT_TRUE(saveAndWait(*document, file, KDocumentTypeComposition, KESaveOperation::SaveAs));
        document->close();
    }

    controller_ = std::make_unique<KEDocumentController>(options);
    KEEditorWindow* window = openAndWaitForLoad(file);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(runUntil([&] { return window->editor()->isReady(); }));
    runUntil([] { return false; }, std::chrono::milliseconds(50));
    const std::shared_ptr<KEDocument>& document = window->document();
    ASSERT_TRUE(document->initialDevice());
    EXPECT_EQ(document->initialDevice()->key(), "MotoG");
    // The engine, the editor, the viewer's picker and the root agree once the editor is ready.
    EXPECT_EQ(document->modelController()->device()->key(), "MotoG");
    EXPECT_EQ(window->editor()->device()->key(), "MotoG");
    ASSERT_NE(window->devicePickerController(), nullptr);
    ASSERT_TRUE(window->devicePickerController()->device());
    EXPECT_EQ(window->devicePickerController()->device()->displayName(), saved->displayName());
    const KEPatchEditorDataRef editorData = document->modelController()->root()->editorData();
    ASSERT_TRUE(editorData);
    EXPECT_EQ(editorData->selectedDevice(), std::optional<std::string>("MotoG"));
    EXPECT_FALSE(document->hasUnsavedChanges());
    // Typed device constants read the saved device's screen.
    EXPECT_EQ(window->editor()->valueFormatter()->evaluateExpression("w/2"), 180.0);

    // Picking another device in the window's picker: the editor follows, and the change is reported.
    std::vector<std::pair<std::string, nlohmann::json>> events;
    const KEEditorUsageEvents::Sink previous = KEEditorUsageEvents::setDefaultSink(
        [&](std::string_view name, const nlohmann::json& properties) { events.emplace_back(name, properties); });
    window->editor()->usageEvents()->setSink(KEEditorUsageEvents::defaultSink());
    window->devicePickerController()->pickSimulatedDevice(library.defaultDevice(), std::nullopt);
    KEEditorUsageEvents::setDefaultSink(previous);
    EXPECT_EQ(document->modelController()->device()->key(), library.defaultDevice()->key());
    EXPECT_EQ(window->editor()->valueFormatter()->evaluateExpression("w/2"), 187.5);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front().first, "simulatedViewerDeviceChanged");
    EXPECT_EQ(events.front().second, (nlohmann::json{{"from", saved->displayName()},
                                                    {"to", library.defaultDevice()->displayName()}}));
    EXPECT_TRUE(controller_->closeAll());
}

TEST(KEEditorWindowSize, ANewWindowTakesNineTenthsOfTheScreenLessAMarginAndNoLessThanTheMinimum) {
    const struct {
        QSize available;
        QSize expected;
    } cases[] = {
        {{1440, 900}, {1251, 765}},
        {{2560, 1410}, {2259, 1224}},
        {{1024, 600}, {KEEditorWindow::kMinimumWidth, 495}},
        {{800, 500}, {KEEditorWindow::kMinimumWidth, KEEditorWindow::kMinimumHeight}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KEEditorWindow::initialSize(c.available), c.expected)
            << c.available.width() << "x" << c.available.height();
    }
}

TEST_F(DocumentControllerTest, OpeningSavingDuplicatingAndClosingACompositionAreReported) {
    std::vector<std::pair<std::string, nlohmann::json>> events;
    const KEEditorUsageEvents::Sink previous = KEEditorUsageEvents::setDefaultSink(
        [&](std::string_view name, const nlohmann::json& properties) {
            if (std::string_view(name).starts_with("composition")) {
                events.emplace_back(name, properties);
            }
        });
    const auto names = [&] {
        std::vector<std::string> found;
        for (const auto& event : events) {
            found.push_back(event.first);
        }
        return found;
    };
    const fs::path file = folder_.path() / "Counter.kelvo";
    ASSERT_TRUE(saveExampleAs("counter_toggle", file, KDocumentTypeComposition, folder_.path()));
    // The document's device has no display name.
    const nlohmann::json counter = {{"compositionName", "Counter"}, {"compositionType", "Regular"},
                                    {"device", "Unknown Device"}};

    KEEditorWindow* window = openAndWaitForLoad(file);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], (std::pair<std::string, nlohmann::json>("compositionOpened", counter)));

    // Once ready, the editor previews the viewer's device; the events after that name it.
    ASSERT_TRUE(runUntil([&] { return window->editor()->isReady(); }));
    nlohmann::json previewed = counter;
    previewed["device"] =
        KEEditorUsageEvents::displayNameOfDevice(window->editor()->device()).value_or("Unknown Device");

    // A save and a save-as are reported; a copy saved elsewhere is not.
    renameFirstSubpatch(*window->document(), "Changed");
    bool saved = false;
    controller_->saveDocument(*window, [&](KEResult<void> result) { saved = static_cast<bool>(result); });
    ASSERT_TRUE(runUntil([&] { return saved; }));
    destination_ = KESaveDestination{folder_.path() / "Copy.kelvo", KDocumentTypeComposition};
    saved = false;
    controller_->saveDocumentAs(*window, KESaveOperation::SaveTo,
                                [&](KEResult<void> result) { saved = static_cast<bool>(result); });
    ASSERT_TRUE(runUntil([&] { return saved; }));
    destination_ = KESaveDestination{folder_.path() / "Renamed.kelvo", KDocumentTypeComposition};
    saved = false;
    controller_->saveDocumentAs(*window, KESaveOperation::SaveAs,
                                [&](KEResult<void> result) { saved = static_cast<bool>(result); });
    ASSERT_TRUE(runUntil([&] { return saved; }));
    ASSERT_EQ(names(), (std::vector<std::string>{"compositionOpened", "compositionSaved", "compositionSavedAs"}));
    EXPECT_EQ(events[1].second, previewed);
    EXPECT_EQ(events[2].second["compositionName"], "Renamed");

    // File > Duplicate: an untitled copy in a window of its own, reported under its suggested name.
    KEEditorWindow* copy = nullptr;
    bool duplicated = false;
    controller_->duplicateDocument(*window, [&](KEEditorWindow* made) {
        copy = made;
        duplicated = true;
    });
    ASSERT_TRUE(runUntil([&] { return duplicated; }));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, window);
    EXPECT_FALSE(copy->document()->fileURLPath());
    EXPECT_EQ(copy->document()->displayName(), "Renamed copy");
    EXPECT_TRUE(copy->document()->modelController()->root()->findPatchRecursivelyWithIdentifier(
        window->document()->modelController()->root()->subpatches().front()->identifier()));
    EXPECT_EQ(copy->document()->modelController()->root()->subpatches().front()->name(), "Changed");
    ASSERT_EQ(names().back(), "compositionDuplicated");
    EXPECT_EQ(events.back().second["compositionName"], "Renamed copy");

    // Each window closed is one "compositionClosed".
    events.clear();
    answer_ = KEUnsavedChangesAnswer::DontSave;
    EXPECT_TRUE(controller_->closeAll());
    EXPECT_EQ(names(), (std::vector<std::string>{"compositionClosed", "compositionClosed"}));
    KEEditorUsageEvents::setDefaultSink(previous);
}

TEST(KEEditorWindowSize, ANewWindowStepsDownFromTheFrontWindowAndStartsOverAtTheEdge) {
    const QRect available(0, 30, 1600, 970);
    const QSize size(1251, 765);
    const int step = KEEditorWindow::kCascadeStep;
    const struct {
        QRect front;
        QPoint expected;
    } cases[] = {
        {{QPoint(100, 80), size}, {100 + step, 80 + step}},
        {{QPoint(0, 30), size}, {step, 30 + step}},
        // A step further would leave the screen at the right, then at the bottom.
        {{QPoint(1600 - 1251 - 10, 80), size}, {0, 30}},
        {{QPoint(100, 1000 - 765 - 10), size}, {0, 30}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KEEditorWindow::cascadedPosition(c.front, size, available), c.expected)
            << c.front.x() << "," << c.front.y();
    }
}

// A second untitled document is "Untitled 2" and does not cover the first; a number comes free again when
// its document closes, and a document with a file keeps its file's name.
TEST_F(DocumentControllerTest, UntitledDocumentsAreNumberedAndCascaded) {
    KEEditorWindow* first = controller_->newDocument();
    KEEditorWindow* second = controller_->newDocument();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->document()->displayName(), "Untitled");
    EXPECT_EQ(second->document()->displayName(), "Untitled 2");
    EXPECT_TRUE(second->windowTitle().startsWith(QStringLiteral("Untitled 2[*]")))
        << second->windowTitle().toStdString();
    EXPECT_NE(second->pos(), first->pos());
    KEEditorWindow* third = controller_->newDocument();
    EXPECT_EQ(third->document()->displayName(), "Untitled 3");
    EXPECT_TRUE(controller_->closeWindow(*second));
    KEEditorWindow* fourth = controller_->newDocument();
    EXPECT_EQ(fourth->document()->displayName(), "Untitled 2");
    EXPECT_TRUE(controller_->closeAll());
}

TEST_F(DocumentControllerTest, ANewUntitledCompositionIsNotReportedAsOpened) {
    std::vector<std::string> events;
    const KEEditorUsageEvents::Sink previous = KEEditorUsageEvents::setDefaultSink(
        [&](std::string_view name, const nlohmann::json&) { events.emplace_back(name); });
    KEEditorWindow* window = controller_->newDocument();
    ASSERT_NE(window, nullptr);
    runUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(std::count(events.begin(), events.end(), "compositionOpened"), 0);
    KEEditorUsageEvents::setDefaultSink(previous);
}

// Whether the menu, or one of its submenus, has an item of that title.
bool menuOffers(QMenu* menu, const QString& title) {
    for (QAction* action : menu->actions()) {
        if (action->text() == title || (action->menu() && menuOffers(action->menu(), title))) {
            return true;
        }
    }
    return false;
}

TEST_F(DocumentControllerTest, ADeviceBundleHandedToTheRunningProgramReachesItsOpenEditor) {
    const fs::path file = folder_.path() / "Counter.kelvo";
    ASSERT_TRUE(saveExampleAs("counter_toggle", file, KDocumentTypeComposition, folder_.path()));
    KEEditorWindow* window = openAndWaitForLoad(file);
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->devicePickerController(), nullptr);
    const QString title = QStringLiteral("Handed Test Phone");
    EXPECT_FALSE(menuOffers(window->devicePickerController()->devicePickerMenu(), title));

    // A device bundle a second launch was given.
    const fs::path bundle = folder_.path() / "Handed.lattixdevice";
    fs::create_directories(bundle);
    std::ofstream(bundle / "info.json") << R"({"key": "test.handed", "displayName": "Handed Test Phone",
        "type": "custom", "screenSize": [300, 500], "screenScale": 2})";

    // The running program installs what it is handed, as it does at launch, then opens the rest.
    std::vector<std::string> opened;
    const QString name = QString::fromStdString((folder_.path() / "editor.socket").string());
    KEApplicationServer server([&](const std::vector<fs::path>& items) {
        std::vector<std::string> documents(items.begin(), items.end());
        KEInstallDeviceBundlesAmong(documents, window);
        opened = documents;
    });
    ASSERT_TRUE(server.listen(name));
    // The installation's message box is answered.
    QTimer answer;
    QString told;
    QObject::connect(&answer, &QTimer::timeout, [&told] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                told = box->text();
                box->accept();
            }
        }
    });
    answer.start(20);
    std::atomic<int> handedOff{-1};
    // Named as shell completion writes a folder, with a trailing separator.
    std::thread launch([&] {
        handedOff =
            KEApplicationServer::handOff(name, {fs::path(bundle.string() + "/"), fs::path("/a/Other.lattix")}) ? 1 : 0;
    });
    EXPECT_TRUE(runUntil([&] { return handedOff >= 0; }));
    launch.join();
    ASSERT_EQ(handedOff, 1);
    ASSERT_TRUE(runUntil([&] { return !opened.empty(); }));
    EXPECT_EQ(opened, std::vector<std::string>{"/a/Other.lattix"});
    EXPECT_EQ(told, QStringLiteral("Saved Handed.lattixdevice to your devices"));

    // Registered in the running program's library, and offered by its open editor's picker.
    ASSERT_TRUE(KEDeviceLibrary::sharedLibrary().deviceWithKey("test.handed"));
    EXPECT_TRUE(runUntil(
        [&] { return menuOffers(window->devicePickerController()->devicePickerMenu(), title); }));
    EXPECT_TRUE(controller_->closeAll());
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

// Two editors on one file: the second save does not silently overwrite the first; the user says whether to
// save anyway or to go back to what is on disk.
TEST_F(DocumentControllerTest, SavingOverAFileChangedOnDiskAsksAndFollowsTheAnswer) {
    struct Case {
        KEFileChangedAnswer answer;
        const char* onDisk;     // the first subpatch's name in the file afterwards
        const char* inDocument; // and in the window's document
        bool saved;
    };
    const Case cases[] = {
        {KEFileChangedAnswer::SaveAnyway, "Mine", "Mine", true},
        {KEFileChangedAnswer::Revert, "Theirs", "Theirs", false},
        {KEFileChangedAnswer::Cancel, "Theirs", "Mine", false},
    };
    for (const Case& row : cases) {
        const fs::path file = folder_.path() / "Shared.lattix";
        ASSERT_TRUE(saveExampleAs("counter_toggle", file, KDocumentTypeZipComposition, folder_.path()));
        KEEditorWindow* window = openAndWaitForLoad(file);
        ASSERT_TRUE(window);
        const std::shared_ptr<KEDocument> document = window->document();
        const std::uint64_t patch = renameFirstSubpatch(*document, "Mine");

        auto other = makeDocument(folder_.path());
        ASSERT_TRUE(openAndWait(*other, file));
        renameFirstSubpatch(*other, "Theirs");
        ASSERT_TRUE(saveAndWait(*other, file, KDocumentTypeZipComposition, KESaveOperation::Save));
        other->close();

        int asked = 0;
        KEDocumentController::Dialogs dialogs;
        dialogs.fileChangedOnDisk = [&](KEEditorWindow&) {
            ++asked;
            return row.answer;
        };
        dialogs.unsavedChanges = [](KEEditorWindow&) { return KEUnsavedChangesAnswer::DontSave; };
        dialogs.showError = [this](QWidget*, const QString& title, const KEError&) {
            errors_.push_back(title);
        };
        controller_->setDialogs(dialogs);
        std::optional<KEResult<void>> saved;
        controller_->saveDocument(*window, [&](KEResult<void> result) { saved = result; });
        ASSERT_TRUE(runUntil([&] { return saved.has_value(); }));
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(saved->ok(), row.saved);
        // A revert loads on.
        ASSERT_TRUE(runUntil([&] { return document->isLoaded(); }));
        EXPECT_EQ(document->modelController()->root()->subpatches().front()->name(), row.inDocument);
        EXPECT_EQ(document->hasUnsavedChanges(), row.answer == KEFileChangedAnswer::Cancel);
        if (row.saved) {
            // Saved over once: the next save is the document's own business again.
            std::optional<KEResult<void>> again;
            controller_->saveDocument(*window, [&](KEResult<void> result) { again = result; });
            ASSERT_TRUE(runUntil([&] { return again.has_value(); }));
            EXPECT_EQ(asked, 1);
        }
        auto reader = makeDocument(folder_.path());
        ASSERT_TRUE(openAndWait(*reader, file));
        EXPECT_EQ(subpatchName(*reader, patch), row.onDisk);
        reader->close();
        EXPECT_TRUE(controller_->closeWindow(*window));
        QApplication::processEvents();
    }
    EXPECT_TRUE(errors_.empty());
}

// A controller whose documents autosave into the test's folder, with the autosave question answered.
class AutosaveControllerTest : public DocumentControllerTest {
  protected:
    std::unique_ptr<KEDocumentController> makeController(KEAutosaveAnswer answer) {
        KEDocument::Options options;
        options.temporaryFolder = folder_.path();
        options.autosaveFolder = autosaves_;
        auto controller = std::make_unique<KEDocumentController>(options);
        KEDocumentController::Dialogs dialogs;
        dialogs.restoreAutosave = [this, answer](const KEAutosaveRecord& autosave) {
            offered_.push_back(autosave.info().name);
            return answer;
        };
        dialogs.unsavedChanges = [](KEEditorWindow&) {
            ADD_FAILURE() << "asked about unsaved changes";
            return KEUnsavedChangesAnswer::Cancel;
        };
        dialogs.showError = [this](QWidget*, const QString& title, const KEError&) {
            errors_.push_back(title);
        };
        controller->setDialogs(dialogs);
        return controller;
    }

    const fs::path autosaves_ = folder_.path() / "Autosave";
    std::vector<std::string> offered_;
};

// SIGTERM's quit: no question, each changed document autosaved and closed keeping its autosave, private
// folders gone; the next start offers the changes back, and follows the answer.
TEST_F(AutosaveControllerTest, ATerminatedEditorsChangesAreOfferedAtTheNextStartAndFollowTheAnswer) {
    struct Case {
        KEAutosaveAnswer answer;
        bool restored;
        bool offeredAgain;
    };
    const Case cases[] = {
        {KEAutosaveAnswer::Restore, true, false},
        {KEAutosaveAnswer::Discard, false, false},
        {KEAutosaveAnswer::Later, false, true},
    };
    for (const Case& row : cases) {
        fs::remove_all(autosaves_);
        offered_.clear();
        const fs::path file = folder_.path() / "Counter.lattix";
        ASSERT_TRUE(saveExampleAs("counter_toggle", file, KDocumentTypeZipComposition, folder_.path()));
        std::uint64_t patch = 0;
        {
            auto before = makeController(KEAutosaveAnswer::Later);
            bool quit = false;
            before->setQuitHandler([&quit] { quit = true; });
            bool loaded = false;
            KEResult<KEEditorWindow*> changed =
                before->openDocument(file, [&](KEEditorWindow*, KEResult<void>) { loaded = true; });
            ASSERT_TRUE(changed);
            ASSERT_TRUE(runUntil([&] { return loaded; }));
            patch = renameFirstSubpatch(*changed.value()->document(), "Kept");
            KEEditorWindow* clean = before->newDocument();
            ASSERT_TRUE(clean);
            const fs::path privateFolder = changed.value()->document()->privateFolder();

            before->terminate();
            EXPECT_TRUE(quit);
            EXPECT_TRUE(before->windows().empty());
            EXPECT_FALSE(fs::exists(privateFolder));
            QApplication::processEvents();
        }

        auto after = makeController(row.answer);
        const std::vector<KEEditorWindow*> restored = after->offerAutosavedDocuments();
        EXPECT_EQ(offered_, std::vector<std::string>{"Counter"});
        ASSERT_EQ(restored.size(), row.restored ? 1u : 0u);
        if (row.restored) {
            const std::shared_ptr<KEDocument> document = restored.front()->document();
            ASSERT_TRUE(runUntil([&] { return document->isLoaded(); }));
            EXPECT_EQ(subpatchName(*document, patch), "Kept");
            EXPECT_TRUE(document->hasUnsavedChanges());
            EXPECT_EQ(document->fileURLPath(), file);
            EXPECT_TRUE(restored.front()->isWindowModified());
            EXPECT_TRUE(restored.front()->windowTitle().startsWith("Counter"));
        }
        after.reset();
        QApplication::processEvents();
        offered_.clear();
        makeController(KEAutosaveAnswer::Later)->offerAutosavedDocuments();
        EXPECT_EQ(offered_.size(), row.offeredAgain ? 1u : 0u);
        QApplication::processEvents();
    }
    EXPECT_TRUE(errors_.empty());
}

// SIGTERM while the start's autosave offer is up: the question is dismissed, nothing more is restored and
// nothing removed (a restored autosave still loading stays too), no further autosave is offered, and the
// program ends; the next start offers them all again.
TEST_F(AutosaveControllerTest, ATerminationDuringTheOfferEndsItKeepingEveryAutosave) {
    {
        auto before = makeController(KEAutosaveAnswer::Later);
        before->setQuitHandler([] {});
        for (const char* name : {"First", "Second"}) {
            KEEditorWindow* window = before->newDocument();
            ASSERT_TRUE(window);
            ASSERT_TRUE(runUntil([&] { return window->document()->isLoaded(); }));
            renameFirstSubpatch(*window->document(), name);
        }
        before->terminate();
        QApplication::processEvents();
    }
    const auto kept = [this] {
        return std::distance(fs::directory_iterator(autosaves_), fs::directory_iterator());
    };
    ASSERT_EQ(kept(), 4);

    KEDocument::Options options;
    options.temporaryFolder = folder_.path();
    options.autosaveFolder = autosaves_;
    KEDocumentController during(options);
    bool quit = false;
    during.setQuitHandler([&quit] { quit = true; });
    int asked = 0;
    KEDocumentController::Dialogs dialogs;
    dialogs.restoreAutosave = [&](const KEAutosaveRecord&) {
        // The first is restored (and still loading when the signal comes); the signal comes while the
        // second question is up.
        if (++asked == 2) {
            during.terminate();
        }
        return KEAutosaveAnswer::Restore;
    };
    during.setDialogs(dialogs);
    EXPECT_EQ(during.offerAutosavedDocuments().size(), 1u);
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(quit);
    EXPECT_TRUE(during.hasTerminated());
    EXPECT_TRUE(during.windows().empty());
    EXPECT_EQ(kept(), 4);

    offered_.clear();
    makeController(KEAutosaveAnswer::Later)->offerAutosavedDocuments();
    EXPECT_EQ(offered_.size(), 2u);
    QApplication::processEvents();
}

// The start's own question about an autosave, put aside with Escape or by closing its window, restores
// nothing and keeps the autosave for the next start; its Discard removes it.
TEST_F(AutosaveControllerTest, TheAutosaveQuestionPutAsideKeepsTheAutosave) {
    struct Case {
        const char* how;
        std::function<void(QMessageBox&)> answer;
        bool kept;
    };
    const Case cases[] = {
        {"Escape",
         [](QMessageBox& box) {
             QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(box.focusWidget() != nullptr ? box.focusWidget() : &box, &escape);
         },
         true},
        {"its window closed", [](QMessageBox& box) { box.close(); }, true},
        {"Discard",
         [](QMessageBox& box) {
             for (QAbstractButton* button : box.buttons()) {
                 if (button->text() == QStringLiteral("Discard")) {
                     button->click();
                 }
             }
         },
         false},
    };
    const auto autosaved = [this] {
        return fs::exists(autosaves_) ? std::distance(fs::directory_iterator(autosaves_), fs::directory_iterator())
                                      : std::ptrdiff_t(0);
    };
    for (const Case& row : cases) {
        fs::remove_all(autosaves_);
        {
            auto before = makeController(KEAutosaveAnswer::Later);
            before->setQuitHandler([] {});
            KEEditorWindow* window = before->newDocument();
            ASSERT_TRUE(window);
            ASSERT_TRUE(runUntil([&] { return window->document()->isLoaded(); }));
            renameFirstSubpatch(*window->document(), "Kept");
            before->terminate();
            QApplication::processEvents();
        }
        ASSERT_EQ(autosaved(), 2) << row.how;

        KEDocument::Options options;
        options.temporaryFolder = folder_.path();
        options.autosaveFolder = autosaves_;
        KEDocumentController asking(options);
        asking.setQuitHandler([] {});
        bool answered = false;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box != nullptr && box->isVisible() && !answered) {
                answered = true;
                row.answer(*box);
            }
        });
        poll.start();
        EXPECT_TRUE(asking.offerAutosavedDocuments().empty()) << row.how;
        poll.stop();
        EXPECT_TRUE(answered) << row.how;
        EXPECT_TRUE(asking.windows().empty()) << row.how;
        EXPECT_EQ(autosaved(), row.kept ? 2 : 0) << row.how;
        QApplication::processEvents();
    }
}

// An autosave that fails (here the autosave folder cannot be made: a file is in its place) is told in the
// window, which says the changes are not being kept until an autosave or a save keeps them.
TEST_F(AutosaveControllerTest, AFailedAutosaveIsToldInTheWindowUntilTheChangesAreKept) {
    std::ofstream(autosaves_) << "in the way";
    auto controller = makeController(KEAutosaveAnswer::Later);
    KEEditorWindow* window = controller->newDocument();
    ASSERT_TRUE(window);
    ASSERT_TRUE(runUntil([&] { return window->document()->isLoaded(); }));
    EXPECT_TRUE(window->autosaveNotice().isEmpty());
    renameFirstSubpatch(*window->document(), "Unkept");
    controller->autosaveAll();
    ASSERT_TRUE(runUntil([&] { return !window->autosaveNotice().isEmpty(); }));
    EXPECT_TRUE(window->autosaveNotice().startsWith("Your changes are not being kept"))
        << window->autosaveNotice().toStdString();

    fs::remove(autosaves_);
    controller->autosaveAll();
    ASSERT_TRUE(runUntil([&] { return window->autosaveNotice().isEmpty(); }));
    EXPECT_EQ(std::distance(fs::directory_iterator(autosaves_), fs::directory_iterator()), 2)
        << "the autosave and its record";
    window->document()->close();
    QApplication::processEvents();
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
    // The title names the document, and the engine's reason is what the box says under it, not a second
    // title with the reason hidden under its details.
    EXPECT_EQ(errors_.front(), "The document “Bad.kelvo” could not be opened.");
    EXPECT_NE(shownErrors_.front().message, "Could not open document");
    EXPECT_FALSE(shownErrors_.front().message.empty());
    EXPECT_TRUE(shownErrors_.front().recoverySuggestion.empty());
}

// Two Adds, the first's output feeding the second, whose patch identifier `second` may equal the first's
// output port identifier (the engine keeps the two kinds apart); `alias` repeats the first patch whole, as
// a YAML alias does.
std::string twoAdds(int second, bool alias) {
    std::string graph =
        "_version: 112\n_compatibilityVersion: 111\nroot:\n  patch:\n    id: 1\n    name: Root\n"
        "    builtin: 0\n    subpatches:\n";
    graph +=
        "      - patch: &first\n          id: 2\n          name: First\n          prototype: "
        "builtin.math.add\n"
        "          builtin: 1000\n          inports:\n"
        "            - port: {id: 21, tag: 1, typeInfo: {type: float}, value: {type: float, value: 1.5}}\n"
        "            - port: {id: 22, tag: 2, typeInfo: {type: float}}\n"
        "          outports:\n"
        "            - port:\n                id: 3\n                tag: 1\n                typeInfo: "
        "{type: float}\n"
        "                outgoing_connections:\n                  - {fromPatch: 2, fromPort: 3, toPatch: " +
        std::to_string(second) + ", toPort: 31}\n";
    graph += "      - patch:\n          id: " + std::to_string(second) +
             "\n          name: Second\n          prototype: builtin.math.add\n          builtin: 1000\n"
             "          inports:\n"
             "            - port: {id: 31, tag: 1, typeInfo: {type: float}}\n"
             "            - port: {id: 32, tag: 2, typeInfo: {type: float}, value: {type: float, value: 2}}\n"
             "          outports:\n            - port: {id: 39, tag: 1, typeInfo: {type: float}}\n";
    if (alias) {
        graph += "      - patch: *first\n";
    }
    return graph + "layer_hierarchy:\n  patch_id: 0\n";
}

// A port whose identifier is a patch's opens with a fresh identifier, still connected; what cannot be
// repaired (a patch identifier used twice) is refused naming the document and the identifier.
TEST_F(DocumentControllerTest, IdentifiersUsedTwiceAreRepairedOrNamedWithTheDocument) {
    const fs::path clash = folder_.path() / "Clash.kelvo";
    fs::create_directories(clash);
    std::ofstream(clash / "graph") << twoAdds(3, false);
    KEEditorWindow* window = openAndWaitForLoad(clash);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(errors_.empty());
    const KEPatchModelRef root = window->document()->modelController()->root();
    ASSERT_EQ(root->subpatches().size(), 2u);
    const std::uint64_t output = root->subpatches()[0]->outputs().at(0)->identifier();
    EXPECT_NE(output, 3u);
    EXPECT_EQ(root->subpatches()[1]->identifier(), 3u);
    EXPECT_EQ(root->connections(),
              (KEConnectionList{KEConnectionModel::modelWithFromPortIdentifier(output, 2, 31, 3)}));
    EXPECT_FALSE(window->document()->hasUnsavedChanges());

    const fs::path alias = folder_.path() / "Alias.kelvo";
    fs::create_directories(alias);
    std::ofstream(alias / "graph") << twoAdds(4, true);
    bool loaded = false;
    ASSERT_TRUE(controller_->openDocument(alias, [&](KEEditorWindow*, KEResult<void> result) {
        EXPECT_FALSE(result);
        loaded = true;
    }));
    ASSERT_TRUE(runUntil([&] { return loaded; }));
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_EQ(errors_.front(), "The document “Alias.kelvo” could not be opened.");
    EXPECT_EQ(
        shownErrors_.front().message.rfind("The composition was invalid and could not be automatically "
                                           "corrected. Identifier 2 was used twice. Once on a Patch named "
                                           "First",
                                           0),
        0u)
        << shownErrors_.front().message;
}

TEST_F(DocumentControllerTest, AMissingPathIsReportedAsMissingAndAFolderWithoutAGraphAsNoComposition) {
    fs::create_directories(folder_.path() / "Plain");
    fs::create_directories(folder_.path() / "Empty.kelvo");
    const struct {
        const char* name;
        const char* says;
    } cases[] = {
        {"Missing.lattix", "“Missing.lattix” does not exist."},
        {"Missing.kelvo", "“Missing.kelvo” does not exist."},
        {"Missing", "“Missing” does not exist."},
        {"Missing.txt", "“Missing.txt” does not exist."},
        {"Plain", "“Plain” is not a composition."},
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
