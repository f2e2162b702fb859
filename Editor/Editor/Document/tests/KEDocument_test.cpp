#include "Document/KEDocument.h"

#include "Document/tests/KEDocumentTestSupport.h"

#include "Model/KEJSON.h"
#include "Model/KEPatchEditorData.h"
#include "Model/KEPatchModel.h"
#include "ModelController/KEModelController.h"

#include "Base/unstructured.h"
#include "Docstore/KDocument.h"
#include "Outcome/KELog.h"

#include "tree_paths.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace kedocumenttest;

namespace {

std::vector<char> bytesOf(const fs::path& file) {
    std::ifstream stream(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

unsigned modeOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777u;
}

class DocumentTest : public testing::Test {
  protected:
    TemporaryFolder folder_;
};

TEST_F(DocumentTest, ANewDocumentIsEmptyUntitledCleanAndOwnsPrivateFolders) {
    auto document = makeDocument(folder_.path());
    EXPECT_TRUE(document->isEmptyDocument());
    EXPECT_EQ(document->displayName(), "Untitled");
    EXPECT_FALSE(document->fileURL());
    EXPECT_FALSE(document->hasUnsavedChanges());
    EXPECT_EQ(modeOf(document->privateFolder()), 0700u);
    EXPECT_EQ(modeOf(document->cacheDirectory()), 0700u);
    EXPECT_EQ(document->cacheDirectory().parent_path(), document->privateFolder());
    EXPECT_TRUE(document->modelController()->root());

    // Files added while editing go with the folder.
    std::ofstream(document->cacheDirectory() / "added.png") << "x";
    const fs::path privateFolder = document->privateFolder();
    document->close();
    EXPECT_FALSE(fs::exists(privateFolder));
}

// A killed editor cannot remove its documents' private folders: the next start removes those that no living
// document holds, and nothing else.
TEST_F(DocumentTest, PrivateFoldersOfAKilledEditorGoAtTheNextStartAndLiveOnesStay) {
    auto living = makeDocument(folder_.path());
    const fs::path stale = folder_.path() / (std::string(KEDocument::kPrivateFolderPrefix) + "a1B2c3");
    fs::create_directories(stale / "Unpacked-1.kelvo" / "resources");
    std::ofstream(stale / "Unpacked-1.kelvo" / "graph") << "unpacked";
    const fs::path otherName = folder_.path() / "lattix-loft-other-a1B2c3";
    fs::create_directories(otherName);
    const fs::path link = folder_.path() / (std::string(KEDocument::kPrivateFolderPrefix) + "L1nk00");
    fs::create_directory_symlink(otherName, link);

    const auto later = fs::file_time_type::clock::now() + std::chrono::hours(1);
    EXPECT_EQ(KEDocument::removeStalePrivateFolders(folder_.path(), later),
              std::vector<std::string>{stale.string()});
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(living->privateFolder())) << "held by a living document";
    EXPECT_TRUE(fs::exists(otherName));
    EXPECT_TRUE(fs::is_symlink(link));
    living->close();
    EXPECT_FALSE(fs::exists(living->privateFolder()));
}

// A graph larger than one message to the engine can carry is refused when the document is read, with one
// message, rather than sent and dropped on the way. (The file is sparse: it takes no room on disk.)
TEST_F(DocumentTest, AGraphTooLargeForTheEngineIsRefusedWithOneMessage) {
    const fs::path package = folder_.path() / "Huge.kelvo";
    ASSERT_TRUE(saveExampleAs("counter_toggle", package, KDocumentTypeComposition, folder_.path()));
    fs::resize_file(package / "graph", 290'000'000);
    auto document = makeDocument(folder_.path());
    const KEResult<void> opened = openAndWait(*document, package);
    ASSERT_FALSE(opened);
    EXPECT_NE(opened.error().message.find("too large to open (290 MB"), std::string::npos)
        << opened.error().message;
}

// A resource that is a symbolic link or a named pipe is no member of the package; the engine is told of it
// all the same, so that the reason says what it is instead of calling the resource missing.
TEST_F(DocumentTest, AResourceThatIsNoRegularFileIsRefusedAsWhatItIs) {
    const struct {
        const char* name;
        std::function<void(const fs::path& resource)> make;
        const char* says;
    } cases[] = {
        {"Linked",
         [this](const fs::path& resource) {
             std::ofstream(folder_.path() / "outside.png") << "not a picture";
             fs::create_symlink(folder_.path() / "outside.png", resource);
         },
         "\"a.png\" is a symbolic link."},
        {"Piped", [](const fs::path& resource) { ASSERT_EQ(::mkfifo(resource.c_str(), 0600), 0); },
         "it is a named pipe, not a regular file."},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const fs::path package = folder_.path() / each.name;
        fs::create_directories(package / "resources");
        {
            std::ofstream graph(package / "graph");
            graph << std::ifstream(kelvo::testing::sourcePath(KELVO_EXAMPLES_DIR) / "counter_toggle" /
                                   "graph")
                         .rdbuf();
            graph << "resources:\n  - name: a.png\n    id: 5\n    type: image\n    format: png\n"
                     "    size: [2, 2]\n    scale: 1\n";
        }
        each.make(package / "resources" / "a.png");
        auto document = makeDocument(folder_.path());
        const KEResult<void> opened = openAndWait(*document, package);
        ASSERT_FALSE(opened);
        // The engine's reason comes under the title "Could not open document".
        EXPECT_NE(opened.error().recoverySuggestion.find(std::string("of resource \"a.png\" is not read: ") +
                                                         each.says),
                  std::string::npos)
            << opened.error().recoverySuggestion;
    }
}

// A live link that comes with a document names a file outside it: the document neither follows it nor, until
// the user agrees, saves anything of it.
TEST_F(DocumentTest, ALinkThatComesWithTheDocumentIsHeldAndNotSavedUntilFollowed) {
    const fs::path package = folder_.path() / "Stranger.kelvo";
    fs::copy(kelvo::testing::sourcePath(KELVO_EXAMPLES_DIR) / "layer_geometry", package,
             fs::copy_options::recursive);
    const fs::path outside = folder_.path() / "private" / "notes.png";
    fs::create_directories(outside.parent_path());
    fs::copy_file(package / "resources" / "photo.png", outside);
    std::ofstream(package / "resources" / "photo.png.bookmark")
        << nlohmann::json{{"path", outside.string()}}.dump();

    auto document = makeDocument(folder_.path());
    ASSERT_TRUE(openAndWait(*document, package));
    const std::vector<KEResourceManager::HeldLink> held = document->linksAwaitingConsent();
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].resource, "photo.png");
    EXPECT_EQ(held[0].file, outside.string());

    const fs::path unfollowed = folder_.path() / "Unfollowed.kelvo";
    ASSERT_TRUE(saveAndWait(*document, unfollowed, KDocumentTypeComposition, KESaveOperation::SaveTo));
    EXPECT_TRUE(fs::is_regular_file(unfollowed / "resources" / "photo.png"));
    EXPECT_FALSE(fs::exists(unfollowed / "resources" / "photo.png.bookmark"));

    document->followLinksAwaitingConsent();
    ASSERT_TRUE(runUntil([&document] { return document->linksAwaitingConsent().empty(); }));
    const fs::path followed = folder_.path() / "Followed.kelvo";
    ASSERT_TRUE(saveAndWait(*document, followed, KDocumentTypeComposition, KESaveOperation::SaveTo));
    EXPECT_TRUE(fs::is_regular_file(followed / "resources" / "photo.png.bookmark"));
}

TEST_F(DocumentTest, TypesOfPaths) {
    const fs::path bare = folder_.path() / "bare";
    fs::create_directories(bare);
    std::ofstream(bare / "graph") << "x";
    const fs::path notComposition = folder_.path() / "notes";
    fs::create_directories(notComposition);
    struct Case {
        fs::path path;
        std::optional<std::string> type;
    };
    const Case cases[] = {
        {"/a/Proto.lattix", KDocumentTypeZipComposition},
        {"/a/Proto.kelvo", KDocumentTypeComposition},
        {"/a/Proto.kelvo/", KDocumentTypeComposition},
        {"/a/Proto.canvas-kelvo", KDocumentTypeCanvasComposition},
        {bare, KDocumentTypeComposition},
        {notComposition, std::nullopt},
        {"/a/Proto.txt", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KEDocument::documentTypeForPath(c.path), c.type) << c.path;
    }
}

// Each kind: made from an example, opened, edited through the model controller, saved, opened again.
struct KindCase {
    const char* extension;
    const char* type;
};

class DocumentKindTest : public DocumentTest, public testing::WithParamInterface<KindCase> {};

TEST_P(DocumentKindTest, OpenEditSaveReopenKeepsTheEdit) {
    const KindCase kind = GetParam();
    const fs::path file = folder_.path() / (std::string("Counter.") + kind.extension);
    ASSERT_TRUE(saveExampleAs("counter_toggle", file, kind.type, folder_.path()));

    auto document = makeDocument(folder_.path());
    ASSERT_TRUE(openAndWait(*document, file));
    EXPECT_FALSE(document->isEmptyDocument());
    EXPECT_EQ(document->displayName(), "Counter");
    EXPECT_EQ(document->fileType(), kind.type);
    EXPECT_EQ(document->isCanvasDocument(), std::string(kind.type) == KDocumentTypeCanvasComposition);
    EXPECT_FALSE(document->hasUnsavedChanges());
    if (std::string(kind.type) == KDocumentTypeZipComposition) {
        // The archive is read from its unpacked copy inside the private folder.
        ASSERT_TRUE(document->readBundleFileURL());
        EXPECT_EQ(document->readBundleFileURL()->parent_path(), document->privateFolder());
        EXPECT_EQ(document->readBundleFileURL()->extension(), ".kelvo");
    } else {
        EXPECT_EQ(document->readBundleFileURL(), fs::absolute(file));
    }

    const std::uint64_t edited = renameFirstSubpatch(*document, "Edited");
    EXPECT_TRUE(document->hasUnsavedChanges());
    ASSERT_TRUE(saveAndWait(*document, file, kind.type, KESaveOperation::Save));
    EXPECT_FALSE(document->hasUnsavedChanges());
    const KEPatchModelRef savedRoot = document->modelController()->root();
    document->close();

    auto reopened = makeDocument(folder_.path());
    ASSERT_TRUE(openAndWait(*reopened, file));
    EXPECT_EQ(subpatchName(*reopened, edited), "Edited");
    EXPECT_TRUE(reopened->modelController()->root()->isEqualToPatch(*savedRoot));
}

INSTANTIATE_TEST_SUITE_P(Kinds, DocumentKindTest,
                         testing::Values(KindCase{"lattix", KDocumentTypeZipComposition},
                                         KindCase{"kelvo", KDocumentTypeComposition},
                                         KindCase{"canvas-kelvo", KDocumentTypeCanvasComposition}),
                         [](const auto& info) {
                             std::string name = info.param.extension;
                             std::erase(name, '-');
                             return name;
                         });

TEST_F(DocumentTest, EveryExampleOpensSavesAndReopens) {
    for (const auto& entry : fs::directory_iterator(kelvo::testing::sourcePath(KELVO_EXAMPLES_DIR))) {
        if (!fs::is_regular_file(entry.path() / "graph")) {
            continue;
        }
        SCOPED_TRACE(entry.path().filename().string());
        auto document = makeDocument(folder_.path());
        ASSERT_TRUE(openAndWait(*document, entry.path()));
        // A bare folder is never rewritten in place: it stays untitled under its folder's name.
        EXPECT_FALSE(document->fileURL());
        EXPECT_EQ(document->displayName(), entry.path().filename().string());
        const fs::path copy = folder_.path() / (entry.path().filename().string() + ".lattix");
        ASSERT_TRUE(saveAndWait(*document, copy, KDocumentTypeZipComposition, KESaveOperation::SaveAs));
        EXPECT_EQ(document->fileURL(), copy.string());
        const KEPatchModelRef root = document->modelController()->root();
        document->close();

        auto reopened = makeDocument(folder_.path());
        ASSERT_TRUE(openAndWait(*reopened, copy));
        EXPECT_TRUE(reopened->modelController()->root()->isEqualToPatch(*root));
    }
}

TEST_F(DocumentTest, AFailedSaveLeavesTheOldFileByteForByte) {
    // A name so long that the new document cannot be built beside it: the save fails before the exchange.
    for (const KindCase kind :
         {KindCase{"lattix", KDocumentTypeZipComposition}, KindCase{"kelvo", KDocumentTypeComposition}}) {
        SCOPED_TRACE(kind.extension);
        const fs::path made = folder_.path() / (std::string("Short.") + kind.extension);
        ASSERT_TRUE(saveExampleAs("counter_toggle", made, kind.type, folder_.path()));
        const fs::path file = folder_.path() / (std::string(240, 'n') + "." + kind.extension);
        fs::copy(made, file, fs::copy_options::recursive);
        const fs::path graph = kind.type == std::string(KDocumentTypeZipComposition) ? file : file / "graph";
        const std::vector<char> before = bytesOf(graph);

        auto document = makeDocument(folder_.path());
        ASSERT_TRUE(openAndWait(*document, file));
        renameFirstSubpatch(*document, "Lost");
        const KEResult<void> saved = saveAndWait(*document, file, kind.type, KESaveOperation::Save);
        ASSERT_FALSE(saved);
        EXPECT_FALSE(saved.error().message.empty());
        EXPECT_EQ(bytesOf(graph), before);
        EXPECT_TRUE(document->hasUnsavedChanges());
        EXPECT_FALSE(document->isSaving());
    }
}

TEST_F(DocumentTest, ASaveTheEngineDoesNotAnswerInTimeFailsAndWritesNothingLater) {
    const fs::path file = folder_.path() / "Counter.lattix";
    ASSERT_TRUE(saveExampleAs("counter_toggle", file, KDocumentTypeZipComposition, folder_.path()));
    const std::vector<char> before = bytesOf(file);
    KEDocument::Options options;
    options.temporaryFolder = folder_.path();
    options.saveTimeout = std::chrono::milliseconds(200);
    auto made = KEDocument::create(options);
    ASSERT_TRUE(made);
    const std::shared_ptr<KEDocument> document = made.value();
    ASSERT_TRUE(openAndWait(*document, file));
    renameFirstSubpatch(*document, "Late");

    // The engine is busy far beyond the save's time.
    std::atomic<bool> engineFree{false};
    document->engineBridge()->engineQueue().async([&engineFree] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        engineFree = true;
    });
    const KEResult<void> saved =
        saveAndWait(*document, file, KDocumentTypeZipComposition, KESaveOperation::Save);
    ASSERT_FALSE(saved);
    EXPECT_NE(saved.error().message.find("in time"), std::string::npos) << saved.error().message;
    EXPECT_FALSE(document->isSaving());
    EXPECT_TRUE(document->hasUnsavedChanges());
    EXPECT_FALSE(engineFree);

    // The serialization that comes after the failure writes nothing.
    ASSERT_TRUE(runUntil([&] { return engineFree.load(); }));
    runUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(bytesOf(file), before);
}

TEST_F(DocumentTest, UndoToTheSavedStateIsCleanAndRedoIsDirtyAgain) {
    const fs::path file = folder_.path() / "Counter.lattix";
    ASSERT_TRUE(saveExampleAs("counter_toggle", file, KDocumentTypeZipComposition, folder_.path()));
    auto document = makeDocument(folder_.path());
    ASSERT_TRUE(openAndWait(*document, file));
    int stateChanges = 0;
    document->setStateHandler([&] { ++stateChanges; });

    renameFirstSubpatch(*document, "One");
    EXPECT_TRUE(document->hasUnsavedChanges());
    document->undoManager()->undo();
    EXPECT_FALSE(document->hasUnsavedChanges());
    document->undoManager()->redo();
    EXPECT_TRUE(document->hasUnsavedChanges());
    EXPECT_GE(stateChanges, 3);

    ASSERT_TRUE(saveAndWait(*document, file, KDocumentTypeZipComposition, KESaveOperation::Save));
    EXPECT_FALSE(document->hasUnsavedChanges());
    document->undoManager()->undo();
    EXPECT_TRUE(document->hasUnsavedChanges());
}

class NamedDevice final : public KEDeviceDescription {
  public:
    explicit NamedDevice(std::string key) : key_(std::move(key)) {}
    std::string key() const override { return key_; }
    nlohmann::json serialized() const override {
        return nlohmann::json{{"key", key_}, {"screenSize", {768, 1024}}, {"screenScale", 2}};
    }

  private:
    std::string key_;
};

TEST_F(DocumentTest, AnOpenedCompositionFindsItsSelectedDeviceAmongTheKnownDevices) {
    const auto phone = std::make_shared<NamedDevice>("phone");
    const auto tablet = std::make_shared<NamedDevice>("tablet");
    // A composition saved while previewed on the tablet.
    const fs::path file = folder_.path() / "Tablet.kelvo";
    ASSERT_TRUE(saveExampleAs("counter_toggle", file, KDocumentTypeComposition, folder_.path()));
    {
        auto document = makeDocument(folder_.path());
        ASSERT_TRUE(openAndWait(*document, file));
        document->modelController()->setDevice(tablet);
        ASSERT_TRUE(saveAndWait(*document, file, KDocumentTypeComposition, KESaveOperation::Save));
        document->close();
    }

    const struct {
        const char* name;
        KEDeviceList devices;
        KEDeviceDescriptionRef expected;
    } rows[] = {
        {"known", [phone, tablet] { return std::vector<KEDeviceDescriptionRef>{phone, tablet}; }, tablet},
        {"unknown", [phone] { return std::vector<KEDeviceDescriptionRef>{phone}; }, KEDefaultDevice()},
        {"no list", nullptr, KEDefaultDevice()},
    };
    for (const auto& row : rows) {
        KEDocument::Options options;
        options.temporaryFolder = folder_.path();
        options.devices = row.devices;
        auto made = KEDocument::create(options);
        ASSERT_TRUE(made) << row.name;
        const std::shared_ptr<KEDocument> document = made.value();
        ASSERT_TRUE(openAndWait(*document, file)) << row.name;
        EXPECT_EQ(document->modelController()->device(), row.expected) << row.name;
        document->close();
    }
}

TEST_F(DocumentTest, SaveToWritesACopyAndKeepsTheDocumentsFileAndChanges) {
    const fs::path file = folder_.path() / "Counter.kelvo";
    ASSERT_TRUE(saveExampleAs("counter_toggle", file, KDocumentTypeComposition, folder_.path()));
    auto document = makeDocument(folder_.path());
    ASSERT_TRUE(openAndWait(*document, file));
    renameFirstSubpatch(*document, "Copied");
    const fs::path copy = folder_.path() / "Copy.lattix";
    ASSERT_TRUE(saveAndWait(*document, copy, KDocumentTypeZipComposition, KESaveOperation::SaveTo));
    EXPECT_EQ(document->fileURL(), fs::absolute(file).string());
    EXPECT_EQ(document->fileType(), KDocumentTypeComposition);
    EXPECT_TRUE(document->hasUnsavedChanges());
    EXPECT_TRUE(fs::is_regular_file(copy));
}

TEST_F(DocumentTest, AZipCopyIsNamedAfterTheDocumentAndLeavesItsFile) {
    const fs::path file = folder_.path() / "Counter.kelvo";
    ASSERT_TRUE(saveExampleAs("counter_toggle", file, KDocumentTypeComposition, folder_.path()));
    auto document = makeDocument(folder_.path());
    ASSERT_TRUE(openAndWait(*document, file));
    std::optional<KEResult<fs::path>> zipped;
    document->zipDocument([&](KEResult<fs::path> result) { zipped = std::move(result); });
    ASSERT_TRUE(runUntil([&] { return zipped.has_value(); }));
    ASSERT_TRUE(*zipped);
    EXPECT_EQ(zipped->value().filename(), "Counter.lattix");
    EXPECT_EQ(zipped->value().parent_path().parent_path(), document->privateFolder());
    EXPECT_TRUE(fs::is_regular_file(zipped->value()));
    EXPECT_EQ(document->fileURL(), fs::absolute(file).string());
    EXPECT_EQ(document->fileType(), KDocumentTypeComposition);
    // The copy opens.
    auto copy = makeDocument(folder_.path());
    EXPECT_TRUE(openAndWait(*copy, zipped->value()));
}

TEST_F(DocumentTest, RevertDropsTheChanges) {
    const fs::path file = folder_.path() / "Counter.lattix";
    ASSERT_TRUE(saveExampleAs("counter_toggle", file, KDocumentTypeZipComposition, folder_.path()));
    auto document = makeDocument(folder_.path());
    ASSERT_TRUE(openAndWait(*document, file));
    const KEPatchModelRef original = document->modelController()->root();
    const std::uint64_t edited = renameFirstSubpatch(*document, "Dropped");
    const std::optional<fs::path> firstUnpacked = document->readBundleFileURL();

    std::optional<KEResult<void>> reverted;
    ASSERT_TRUE(document->revert([&](KEResult<void> result) { reverted = result; }));
    ASSERT_TRUE(runUntil([&] { return reverted.has_value(); }));
    ASSERT_TRUE(*reverted);
    EXPECT_FALSE(document->hasUnsavedChanges());
    EXPECT_FALSE(document->undoManager()->canUndo());
    EXPECT_NE(subpatchName(*document, edited), "Dropped");
    EXPECT_TRUE(document->modelController()->root()->isEqualToPatch(*original));
    // The earlier unpacked copy is gone; the new one is in the private folder.
    EXPECT_FALSE(fs::exists(*firstUnpacked));
    EXPECT_TRUE(fs::is_directory(*document->readBundleFileURL()));
}

TEST_F(DocumentTest, AutosaveWritesChangesOnceIntoItsPrivateFolderAndCloseRemovesIt) {
    const fs::path autosaves = folder_.path() / "Autosave";
    auto document = makeDocument(folder_.path(), autosaves);
    ASSERT_TRUE(document->autosaveURL());
    // Nothing to autosave yet.
    ASSERT_TRUE(autosaveAndWait(*document));
    EXPECT_FALSE(fs::exists(*document->autosaveURL()));

    renameFirstSubpatch(*document, "Autosaved");
    ASSERT_TRUE(autosaveAndWait(*document));
    const fs::path autosave = *document->autosaveURL();
    EXPECT_TRUE(fs::is_regular_file(autosave));
    EXPECT_EQ(modeOf(autosaves), 0700u);
    // Autosaving does not save the document.
    EXPECT_TRUE(document->hasUnsavedChanges());
    EXPECT_FALSE(document->fileURL());
    document->close();
    EXPECT_FALSE(fs::exists(autosave));
}

// The window is named after the document from the moment it is read, not "Untitled" until it has loaded.
TEST_F(DocumentTest, AReadDocumentIsNamedAfterItsFileWhileItLoads) {
    const fs::path file = folder_.path() / "Counter.lattix";
    ASSERT_TRUE(saveExampleAs("counter_toggle", file, KDocumentTypeZipComposition, folder_.path()));
    auto document = makeDocument(folder_.path());
    std::vector<std::string> namesTold;
    document->setStateHandler([&] { namesTold.push_back(document->displayName()); });
    std::optional<KEResult<void>> loaded;
    ASSERT_TRUE(document->read(file, [&](KEResult<void> result) { loaded = result; }));
    ASSERT_FALSE(loaded);
    EXPECT_EQ(namesTold, std::vector<std::string>{"Counter"});
    ASSERT_TRUE(runUntil([&] { return loaded.has_value(); }));
}

// A crash leaves the autosave and its record, which nobody holds any more: the next start finds them (and not
// the autosave of a document still open), and the restored document stands for the file it was made of,
// with the autosave's changes unsaved until it is saved, when the autosave goes.
TEST_F(DocumentTest, AnAutosaveLeftByACrashIsFoundRestoredAndGoesOnceSaved) {
    struct Case {
        const char* name;
        bool titled;
    };
    for (const Case row : {Case{"a saved archive", true}, Case{"an untitled document", false}}) {
        SCOPED_TRACE(row.name);
        const fs::path autosaves = folder_.path() / "Autosave";
        fs::remove_all(autosaves);
        const fs::path file = folder_.path() / "Counter.lattix";
        ASSERT_TRUE(saveExampleAs("counter_toggle", file, KDocumentTypeZipComposition, folder_.path()));

        auto crashed = makeDocument(folder_.path(), autosaves);
        if (row.titled) {
            ASSERT_TRUE(openAndWait(*crashed, file));
        }
        const std::uint64_t edited = renameFirstSubpatch(*crashed, "Kept through the crash");
        ASSERT_TRUE(autosaveAndWait(*crashed));
        auto living = makeDocument(folder_.path(), autosaves);
        renameFirstSubpatch(*living, "Still open");
        ASSERT_TRUE(autosaveAndWait(*living));
        const fs::path autosave = *crashed->autosaveURL();
        crashed->closeKeepingAutosave();
        ASSERT_TRUE(fs::exists(autosave));

        const auto started = fs::file_time_type::clock::now();
        std::vector<KEAutosaveRecord> left = KEFindLeftAutosaves(autosaves, started);
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left.front().autosave(), autosave);
        EXPECT_EQ(left.front().info().name, row.titled ? "Counter" : "Untitled");
        // A second editor starting meanwhile is not offered what this one is offering.
        EXPECT_TRUE(KEFindLeftAutosaves(autosaves, started).empty());

        auto restored = makeDocument(folder_.path(), autosaves);
        std::optional<KEResult<void>> loaded;
        ASSERT_TRUE(restored->restoreAutosave(std::move(left.front()),
                                              [&](KEResult<void> result) { loaded = result; }));
        // The autosave timer may fire while the autosave loads: the autosave stays.
        ASSERT_TRUE(autosaveAndWait(*restored));
        EXPECT_TRUE(fs::exists(autosave));
        ASSERT_TRUE(runUntil([&] { return loaded.has_value(); }));
        ASSERT_TRUE(*loaded);
        EXPECT_EQ(restored->displayName(), row.titled ? "Counter" : "Untitled");
        EXPECT_EQ(restored->fileURLPath(), row.titled ? std::optional<fs::path>(file) : std::nullopt);
        EXPECT_EQ(subpatchName(*restored, edited), "Kept through the crash");
        EXPECT_TRUE(restored->hasUnsavedChanges());
        // Held by the restored document: not offered again while it is open.
        EXPECT_TRUE(KEFindLeftAutosaves(autosaves, fs::file_time_type::clock::now()).empty());

        const fs::path destination = row.titled ? file : folder_.path() / "Named.lattix";
        ASSERT_TRUE(saveAndWait(*restored, destination, KDocumentTypeZipComposition,
                                row.titled ? KESaveOperation::Save : KESaveOperation::SaveAs));
        EXPECT_FALSE(restored->hasUnsavedChanges());
        EXPECT_FALSE(fs::exists(autosave));
        EXPECT_FALSE(fs::exists(autosave.parent_path() / (autosave.stem().string() + ".json")));
        restored->close();
        living->close();
        EXPECT_TRUE(fs::is_empty(autosaves));
    }
}

// A restored autosave closed (plainly, as a window's close does) before it has loaded was never the user's to
// keep or drop: it stays, and the next start offers it again.
TEST_F(DocumentTest, ARestoredAutosaveClosedWhileItLoadsStays) {
    const fs::path autosaves = folder_.path() / "Autosave";
    auto crashed = makeDocument(folder_.path(), autosaves);
    renameFirstSubpatch(*crashed, "Kept through the close");
    ASSERT_TRUE(autosaveAndWait(*crashed));
    const fs::path autosave = *crashed->autosaveURL();
    crashed->closeKeepingAutosave();

    std::vector<KEAutosaveRecord> left = KEFindLeftAutosaves(autosaves, fs::file_time_type::clock::now());
    ASSERT_EQ(left.size(), 1u);
    auto restored = makeDocument(folder_.path(), autosaves);
    ASSERT_TRUE(restored->restoreAutosave(std::move(left.front()), {}));
    restored->close();
    EXPECT_TRUE(fs::exists(autosave));
    left = KEFindLeftAutosaves(autosaves, fs::file_time_type::clock::now());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left.front().autosave(), autosave);
}

// Discarding a left autosave removes it with its record; one whose record is left without its autosave, and
// an autosave cut short (its hidden temporary), go at the next start too.
TEST_F(DocumentTest, ADiscardedAutosaveAndTheLeftoversOfCutShortOnesGo) {
    const fs::path autosaves = folder_.path() / "Autosave";
    auto crashed = makeDocument(folder_.path(), autosaves);
    renameFirstSubpatch(*crashed, "Discarded");
    ASSERT_TRUE(autosaveAndWait(*crashed));
    crashed->closeKeepingAutosave();
    std::ofstream(autosaves / "0b7d2a6e-1111-4c1e-9c55-3f0b3a6a0f00.json") << "{\"name\":\"Gone\"}";
    fs::create_directories(autosaves / ".0b7d2a6e-2222-4c1e-9c55-3f0b3a6a0f00.lattix.0123456789ab");

    std::vector<KEAutosaveRecord> left = KEFindLeftAutosaves(autosaves, fs::file_time_type::clock::now());
    ASSERT_EQ(left.size(), 1u);
    left.front().removeWithAutosave();
    EXPECT_TRUE(fs::is_empty(autosaves));
}

// An autosave whose archive cannot be written (a full disk; here a folder stands in its place) fails and
// says why, leaving no record without an autosave for a crash to leave behind; the next one that works, or
// a save, keeps the changes and ends the telling.
TEST_F(DocumentTest, AFailedAutosaveIsToldAndLeavesNoRecordWithoutItsAutosave) {
    const fs::path autosaves = folder_.path() / "Autosave";
    auto document = makeDocument(folder_.path(), autosaves);
    int told = 0;
    document->setStateHandler([&told] { ++told; });
    const fs::path autosave = *document->autosaveURL();
    const fs::path record = autosaves / (autosave.stem().string() + ".json");
    fs::create_directories(autosave / "in the way");

    renameFirstSubpatch(*document, "Unkept");
    told = 0;
    EXPECT_FALSE(autosaveAndWait(*document));
    ASSERT_TRUE(document->autosaveFailure());
    EXPECT_FALSE(document->autosaveFailure()->message.empty());
    EXPECT_GT(told, 0);
    EXPECT_FALSE(fs::exists(record));
    EXPECT_TRUE(
        KEFindLeftAutosaves(autosaves, fs::file_time_type::clock::now() + std::chrono::hours(1)).empty());

    fs::remove_all(autosave);
    ASSERT_TRUE(autosaveAndWait(*document));
    EXPECT_FALSE(document->autosaveFailure());
    EXPECT_TRUE(fs::is_regular_file(autosave));
    EXPECT_TRUE(fs::is_regular_file(record));

    // Saved, the changes are kept: nothing is told any more.
    renameFirstSubpatch(*document, "Unkept again");
    fs::remove(autosave);
    fs::create_directories(autosave / "in the way");
    EXPECT_FALSE(autosaveAndWait(*document));
    EXPECT_TRUE(document->autosaveFailure());
    ASSERT_TRUE(saveAndWait(*document, folder_.path() / "Kept.lattix", KDocumentTypeZipComposition,
                            KESaveOperation::SaveAs));
    EXPECT_FALSE(document->autosaveFailure());
    document->close();
}

// Only what reads as an autosave is offered: a file of another name, junk under an autosave's name, a
// package without a graph, a pipe, are each passed over with one line in the log, and left where they are.
TEST_F(DocumentTest, OnlyWhatReadsAsAnAutosaveIsFoundAndTheRestIsLoggedOnce) {
    const fs::path autosaves = folder_.path() / "Autosave";
    auto crashed = makeDocument(folder_.path(), autosaves);
    renameFirstSubpatch(*crashed, "Real");
    ASSERT_TRUE(autosaveAndWait(*crashed));
    const fs::path real = *crashed->autosaveURL();
    crashed->closeKeepingAutosave();

    const std::vector<std::string> junk = {
        "notes.txt",
        "holiday.lattix",                                    // not an autosave's name
        "0b7d2a6e-3333-4c1e-9c55-3f0b3a6a0f00.lattix",       // not an archive
        "0b7d2a6e-4444-4c1e-9c55-3f0b3a6a0f00.kelvo",        // a package without a graph
        "0b7d2a6e-5555-4c1e-9c55-3f0b3a6a0f00.canvas-kelvo", // a pipe
        "0b7d2a6e-6666-4c1e-9c55-3f0b3a6a0f00.lattix",       // a folder
        "0b7d2a6e-7777-4c1e-9c55-3f0b3a6a0f00.lattix",       // a link to the real one
    };
    std::ofstream(autosaves / junk[0]) << "hello";
    std::ofstream(autosaves / junk[1]) << "PK";
    std::ofstream(autosaves / junk[2]) << "not a zip";
    fs::create_directories(autosaves / junk[3] / "resources");
    ASSERT_EQ(::mkfifo((autosaves / junk[4]).c_str(), 0600), 0);
    fs::create_directories(autosaves / junk[5]);
    fs::create_symlink(real, autosaves / junk[6]);

    KELogCapture log;
    std::vector<KEAutosaveRecord> left = KEFindLeftAutosaves(autosaves, fs::file_time_type::clock::now());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left.front().autosave(), real);
    EXPECT_EQ(log.count("Passed over in the autosave folder"), junk.size())
        << ::testing::PrintToString(log.lines());
    for (const std::string& name : junk) {
        EXPECT_EQ(log.count("\"" + name + "\""), 1u) << name;
        EXPECT_TRUE(fs::exists(fs::symlink_status(autosaves / name))) << name;
    }
    left.front().removeWithAutosave();
}

// A file changed on disk since the document read it (another editor saved it) is told apart from the
// document's own saves, for archives and packages alike.
TEST_F(DocumentTest, AFileChangedOnDiskSinceItWasReadIsNoticedAndTheDocumentsOwnSavesAreNot) {
    for (const char* type : {KDocumentTypeZipComposition, KDocumentTypeComposition}) {
        SCOPED_TRACE(type);
        const fs::path file = folder_.path() / (std::string("Shared.") + KEDocument::extensionForType(type));
        ASSERT_TRUE(saveExampleAs("counter_toggle", file, type, folder_.path()));
        auto mine = makeDocument(folder_.path());
        ASSERT_TRUE(openAndWait(*mine, file));
        EXPECT_FALSE(mine->fileChangedOnDisk());
        renameFirstSubpatch(*mine, "Mine");
        ASSERT_TRUE(saveAndWait(*mine, file, type, KESaveOperation::Save));
        EXPECT_FALSE(mine->fileChangedOnDisk());

        auto theirs = makeDocument(folder_.path());
        ASSERT_TRUE(openAndWait(*theirs, file));
        renameFirstSubpatch(*theirs, "Theirs, and longer");
        ASSERT_TRUE(saveAndWait(*theirs, file, type, KESaveOperation::Save));
        EXPECT_TRUE(mine->fileChangedOnDisk());
        EXPECT_FALSE(theirs->fileChangedOnDisk());
        // Reading it again takes their version as the one on disk.
        ASSERT_TRUE(waitFor([&](KEDocument::Completion done) { ASSERT_TRUE(mine->revert(done)); }));
        EXPECT_FALSE(mine->fileChangedOnDisk());
    }
}

// While the document's own save writes its file, the file changing is not another program's doing: a second
// Ctrl+S then is not asked about a change on disk (it waits or fails as a second save does).
TEST_F(DocumentTest, TheDocumentsOwnSaveUnderWayIsNoChangeOnDisk) {
    const fs::path file = folder_.path() / "Counter.lattix";
    ASSERT_TRUE(saveExampleAs("counter_toggle", file, KDocumentTypeZipComposition, folder_.path()));
    auto document = makeDocument(folder_.path());
    ASSERT_TRUE(openAndWait(*document, file));
    renameFirstSubpatch(*document, "Saved slowly");
    // The engine is slow to answer, so the save stays under way.
    document->engineBridge()->engineQueue().async(
        [] { std::this_thread::sleep_for(std::chrono::milliseconds(500)); });
    std::optional<KEResult<void>> saved;
    document->save(file, KDocumentTypeZipComposition, KESaveOperation::Save,
                   [&](KEResult<void> result) { saved = result; });
    ASSERT_TRUE(document->isSaving());
    // As the save's own write lands in the file before the save has ended.
    fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(5));
    std::ofstream(file, std::ios::app) << "x";
    EXPECT_FALSE(document->fileChangedOnDisk());
    ASSERT_TRUE(runUntil([&] { return saved.has_value(); }));
    ASSERT_TRUE(*saved) << saved->error().message;
    EXPECT_FALSE(document->fileChangedOnDisk());
}

TEST_F(DocumentTest, ReadingSomethingThatIsNotACompositionFailsWithAMessage) {
    const fs::path text = folder_.path() / "notes.txt";
    std::ofstream(text) << "hello";
    const fs::path broken = folder_.path() / "Broken.lattix";
    std::ofstream(broken) << "not a zip";
    for (const fs::path& path : {text, broken, folder_.path() / "Missing.kelvo"}) {
        auto document = makeDocument(folder_.path());
        const KEResult<void> read = document->read(path, {});
        EXPECT_FALSE(read) << path;
        EXPECT_TRUE(document->isEmptyDocument());
    }
}

TEST_F(DocumentTest, ASecondSaveWhileOneRunsFails) {
    auto document = makeDocument(folder_.path());
    std::optional<KEResult<void>> first;
    std::optional<KEResult<void>> second;
    document->save(folder_.path() / "A.lattix", KDocumentTypeZipComposition, KESaveOperation::SaveAs,
                   [&](KEResult<void> result) { first = result; });
    document->save(folder_.path() / "B.lattix", KDocumentTypeZipComposition, KESaveOperation::SaveAs,
                   [&](KEResult<void> result) { second = result; });
    ASSERT_TRUE(runUntil([&] { return first && second; }));
    EXPECT_TRUE(*first);
    EXPECT_FALSE(*second);
    EXPECT_FALSE(fs::exists(folder_.path() / "B.lattix"));
}

// The autosave runs on its own timer: a save asked for meanwhile waits for it rather than failing. Only one
// save waits; another asked for meanwhile fails as before.
TEST_F(DocumentTest, ASaveAskedForWhileTheAutosaveRunsWaitsAndThenSaves) {
    const fs::path autosaves = folder_.path() / "Autosave";
    auto document = makeDocument(folder_.path(), autosaves);
    const std::uint64_t edited = renameFirstSubpatch(*document, "Saved After The Autosave");
    std::optional<KEResult<void>> autosaved;
    std::optional<KEResult<void>> saved;
    std::optional<KEResult<void>> third;
    bool savingWhenAutosaved = false;
    document->autosave([&](KEResult<void> result) {
        autosaved = result;
        savingWhenAutosaved = document->isSaving();
    });
    ASSERT_TRUE(document->isSaving());
    const fs::path file = folder_.path() / "A.lattix";
    document->save(file, KDocumentTypeZipComposition, KESaveOperation::SaveAs,
                   [&](KEResult<void> result) { saved = result; });
    document->save(folder_.path() / "B.lattix", KDocumentTypeZipComposition, KESaveOperation::SaveAs,
                   [&](KEResult<void> result) { third = result; });
    ASSERT_TRUE(runUntil([&] { return autosaved && saved && third; }));
    EXPECT_TRUE(*autosaved);
    // The waiting save starts as the autosave ends.
    EXPECT_TRUE(savingWhenAutosaved);
    ASSERT_TRUE(*saved) << saved->error().message;
    ASSERT_FALSE(*third);
    EXPECT_EQ(third->error().message, "The document is being saved already.");
    EXPECT_FALSE(fs::exists(folder_.path() / "B.lattix"));
    EXPECT_EQ(document->fileURLPath(), fs::absolute(file));
    EXPECT_FALSE(document->hasUnsavedChanges());

    auto reopened = makeDocument(folder_.path());
    ASSERT_TRUE(openAndWait(*reopened, file));
    EXPECT_EQ(subpatchName(*reopened, edited), "Saved After The Autosave");
}

TEST_F(DocumentTest, ASaveWaitingForTheAutosaveFailsWhenTheDocumentCloses) {
    auto document = makeDocument(folder_.path(), folder_.path() / "Autosave");
    renameFirstSubpatch(*document, "Never Saved");
    std::optional<KEResult<void>> saved;
    document->autosave({});
    document->save(folder_.path() / "A.lattix", KDocumentTypeZipComposition, KESaveOperation::SaveAs,
                   [&](KEResult<void> result) { saved = result; });
    document->close();
    ASSERT_TRUE(runUntil([&] { return saved.has_value(); }));
    ASSERT_FALSE(*saved);
    EXPECT_EQ(saved->error().message, "The document is closed.");
    EXPECT_FALSE(fs::exists(folder_.path() / "A.lattix"));
}

// A root's editor data from another version holds keys this editor does not know: an edit and a save keep
// them as they were read.
TEST_F(DocumentTest, KeysOfTheRootsEditorDataItDoesNotKnowAreSavedAsRead) {
    std::ifstream example(kelvo::testing::sourcePath(KELVO_EXAMPLES_DIR) / "counter_toggle" / "graph");
    std::string graph{std::istreambuf_iterator<char>(example), std::istreambuf_iterator<char>()};
    const std::string root = "    name: Counter and toggle\n    builtin: 0\n";
    ASSERT_NE(graph.find(root), std::string::npos);
    graph.replace(graph.find(root), root.size(),
                  root + "    editorData:\n      gridSpacing: 12\n      panels:\n        inspector: wide\n");
    const fs::path package = folder_.path() / "Future.kelvo";
    fs::create_directories(package);
    std::ofstream(package / "graph") << graph;

    auto document = makeDocument(folder_.path());
    ASSERT_TRUE(openAndWait(*document, package));
    renameFirstSubpatch(*document, "Edited");
    const fs::path saved = folder_.path() / "Saved.kelvo";
    ASSERT_TRUE(saveAndWait(*document, saved, KDocumentTypeComposition, KESaveOperation::SaveAs));

    auto reopened = makeDocument(folder_.path());
    ASSERT_TRUE(openAndWait(*reopened, saved));
    const KEPatchEditorDataRef editorData = reopened->modelController()->root()->editorData();
    ASSERT_TRUE(editorData && editorData->otherEntries());
    using kelvo::engine::Unstructured;
    // The number as the document reader reads one.
    EXPECT_EQ(KEJSONDescription(*editorData->otherEntries()),
              KEJSONDescription(Unstructured(Unstructured::Map{
                  {"gridSpacing", Unstructured(12LL)},
                  {"panels", Unstructured(Unstructured::Map{{"inspector", Unstructured("wide")}})}})));
}

// ======== The system maker a composition belongs to

class SystemMakerLinkTest : public DocumentTest {
  protected:
    void TearDown() override {
        KEDocument::setSystemMakerIdentifierLookup({});
        DocumentTest::TearDown();
    }
    // A document saved as `Kit/Card.kelvo` beside the given items of the folder Kit (names ending in "/"
    // are folders).
    std::shared_ptr<KEDocument> documentBeside(const std::vector<std::string>& items) {
        const fs::path kit = folder_.path() / "Kit";
        fs::create_directories(kit);
        for (const std::string& item : items) {
            if (item.ends_with('/')) {
                fs::create_directories(kit / item);
            } else {
                std::ofstream(kit / item) << "x";
            }
        }
        const fs::path file = kit / "Card.kelvo";
        EXPECT_TRUE(saveExampleAs("counter_toggle", file, KDocumentTypeComposition, folder_.path()));
        auto document = makeDocument(folder_.path());
        EXPECT_TRUE(openAndWait(*document, file));
        return document;
    }
};

TEST_F(SystemMakerLinkTest, TheMakerIsTheFirstMakerFolderBesideTheDocument) {
    const struct {
        std::vector<std::string> items;
        std::optional<std::string> expected;
    } cases[] = {
        {{}, std::nullopt},
        {{"Notes.txt", "Other/"}, std::nullopt},
        {{"Loose.lattix-system-maker"}, std::nullopt}, // a file, not a maker folder
        {{"Buttons.lattix-system-maker/"}, "Buttons.lattix-system-maker"},
        {{"Zed.lattix-system-maker/", "Alpha.lattix-system-maker/"}, "Alpha.lattix-system-maker"},
    };
    for (const auto& entry : cases) {
        fs::remove_all(folder_.path() / "Kit");
        const auto document = documentBeside(entry.items);
        ASSERT_TRUE(document);
        const std::optional<fs::path> maker = document->systemMakerURL();
        EXPECT_EQ(maker ? std::optional(maker->filename().string()) : std::nullopt, entry.expected)
            << testing::PrintToString(entry.items);
        EXPECT_EQ(document->isPartOfSystemMaker(), entry.expected.has_value());
        document->close();
    }
    const auto untitled = makeDocument(folder_.path());
    EXPECT_EQ(untitled->systemMakerURL(), std::nullopt);
    untitled->close();
}

TEST_F(SystemMakerLinkTest, TheIdentifierIsAskedOfTheMakerOnceAndAnEmptyOneIsAskedAgain) {
    const auto document = documentBeside({"Buttons.lattix-system-maker/"});
    std::vector<fs::path> asked;
    std::string answer;
    KEDocument::setSystemMakerIdentifierLookup(
        [&](const fs::path& maker, KEDocument::SystemIdentifierCompletion completion) {
            asked.push_back(maker);
            completion(answer);
        });
    const auto identifier = [&] {
        std::optional<std::optional<std::string>> got;
        document->systemMakerIdentifier([&](std::optional<std::string> value) { got = value; });
        EXPECT_TRUE(got.has_value()) << "answered at once by this lookup";
        return got ? *got : std::nullopt;
    };
    EXPECT_EQ(identifier(), std::optional<std::string>(""));
    EXPECT_EQ(identifier(), std::optional<std::string>(""));
    EXPECT_EQ(asked.size(), 2u) << "an empty identifier is not remembered";
    answer = "com.me.buttons";
    EXPECT_EQ(identifier(), std::optional<std::string>("com.me.buttons"));
    answer = "com.me.changed";
    EXPECT_EQ(identifier(), std::optional<std::string>("com.me.buttons"));
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked.back().filename(), "Buttons.lattix-system-maker");

    // A document of no maker answers none without asking.
    const auto alone = makeDocument(folder_.path());
    std::optional<std::optional<std::string>> got;
    alone->systemMakerIdentifier([&](std::optional<std::string> value) { got = value; });
    ASSERT_TRUE(got.has_value()) << "answered at once";
    EXPECT_EQ(*got, std::nullopt);
    EXPECT_EQ(asked.size(), 3u);
    alone->close();
    document->close();
}

} // namespace
