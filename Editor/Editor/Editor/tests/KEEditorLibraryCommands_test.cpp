// The library commands: which selections can become library patches, the export job (a private engine,
// bounded waits, failures without documents), adding to the user's library and to a chosen file (never
// replacing a file without asking), opening the user's folder, and the upgrade sheet of a document that
// uses an outdated library patch.

#include "Editor/KEEditorLibraryCommands.h"

#include "Editor/tests/KEEditorTestSupport.h"
#include "Editor/KEEditorMenus.h"
#include "Editor/KEEditorToolbarController.h"
#include "Document/KEDocument.h"
#include "Dispatch/main_queue.h"

#include "Document/KEUndoManager.h"
#include "Model/KEEditorFocus.h"
#include "Model/tests/KEModelTestSupport.h"
#include "Operations/KEInsertionModel.h"
#include "PatchLibrary/KEPatchExporter.h"
#include "PatchLibrary/KEPatchLibrary.h"
#include "PatchLibrary/KEPatchLoader.h"
#include "PatchLibrary/KESharedPatchLibrary.h"

#include "Dispatch/queue.h"
#include "Docstore/KDocument.h"

#include <QMessageBox>
#include <QPushButton>

#include <future>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

using namespace keeditortest;
namespace fs = std::filesystem;

namespace {

// ======== Which selections can be added

TEST(KECanAddToPatchLibrary, OnlyOneSelectedGroupOfTheUsersOwn) {
    using kemodeltest::makePatch;
    const KEPatchModelRef inner = makePatch({.identifier = 90});
    const auto group = [&](std::uint64_t identifier, std::string prototype) {
        return makePatch({.identifier = identifier, .prototype = std::move(prototype), .subpatches = {inner}});
    };
    const KEPatchModelRef current =
        makePatch({.identifier = 1,
                   .subpatches = {group(10, ""), group(11, "builtin.group"), group(12, "lattix.kit.card"),
                                  makePatch({.identifier = 13}), group(14, "local.someone.Card"), group(15, "")}});
    const struct {
        KEIdentifierList selected;
        bool expected;
    } cases[] = {
        {{10}, true},       // a group of the user's own
        {{14}, true},       // a library patch of the user's own
        {{11}, false},      // builtin
        {{12}, false},      // shipped with the program
        {{13}, false},      // not a group
        {{10, 15}, false},  // two selected
        {{}, false},        // nothing selected
        {{90}, false},      // deeper than the current patch
    };
    for (const auto& entry : cases) {
        const KEEditorFocusRef focus = KEEditorFocus::graphPatches(entry.selected);
        EXPECT_EQ(KECanAddToPatchLibrary(focus.get(), current.get()), entry.expected)
            << testing::PrintToString(entry.selected);
    }
    EXPECT_FALSE(KECanAddToPatchLibrary(nullptr, current.get()));
}

TEST(KELibraryFileWithExtension, AppendsTheExtensionUnlessItIsThere) {
    const struct {
        const char* given;
        const char* expected;
    } cases[] = {
        {"/a/Card", "/a/Card.lattix"},
        {"/a/Card.lattix", "/a/Card.lattix"},
        {"/a/Card.kelvo", "/a/Card.kelvo.lattix"},
        {"/a/local.me.Card", "/a/local.me.Card.lattix"},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(KELibraryFileWithExtension(entry.given), fs::path(entry.expected)) << entry.given;
    }
}

// ======== On a real editor

class LibraryCommandsTest : public EditorFixture {
  protected:
    void SetUp() override {
        EditorFixture::SetUp();
        KEEditorLibraryHooks hooks;
        hooks.chooseLibraryFile = [this](QWidget*, const std::string& name) -> std::optional<fs::path> {
            suggested_ = name;
            return chosen_;
        };
        hooks.confirmReplace = [this](QWidget*, const fs::path& file) {
            asked_.push_back(file);
            return replace_;
        };
        hooks.openFolder = [this](const fs::path& folder) {
            opened_.push_back(folder);
            return true;
        };
        KEEditorLibraryHooks::install(std::move(hooks));
    }
    void TearDown() override {
        EditorFixture::TearDown();
        KEEditorLibraryHooks::install({});
    }

    static fs::path userFolder() {
        KEResult<fs::path> folder = KESharedPatchLibrary::sharedLibrary().findOrCreateUserPatchDirectory();
        EXPECT_TRUE(folder);
        return folder ? folder.value() : fs::path();
    }

    // The named direct subpatches of the current patch grouped, the group named `name`; the group.
    KEPatchModelRef group(const KEIdentifierList& patches, const std::string& name) {
        const KEInsertionModelRef grouped = editor_->currentPatchInsertionModel()->groupPatches(
            patches, editor_->patchLibrary(), *editor_->bindingsState());
        EXPECT_TRUE(grouped);
        if (!grouped) {
            return nullptr;
        }
        editor_->insertInsertionModel(grouped);
        settle();
        const KEPatchModelRef made = editor_->currentPatch()->findPatchWithIdentifier(editor_->focus()->selectedPatch());
        const KEInsertionModelRef model = editor_->currentPatchInsertionModel();
        editor_->insertInsertionModel(model->insertionModelWithPatch(
            model->patch()->modelWithUpdate(made->modelByChangingName(name))));
        settle();
        editor_->focusGraphPatch(made->identifier());
        return editor_->currentPatch()->findPatchWithIdentifier(made->identifier());
    }

    std::size_t eventCount(const std::string& name) const {
        return static_cast<std::size_t>(
            std::count_if(events_.begin(), events_.end(), [&](const CapturedEvent& e) { return e.name == name; }));
    }
    bool waitForEvents(const std::string& name, std::size_t count) {
        return kedocumenttest::runUntil([&] { return eventCount(name) >= count; });
    }
    static std::string contents(const fs::path& file) {
        std::ifstream stream(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(stream), {});
    }
    // The error box the editor put up, if any, closed.
    bool takeErrorBox(std::string* message = nullptr) {
        for (QMessageBox* box : editor_->findChildren<QMessageBox*>()) {
            if (box->isVisible() && box != editor_->patchUpgradeController().sheet()) {
                if (message) {
                    *message = box->text().toStdString();
                }
                box->close();
                return true;
            }
        }
        return false;
    }
    static KEPatchAndValuesModelRef readLibraryPatch(const fs::path& file) {
        KESharedPatchLibrary& shared = KESharedPatchLibrary::sharedLibrary();
        const auto loader = KEPatchLoader::loaderWithBuiltinSource(shared.builtinSource(), {}, false);
        std::promise<KEResult<KEPatchAndValuesModelRef>> read;
        loader->deserializeLibraryPatch(file, [&](KEResult<KEPatchAndValuesModelRef> result) {
            read.set_value(std::move(result));
        });
        KEResult<KEPatchAndValuesModelRef> result = read.get_future().get();
        EXPECT_TRUE(result) << (result ? "" : result.error().message);
        return result ? result.value() : nullptr;
    }

    std::optional<fs::path> chosen_;
    std::string suggested_;
    bool replace_ = false;
    std::vector<fs::path> asked_;
    std::vector<fs::path> opened_;
};

// The mend: inside a group, the export used to replace the engine's root by the group, so that the next
// save wrote only the group.
TEST_F(LibraryCommandsTest, AddingFromInsideAGroupLeavesTheEditorAndItsEngineWhole) {
    open("math_and_text");
    const KEPatchList top = editor_->root()->subpatches();
    ASSERT_GE(top.size(), 3u);
    const KEPatchModelRef inner = group({top[0]->identifier(), top[1]->identifier()}, "Inner Card");
    ASSERT_TRUE(inner);
    const KEPatchModelRef outer = group({inner->identifier(), top[2]->identifier()}, "Outer");
    ASSERT_TRUE(outer);
    editor_->enterPatchGroup(outer);
    settle();
    editor_->focusGraphPatch(inner->identifier());
    ASSERT_TRUE(editor_->canAddToPatchLibrary());
    const KEPatchModelRef rootBefore = editor_->root();
    const bool couldUndo = document_->undoManager()->canUndo();

    editor_->addSelectedPatchToLibrary(false);
    ASSERT_TRUE(waitForEvents("patchAddedToLibrary", 1));
    EXPECT_FALSE(takeErrorBox());

    const fs::path file = userFolder() / (KESharedPatchLibrary::defaultPrototypeForPatch(*inner) + ".lattix");
    ASSERT_TRUE(fs::exists(file)) << file;
    const KEPatchAndValuesModelRef saved = readLibraryPatch(file);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->patch()->prototype(), KESharedPatchLibrary::defaultPrototypeForPatch(*inner));
    EXPECT_EQ(saved->patch()->subpatches().size(), inner->subpatches().size());
    for (const KEPortModelRef& port : saved->patch()->inputs()) {
        EXPECT_NE(port->tag(), 0u) << port->name();
    }

    // The editor's model and history are as they were; the placed group keeps its empty prototype.
    EXPECT_EQ(editor_->root(), rootBefore);
    EXPECT_EQ(document_->undoManager()->canUndo(), couldUndo);
    EXPECT_TRUE(editor_->root()->findPatchRecursivelyWithIdentifier(inner->identifier())->prototype().empty());
    // And the engine still holds the whole composition: a save writes it all.
    const KEPatchModelRef written = engineRoot();
    ASSERT_TRUE(written);
    EXPECT_EQ(written->subpatches().size(), editor_->root()->subpatches().size());
    EXPECT_TRUE(written->findPatchWithIdentifier(outer->identifier()));
    EXPECT_TRUE(written->findPatchRecursivelyWithIdentifier(inner->identifier()));
    const nlohmann::json& added = std::find_if(events_.begin(), events_.end(), [](const CapturedEvent& e) {
                                      return e.name == "patchAddedToLibrary";
                                  })->properties;
    EXPECT_EQ(added["numberOfInputs"], inner->inputs().size());
    EXPECT_EQ(added["numberOfOutputs"], inner->outputs().size());
}

TEST_F(LibraryCommandsTest, AFileOfTheSameNameIsReplacedOnlyWhenTheUserSaysSo) {
    open("math_and_text");
    const KEPatchList top = editor_->root()->subpatches();
    const KEPatchModelRef card = group({top[0]->identifier(), top[1]->identifier()}, "Twice Card");
    ASSERT_TRUE(card);
    const fs::path file = userFolder() / (KESharedPatchLibrary::defaultPrototypeForPatch(*card) + ".lattix");
    {
        std::ofstream existing(file, std::ios::binary);
        existing << "the user's own file";
    }

    replace_ = false;
    editor_->addSelectedPatchToLibrary(false);
    ASSERT_TRUE(kedocumenttest::runUntil([&] { return !asked_.empty(); }));
    EXPECT_EQ(asked_.front(), file);
    kedocumenttest::runUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(contents(file), "the user's own file");
    EXPECT_EQ(eventCount("patchAddedToLibrary"), 0u);

    replace_ = true;
    editor_->addSelectedPatchToLibrary(false);
    ASSERT_TRUE(waitForEvents("patchAddedToLibrary", 1));
    EXPECT_EQ(asked_.size(), 2u);
    EXPECT_NE(contents(file), "the user's own file");
    EXPECT_TRUE(readLibraryPatch(file));
}

TEST_F(LibraryCommandsTest, AnotherLibraryFileIsChosenAndACancelSavesNothing) {
    open("math_and_text");
    const KEPatchList top = editor_->root()->subpatches();
    const KEPatchModelRef card = group({top[0]->identifier(), top[1]->identifier()}, "Other Card");
    ASSERT_TRUE(card);

    chosen_ = std::nullopt;
    editor_->addSelectedPatchToLibrary(true);
    ASSERT_TRUE(kedocumenttest::runUntil([&] { return !suggested_.empty(); }));
    EXPECT_EQ(suggested_, KESharedPatchLibrary::defaultPrototypeForPatch(*card) + ".lattix");
    kedocumenttest::runUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(eventCount("patchAddedToLibrary"), 0u);

    // A name without the extension gets it.
    chosen_ = folder_.path() / "Shelf";
    editor_->addSelectedPatchToLibrary(true);
    ASSERT_TRUE(waitForEvents("patchAddedToLibrary", 1));
    const KEPatchAndValuesModelRef saved = readLibraryPatch(folder_.path() / "Shelf.lattix");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->patch()->name(), "Other Card");
    EXPECT_TRUE(asked_.empty());

    // Completing the name to one that exists asks first.
    replace_ = false;
    editor_->addSelectedPatchToLibrary(true);
    ASSERT_TRUE(kedocumenttest::runUntil([&] { return !asked_.empty(); }));
    EXPECT_EQ(asked_.front(), folder_.path() / "Shelf.lattix");
}

TEST_F(LibraryCommandsTest, TheMenuItemsFollowTheSelectionAndTheFolderOpens) {
    open("math_and_text");
    const KEPatchList top = editor_->root()->subpatches();
    using kelvo::quiltwork::QWSelector;
    QAction action;
    const auto& addSelector = QWSelector::of<&KEEditorMenuActions::addToPatchLibrary>();
    const auto& otherSelector = QWSelector::of<&KEEditorMenuActions::addToOtherLibrary>();
    const auto& folderSelector = QWSelector::of<&KEEditorMenuActions::showPatchLibraryFolder>();
    KEUserInterfaceItem add(action, addSelector);
    KEUserInterfaceItem other(action, otherSelector);
    KEUserInterfaceItem folder(action, folderSelector);
    editor_->focusGraphPatch(top[0]->identifier());
    EXPECT_FALSE(editor_->validateUserInterfaceItem(add));
    EXPECT_FALSE(editor_->validateUserInterfaceItem(other));
    EXPECT_TRUE(editor_->validateUserInterfaceItem(folder));
    ASSERT_TRUE(group({top[0]->identifier(), top[1]->identifier()}, "Menu Card"));
    EXPECT_TRUE(editor_->validateUserInterfaceItem(add));
    EXPECT_TRUE(editor_->validateUserInterfaceItem(other));

    editor_->showPatchLibraryFolder(nullptr);
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_.front(), userFolder());
    EXPECT_EQ(eventCount("patchLibraryFolderOpened"), 1u);
}

// ======== Adding to the system of the composition's maker

TEST(KESystemComponentPrototype, TheIdentifierOneDotAndTheNameWithoutWhiteSpace) {
    const struct {
        const char* identifier;
        const char* name;
        const char* expected;
    } cases[] = {
        {"com.me.buttons", "Menu Card", "com.me.buttons.MenuCard"},
        {"com.me.buttons.", "Menu Card", "com.me.buttons.MenuCard"},
        {"kit", " Two\tLines\nCard\u00a0X ", "kit.TwoLinesCardX"},
        {"kit", "Karte \u00fc", "kit.Karte\u00fc"},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(KESystemComponentPrototype(entry.identifier, entry.name), entry.expected) << entry.name;
    }
}

class SystemComponentTest : public LibraryCommandsTest {
  protected:
    void SetUp() override {
        LibraryCommandsTest::SetUp();
        KEEditorLibraryHooks hooks;
        hooks.showAlert = [this](QWidget*, const std::string& message, const std::string& informative) {
            alerts_.push_back(message + " / " + informative);
        };
        KEEditorLibraryHooks::install(std::move(hooks));
        KEEditorToolbarHooks toolbar = KEEditorToolbarHooks::installed();
        savedToolbar_ = toolbar;
        toolbar.openSystemMaker = [this](KEEditorViewController&, QWidget*) { ++makerOpened_; };
        KEEditorToolbarHooks::install(std::move(toolbar));
        KEDocument::setSystemMakerIdentifierLookup(
            [this](const fs::path&, KEDocument::SystemIdentifierCompletion completion) {
                // The maker's answer comes later, on the main queue, as when it must be opened first.
                kelvo::dispatch::mainQueue().async([this, completion] { completion(identifier_); });
            });
    }
    void TearDown() override {
        KEDocument::setSystemMakerIdentifierLookup({});
        KEEditorToolbarHooks::install(savedToolbar_);
        LibraryCommandsTest::TearDown();
    }

    std::optional<std::string> identifier_;
    std::vector<std::string> alerts_;
    int makerOpened_ = 0;
    KEEditorToolbarHooks savedToolbar_;
};

TEST_F(SystemComponentTest, TheGroupTakesTheSystemsPrototypeAsOneUndoStepAndTheMenuNamesTheSystem) {
    open("math_and_text");
    const KEPatchList top = editor_->root()->subpatches();
    const KEPatchModelRef made = group({top[0]->identifier(), top[1]->identifier()}, "Menu Card");
    ASSERT_TRUE(made);
    document_->setSystemMakerURL(fs::temp_directory_path() / "Buttons.lattix-system-maker");

    QAction action;
    KEUserInterfaceItem add(action, kelvo::quiltwork::QWSelector::of<&KEEditorMenuActions::addToPatchLibrary>());
    EXPECT_TRUE(editor_->validateUserInterfaceItem(add));
    EXPECT_EQ(action.text().toStdString(), "Add to Buttons System...");

    identifier_ = "com.me.buttons";
    editor_->addToPatchLibrary(nullptr);
    ASSERT_TRUE(kedocumenttest::runUntil([&] {
        const KEPatchModelRef now = editor_->currentPatch()->findPatchWithIdentifier(made->identifier());
        return now && now->prototype() == "com.me.buttons.MenuCard";
    }));
    const KEPatchModelRef component = editor_->currentPatch()->findPatchWithIdentifier(made->identifier());
    for (const KEPortModelRef& port : component->inputs()) {
        EXPECT_NE(port->tag(), 0u) << "the ports are tagged, as a component's must be";
    }
    EXPECT_TRUE(alerts_.empty());
    EXPECT_TRUE(opened_.empty()) << "nothing is written to the user's library";

    document_->undoManager()->undo();
    settle();
    EXPECT_EQ(editor_->currentPatch()->findPatchWithIdentifier(made->identifier())->prototype(), made->prototype());

    document_->setSystemMakerURL(std::nullopt);
    editor_->validateUserInterfaceItem(add);
    EXPECT_EQ(action.text().toStdString(), "Add to User Patch Library...");
}

TEST_F(SystemComponentTest, WithoutAnIdentifierTheUserIsToldAndTheMakerOpens) {
    open("math_and_text");
    const KEPatchList top = editor_->root()->subpatches();
    const KEPatchModelRef made = group({top[0]->identifier(), top[1]->identifier()}, "Menu Card");
    ASSERT_TRUE(made);
    document_->setSystemMakerURL(fs::temp_directory_path() / "Buttons.lattix-system-maker");
    for (const std::optional<std::string>& answer : {std::optional<std::string>(), std::optional<std::string>("")}) {
        alerts_.clear();
        makerOpened_ = 0;
        identifier_ = answer;
        editor_->addToPatchLibrary(nullptr);
        ASSERT_TRUE(kedocumenttest::runUntil([&] { return makerOpened_ == 1; }));
        ASSERT_EQ(alerts_.size(), 1u);
        EXPECT_EQ(alerts_.front(),
                  "No System Identifier / There is currently no identifier set on the system. You need to set "
                  "this identifier first before adding a component to the system.");
        EXPECT_EQ(editor_->currentPatch()->findPatchWithIdentifier(made->identifier())->prototype(),
                  made->prototype());
    }
}

// ======== The export job

class ExporterTest : public LibraryCommandsTest {
  protected:
    struct Outcome {
        std::vector<std::pair<std::string, bool>> patches; // name, whether a document came
        std::vector<std::optional<KEError>> patchErrors;
        std::optional<std::optional<KEError>> completion;
    };
    Outcome run(const std::shared_ptr<KEPatchExporter>& exporter, const KEIdentifierList& identifiers) {
        auto outcome = std::make_shared<Outcome>();
        exporter->exportPatches(
            identifiers,
            [outcome](const KEPatchModelRef& source, std::shared_ptr<KDocument> document, std::optional<KEError> error) {
                EXPECT_TRUE(kelvo::dispatch::isMainThread());
                EXPECT_NE(document != nullptr, error.has_value()) << "a document or an error, never both";
                outcome->patches.emplace_back(source->name(), document != nullptr);
                outcome->patchErrors.push_back(error);
            },
            [outcome](std::optional<KEError> error) { outcome->completion = error; });
        EXPECT_TRUE(kedocumenttest::runUntil([&] { return outcome->completion.has_value(); }));
        return *outcome;
    }
    std::shared_ptr<KEPatchExporter> exporter(KEEngineBridgeRef engine) {
        return KEPatchExporter::create(std::move(engine), document_->cacheDirectory(), editor_->root(),
                                       editor_->currentPatch());
    }
};

TEST_F(ExporterTest, AnEmptyListOnlyCompletesAndUnknownPatchesAreCodeZero) {
    open("math_and_text");
    Outcome empty = run(exporter(document_->engineBridge()), {});
    EXPECT_TRUE(empty.patches.empty());
    EXPECT_FALSE(*empty.completion);

    // A patch nested deeper than the current patch's subpatches is not found.
    const KEPatchList top = editor_->root()->subpatches();
    ASSERT_TRUE(group({top[0]->identifier(), top[1]->identifier()}, "Nest"));
    Outcome unknown = run(exporter(document_->engineBridge()), {top[0]->identifier(), 999999});
    EXPECT_TRUE(unknown.patches.empty());
    ASSERT_TRUE(*unknown.completion);
    EXPECT_EQ((*unknown.completion)->domain, KEPatchExporterErrorDomain);
    EXPECT_EQ((*unknown.completion)->code, 0);
    EXPECT_EQ((*unknown.completion)->message, "Failed to find any patches for export");
}

TEST_F(ExporterTest, UnderTheStopActionAFailureEndsTheExportAndMakesNoDocument) {
    open("math_and_text");
    const KEPatchList top = editor_->root()->subpatches();
    ASSERT_GE(top.size(), 3u);
    const std::string failing = top[1]->name();
    // An extra step that refuses the second patch.
    const auto refusingSecond = [&] {
        const auto job = exporter(document_->engineBridge());
        job->registerExportStep([failing](const KEPatchModelRef& patch) -> KEResult<KEPatchModelRef> {
            if (patch->name() == failing) {
                return KEError{"test", 7, "refused", {}};
            }
            return patch;
        });
        return job;
    };
    const auto job = refusingSecond();
    Outcome outcome = run(job, {top[0]->identifier(), top[1]->identifier(), top[2]->identifier()});
    ASSERT_EQ(outcome.patches.size(), 2u);
    EXPECT_EQ(outcome.patches[0], std::make_pair(top[0]->name(), true));
    EXPECT_EQ(outcome.patches[1], std::make_pair(failing, false));
    ASSERT_TRUE(outcome.patchErrors[1]);
    EXPECT_EQ(outcome.patchErrors[1]->code, 7);
    ASSERT_TRUE(*outcome.completion);
    EXPECT_EQ(**outcome.completion, *outcome.patchErrors[1]);

    // Going on after a failure still makes no document for the failed patch.
    const auto onward = refusingSecond();
    onward->setErrorAction(KEPatchExporter::ErrorAction::reportAndContinue);
    Outcome all = run(onward, {top[0]->identifier(), top[1]->identifier(), top[2]->identifier()});
    ASSERT_EQ(all.patches.size(), 3u);
    EXPECT_EQ(all.patches[1], std::make_pair(failing, false));
    EXPECT_TRUE(all.patches[2].second);
    EXPECT_FALSE(*all.completion);
}

TEST_F(ExporterTest, AnEngineThatDoesNotAnswerEndsTheWaitAsAFailure) {
    open("math_and_text");
    const KEPatchList top = editor_->root()->subpatches();
    // The document's engine is kept busy until the export has given up.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    document_->engineBridge()->engineQueue().async([released] { released.wait(); });
    const auto job = exporter(document_->engineBridge());
    job->setAnswerTimeout(std::chrono::milliseconds(100));
    Outcome outcome = run(job, {top[0]->identifier()});
    release.set_value();
    ASSERT_EQ(outcome.patches.size(), 1u);
    EXPECT_FALSE(outcome.patches[0].second);
    ASSERT_TRUE(*outcome.completion);
    EXPECT_EQ((*outcome.completion)->message, "The engine did not answer in time.");

    Outcome noEngine = run(exporter(nullptr), {top[0]->identifier()});
    ASSERT_EQ(noEngine.patches.size(), 1u);
    EXPECT_FALSE(noEngine.patches[0].second);
    EXPECT_TRUE(*noEngine.completion);
}

TEST_F(ExporterTest, APatchWithoutAPrototypeGetsTheUsersAndTheExporterKeepsThePreparedForm) {
    open("math_and_text");
    const KEPatchList top = editor_->root()->subpatches();
    const KEPatchModelRef card = group({top[0]->identifier(), top[1]->identifier()}, "Pre pared\tCard");
    ASSERT_TRUE(card);
    const auto job = exporter(document_->engineBridge());
    std::shared_ptr<KDocument> made;
    job->exportPatches({card->identifier()}, [&](const KEPatchModelRef&, std::shared_ptr<KDocument> document,
                                                 std::optional<KEError>) { made = document; });
    ASSERT_TRUE(kedocumenttest::runUntil([&] { return made != nullptr; }));
    const std::string prototype = KESharedPatchLibrary::defaultPrototypeForPatch(*card);
    EXPECT_TRUE(prototype.starts_with("local.")) << prototype;
    EXPECT_TRUE(prototype.ends_with(".PreparedCard")) << prototype;
    EXPECT_EQ(made->preferredFilename(), prototype + ".lattix");
    EXPECT_EQ(job->currentPatch()->findPatchWithIdentifier(card->identifier())->prototype(), prototype);
    // The editor's model is untouched.
    EXPECT_TRUE(editor_->root()->findPatchWithIdentifier(card->identifier())->prototype().empty());
}

TEST_F(ExporterTest, APatchThatShowsAResourceIsExportedWithIt) {
    open("");
    const fs::path data = folder_.path() / "Shelf Items.json";
    std::ofstream(data) << "[1, 2, 3]";
    const std::size_t before = editor_->root()->subpatches().size();
    editor_->addResourcesFromFilesAsPatches({data.string()}, false, 5, KEPoint{4, 5});
    ASSERT_TRUE(kedocumenttest::runUntil([&] { return editor_->root()->subpatches().size() > before; }));
    const KEPatchModelRef items = editor_->root()->subpatches().back();
    std::shared_ptr<KDocument> made;
    std::optional<KEError> failed;
    exporter(document_->engineBridge())
        ->exportPatches({items->identifier()},
                        [&](const KEPatchModelRef&, std::shared_ptr<KDocument> document, std::optional<KEError> error) {
                            made = document;
                            failed = error;
                        });
    ASSERT_TRUE(kedocumenttest::runUntil([&] { return made || failed; }));
    ASSERT_TRUE(made) << failed->message << ": " << failed->recoverySuggestion;
    const fs::path file = folder_.path() / "items.lattix";
    ASSERT_TRUE(made->writeToURL(file));
    const KEPatchAndValuesModelRef saved = readLibraryPatch(file);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->patch()->name(), items->name());
    ASSERT_TRUE(saved->resources());
    EXPECT_EQ(saved->resources()->size(), 1u);
}

// ======== Upgrades offered when a document opens

class UpgradeSheetTest : public LibraryCommandsTest {};

TEST_F(UpgradeSheetTest, ADocumentWithAnOutdatedLibraryPatchOffersTheUpgradeAsOneStep) {
    for (const bool upgrade : {false, true}) {
        SCOPED_TRACE(upgrade ? "Upgrade All" : "Later");
        const std::string name = upgrade ? "Sheet Card A" : "Sheet Card B";
        // The library's version: a group of two patches, saved into the user's folder.
        open("math_and_text");
        const KEPatchList top = editor_->root()->subpatches();
        const KEPatchModelRef card = group({top[0]->identifier(), top[1]->identifier()}, name);
        ASSERT_TRUE(card);
        const std::string prototype = KESharedPatchLibrary::defaultPrototypeForPatch(*card);
        editor_->addSelectedPatchToLibrary(false);
        ASSERT_TRUE(waitForEvents("patchAddedToLibrary", 1));
        // The placed copy: the same prototype, one patch fewer inside.
        const KEPatchModelRef placed =
            card->modelByChangingPrototype(prototype)->modelByDeletingPatchesWithIdentifiers(
                {card->subpatches().front()->identifier()});
        const KEInsertionModelRef model = editor_->currentPatchInsertionModel();
        editor_->insertInsertionModel(model->insertionModelWithPatch(model->patch()->modelWithUpdate(placed)));
        settle();
        const fs::path file = folder_.path() / (name + ".kelvo");
        ASSERT_TRUE(kedocumenttest::saveAndWait(*document_, file, "com.orvanta.kelvo.composition",
                                                KESaveOperation::SaveTo));
        editor_.reset();
        document_->close();
        events_.clear();

        // Opened again: once every source is in, the sheet asks.
        document_ = kedocumenttest::makeDocument(folder_.path());
        ASSERT_TRUE(kedocumenttest::openAndWait(*document_, file));
        editor_ = std::make_unique<KEEditorViewController>(document_);
        editor_->setAwaitingDocumentLoading(false);
        ASSERT_TRUE(kedocumenttest::runUntil([&] { return editor_->upgradeCheckDone(); }));
        QMessageBox* sheet = editor_->patchUpgradeController().sheet();
        ASSERT_NE(sheet, nullptr);
        EXPECT_TRUE(sheet->informativeText().contains(QString::fromStdString(name))) << sheet->informativeText().toStdString();
        const std::size_t before = editor_->root()->findPatchWithIdentifier(card->identifier())->subpatches().size();
        for (QAbstractButton* button : sheet->buttons()) {
            if (button->text() == (upgrade ? "Upgrade All" : "Later")) {
                button->click();
            }
        }
        settle();
        const std::size_t after = editor_->root()->findPatchWithIdentifier(card->identifier())->subpatches().size();
        if (upgrade) {
            EXPECT_EQ(after, before + 1);
            EXPECT_TRUE(document_->undoManager()->canUndo());
            editor_->undo();
            settle();
            EXPECT_EQ(editor_->root()->findPatchWithIdentifier(card->identifier())->subpatches().size(), before);
            EXPECT_FALSE(document_->undoManager()->canUndo());
        } else {
            EXPECT_EQ(after, before);
            EXPECT_FALSE(document_->undoManager()->canUndo());
        }
        editor_.reset();
        document_->close();
        document_.reset();
        events_.clear();
    }
}

} // namespace
