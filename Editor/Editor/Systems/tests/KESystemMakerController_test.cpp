#include "Systems/KESystemMakerController.h"

#include "Systems/KESystemMakerExportSheet.h"
#include "Systems/tests/KESystemMakerTestSupport.h"

#include "Model/KEPatchEditorData.h"
#include "Outcome/KELog.h"

#include "Base/unstructured.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QPointer>

#include <limits>

namespace {

using namespace kesystemmakertest;

// A row as one line: "doc <file> open|closed" or "<name> <prototype> <platform> valid|invalid exported|-".
std::string describe(const KESystemRowRef& row) {
    if (row->type() == KESystemRowType::Document) {
        return "doc " + row->URL().filename().string() +
               (row->expanded() ? " open" : " closed");
    }
    return row->name() + " " + row->prototype() + " " + row->platform().value_or("-") +
           (row->isValid() ? " valid" : " invalid") + (row->isExported() ? " exported" : " -");
}

std::vector<std::string> describe(const std::optional<std::vector<KESystemRowRef>>& rows) {
    std::vector<std::string> lines;
    if (!rows) {
        lines.push_back("(none)");
        return lines;
    }
    for (const KESystemRowRef& row : *rows) {
        lines.push_back(describe(row));
    }
    return lines;
}

std::vector<std::string> describe(const std::vector<KESystemMakerComponentModelRef>& components) {
    std::vector<std::string> lines;
    for (const KESystemMakerComponentModelRef& component : components) {
        lines.push_back(std::to_string(component->identifier()) + " " + component->name() + " " +
                        component->documentURL().filename().string() +
                        (component->shouldBeExported() ? " exported" : " -"));
    }
    return lines;
}

// The rows grouped by document (each document row with its component rows), the groups in file name
// order: the loader delivers documents in the order they finish.
std::vector<std::string> byDocument(const std::optional<std::vector<KESystemRowRef>>& rows) {
    std::vector<std::vector<std::string>> groups;
    for (const std::string& line : describe(rows)) {
        if (line.starts_with("doc ") || groups.empty()) {
            groups.emplace_back();
        }
        groups.back().push_back(line);
    }
    std::sort(groups.begin(), groups.end());
    std::vector<std::string> lines;
    for (const auto& group : groups) {
        lines.insert(lines.end(), group.begin(), group.end());
    }
    return lines;
}

std::vector<std::string> sorted(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

// A maker document whose controller reports to a recording view.
class MakerFixture : public testing::Test {
  protected:
    void makeDocument(KESystemMakerController::Environment environment) {
        environment.temporaryFolder = folder_.path() / "tmp";
        KESystemMakerDocument::Options options;
        options.controllerEnvironment = std::move(environment);
        options.autosavesInPlace = false;
        document_ = KESystemMakerDocument::makeUntitled(std::move(options));
        ASSERT_TRUE(document_->makerController());
        auto view = std::make_unique<RecordingView>();
        view_ = view.get();
        controller().setContentView(std::move(view));
    }

    KESystemMakerController& controller() { return *document_->makerController(); }

    // Saves the maker into the folder (without writing it) and gives it the system identifier.
    void placeMaker(const std::string& system = "com.x") {
        document_->setFileURL(folder_.path() / "Kit.lattix-system-maker");
        controller().setModel(controller().model()->modelWithInfo(controller().model()->info()->modelWithSystem(system)),
                              false);
    }

    TemporaryFolder folder_;
    std::unique_ptr<KESystemMakerDocument> document_;
    RecordingView* view_ = nullptr;
};

class KESystemMakerControllerTest : public MakerFixture {
  protected:
    void SetUp() override { makeDocument(environment_.make()); }

    void touchDocuments(const std::vector<std::string>& names) {
        for (const std::string& name : names) {
            folder_.write(name, "");
        }
    }
    fs::path url(const std::string& name) const { return folder_.path() / name; }

    // The usual two documents: a.kelvo with a component, a plain group and builtin patches; b.lattix with two
    // components.
    KESystemMakerLoadResult twoDocuments() {
        KESystemMakerLoadResult result;
        const auto a = makerRoot(100, {componentPatch(11, "Button", "com.x.button"), componentPatch(12, "Helper", ""),
                                       componentPatch(13, "Add", "builtin.math.add")});
        const auto b = makerRoot(200, {componentPatch(21, "Toggle", "com.x.toggle"), componentPatch(22, "Card", "com.x.card")});
        result.models = {a, b};
        result.documentsByModel = {{a, url("a.kelvo")}, {b, url("b.lattix")}};
        return result;
    }
    // Starts from a maker whose two documents are loaded and applied.
    void loadTwoDocuments() {
        placeMaker();
        touchDocuments({"a.kelvo", "b.lattix"});
        controller().readyForInteraction();
        ASSERT_EQ(environment_.loads.size(), 1u);
        environment_.completeLoad(0, twoDocuments());
        environment_.runMainTurn();
        ASSERT_FALSE(view_->updating());
    }
    // Closes the undo group of this turn, as the end of an event does.
    void endTurn() { kelvo::dispatch::mainQueue().drain(); }

    ManualEnvironment environment_;
};

TEST_F(KESystemMakerControllerTest, TheScanListsCompositionDocumentsBesideTheMakerInFileNameOrder) {
    placeMaker();
    touchDocuments({"b.kelvo/graph", "a.lattix", "C.canvas-kelvo", "notes.txt", "upper.KELVO", "sub/d.kelvo",
                    ".kelvo", "trailing.kelvo.bak"});
    controller().invalidateLoadedMakerDocsAndComponents();
    EXPECT_EQ(controller().model()->makerDocumentURLs(),
              (std::vector<fs::path>{url("C.canvas-kelvo"), url("a.lattix"), url("b.kelvo")}));
}

TEST_F(KESystemMakerControllerTest, ALoadStartsOnlyOnceTheFolderIsKnownAndAppliesOneTurnAfterItsCompletion) {
    placeMaker();
    touchDocuments({"a.kelvo", "b.lattix"});
    EXPECT_FALSE(controller().hasLoadedDocumentList()) << "nothing scanned yet";
    controller().readyForInteraction();

    ASSERT_EQ(environment_.loads.size(), 1u);
    EXPECT_EQ(environment_.loads[0].folder, folder_.path());
    EXPECT_EQ(describe(view_->rows()), std::vector<std::string>{"(none)"});
    EXPECT_TRUE(view_->updating());
    EXPECT_TRUE(controller().isLoading());
    EXPECT_FALSE(controller().hasLoadedDocumentList());
    EXPECT_EQ(environment_.watchedFolders, std::vector<fs::path>{folder_.path()});

    environment_.completeLoad(0, twoDocuments());
    EXPECT_FALSE(controller().isLoading());
    EXPECT_EQ(describe(view_->rows()), std::vector<std::string>{"(none)"}) << "applied one turn later";
    EXPECT_TRUE(view_->updating());
    EXPECT_FALSE(controller().hasLoadedDocumentList());

    environment_.runMainTurn();
    EXPECT_TRUE(controller().hasLoadedDocumentList());
    EXPECT_EQ(describe(view_->rows()), (std::vector<std::string>{
                                           "doc a.kelvo open",
                                           "Button com.x.button - valid exported",
                                           "Helper  - invalid -",
                                           "doc b.lattix open",
                                           "Card com.x.card - valid exported",
                                           "Toggle com.x.toggle - valid exported",
                                       }));
    EXPECT_FALSE(view_->updating());
    EXPECT_EQ(describe(controller().model()->components()),
              (std::vector<std::string>{"11 Button a.kelvo exported", "22 Card b.lattix exported",
                                        "21 Toggle b.lattix exported"}));
    EXPECT_EQ(controller().rootDocumentPatchesByDocumentURL().size(), 2u);
    EXPECT_EQ(controller().rootDocumentPatchesByDocumentURL().at(url("b.lattix"))->patch()->identifier(), 200u);
}

TEST_F(KESystemMakerControllerTest, ScansDuringALoadLeadToExactlyOneFurtherLoadAndDropTheRunningLoadsResults) {
    placeMaker();
    touchDocuments({"a.kelvo", "b.lattix"});
    controller().readyForInteraction();
    for (int scan = 0; scan < 3; ++scan) {
        controller().invalidateLoadedMakerDocsAndComponents();
    }
    EXPECT_EQ(environment_.loads.size(), 1u);
    EXPECT_TRUE(controller().isLoadPending());

    environment_.completeLoad(0, twoDocuments());
    environment_.runMainTurn();
    EXPECT_EQ(environment_.loads.size(), 2u) << "one further load for all the scans";
    EXPECT_EQ(describe(view_->rows()), std::vector<std::string>{"(none)"}) << "the dropped results are never shown";
    EXPECT_TRUE(view_->updating());
    EXPECT_TRUE(controller().model()->components().empty());
    EXPECT_FALSE(controller().hasLoadedDocumentList()) << "the further load runs";

    KESystemMakerLoadResult second;
    const auto only = makerRoot(300, {componentPatch(31, "Slider", "com.x.slider")});
    second.models = {only};
    second.documentsByModel = {{only, url("a.kelvo")}};
    environment_.completeLoad(1, second);
    environment_.runMainTurn();
    environment_.runMainTurn();
    EXPECT_EQ(environment_.loads.size(), 2u);
    EXPECT_EQ(describe(view_->rows()),
              (std::vector<std::string>{"doc a.kelvo open", "Slider com.x.slider - valid exported"}));
    EXPECT_FALSE(view_->updating());
    EXPECT_FALSE(controller().isLoadPending());
    EXPECT_TRUE(controller().hasLoadedDocumentList());
}

TEST_F(KESystemMakerControllerTest, RescanningAnUnchangedFolderReloadsButChangesComponentsOnlyWhenEntriesDiffer) {
    loadTwoDocuments();
    endTurn();
    const KESystemMakerModelRef loaded = controller().model();
    const auto componentsBefore = describe(loaded->components());

    EXPECT_TRUE(controller().hasLoadedDocumentList());
    controller().invalidateLoadedMakerDocsAndComponents();
    ASSERT_EQ(environment_.loads.size(), 2u) << "every scan makes a new list, so it reloads";
    EXPECT_FALSE(controller().hasLoadedDocumentList());
    environment_.completeLoad(1, twoDocuments());
    environment_.runMainTurn();
    EXPECT_TRUE(controller().hasLoadedDocumentList());
    EXPECT_EQ(describe(controller().model()->components()), componentsBefore);
    EXPECT_TRUE(controller().model()->components() == loaded->components());
    EXPECT_EQ(describe(view_->rows()).size(), 6u);
}

struct PrefixCase {
    const char* name;
    const char* system;
    std::vector<std::string> rows;
    std::size_t components;
};

class KESystemMakerPrefixTest : public KESystemMakerControllerTest,
                                public testing::WithParamInterface<PrefixCase> {};

TEST_P(KESystemMakerPrefixTest, ComponentsAreTheDirectSubpatchesWhosePrototypeBeginsWithTheSystemIdentifier) {
    placeMaker(GetParam().system);
    touchDocuments({"a.kelvo"});
    controller().readyForInteraction();
    KESystemMakerLoadResult result;
    const auto nested = componentPatch(45, "Nested", "com.x.nested");
    const auto root = makerRoot(
        100, {componentPatch(41, "Zeta", "com.xy.zeta"), componentPatch(42, "Beta", "com.x.beta"),
              componentPatch(43, "Upper", "com.X.upper"), componentPatch(44, "Plain", ""),
              kemodeltest::makePatch({.identifier = 46, .prototype = "", .name = "Group", .subpatches = {nested}}),
              componentPatch(47, "Layer", "builtin.layer.rect")});
    result.models = {root};
    result.documentsByModel = {{root, url("a.kelvo")}};
    environment_.completeLoad(0, result);
    environment_.runMainTurn();
    EXPECT_EQ(describe(view_->rows()), GetParam().rows);
    EXPECT_EQ(controller().model()->components().size(), GetParam().components);
}

INSTANTIATE_TEST_SUITE_P(
    Prefixes, KESystemMakerPrefixTest,
    testing::Values(
        PrefixCase{"PlainPrefixWithoutSeparator",
                   "com.x",
                   {"doc a.kelvo open", "Beta com.x.beta - valid exported", "Group  - invalid -",
                    "Plain  - invalid -", "Zeta com.xy.zeta - valid exported"},
                   2},
        PrefixCase{"CaseSensitive",
                   "com.X",
                   {"doc a.kelvo open", "Group  - invalid -", "Plain  - invalid -", "Upper com.X.upper - valid exported"},
                   1},
        PrefixCase{"EmptyIdentifierIsAPrefixOfNothing",
                   "",
                   {"doc a.kelvo open", "Group  - invalid -", "Plain  - invalid -"},
                   0}),
    [](const testing::TestParamInfo<PrefixCase>& info) { return std::string(info.param.name); });

TEST_F(KESystemMakerControllerTest, ARowCarriesThePlatformOfItsPatchsLibraryInformation) {
    placeMaker();
    touchDocuments({"a.kelvo"});
    controller().readyForInteraction();
    kelvo::engine::Unstructured::Map info;
    info["platform"] = kelvo::engine::Unstructured(std::string("iOS"));
    KEPatchEditorData::Fields fields;
    fields.libraryInfo = std::make_shared<const kelvo::engine::Unstructured>(std::move(info));
    const auto editorData = KEPatchEditorData::editorDataWithFields(std::move(fields));
    const auto root = makerRoot(100, {kemodeltest::makePatch({.identifier = 51, .prototype = "com.x.tab",
                                                              .name = "Tab", .editorData = editorData})});
    KESystemMakerLoadResult result;
    result.models = {root};
    result.documentsByModel = {{root, url("a.kelvo")}};
    environment_.completeLoad(0, result);
    environment_.runMainTurn();
    EXPECT_EQ(describe(view_->rows()), (std::vector<std::string>{"doc a.kelvo open", "Tab com.x.tab iOS valid exported"}));
}

TEST_F(KESystemMakerControllerTest, ALoadedDocumentWithoutAURLIsLoggedAndLeftOut) {
    placeMaker();
    touchDocuments({"a.kelvo"});
    controller().readyForInteraction();
    KESystemMakerLoadResult result = twoDocuments();
    result.documentsByModel.erase(result.models[0]);
    KELogCapture log;
    environment_.completeLoad(0, result);
    environment_.runMainTurn();
    EXPECT_EQ(log.count("Failed to fetch URL for maker doc 100"), 1u);
    EXPECT_EQ(describe(view_->rows()).front(), "doc b.lattix open");
    EXPECT_FALSE(controller().rootDocumentPatchesByDocumentURL().contains(url("a.kelvo")));
}

TEST_F(KESystemMakerControllerTest, AnExcludedComponentKeepsItsFlagAcrossLoadsAndANewOneIsExported) {
    loadTwoDocuments();
    controller().systemMakerDidToggleExportOfComponentWithIdentifier(22);
    endTurn();
    EXPECT_EQ(controller().model()->exportedComponentCount(), 2u);
    EXPECT_EQ(describe(view_->rows())[4], "Card com.x.card - valid exported") << "rows keep the flag of the last load";

    controller().invalidateLoadedMakerDocsAndComponents();
    KESystemMakerLoadResult result = twoDocuments();
    const auto c = makerRoot(300, {componentPatch(61, "Badge", "com.x.badge")});
    result.models.push_back(c);
    result.documentsByModel[c] = url("c.kelvo");
    environment_.completeLoad(1, result);
    environment_.runMainTurn();
    EXPECT_EQ(describe(controller().model()->components()),
              (std::vector<std::string>{"11 Button a.kelvo exported", "22 Card b.lattix -", "21 Toggle b.lattix exported",
                                        "61 Badge c.kelvo exported"}));
    EXPECT_EQ(describe(view_->rows())[4], "Card com.x.card - valid -");
}

TEST_F(KESystemMakerControllerTest, ChangingTheSystemIdentifierWaitsForTheNextLoad) {
    loadTwoDocuments();
    const auto rowsBefore = describe(view_->rows());
    controller().systemMakerDidUpdateSystem("com.y");
    EXPECT_EQ(describe(view_->rows()), rowsBefore);
    EXPECT_EQ(controller().model()->components().size(), 3u);
    EXPECT_EQ(environment_.loads.size(), 1u);
}

TEST_F(KESystemMakerControllerTest, CollapsingHidesOnlyTheComponentRowsAndSurvivesAReload) {
    loadTwoDocuments();
    controller().systemMakerDidToggleExpansionOfMakerWithURL(url("a.kelvo"));
    const std::vector<std::string> collapsed = {"doc a.kelvo closed", "doc b.lattix open",
                                                "Card com.x.card - valid exported",
                                                "Toggle com.x.toggle - valid exported"};
    EXPECT_EQ(describe(view_->rows()), collapsed);

    controller().invalidateLoadedMakerDocsAndComponents();
    environment_.completeLoad(1, twoDocuments());
    environment_.runMainTurn();
    EXPECT_EQ(describe(view_->rows()), collapsed);

    controller().systemMakerDidToggleExpansionOfMakerWithURL(url("a.kelvo"));
    EXPECT_EQ(describe(view_->rows()).size(), 6u);
    EXPECT_TRUE(controller().collapsedSystemMakerURLs().empty());
}

struct RemoveCase {
    const char* name;
    std::uint64_t index;
    std::vector<std::string> trashed;
};

class KESystemMakerRemoveTest : public KESystemMakerControllerTest, public testing::WithParamInterface<RemoveCase> {};

TEST_P(KESystemMakerRemoveTest, RemoveTrashesTheDocumentOfTheSelectedVisibleRowOnly) {
    loadTwoDocuments();
    // Visible: 0 "doc a.kelvo closed", 1 "doc b.lattix open", 2 Card, 3 Toggle.
    controller().systemMakerDidToggleExpansionOfMakerWithURL(url("a.kelvo"));
    const std::size_t loadsBefore = environment_.loads.size();
    controller().systemMakerDidRemoveComponentMakerDocumentAtIndex(GetParam().index);
    std::vector<std::string> trashed;
    for (const fs::path& path : environment_.trashed) {
        trashed.push_back(path.filename().string());
    }
    EXPECT_EQ(trashed, GetParam().trashed);
    EXPECT_EQ(environment_.loads.size(), loadsBefore + (trashed.empty() ? 0 : 1)) << "a removal rescans at once";
}

INSTANTIATE_TEST_SUITE_P(
    Rows, KESystemMakerRemoveTest,
    testing::Values(RemoveCase{"DocumentRowBelowACollapsedOne", 1, {"b.lattix"}},
                    RemoveCase{"CollapsedDocumentRow", 0, {"a.kelvo"}},
                    RemoveCase{"ComponentRow", 2, {}},
                    RemoveCase{"PastTheEnd", 4, {}},
                    RemoveCase{"NothingSelected", std::numeric_limits<std::uint64_t>::max(), {}}),
    [](const testing::TestParamInfo<RemoveCase>& info) { return std::string(info.param.name); });

struct InfoEditCase {
    const char* name;
    std::function<void(KESystemMakerController&)> edit;
    std::function<std::optional<std::string>(const KESystemInfoModel&)> field;
    std::string value;
};

class KESystemMakerInfoEditTest : public KESystemMakerControllerTest,
                                  public testing::WithParamInterface<InfoEditCase> {};

TEST_P(KESystemMakerInfoEditTest, EachInformationChangeIsOneUndoStepThatRestoresThePreviousModel) {
    placeMaker();
    endTurn();
    const KESystemMakerModelRef before = controller().model();
    GetParam().edit(controller());
    EXPECT_EQ(GetParam().field(*controller().model()->info()), GetParam().value);
    EXPECT_EQ(view_->models.back(), controller().model()) << "the view gets every new model";
    endTurn();
    ASSERT_TRUE(document_->undoManager()->canUndo());
    document_->undoManager()->undo();
    EXPECT_EQ(controller().model(), before);
    EXPECT_FALSE(document_->undoManager()->canRedo()) << "an undo registers nothing in its turn";
}

INSTANTIATE_TEST_SUITE_P(
    Fields, KESystemMakerInfoEditTest,
    testing::Values(
        InfoEditCase{"Name", [](auto& c) { c.systemMakerDidUpdateName("Kit"); },
                     [](const KESystemInfoModel& i) { return i.name(); }, "Kit"},
        InfoEditCase{"System", [](auto& c) { c.systemMakerDidUpdateSystem("com.kit"); },
                     [](const KESystemInfoModel& i) { return i.system(); }, "com.kit"},
        InfoEditCase{"Author", [](auto& c) { c.systemMakerDidUpdateAuthor("Ada"); },
                     [](const KESystemInfoModel& i) { return i.author(); }, "Ada"},
        InfoEditCase{"Description", [](auto& c) { c.systemMakerDidUpdateDescription("Buttons and cards"); },
                     [](const KESystemInfoModel& i) { return i.detailedDescription(); }, "Buttons and cards"},
        InfoEditCase{"Version", [](auto& c) { c.systemMakerDidUpdateVersion("1.2"); },
                     [](const KESystemInfoModel& i) { return i.version(); }, "1.2"}),
    [](const testing::TestParamInfo<InfoEditCase>& info) { return std::string(info.param.name); });

TEST_F(KESystemMakerControllerTest, AnIconIsStoredUnderItsScaleKeyAndRemovedWithoutAnImage) {
    placeMaker();
    endTurn();
    const KEImageRef image = KEImage::imageWithEncodedData(nullptr, 20, 20, 2.0);
    controller().systemMakerDidUpdateIcon(image, "@2x");
    ASSERT_TRUE(controller().model()->info()->iconImagesByScale());
    EXPECT_EQ(controller().model()->info()->iconImagesByScale()->at("@2x"), image);
    endTurn();
    controller().systemMakerDidUpdateIcon(nullptr, "@2x");
    EXPECT_FALSE(controller().model()->info()->iconImagesByScale()->contains("@2x"));
    endTurn();
    document_->undoManager()->undo();
    EXPECT_EQ(controller().model()->info()->iconImagesByScale()->at("@2x"), image);
}

TEST_F(KESystemMakerControllerTest, TheTypingOfOneFieldIsOneUndoStepClosedWhenItsEditingEnds) {
    placeMaker();
    endTurn();
    const KESystemMakerModelRef before = controller().model();
    controller().systemMakerDidBeginEditingValueWithIdentifier("name");
    EXPECT_EQ(view_->editing, std::optional<std::string>("name"));
    for (const char* typed : {"K", "Ki", "Kit"}) {
        controller().systemMakerDidUpdateName(typed);
        endTurn();
    }
    controller().systemMakerDidEndEditingValueWithIdentifier("name");
    EXPECT_EQ(view_->editing, std::nullopt);
    EXPECT_EQ(document_->undoManager()->undoGroupCount(), 0u) << "no group stays open";

    controller().systemMakerDidBeginEditingValueWithIdentifier("author");
    controller().systemMakerDidUpdateAuthor("Ada");
    // Moving to another field closes the first field's group.
    controller().systemMakerDidBeginEditingValueWithIdentifier("version");
    controller().systemMakerDidUpdateVersion("2");
    controller().systemMakerDidEndEditingValueWithIdentifier("version");
    endTurn();

    document_->undoManager()->undo();
    EXPECT_EQ(controller().model()->info()->version(), std::nullopt);
    EXPECT_EQ(controller().model()->info()->author(), std::optional<std::string>("Ada"));
    document_->undoManager()->undo();
    EXPECT_EQ(controller().model()->info()->author(), std::nullopt);
    document_->undoManager()->undo();
    EXPECT_EQ(controller().model(), before) << "the three names were one step";
}

TEST_F(KESystemMakerControllerTest, TogglingExportIsUndoable) {
    loadTwoDocuments();
    endTurn();
    const KESystemMakerModelRef loaded = controller().model();
    controller().systemMakerDidToggleExportOfComponentWithIdentifier(11);
    EXPECT_EQ(describe(controller().model()->components())[0], "11 Button a.kelvo -");
    endTurn();
    document_->undoManager()->undo();
    EXPECT_EQ(controller().model(), loaded);
}

TEST_F(KESystemMakerControllerTest, UndoingBackToAModelOfAnEarlierScanReloads) {
    loadTwoDocuments();
    endTurn();
    controller().systemMakerDidUpdateName("Kit");
    endTurn();
    // A scan replaces the list without undo; undoing the name brings back the earlier scan's list.
    controller().invalidateLoadedMakerDocsAndComponents();
    environment_.completeLoad(1, twoDocuments());
    environment_.runMainTurn();
    ASSERT_EQ(environment_.loads.size(), 2u);
    document_->undoManager()->undo();
    controller().loadMakerDocsAndUpdateRowModelsIfRequired();
    EXPECT_EQ(environment_.loads.size(), 3u);
    // An edit keeps the list: no load.
    environment_.completeLoad(2, twoDocuments());
    environment_.runMainTurn();
    controller().systemMakerDidUpdateAuthor("Ada");
    controller().loadMakerDocsAndUpdateRowModelsIfRequired();
    EXPECT_EQ(environment_.loads.size(), 3u);
}

TEST_F(KESystemMakerControllerTest, AnUnsavedMakerHasNoFolderSoItsFirstLoadDoesNothing) {
    controller().readyForInteraction();
    EXPECT_TRUE(environment_.loads.empty());
    EXPECT_TRUE(environment_.watchedFolders.empty());
    EXPECT_FALSE(view_->updating());
    EXPECT_TRUE(controller().model()->makerDocumentURLs().empty());
    controller().loadMakerDocsAndUpdateRowModelsIfRequired();
    EXPECT_TRUE(environment_.loads.empty());
    EXPECT_FALSE(view_->updating());
}

TEST_F(KESystemMakerControllerTest, TheFolderWatchRescans) {
    loadTwoDocuments();
    ASSERT_TRUE(environment_.watchHandler);
    touchDocuments({"c.kelvo"});
    environment_.watchHandler();
    ASSERT_EQ(environment_.loads.size(), 2u);
    EXPECT_EQ(controller().model()->makerDocumentURLs().back(), url("c.kelvo"));
}

// The maker's own saves write into the watched folder: the maker bundle is replaced through a temporary
// sibling. Those entries change no maker document, so the watch does not count them.
TEST_F(KESystemMakerControllerTest, TheFolderWatchIgnoresTheMakersOwnSaves) {
    loadTwoDocuments();
    ASSERT_TRUE(environment_.watchConcerns);
    const struct {
        const char* entry;
        bool concerns;
    } cases[] = {
        {"Kit.lattix-system-maker", false},
        {".Kit.lattix-system-maker.3fa9c0d1e2b4", false},
        {".Kit.lattix-system-maker.", true},
        {"Kit.lattix-system-maker.bak", true},
        {".Other.lattix-system-maker.3fa9c0d1e2b4", true},
        {"c.kelvo", true},
        {".c.kelvo.0123456789ab", true},
        {"sub", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(environment_.watchConcerns(c.entry), c.concerns) << c.entry;
    }
    // A maker not saved yet has no name to ignore.
    EXPECT_TRUE(KESystemMakerController::folderEntryConcernsMakerDocuments("Kit.lattix-system-maker", ""));
}

TEST_F(KESystemMakerControllerTest, TheRowsFollowTheDocumentsFileNamesWhateverOrderTheLoadEndsIn) {
    placeMaker();
    touchDocuments({"a.kelvo", "b.lattix", "c.kelvo"});
    controller().readyForInteraction();
    ASSERT_EQ(environment_.loads.size(), 1u);
    KESystemMakerLoadResult result = twoDocuments();
    const auto c = makerRoot(300, {componentPatch(31, "Badge", "com.x.badge")});
    // The reads ended in the order c, b, a.
    result.models = {c, result.models[1], result.models[0]};
    result.documentsByModel.emplace(c, url("c.kelvo"));
    environment_.completeLoad(0, std::move(result));
    environment_.runMainTurn();
    EXPECT_EQ(describe(view_->rows()), (std::vector<std::string>{
                                           "doc a.kelvo open",
                                           "Button com.x.button - valid exported",
                                           "Helper  - invalid -",
                                           "doc b.lattix open",
                                           "Card com.x.card - valid exported",
                                           "Toggle com.x.toggle - valid exported",
                                           "doc c.kelvo open",
                                           "Badge com.x.badge - valid exported",
                                       }));
}

TEST_F(KESystemMakerControllerTest, AddAndEditGoToTheDocumentControllerAndTheDesktop) {
    placeMaker();
    controller().systemMakerDidAddComponentMakerDocument();
    EXPECT_EQ(environment_.newDocumentsFor, std::vector<fs::path>{folder_.path() / "Kit.lattix-system-maker"});
    controller().systemMakerDidRequestToEditMakerDocumentWithURL(url("a.kelvo"));
    EXPECT_EQ(environment_.opened, std::vector<fs::path>{url("a.kelvo")});
}

TEST_F(KESystemMakerControllerTest, PublishingAsksForADestinationThenHandsTheLastLoadToTheSheet) {
    loadTwoDocuments();
    controller().systemMakerDidUpdateName("Kit");
    controller().buildClicked(nullptr);
    EXPECT_EQ(environment_.exportSuggestedNames, std::vector<std::string>{"Kit"});
    EXPECT_TRUE(environment_.exports.empty()) << "a cancelled dialog exports nothing";

    environment_.exportAnswer = folder_.path() / "out" / "Kit.lattix-system";
    controller().buildClicked(nullptr);
    ASSERT_EQ(environment_.exports.size(), 1u);
    const auto& request = environment_.exports[0];
    EXPECT_EQ(request.model, controller().model());
    EXPECT_EQ(request.destination, folder_.path() / "out" / "Kit.lattix-system");
    EXPECT_EQ(request.cacheDirectory, controller().cacheDirectory());
    EXPECT_EQ(request.rootPatchesByDocumentURL.size(), 2u);
}

TEST_F(KESystemMakerControllerTest, TheCacheFolderIsMadeAtCreationAndItsFailureMeansNoController) {
    EXPECT_TRUE(fs::is_directory(controller().cacheDirectory()));
    EXPECT_EQ(controller().cacheDirectory().parent_path(), folder_.path() / "tmp");

    folder_.write("blocked", "a file, not a folder");
    ManualEnvironment blocked;
    blocked.temporaryFolder = folder_.path() / "blocked";
    EXPECT_EQ(KESystemMakerController::create(document_->undoManager(), document_.get(), blocked.make()), nullptr);
}

// The real loader, inotify watch and main queue over a folder of two composition documents.
class KESystemMakerRealFolderTest : public MakerFixture {
  protected:
    void SetUp() override {
        ASSERT_TRUE(kelibrarytest::writeLibraryDocument(
            folder_.path() / "a.kelvo", makerGraph(100, {{11, "Button", "com.x.button", "iOS"},
                                                         {12, "Helper", "", ""},
                                                         {13, "Other", "com.y.other", ""}})));
        ASSERT_TRUE(kelibrarytest::writeLibraryDocument(
            folder_.path() / "b.lattix", makerGraph(200, {{21, "Toggle", "com.x.toggle", ""},
                                                          {22, "Card", "com.xy.card", "Android"}})));
        makeDocument(KESystemMakerController::Environment::standard());
        placeMaker();
    }
    void waitForRows(std::size_t count) {
        drainMainQueueUntil([&] {
            return !controller().isLoading() && !view_->updating() && view_->rows() && view_->rows()->size() == count;
        });
    }
};

TEST_F(KESystemMakerRealFolderTest, LoadsTheDocumentsKeepsExportFlagsAndPicksUpAFolderChange) {
    controller().readyForInteraction();
    EXPECT_TRUE(controller().isWatchingFolder());
    waitForRows(6);
    EXPECT_EQ(byDocument(view_->rows()), (std::vector<std::string>{
                                           "doc a.kelvo open",
                                           "Button com.x.button iOS valid exported",
                                           "Helper  - invalid -",
                                           "doc b.lattix open",
                                           "Card com.xy.card Android valid exported",
                                           "Toggle com.x.toggle - valid exported",
                                       }));
    EXPECT_EQ(controller().rootDocumentPatchesByDocumentURL().size(), 2u);

    controller().systemMakerDidToggleExportOfComponentWithIdentifier(22);
    // A third document saved into the folder is found by the watch, and the flag stays.
    ASSERT_TRUE(kelibrarytest::writeLibraryDocument(folder_.path() / "c.kelvo",
                                                    makerGraph(300, {{31, "Badge", "com.x.badge", ""}})));
    waitForRows(8);
    EXPECT_EQ(controller().model()->makerDocumentURLs(),
              (std::vector<fs::path>{folder_.path() / "a.kelvo", folder_.path() / "b.lattix", folder_.path() / "c.kelvo"}));
    EXPECT_EQ(sorted(describe(controller().model()->components())),
              (std::vector<std::string>{"11 Button a.kelvo exported", "21 Toggle b.lattix exported", "22 Card b.lattix -",
                                        "31 Badge c.kelvo exported"}));
    EXPECT_EQ(byDocument(view_->rows())[4], "Card com.xy.card Android valid -");
}

TEST_F(KESystemMakerRealFolderTest, PublishingBuildsTheExportedComponentsUnderTheSheet) {
    controller().readyForInteraction();
    waitForRows(6);
    controller().systemMakerDidUpdateName("Kit");
    controller().systemMakerDidToggleExportOfComponentWithIdentifier(21);
    const KESystemMakerModelRef model = controller().model();
    const fs::path destination = folder_.path() / "out" / "Kit.lattix-system";
    fs::create_directories(destination.parent_path());

    QWidget window;
    QPointer<QDialog> sheet = KEShowSystemMakerExportSheet(
        &window, {model, controller().cacheDirectory(), controller().rootDocumentPatchesByDocumentURL(), destination});
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->size(), QSize(500, 390));
    drainMainQueueUntil([&] {
        QCoreApplication::processEvents();
        return fs::exists(destination / "info.json");
    });
    EXPECT_TRUE(fs::exists(destination / "patches" / "com.x.button.lattix"));
    EXPECT_TRUE(fs::exists(destination / "patches" / "com.xy.card.lattix"));
    EXPECT_FALSE(fs::exists(destination / "patches" / "com.x.toggle.lattix")) << "excluded from export";
    delete sheet.data();
}

} // namespace
