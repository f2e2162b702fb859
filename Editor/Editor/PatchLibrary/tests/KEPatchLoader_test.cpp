#include "PatchLibrary/KEPatchLoader.h"

#include "Operations/KEPatchUpgrade.h"
#include "PatchLibrary/KEPatchLibrary.h"
#include "PatchLibrary/tests/KEPatchLibraryDocuments.h"
#include "PatchLibrary/tests/KEPatchLibraryTestSupport.h"

#include "Model/KEWireConversions.h"

#include "Base/patch.h"

#include "Outcome/KELog.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>

namespace {

using namespace kelibrarytest;
namespace fs = std::filesystem;

void writeDocument(const fs::path& url, const std::string& graph) {
    ASSERT_TRUE(writeLibraryDocument(url, graph)) << url;
}

// The batches and final completion of one load, as the main queue delivers them.
struct LoadRecord {
    std::vector<KEPatchLoadBatch> batches;
    int finals = 0;
    int batchesBeforeFinal = -1;

    KEPatchLoader::BatchCompletion batch() {
        return [this](KEPatchLoadBatch batch) {
            EXPECT_TRUE(kelvo::dispatch::isMainThread());
            batches.push_back(std::move(batch));
        };
    }
    KEPatchLoader::FinalCompletion final() {
        return [this] {
            ++finals;
            batchesBeforeFinal = static_cast<int>(batches.size());
        };
    }
    std::size_t patchCount() const {
        std::size_t count = 0;
        for (const KEPatchLoadBatch& batch : batches) {
            for (const auto& [source, patches] : batch.patchesBySource) {
                count += patches.size();
            }
        }
        return count;
    }
};

KEPatchLibrarySourceRef folderSource(const std::string& name, const fs::path& folder,
                                     KEPatchLibrarySourceType type = KEPatchLibrarySourceType::Additional) {
    return KEPatchLibrarySource::sourceWithName(name, folder, type);
}

// Runs `load` and waits on the main queue for what it delivers.
KEPatchDirectoryLoad loadFolder(const std::shared_ptr<KEPatchLoader>& loader, const fs::path& folder) {
    std::mutex mutex;
    std::optional<KEPatchDirectoryLoad> result;
    loader->loadPatchDirectory(folder, [&](KEPatchDirectoryLoad loaded) {
        EXPECT_TRUE(KEAssertPatchLoaderConsistencyQueue());
        std::lock_guard lock(mutex);
        result = std::move(loaded);
    });
    drainMainQueueUntil([&] {
        std::lock_guard lock(mutex);
        return result.has_value();
    });
    return result ? std::move(*result) : KEPatchDirectoryLoad{};
}

std::set<std::string> namesOf(const std::vector<KEPatchAndValuesModelRef>& patches) {
    std::set<std::string> names;
    for (const KEPatchAndValuesModelRef& patch : patches) {
        names.insert(patch->patch()->name());
    }
    return names;
}

class KEPatchLoaderTest : public testing::Test {
  protected:
    void SetUp() override {
        // Unpacked archives go to the temporary folder: a private one shows what is left behind.
        const char* previous = std::getenv("TMPDIR");
        previousTemporary_ = previous != nullptr ? std::optional<std::string>(previous) : std::nullopt;
        fs::create_directories(folder_.path() / "tmp");
        setenv("TMPDIR", (folder_.path() / "tmp").c_str(), 1);
    }
    void TearDown() override {
        if (previousTemporary_) {
            setenv("TMPDIR", previousTemporary_->c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
    }
    // Unpacked copies, in the temporary folder or in the program's folder for them there.
    std::size_t leftInTemporaryFolder() const {
        std::size_t count = 0;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder_.path() / "tmp")) {
            count += entry.path().extension() == ".kelvo" ? 1 : 0;
        }
        return count;
    }

    TemporaryFolder folder_;
    std::optional<std::string> previousTemporary_;
};

TEST_F(KEPatchLoaderTest, FindsDocumentsButNotHiddenOrNestedOnes) {
    const fs::path root = folder_.path() / "lib";
    writeDocument(root / "a.kelvo", libraryGraph(11, "A"));
    writeDocument(root / "deeper" / "b.lattix", libraryGraph(12, "B"));
    writeDocument(root / "a.kelvo" / "resources" / "inner.kelvo", libraryGraph(13, "Inner"));
    writeDocument(root / ".hidden.kelvo", libraryGraph(14, "Hidden"));
    writeDocument(root / ".cache" / "c.kelvo", libraryGraph(15, "C"));
    folder_.write("lib/notes.txt", "not a document");
    const auto loader = KEPatchLoader::loaderWithBuiltinSource(nullptr, {}, false);

    std::mutex mutex;
    std::optional<std::vector<fs::path>> found;
    loader->findPatchURLsInDirectory(root, [&](std::vector<fs::path> urls) {
        std::lock_guard lock(mutex);
        found = std::move(urls);
    });
    drainMainQueueUntil([&] {
        std::lock_guard lock(mutex);
        return found.has_value();
    });
    std::set<fs::path> urls(found->begin(), found->end());
    EXPECT_EQ(urls, (std::set<fs::path>{root / "a.kelvo", root / "deeper" / "b.lattix"}));
}

// A folder the walk cannot open (here: its path is longer than the system takes) is skipped; the walk goes
// on with everything else, in the folders above it and beside it.
TEST_F(KEPatchLoaderTest, AFolderThatCannotBeOpenedIsSkippedAndTheWalkGoesOn) {
    const fs::path root = folder_.path() / "lib";
    fs::create_directories(root);
    const std::string name(255, 'n');
    std::set<fs::path> expected;
    fs::path path = root;
    int folder = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(folder, 0);
    // Sixteen folders deep, each name as long as a name can be: the last one's path is too long to open.
    for (int level = 0; level <= 16; ++level) {
        for (int document = 0; document < 6; ++document) {
            const std::string file = "d" + std::to_string(document) + ".kelvo";
            const int made = ::openat(folder, file.c_str(), O_CREAT | O_WRONLY, 0644);
            ASSERT_GE(made, 0) << level;
            ::close(made);
            if (level < 16) {
                expected.insert(path / file);
            }
        }
        if (level == 16) {
            break;
        }
        ASSERT_EQ(::mkdirat(folder, name.c_str(), 0755), 0) << level;
        const int inner = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(folder);
        folder = inner;
        ASSERT_GE(folder, 0) << level;
        path /= name;
    }
    ::close(folder);
    ASSERT_GE(path.string().size(), 4096u);
    const auto loader = KEPatchLoader::loaderWithBuiltinSource(nullptr, {}, false);

    KELogCapture log;
    std::mutex mutex;
    std::optional<std::vector<fs::path>> found;
    loader->findPatchURLsInDirectory(root, [&](std::vector<fs::path> urls) {
        std::lock_guard lock(mutex);
        found = std::move(urls);
    });
    drainMainQueueUntil([&] {
        std::lock_guard lock(mutex);
        return found.has_value();
    });
    EXPECT_EQ(std::set<fs::path>(found->begin(), found->end()), expected);
    EXPECT_EQ(log.count("findPatchURLsInDirectory error"), 1u);
    // The test's folder is removed by relative paths, as it was made.
    const std::string command = "cd " + root.string() + " && rm -rf " + name;
    ASSERT_EQ(std::system(command.c_str()), 0);
}

TEST_F(KEPatchLoaderTest, LoadsAFolderOfRealDocumentsAndLeavesBrokenOnesOut) {
    const fs::path root = folder_.path() / "lib";
    writeDocument(root / "package.kelvo", libraryGraph(21, "Package"));
    writeDocument(root / "zipped.lattix", libraryGraph(22, "Zipped"));
    writeDocument(root / "sub" / "canvas.canvas-kelvo", libraryGraph(23, "Canvas"));
    writeDocument(root / "broken.kelvo", "_version: 112\nroot: [this is not a patch");
    folder_.write("lib/garbage.lattix", "not a zip archive");
    const auto loader = KEPatchLoader::loaderWithBuiltinSource(nullptr, {}, false);

    KELogCapture log;
    const KEPatchDirectoryLoad loaded = loadFolder(loader, root);
    EXPECT_EQ(namesOf(loaded.patches), (std::set<std::string>{"Package", "Zipped", "Canvas"}));
    EXPECT_EQ(loaded.errors.size(), 2u);
    EXPECT_EQ(log.count("Error loading patch"), 2u);
    EXPECT_EQ(loaded.system, nullptr);
    ASSERT_EQ(loaded.documentsByPatch.size(), 3u);
    for (const KEPatchAndValuesModelRef& patch : loaded.patches) {
        const fs::path& document = loaded.documentsByPatch.at(patch);
        EXPECT_EQ(document.parent_path().filename() == "sub" ? "Canvas"
                  : document.stem() == "package"             ? "Package"
                                                             : "Zipped",
                  patch->patch()->name());
        EXPECT_EQ(patch->patch()->prototype(), "local.test." + patch->patch()->name());
        EXPECT_EQ(patch->patch()->subpatches().size(), 1u);
    }
    EXPECT_EQ(leftInTemporaryFolder(), 0u);
}

TEST_F(KEPatchLoaderTest, ManyDocumentsLoadThroughTheBoundedPool) {
    const fs::path root = folder_.path() / "many";
    const int kCount = 3 * static_cast<int>(KEPatchLoader::maxConcurrentDocumentReads()) + 1;
    for (int i = 0; i < kCount; ++i) {
        const std::string number = std::to_string(i);
        writeDocument((root / number).replace_extension(i % 2 ? ".lattix" : ".kelvo"),
                      libraryGraph(100 + static_cast<std::uint64_t>(i), std::string("P").append(number)));
    }
    const auto loader = KEPatchLoader::loaderWithBuiltinSource(nullptr, {}, false);
    const KEPatchDirectoryLoad loaded = loadFolder(loader, root);
    EXPECT_EQ(loaded.patches.size(), static_cast<std::size_t>(kCount));
    EXPECT_TRUE(loaded.errors.empty());
    EXPECT_EQ(leftInTemporaryFolder(), 0u);
}

// The program ends while a large folder loads: from then on no loader starts anything, and the end returns
// once the reads under way are done, before the process's static objects go. The end cannot be taken back,
// so it runs in a child process.
TEST_F(KEPatchLoaderTest, EndingTheProgramStopsTheLoadsAndWaitsForTheReadsUnderWay) {
    const fs::path root = folder_.path() / "many";
    const int kCount = 40 * static_cast<int>(KEPatchLoader::maxConcurrentDocumentReads());
    for (int i = 0; i < kCount; ++i) {
        writeDocument(root / (std::to_string(i) + ".kelvo"),
                      libraryGraph(100 + static_cast<std::uint64_t>(i), "P" + std::to_string(i)));
    }
    // The child starts afresh, its thread pool included.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            auto loader = KEPatchLoader::loaderWithBuiltinSource(nullptr, {}, false);
            std::atomic<int> finished{0};
            std::atomic<bool> folderDone{false};
            for (int i = 0; i < kCount; ++i) {
                loader->deserializeLibraryPatch(
                    root / (std::to_string(i) + ".kelvo"),
                    [&finished](KEResult<KEPatchAndValuesModelRef>) { ++finished; });
            }
            loader->loadPatchDirectory(root, [&folderDone](KEPatchDirectoryLoad) { folderDone = true; });
            loader.reset(); // the work under way holds it
            while (finished.load() == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            const bool ended = KEPatchLoader::endAllLoads(std::chrono::seconds(30));
            const int atEnd = finished.load();
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            const bool quiet = finished.load() == atEnd && !folderDone.load() && atEnd < kCount;
            std::fprintf(stderr, "ended %d quiet %d\n", ended ? 1 : 0, quiet ? 1 : 0);
            std::exit(ended && quiet ? 0 : 1);
        },
        testing::ExitedWithCode(0), "ended 1 quiet 1");
}

TEST_F(KEPatchLoaderTest, AMissingOrEmptyFolderLoadsNothing) {
    const auto loader = KEPatchLoader::loaderWithBuiltinSource(nullptr, {}, false);
    fs::create_directories(folder_.path() / "empty");
    for (const fs::path& folder : {folder_.path() / "missing", folder_.path() / "empty"}) {
        const KEPatchDirectoryLoad loaded = loadFolder(loader, folder);
        EXPECT_TRUE(loaded.patches.empty());
        EXPECT_TRUE(loaded.errors.empty());
    }
}

TEST_F(KEPatchLoaderTest, ASystemBundleFolderBringsItsInformation) {
    const fs::path bundle = folder_.path() / "Buttons.lattix-system";
    folder_.write("Buttons.lattix-system/info.json", R"({"name": "Buttons", "system": "local.test"})");
    writeDocument(bundle / "patches" / "local.test.Primary.lattix", libraryGraph(31, "Primary"));
    const fs::path plain = folder_.path() / "plain";
    folder_.write("plain/info.json", R"({"name": "Not a system"})");

    const KEPatchLibrarySourceRef system = folderSource("Buttons", bundle);
    const KEPatchLibrarySourceRef other = folderSource("plain", plain);
    const auto loader = KEPatchLoader::loaderWithBuiltinSource(nullptr, {system, other}, false);
    LoadRecord record;
    loader->loadOtherSourcesWithCompletion(record.batch(), record.final());
    drainMainQueueUntil([&] { return record.finals == 1; });

    std::map<KEPatchLibrarySourceRef, KESystemInfoModelRef> systems;
    for (const KEPatchLoadBatch& batch : record.batches) {
        systems.insert(batch.systemsBySource.begin(), batch.systemsBySource.end());
    }
    ASSERT_EQ(systems.size(), 1u);
    EXPECT_EQ(systems.at(system)->name(), "Buttons");
    EXPECT_EQ(record.patchCount(), 1u);
}

TEST_F(KEPatchLoaderTest, OtherSourcesArriveOneBatchPerFolderThenTheFinalCompletion) {
    writeDocument(folder_.path() / "one" / "a.kelvo", libraryGraph(41, "A"));
    writeDocument(folder_.path() / "two" / "b.kelvo", libraryGraph(42, "B"));
    writeDocument(folder_.path() / "two" / "c.lattix", libraryGraph(43, "C"));
    writeDocument(folder_.path() / "builtin" / "skipped.kelvo", libraryGraph(44, "Skipped"));
    const KEPatchLibrarySourceRef builtin =
        folderSource("Lattix", folder_.path() / "builtin", KEPatchLibrarySourceType::Builtin);
    const std::vector<KEPatchLibrarySourceRef> sources = {
        builtin, folderSource("one", folder_.path() / "one"), folderSource("two", folder_.path() / "two"),
        folderSource("missing", folder_.path() / "missing")};
    const auto loader = KEPatchLoader::loaderWithBuiltinSource(builtin, sources, false);
    LoadRecord record;
    loader->loadOtherSourcesWithCompletion(record.batch(), record.final());
    drainMainQueueUntil([&] { return record.finals == 1; });

    EXPECT_EQ(record.batches.size(), 3u);
    EXPECT_EQ(record.batchesBeforeFinal, 3);
    std::map<std::string, std::size_t> countBySource;
    for (const KEPatchLoadBatch& batch : record.batches) {
        EXPECT_EQ(batch.patchesBySource.size(), 1u);
        for (const auto& [source, patches] : batch.patchesBySource) {
            countBySource[source->localizedName()] += patches.size();
        }
    }
    EXPECT_EQ(countBySource, (std::map<std::string, std::size_t>{{"missing", 0}, {"one", 1}, {"two", 2}}));
}

TEST_F(KEPatchLoaderTest, ABuiltinsOnlyLoadIsOneBatchWithTheEnginesPrototypesAndTheBuiltinFolder) {
    writeDocument(folder_.path() / "builtin" / "a.kelvo", libraryGraph(51, "A"));
    writeDocument(folder_.path() / "builtin" / "b.lattix", libraryGraph(52, "B"));
    writeDocument(folder_.path() / "other" / "c.kelvo", libraryGraph(53, "C"));
    const KEPatchLibrarySourceRef builtin =
        folderSource("Lattix", folder_.path() / "builtin", KEPatchLibrarySourceType::Builtin);
    const auto loader = KEPatchLoader::loaderWithBuiltinSource(
        builtin, {builtin, folderSource("other", folder_.path() / "other")}, false);
    LoadRecord record;
    loader->loadBuiltinsWithCompletion(record.batch());
    drainMainQueueUntil([&] { return !record.batches.empty(); });
    for (int i = 0; i < 20; ++i) {
        kelvo::dispatch::mainQueue().drain();
    }

    ASSERT_EQ(record.batches.size(), 1u);
    const KEPatchLoadBatch& batch = record.batches.front();
    ASSERT_EQ(batch.patchesBySource.size(), 1u);
    const std::vector<KEPatchAndValuesModelRef>& patches = batch.patchesBySource.at(builtin);
    EXPECT_GT(patches.size(), 100u);
    const std::set<std::string> names = namesOf(patches);
    EXPECT_TRUE(names.contains("A"));
    EXPECT_TRUE(names.contains("B"));
    EXPECT_FALSE(names.contains("C"));
    EXPECT_EQ(batch.documentsByPatch.size(), 2u);
    EXPECT_EQ(record.finals, 0);
}

TEST_F(KEPatchLoaderTest, DuplicateIdentifiersAreDroppedUnlessAllowed) {
    writeDocument(folder_.path() / "one" / "first.kelvo", libraryGraph(61, "First"));
    writeDocument(folder_.path() / "two" / "second.lattix", libraryGraph(61, "Second"));
    for (const bool allowDuplicates : {false, true}) {
        SCOPED_TRACE(allowDuplicates);
        const std::vector<KEPatchLibrarySourceRef> sources = {folderSource("one", folder_.path() / "one"),
                                                              folderSource("two", folder_.path() / "two")};
        const auto loader = KEPatchLoader::loaderWithBuiltinSource(nullptr, sources, allowDuplicates);
        KELogCapture log;
        LoadRecord record;
        loader->loadOtherSourcesWithCompletion(record.batch(), record.final());
        drainMainQueueUntil([&] { return record.finals == 1; });
        EXPECT_EQ(record.patchCount(), allowDuplicates ? 2u : 1u);
        EXPECT_EQ(log.count("Duplicate patches found with same identifier: 61"), allowDuplicates ? 0u : 1u);
    }
}

TEST_F(KEPatchLoaderTest, TheBuiltinsBringRoundedRectanglesAndOvalsMadeOfTheEnginesKinds) {
    const KEPatchLibrarySourceRef builtin =
        KEPatchLibrarySource::sourceWithName("Lattix", std::nullopt, KEPatchLibrarySourceType::Builtin);
    const auto loader = KEPatchLoader::loaderWithBuiltinSource(builtin, {}, false);
    LoadRecord record;
    loader->loadBuiltinsWithCompletion(record.batch());
    drainMainQueueUntil([&] { return !record.batches.empty(); });
    ASSERT_EQ(record.batches.size(), 1u);
    const std::vector<KEPatchAndValuesModelRef>& patches = record.batches.front().patchesBySource.at(builtin);
    const auto withPrototype = [&](const std::string& prototype) {
        std::vector<KEPatchAndValuesModelRef> found;
        for (const KEPatchAndValuesModelRef& patch : patches) {
            if (patch->patch()->prototype() == prototype) {
                found.push_back(patch);
            }
        }
        return found;
    };
    const std::vector<KEPatchAndValuesModelRef> groups = withPrototype("builtin.layer.layer");
    ASSERT_FALSE(groups.empty());

    struct Row {
        std::string prototype;
        std::string outline;
        std::set<std::uint64_t> tags;
    };
    const std::set<std::uint64_t> rectangleTags = {1, 2, 3, 4, 5, 6, 7, 13, 14, 18, 20, 160, 161, 162, 163};
    std::set<std::uint64_t> roundedTags = rectangleTags;
    roundedTags.insert(25);
    for (const Row& row : {Row{"builtin.layer.roundRect", "builtin.shape.roundRect", roundedTags},
                           Row{"builtin.layer.ellipse", "builtin.shape.ellipse", rectangleTags}}) {
        SCOPED_TRACE(row.prototype);
        const std::vector<KEPatchAndValuesModelRef> found = withPrototype(row.prototype);
        ASSERT_EQ(found.size(), 1u);
        const KEPatchModelRef& patch = found.front()->patch();
        EXPECT_TRUE(patch->isLayer());
        // A group layer with patches of its own is what the engine shows as a component.
        EXPECT_EQ(patch->builtin(), groups.front()->patch()->builtin());
        std::set<std::uint64_t> tags;
        for (const KEPortModelRef& port : patch->inputs()) {
            EXPECT_TRUE(tags.insert(port->tag()).second) << "tag " << port->tag() << " twice";
        }
        EXPECT_EQ(tags, row.tags);
        // Every wire has both ends, and no identifier is used twice.
        std::vector<KEError> errors;
        EXPECT_EQ(found.front()->validatedModelWithErrors(&errors), found.front());
        EXPECT_TRUE(errors.empty());
        // A placed copy, renamed as an import names it, is up to date: opening its document replaces nothing.
        const KEPatchModelRef placed =
            found.front()->copyByChangingAllIdentifiersRecursively()->patch()->modelByChangingName("Badge");
        EXPECT_FALSE(KEPatchUpgrade::needsUpgrade(*placed, patch));

        // Its one top layer is a group holding a shape layer, whose Shape comes from the outline patch.
        ASSERT_TRUE(patch->layerHierarchy());
        ASSERT_EQ(patch->layerHierarchy()->sublayers().size(), 1u);
        const KELayerHierarchyModelRef& top = patch->layerHierarchy()->sublayers().front();
        const KEPatchModelRef group = patch->findPatchWithIdentifier(top->identifier());
        ASSERT_TRUE(group);
        EXPECT_EQ(group->prototype(), "builtin.layer.layer");
        ASSERT_EQ(top->sublayers().size(), 1u);
        const KEPatchModelRef shape = patch->findPatchWithIdentifier(top->sublayers().front()->identifier());
        ASSERT_TRUE(shape);
        EXPECT_EQ(shape->prototype(), "builtin.layer.shape");
        const auto feeding = patch->findConnectionToInputPort(shape->findInputPortWithTag(10)->identifier());
        ASSERT_TRUE(feeding);
        const KEPatchModelRef outline = patch->findPatchWithIdentifier(feeding->fromPatch());
        ASSERT_TRUE(outline);
        EXPECT_EQ(outline->prototype(), row.outline);
    }
}

// Media put into the graph become these constants: each the engine's pass-through of its type (which gives
// a media value on unchanged) under the library's own prototype, hidden in the picker and without the
// pass-through's hotkey.
TEST_F(KEPatchLoaderTest, TheBuiltinsBringAConstantPatchForEachMediaKind) {
    const KEPatchLibrarySourceRef builtin =
        KEPatchLibrarySource::sourceWithName("Lattix", std::nullopt, KEPatchLibrarySourceType::Builtin);
    const auto loader = KEPatchLoader::loaderWithBuiltinSource(builtin, {}, false);
    LoadRecord record;
    loader->loadBuiltinsWithCompletion(record.batch());
    drainMainQueueUntil([&] { return !record.batches.empty(); });
    ASSERT_EQ(record.batches.size(), 1u);
    KEPatchLibrary library;
    library.startRegisterLibraryPatchGroup();
    for (const KEPatchAndValuesModelRef& patch : record.batches.front().patchesBySource.at(builtin)) {
        library.registerLibraryPatch(patch, nullptr, nullptr, builtin);
    }
    library.endRegisterLibraryPatchGroup();
    const KEPatchAndValuesModelRef splitter = library.defaultPrototypeWithKey("builtin.splitter");
    ASSERT_TRUE(splitter);

    struct Row {
        const char* prototype;
        const char* name;
        KEValueType type;
    };
    for (const Row& row : {Row{"builtin.image", "Image", KEValueType::Image},
                           Row{"builtin.video", "Video", KEValueType::Video},
                           Row{"builtin.sound", "Sound", KEValueType::Sound}}) {
        SCOPED_TRACE(row.prototype);
        const KEPatchAndValuesModelRef entry = library.defaultPrototypeWithKey(row.prototype);
        ASSERT_TRUE(entry);
        const KEPatchModelRef& patch = entry->patch();
        EXPECT_FALSE(patch->isLayer());
        EXPECT_EQ(patch->name(), row.name);
        EXPECT_EQ(patch->builtin(), splitter->patch()->builtin());
        ASSERT_EQ(patch->inputs().size(), 1u);
        ASSERT_EQ(patch->outputs().size(), 1u);
        EXPECT_EQ(patch->inputs().front()->typeInfo()->type(), row.type);
        EXPECT_EQ(patch->outputs().front()->typeInfo()->type(), row.type);
        EXPECT_TRUE(entry->values().empty());
        const auto infos = library.libraryPatchInfos();
        const auto info = std::find_if(infos.begin(), infos.end(), [&](const KEPatchLibraryInfoRef& candidate) {
            return candidate->prototype() == row.prototype;
        });
        ASSERT_NE(info, infos.end());
        EXPECT_EQ((*info)->tags(), std::vector<std::string>{"hidden"});
        EXPECT_FALSE((*info)->shortcutString().has_value());
    }
    // The pass-through's hotkey still inserts the pass-through.
    const KEPatchAndValuesModelRef byHotkey = library.patchForHotkey("s", nullptr);
    ASSERT_TRUE(byHotkey);
    EXPECT_EQ(byHotkey->patch()->prototype(), "builtin.splitter");
}

// Saving keeps a patch in the document's form, and opening reads it back from there: a placed copy of any
// builtin entry, the shipped layers made in the editor among them, read back that way is no older than
// the library, so no upgrade is offered for it.
TEST_F(KEPatchLoaderTest, EveryBuiltinReadBackFromTheDocumentFormIsUpToDate) {
    const KEPatchLibrarySourceRef builtin =
        KEPatchLibrarySource::sourceWithName("Lattix", std::nullopt, KEPatchLibrarySourceType::Builtin);
    const auto loader = KEPatchLoader::loaderWithBuiltinSource(builtin, {}, false);
    LoadRecord record;
    loader->loadBuiltinsWithCompletion(record.batch());
    drainMainQueueUntil([&] { return !record.batches.empty(); });
    ASSERT_EQ(record.batches.size(), 1u);
    const std::vector<KEPatchAndValuesModelRef>& patches = record.batches.front().patchesBySource.at(builtin);
    ASSERT_FALSE(patches.empty());
    std::size_t shipped = 0;
    for (const KEPatchAndValuesModelRef& entry : patches) {
        const KEPatchModelRef& library = entry->patch();
        SCOPED_TRACE(library->prototype());
        shipped += library->prototype() == "builtin.layer.ellipse" ||
                   library->prototype() == "builtin.layer.roundRect";
        const KEPatchModelRef placed = entry->copyByChangingAllIdentifiersRecursively()->patch();
        const KEPatchModelRef read = kelvo::patchModelFromWirePatch(kelvo::wirePatchFromPatchModel(*placed));
        ASSERT_TRUE(read);
        EXPECT_FALSE(KEPatchUpgrade::needsUpgrade(*read, library));
    }
    EXPECT_EQ(shipped, 2u);
}

TEST_F(KEPatchLoaderTest, EveryBuiltinKindHasAShippedDescription) {
    const KEPatchLibrarySourceRef builtin =
        KEPatchLibrarySource::sourceWithName("Lattix", std::nullopt, KEPatchLibrarySourceType::Builtin);
    const auto loader = KEPatchLoader::loaderWithBuiltinSource(builtin, {}, false);
    std::mutex mutex;
    std::optional<KEPatchDescriptions> descriptions;
    loader->loadPatchDescriptionsWithCompletion([&](KEPatchDescriptions loaded) {
        std::lock_guard lock(mutex);
        descriptions = std::move(loaded);
    });
    LoadRecord record;
    loader->loadBuiltinsWithCompletion(record.batch());
    drainMainQueueUntil([&] {
        std::lock_guard lock(mutex);
        return descriptions.has_value() && !record.batches.empty();
    });
    ASSERT_EQ(record.batches.size(), 1u);

    // Registered with the descriptions, every builtin patch takes its "about" from the file.
    KEPatchLibrary library;
    library.startRegisterLibraryPatchGroup();
    for (const KEPatchAndValuesModelRef& patch : record.batches.front().patchesBySource.at(builtin)) {
        library.registerLibraryPatch(patch, nullptr, &*descriptions, builtin);
    }
    library.endRegisterLibraryPatchGroup();
    ASSERT_GT(library.libraryPatchInfos().size(), 100u);
    std::vector<std::string> undescribed;
    for (const KEPatchLibraryInfoRef& info : library.libraryPatchInfos()) {
        const std::array<std::string, 4> keys = {info->prototype(), "builtin." + info->prototype(),
                                                 "lattix." + info->prototype(), "ov." + info->prototype()};
        const bool described = std::any_of(keys.begin(), keys.end(), [&](const std::string& key) {
            const auto found = descriptions->find(key);
            return found != descriptions->end() && found->second.mapPtr() != nullptr &&
                   found->second.mapPtr()->contains("desc") &&
                   info->about() == found->second.mapPtr()->at("desc").asString();
        });
        if (!described) {
            undescribed.push_back(info->prototype() + " (" + info->name() + ")");
        }
    }
    EXPECT_TRUE(undescribed.empty()) << testing::PrintToString(undescribed);
}

} // namespace
