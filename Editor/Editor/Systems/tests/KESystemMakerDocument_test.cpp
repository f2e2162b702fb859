#include "Systems/KESystemMakerDocument.h"

#include "Systems/KESystemMakerCommands.h"
#include "Systems/tests/KESystemMakerTestSupport.h"

#include "Systems/KESystemMakerContentHostView.h"
#include "Systems/KESystemMakerToolbarController.h"
#include "Systems/KESystemWindowController.h"

#include "Editor/KEDocumentController.h"
#include "SharedViews/KEActionProxy.h"
#include "SharedViews/KEUserErrors.h"

#include "Systems/KESystemMakerTextArea.h"

#include "Dispatch/main_queue.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using namespace kesystemmakertest;

struct ShownError {
    KEError error;
    std::function<void()> dismissed;
};

class KESystemMakerDocumentTest : public testing::Test {
  protected:
    KESystemMakerDocument::Options options(bool autosave = false) {
        KESystemMakerDocument::Options made;
        environment_.temporaryFolder = folder_.path() / "tmp";
        made.controllerEnvironment = environment_.make();
        made.autosavesInPlace = autosave;
        made.showError = [this](QWidget*, const KEError& error, std::function<void()> dismissed) {
            errors_.push_back({error, std::move(dismissed)});
        };
        return made;
    }
    fs::path makerURL() const { return folder_.path() / "Kit" / "Kit.lattix-system-maker"; }

    // A maker with information and two components, saved into the folder.
    void saveExampleMaker() {
        auto document = KESystemMakerDocument::makeUntitled(options());
        const auto info = KESystemInfoModel::newWithName("Kit", "Buttons and cards", "Ada", "1.0", "com.kit", {});
        const KESystemMakerComponentList components = {
            KESystemMakerComponentModel::modelWithIdentifier(18446744073709551615ull, "Button",
                                                             folder_.path() / "Kit" / "a.kelvo", true),
            KESystemMakerComponentModel::modelWithIdentifier(7, "Card", folder_.path() / "Kit" / "b b.lattix", false)};
        document->makerController()->setModel(KESystemMakerModel::newWithSystemInfo(info, {}, components), false);
        fs::create_directories(makerURL().parent_path());
        const KEResult<void> saved = document->saveToURL(makerURL(), KESaveOperation::Save);
        ASSERT_TRUE(saved.ok()) << saved.error().message;
        EXPECT_EQ(document->fileURLPath(), makerURL());
        EXPECT_FALSE(document->hasUnsavedChanges());
    }

    TemporaryFolder folder_;
    ManualEnvironment environment_;
    std::vector<ShownError> errors_;
};

TEST_F(KESystemMakerDocumentTest, AnUntitledMakerHasTheEmptyModelAndNoFolder) {
    auto document = KESystemMakerDocument::makeUntitled(options());
    ASSERT_TRUE(document->makerController());
    EXPECT_TRUE(document->makerController()->model()->isEqualToSystemMaker(KESystemMakerModel::make().get()));
    EXPECT_EQ(document->fileURLPath(), std::nullopt);
    EXPECT_EQ(document->systemMakerDocumentRootDirectory(), std::nullopt);
    EXPECT_EQ(document->displayName(), "Untitled");
    EXPECT_FALSE(document->hasUnsavedChanges()) << "the first model registers no undo";
}

TEST_F(KESystemMakerDocumentTest, ASavedMakerReadsBackWithItsInformationAndComponents) {
    saveExampleMaker();
    auto reopened = KESystemMakerDocument::open(makerURL(), options());
    ASSERT_TRUE(reopened.ok()) << reopened.error().message;
    const auto& document = reopened.value();
    EXPECT_EQ(document->fileURLPath(), makerURL());
    EXPECT_EQ(document->systemMakerDocumentRootDirectory(), folder_.path() / "Kit");
    EXPECT_EQ(document->displayName(), "Kit");
    const KESystemMakerModelRef model = document->makerController()->model();
    ASSERT_TRUE(model->info());
    EXPECT_EQ(model->info()->name(), std::optional<std::string>("Kit"));
    EXPECT_EQ(model->info()->system(), std::optional<std::string>("com.kit"));
    EXPECT_EQ(model->info()->author(), std::optional<std::string>("Ada"));
    ASSERT_EQ(model->components().size(), 2u);
    EXPECT_EQ(model->components()[0]->identifier(), 18446744073709551615ull);
    EXPECT_TRUE(model->components()[0]->shouldBeExported());
    EXPECT_EQ(model->components()[1]->documentURL(), folder_.path() / "Kit" / "b b.lattix");
    EXPECT_FALSE(model->components()[1]->shouldBeExported());
    EXPECT_TRUE(model->makerDocumentURLs().empty()) << "the controller fills the list when it scans";
}

TEST_F(KESystemMakerDocumentTest, EveryChangeIsSavedInPlace) {
    saveExampleMaker();
    auto opened = KESystemMakerDocument::open(makerURL(), options(true));
    ASSERT_TRUE(opened.ok());
    const auto& document = opened.value();
    document->makerController()->systemMakerDidUpdateName("Renamed");
    EXPECT_TRUE(document->hasUnsavedChanges());
    drainMainQueueUntil([&] { return !document->hasUnsavedChanges(); });

    auto reread = KESystemMakerDocument::open(makerURL(), options());
    ASSERT_TRUE(reread.ok());
    EXPECT_EQ(reread.value()->makerController()->model()->info()->name(), std::optional<std::string>("Renamed"));

    // An undo is a change too.
    document->undoManager()->undo();
    drainMainQueueUntil([&] { return !document->hasUnsavedChanges(); });
    auto undone = KESystemMakerDocument::open(makerURL(), options());
    ASSERT_TRUE(undone.ok());
    EXPECT_EQ(undone.value()->makerController()->model()->info()->name(), std::optional<std::string>("Kit"));
}

// Text typed into a field whose editing has not ended is in the model inside an open undo group, which no
// autosave sees; closing the window, closing the document and quitting each end the editing and save it.
TEST_F(KESystemMakerDocumentTest, TextTypedIntoAFieldStillBeingEditedIsSavedOnCloseAndQuit) {
    enum class Ending { CloseWindow, CloseDocument, Quit };
    for (const Ending ending : {Ending::CloseWindow, Ending::CloseDocument, Ending::Quit}) {
        SCOPED_TRACE(static_cast<int>(ending));
        saveExampleMaker();
        auto opened = KESystemMakerDocument::open(makerURL(), options(true));
        ASSERT_TRUE(opened.ok());
        KESystemMakerDocument& document = *opened.value();
        document.makeWindowControllers();
        document.showWindows();
        QPointer<KESystemWindow> window = document.window();
        ASSERT_NE(window, nullptr);
        QApplication::setActiveWindow(window);
        auto* view = window->findChild<KESystemMakerContentHostView*>();
        ASSERT_NE(view, nullptr);
        view->forceComponentUpdateIfNeeded();
        QApplication::processEvents();
        QPlainTextEdit* description = window->findChild<KESystemMakerTextAreaView*>();
        ASSERT_NE(description, nullptr);
        description->setFocus();
        description->moveCursor(QTextCursor::End);
        QTest::keyClicks(description, " to keep");
        ASSERT_EQ(document.makerController()->model()->info()->detailedDescription(),
                  std::optional<std::string>("Buttons and cards to keep"));
        // Time for any autosave: none can save a change whose group is still open.
        kelvo::dispatch::mainQueue().drain();
        QCoreApplication::processEvents();
        ASSERT_TRUE(document.hasUnsavedChanges());

        switch (ending) {
        case Ending::CloseWindow:
            window->close();
            break;
        case Ending::CloseDocument:
            document.close();
            break;
        case Ending::Quit:
            QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
            QCoreApplication::exec();
            break;
        }
        auto reread = KESystemMakerDocument::open(makerURL(), options());
        ASSERT_TRUE(reread.ok());
        EXPECT_EQ(reread.value()->makerController()->model()->info()->detailedDescription(),
                  std::optional<std::string>("Buttons and cards to keep"));
        document.close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(KESystemMakerDocumentTest, ACompositionReadsTheSystemIdentifierOfItsOpenMakerOrOfItsFolder) {
    saveExampleMaker();
    const auto identifierOf = [](const fs::path& maker) {
        std::optional<std::optional<std::string>> answer;
        KESystemIdentifierOfMaker(maker, [&](std::optional<std::string> identifier) { answer = identifier; });
        EXPECT_FALSE(answer.has_value()) << "answered on a later turn of the main queue";
        drainMainQueueUntil([&] { return answer.has_value(); });
        return answer ? *answer : std::nullopt;
    };
    EXPECT_EQ(identifierOf(makerURL()), std::optional<std::string>("com.kit"));

    // An open maker answers with its edit, saved or not.
    auto opened = KESystemMakerDocument::open(makerURL(), options(true));
    ASSERT_TRUE(opened.ok());
    opened.value()->makerController()->systemMakerDidUpdateSystem("com.kit.v2");
    EXPECT_EQ(identifierOf(makerURL()), std::optional<std::string>("com.kit.v2"));
    EXPECT_EQ(identifierOf(makerURL().string() + "/"), std::optional<std::string>("com.kit.v2"));
    opened.value()->close();

    fs::create_directories(folder_.path() / "Empty.lattix-system-maker");
    EXPECT_EQ(identifierOf(folder_.path() / "Empty.lattix-system-maker"), std::nullopt) << "no components.json";
    EXPECT_EQ(identifierOf(folder_.path() / "Missing.lattix-system-maker"), std::nullopt);
}

TEST_F(KESystemMakerDocumentTest, ASaveToLeavesTheDocumentsFileAndChanges) {
    saveExampleMaker();
    auto opened = KESystemMakerDocument::open(makerURL(), options());
    ASSERT_TRUE(opened.ok());
    const auto& document = opened.value();
    document->makerController()->systemMakerDidUpdateAuthor("Grace");
    const fs::path copy = folder_.path() / "Copy" / "Copy.lattix-system-maker";
    fs::create_directories(copy.parent_path());
    ASSERT_TRUE(document->saveToURL(copy, KESaveOperation::SaveTo).ok());
    EXPECT_EQ(document->fileURLPath(), makerURL());
    EXPECT_TRUE(document->hasUnsavedChanges());
    EXPECT_TRUE(fs::exists(copy / "components.json"));
}

struct BrokenMakerCase {
    const char* name;
    const char* componentsJSON; // null: no "components.json"
};

class KESystemMakerBrokenTest : public KESystemMakerDocumentTest,
                                public testing::WithParamInterface<BrokenMakerCase> {};

TEST_P(KESystemMakerBrokenTest, AnUnreadableMakerShowsTheErrorAndClosesWhenItIsDismissed) {
    folder_.write("Kit/Kit.lattix-system-maker/info.json", R"({"name": "Kit"})");
    if (GetParam().componentsJSON != nullptr) {
        folder_.write("Kit/Kit.lattix-system-maker/components.json", GetParam().componentsJSON);
    }
    auto opened = KESystemMakerDocument::open(makerURL(), options());
    ASSERT_FALSE(opened.ok());
    ASSERT_EQ(errors_.size(), 1u) << "the error is shown";
    EXPECT_EQ(errors_[0].error, opened.error());
    if (GetParam().componentsJSON == nullptr) {
        EXPECT_EQ(opened.error(), KEUserErrors::systemMakerNotValidErrorWithName("Kit.lattix-system-maker"));
    }
    ASSERT_TRUE(errors_[0].dismissed);
    // The document goes with the dismissal (the sanitizer build sees one that stays).
    errors_[0].dismissed();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

INSTANTIATE_TEST_SUITE_P(Makers, KESystemMakerBrokenTest,
                         testing::Values(BrokenMakerCase{"MissingComponents", nullptr},
                                         BrokenMakerCase{"UnparseableComponents", "[{\"identifier\": 1,"}),
                         [](const testing::TestParamInfo<BrokenMakerCase>& info) { return std::string(info.param.name); });

TEST_F(KESystemMakerDocumentTest, TheWindowPutsTheControllerBetweenTheContentViewAndItsSuperview) {
    saveExampleMaker();
    auto opened = KESystemMakerDocument::open(makerURL(), options());
    ASSERT_TRUE(opened.ok());
    KESystemMakerDocument& document = *opened.value();
    KESystemMakerController* controller = document.makerController();
    document.makeWindowControllers();
    ASSERT_NE(document.window(), nullptr);
    EXPECT_EQ(document.window()->minimumSize(), QSize(1024, 768));

    auto* view = document.window()->findChild<KESystemMakerContentHostView*>();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->model(), controller->model());
    // The controller was told the window is ready: it scanned the folder and watches it.
    EXPECT_EQ(environment_.watchedFolders, std::vector<fs::path>{folder_.path() / "Kit"});
    ASSERT_EQ(environment_.loads.size(), 1u);
    EXPECT_TRUE(view->updatingComponentsFromMakerDocs());
    environment_.completeLoad(0, {});
    environment_.runMainTurn();
    EXPECT_FALSE(view->updatingComponentsFromMakerDocs());

    // What the view sends reaches this maker's controller, and the new model comes back to the view.
    EXPECT_TRUE(ke_sendAction<&KESystemMakerComponentResponder::systemMakerDidUpdateName>(
        kelvo::quiltwork::QWResponderRef(static_cast<QObject*>(view)), std::string("Sent")));
    EXPECT_EQ(controller->model()->info()->name(), std::optional<std::string>("Sent"));
    EXPECT_EQ(view->model(), controller->model());

    KESystemMakerToolbarController* toolbar = document.toolbarController();
    ASSERT_NE(toolbar, nullptr);
    EXPECT_EQ(toolbar->makerController(), controller);
    document.close();
}

struct NewMakerCase {
    const char* name;
    const char* chosen;        // relative to the test folder
    const char* existing;      // a folder made before, or null
    const char* expectedMaker; // relative to the test folder
};

class KESystemMakerNewCommandTest : public KESystemMakerDocumentTest,
                                    public testing::WithParamInterface<NewMakerCase> {
  protected:
    KENewSystemMakerDialogs dialogs(std::optional<fs::path> answer) {
        KENewSystemMakerDialogs made;
        made.chooseLocation = [answer](QWidget*) { return answer; };
        made.showError = [this](QWidget*, const KEError& error) { commandErrors_.push_back(error); };
        return made;
    }
    void registerMakers(KEDocumentController& controller) {
        KESystemMakerDocument::registerDocumentType(controller, [this] { return options(); });
    }
    static void closeAll(KEDocumentController& controller) {
        for (QWidget* window : controller.packageDocumentWindows()) {
            window->close();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    std::vector<KEError> commandErrors_;
};

TEST_P(KESystemMakerNewCommandTest, MakesTheFolderSavesTheMakerInsideAndOpensIt) {
    if (GetParam().existing != nullptr) {
        fs::create_directories(folder_.path() / GetParam().existing);
    }
    KEDocumentController controller;
    registerMakers(controller);
    const auto made = KENewSystemMaker(controller, nullptr, dialogs(folder_.path() / GetParam().chosen));
    const fs::path expected = folder_.path() / GetParam().expectedMaker;
    EXPECT_TRUE(commandErrors_.empty());
    EXPECT_EQ(made, expected);
    EXPECT_TRUE(fs::is_regular_file(expected / "components.json"));
    EXPECT_TRUE(fs::is_regular_file(expected / "info.json"));
    EXPECT_TRUE(fs::is_directory(expected / "icons"));
    ASSERT_EQ(controller.packageDocumentWindows().size(), 1u) << "the new maker opens in its window";
    closeAll(controller);
}

INSTANTIATE_TEST_SUITE_P(
    Names, KESystemMakerNewCommandTest,
    testing::Values(NewMakerCase{"NewFolder", "Kits/My Kit", nullptr, "Kits/My Kit/My Kit.lattix-system-maker"},
                    NewMakerCase{"ExistingFolder", "Kit", "Kit", "Kit/Kit.lattix-system-maker"},
                    NewMakerCase{"NameWithAnExtension", "Kit.v2", nullptr, "Kit/Kit.lattix-system-maker"}),
    [](const testing::TestParamInfo<NewMakerCase>& info) { return std::string(info.param.name); });

TEST_F(KESystemMakerNewCommandTest, AFolderThatCannotBeMadeIsReportedAndNothingOpens) {
    folder_.write("occupied", "a file where the folder would go");
    KEDocumentController controller;
    registerMakers(controller);
    const fs::path chosen = folder_.path() / "occupied" / "Kit";
    EXPECT_EQ(KENewSystemMaker(controller, nullptr, dialogs(chosen)), std::nullopt);
    ASSERT_EQ(commandErrors_.size(), 1u);
    EXPECT_EQ(commandErrors_[0], KEUserErrors::failedToSaveSystemMakerWithPath(chosen.string()));
    EXPECT_TRUE(controller.packageDocumentWindows().empty());
}

TEST_F(KESystemMakerNewCommandTest, CancellingTheDialogDoesNothing) {
    KEDocumentController controller;
    registerMakers(controller);
    EXPECT_EQ(KENewSystemMaker(controller, nullptr, dialogs(std::nullopt)), std::nullopt);
    EXPECT_TRUE(commandErrors_.empty());
    EXPECT_TRUE(controller.packageDocumentWindows().empty());
}

} // namespace
