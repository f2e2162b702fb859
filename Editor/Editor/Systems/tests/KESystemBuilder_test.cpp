// The builder end to end: maker documents saved from an example composition, loaded as the maker's
// controller loads them, built into a bundle in a temporary folder, and the bundle read back with the patch
// loader and the patch library.

#include "Systems/KESystemBuilder.h"

#include "Systems/KESystemFormats.h"
#include "Systems/tests/KESystemTestSupport.h"

#include "Document/tests/KEDocumentTestSupport.h"
#include "Editor/tests/KEEditorTestSupport.h"
#include "Model/KELayerHierarchyModel.h"
#include "Model/KEResourceInfo.h"
#include "PatchLibrary/KESharedPatchLibrary.h"
#include "Model/tests/KEModelTestSupport.h"
#include "PatchLibrary/KEPatchExporter.h"
#include "PatchLibrary/KEPatchLibrary.h"
#include "PatchLibrary/KEPatchLibraryInfo.h"
#include "PatchLibrary/KEPatchLibrarySource.h"
#include "PatchLibrary/KEPatchLoader.h"

#include "Docstore/KDocument.h"
#include "Outcome/KELog.h"

#include "tree_paths.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

namespace {

namespace fs = std::filesystem;
using kedocumenttest::runUntil;
using kedocumenttest::TemporaryFolder;

using Report = std::pair<std::string, KESystemBuilderLogLevel>;

using kesystemtest::snapshot;

// Everything in `folder` whose name starts with a dot: what a build could leave behind.
std::vector<std::string> hiddenEntries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with('.')) {
            names.push_back(entry.path().filename().string());
        }
    }
    return names;
}

struct Build {
    std::vector<double> progress;
    std::vector<Report> reports;
    std::optional<std::optional<KEError>> completion;
    bool offMainThread = false;
};

class SystemBuilderTest : public testing::Test {
  protected:
    // A maker document: the example composition with two of its unconnected top-level patches grouped into
    // one patch named `name` whose prototype is `prototype`. The group's identifier.
    std::uint64_t saveMakerDocument(const fs::path& file, const std::string& name,
                                    const std::string& prototype) {
        fs::create_directories(folder_.path() / "document-temporary");
        fs::create_directories(file.parent_path());
        auto document = kedocumenttest::makeDocument(folder_.path() / "document-temporary");
        if (!document) {
            return 0;
        }
        EXPECT_TRUE(kedocumenttest::openAndWait(*document, kelvo::testing::sourcePath(KELVO_EXAMPLES_DIR) /
                                                               "math_and_text"));
        const KEPatchModelRef root = document->modelController()->root();
        KEIdentifierSet connected;
        for (const KEConnectionModel& connection : root->connections()) {
            connected.insert(connection.fromPatch());
            connected.insert(connection.toPatch());
        }
        KEPatchList grouped;
        KEPatchList rest;
        for (const KEPatchModelRef& patch : root->subpatches()) {
            (grouped.size() < 2 && !connected.contains(patch->identifier()) ? grouped : rest)
                .push_back(patch);
        }
        EXPECT_EQ(grouped.size(), 2u);
        const std::uint64_t identifier = KEIdentifierCreate();
        rest.push_back(kemodeltest::makePatch(
            {.identifier = identifier, .prototype = prototype, .name = name, .subpatches = grouped}));
        document->modelController()->updatePatch(root->modelByChangingSubpatches(rest));
        kelvo::dispatch::mainQueue().drain();
        EXPECT_TRUE(kedocumenttest::saveAndWait(*document, file, KDocumentTypeZipComposition,
                                                KESaveOperation::SaveAs));
        return identifier;
    }

    // The document's root as the maker's controller has it: read by the patch loader.
    KEPatchAndValuesModelRef loadRoot(const fs::path& file) {
        const auto loader = KEPatchLoader::loaderWithBuiltinSource(nullptr, {}, true);
        const std::optional<KEResult<KEPatchAndValuesModelRef>> loaded =
            answerOf<KEResult<KEPatchAndValuesModelRef>>(
                [&](auto done) { loader->deserializeLibraryPatch(file, done); });
        EXPECT_TRUE(loaded && *loaded) << (loaded && !*loaded ? loaded->error().message : "no answer");
        return loaded && *loaded ? loaded->value() : nullptr;
    }

    KESystemMakerModelRef maker(KESystemMakerComponentList components, KESystemIconsByScale icons = {}) {
        return KESystemMakerModel::newWithSystemInfo(
            KESystemInfoModel::newWithName("Test Buttons", "Buttons to try", "Tess", "2.0", "com.test",
                                           std::move(icons)),
            {}, std::move(components));
    }

    // Runs one build to its completion.
    Build build(const std::shared_ptr<KESystemBuilder>& builder, const fs::path& destination,
                std::function<void(const Report&)> onReport = {}) {
        auto result = std::make_shared<Build>();
        builder->packageSystemAndWriteToURL(
            destination,
            [result](double fraction) {
                result->offMainThread |= !kelvo::dispatch::isMainThread();
                result->progress.push_back(fraction);
            },
            [result, onReport](const std::string& message, KESystemBuilderLogLevel level) {
                result->offMainThread |= !kelvo::dispatch::isMainThread();
                result->reports.emplace_back(message, level);
                if (onReport) {
                    onReport(result->reports.back());
                }
            },
            [result](std::optional<KEError> error) {
                result->offMainThread |= !kelvo::dispatch::isMainThread();
                result->completion = std::move(error);
            });
        EXPECT_TRUE(runUntil([&] { return result->completion.has_value(); }, std::chrono::seconds(120)));
        return *result;
    }

    // The bundle's patches with the system information the loader found for them.
    KEPatchDirectoryLoad loadBundle(const fs::path& bundle) {
        const auto loader = KEPatchLoader::loaderWithBuiltinSource(nullptr, {}, true);
        std::optional<KEPatchDirectoryLoad> loaded =
            answerOf<KEPatchDirectoryLoad>([&](auto done) { loader->loadPatchDirectory(bundle, done); });
        return loaded ? std::move(*loaded) : KEPatchDirectoryLoad{};
    }

    // Starts `ask` with a completion that may come on any thread and waits, running the main thread, for
    // its answer.
    template <class T>
    static std::optional<T> answerOf(const std::function<void(std::function<void(T)>)>& ask) {
        auto answer = std::make_shared<std::pair<std::mutex, std::optional<T>>>();
        ask([answer](T value) {
            const std::lock_guard lock(answer->first);
            answer->second = std::move(value);
        });
        EXPECT_TRUE(runUntil([&] {
            const std::lock_guard lock(answer->first);
            return answer->second.has_value();
        }));
        const std::lock_guard lock(answer->first);
        return std::move(answer->second);
    }

    TemporaryFolder folder_;
};

Report report(const std::string& message, KESystemBuilderLogLevel level) {
    return {message, level};
}

constexpr auto kInProgress = KESystemBuilderLogLevel::InProgress;
constexpr auto kWarning = KESystemBuilderLogLevel::Warning;
constexpr auto kComplete = KESystemBuilderLogLevel::Complete;
constexpr auto kError = KESystemBuilderLogLevel::Error;
constexpr auto kSucceeded = KESystemBuilderLogLevel::Succeeded;

const std::vector<Report> kMetadataAndIcons = {
    report("Writing Metadata", kInProgress),
    report("Writing Metadata", kSucceeded),
    report("Exporting Icons", kInProgress),
    report("Exporting Icons", kSucceeded),
};

std::vector<Report> reports(std::vector<Report> steps) {
    std::vector<Report> all = kMetadataAndIcons;
    all.insert(all.end(), steps.begin(), steps.end());
    return all;
}

TEST_F(SystemBuilderTest, ComponentsThatAreNotExportedOrNotLoadedMakeNoPatchFiles) {
    auto bitmap = std::make_shared<KEImageBitmap>();
    bitmap->width = bitmap->height = 20;
    bitmap->pixels.assign(400, 0xFF112233u);
    const std::string pdf = "%PDF-1.4\n";
    const KESystemMakerModelRef model = maker(
        {KESystemMakerComponentModel::modelWithIdentifier(5, "Hidden", folder_.path() / "Kept.lattix", false),
         KESystemMakerComponentModel::modelWithIdentifier(6, "Lost", folder_.path() / "Gone.lattix", true)},
        {{"@1x", KEImage::imageWithBitmap(bitmap, nullptr, 20, 20, 1)},
         {"-large@1x",
          KEImage::imageWithEncodedData(std::make_shared<const KEData>(pdf.begin(), pdf.end()), 40, 40, 1)}});
    const fs::path destination = folder_.path() / "out" / "Buttons.lattix-system";
    fs::create_directories(destination / "patches");
    std::ofstream(destination / "patches" / "old.lattix") << "from an earlier build";

    // The folder the bundle is assembled in is private while the build runs.
    const auto builder = KESystemBuilder::initWithSystemMaker(model, folder_.path() / "cache", {});
    std::optional<fs::perms> assembling;
    const Build result = build(builder, destination, [&](const Report&) {
        if (!assembling) {
            assembling = fs::status(builder->temporaryFolder()).permissions();
        }
    });
    ASSERT_TRUE(assembling);
    EXPECT_EQ(*assembling, fs::perms::owner_all);
    EXPECT_EQ(builder->temporaryFolder().parent_path(), destination.parent_path());
    EXPECT_FALSE(fs::exists(builder->temporaryFolder()));
    EXPECT_EQ(result.reports, reports({report("Exporting Lost...", kInProgress),
                                       report("Failed to find maker document Gone.lattix.", kWarning),
                                       report("Export Complete!", kComplete)}));
    ASSERT_TRUE(result.completion);
    EXPECT_EQ(*result.completion, std::nullopt);
    EXPECT_FALSE(result.offMainThread);

    // The earlier bundle is gone whole; the vector icon keeps its key without a file.
    const std::map<std::string, std::string> files = snapshot(destination);
    EXPECT_EQ(files.size(), 4u) << testing::PrintToString(files);
    EXPECT_EQ(files.at("patches"), "<dir>");
    EXPECT_EQ(files.at("icons"), "<dir>");
    EXPECT_TRUE(files.contains("icons/icon.png"));
    const std::string info = files.at("info.json");
    EXPECT_EQ(info.find('\n'), std::string::npos) << "compact JSON";
    EXPECT_EQ(nlohmann::json::parse(info)["icons"], nlohmann::json::parse(R"({"@1x": "icon.png",
        "-large@1x": "icon-large.png"})"));
    EXPECT_TRUE(hiddenEntries(destination.parent_path()).empty());
    const KEResult<KESystemModelRef> bundle = KESystemFormats::readSystemBundle(destination);
    ASSERT_TRUE(bundle);
    ASSERT_NE(bundle.value()->info(), nullptr);
    EXPECT_EQ(bundle.value()->info()->name(), "Test Buttons");
}

TEST_F(SystemBuilderTest, ABuiltSystemLoadsAsALibraryUnderItsNameWithFreshIdentifiers) {
    const fs::path document = folder_.path() / "makers" / "Buttons.lattix";
    const std::uint64_t group = saveMakerDocument(document, "Button", "com.test.Button");
    const KEPatchAndValuesModelRef root = loadRoot(document);
    ASSERT_NE(root, nullptr);
    ASSERT_NE(root->patch()->findPatchRecursivelyWithIdentifier(group), nullptr);
    const KESystemMakerModelRef model =
        maker({KESystemMakerComponentModel::modelWithIdentifier(group, "Button", document, true)});

    std::vector<std::uint64_t> identifiers;
    for (const char* name : {"First.lattix-system", "Second.lattix-system"}) {
        SCOPED_TRACE(name);
        const fs::path destination = folder_.path() / "out" / name;
        fs::create_directories(destination.parent_path());
        const Build result =
            build(KESystemBuilder::initWithSystemMaker(model, folder_.path() / "cache", {{document, root}}),
                  destination);
        EXPECT_EQ(result.reports,
                  reports({report("Exporting Button...", kInProgress), report("Exported Button", kSucceeded),
                           report("Export Complete!", kComplete)}));
        ASSERT_TRUE(result.completion);
        EXPECT_EQ(*result.completion, std::nullopt);
        EXPECT_TRUE(fs::is_regular_file(destination / "patches" / "com.test.Button.lattix"));
        EXPECT_FALSE(result.offMainThread);
        // The steps done so far, as a growing fraction, until the build completes.
        ASSERT_FALSE(result.progress.empty());
        EXPECT_TRUE(std::is_sorted(result.progress.begin(), result.progress.end()));
        EXPECT_GT(result.progress.front(), 0.0);
        EXPECT_LE(result.progress.back(), 1.0);

        KEPatchDirectoryLoad loaded = loadBundle(destination);
        EXPECT_TRUE(loaded.errors.empty());
        ASSERT_NE(loaded.system, nullptr);
        EXPECT_EQ(loaded.system->name(), "Test Buttons");
        ASSERT_EQ(loaded.patches.size(), 1u);
        const KEPatchAndValuesModelRef& patch = loaded.patches.front();
        EXPECT_EQ(patch->patch()->prototype(), "com.test.Button");
        EXPECT_EQ(patch->patch()->name(), "Button");
        identifiers.push_back(patch->patch()->identifier());

        KEPatchLibrary library;
        library.registerLibraryPatch(
            patch, loaded.system, nullptr,
            KEPatchLibrarySource::sourceWithName(name, destination, KEPatchLibrarySourceType::Additional));
        ASSERT_NE(library.systemLookup(), nullptr);
        EXPECT_EQ(library.systemLookup()->componentCategoryForPrototype("com.test.Button"), "Test Buttons");
        EXPECT_EQ(library.systemLookup()->componentCategoryForPrototype("builtin.math.add"), std::nullopt);
        const std::vector<KEPatchLibraryInfoRef> found =
            library.patchInfosForSearch("Butt", KEPatchType::Patch, "");
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found.front()->prototype(), "com.test.Button");
    }
    ASSERT_EQ(identifiers.size(), 2u);
    EXPECT_NE(identifiers[0], identifiers[1]);
    EXPECT_NE(identifiers[0], group);
    EXPECT_NE(identifiers[1], group);
}

TEST_F(SystemBuilderTest, TwoComponentsWithOnePrototypeLeaveTheLaterOne) {
    const fs::path first = folder_.path() / "makers" / "First.lattix";
    const fs::path second = folder_.path() / "makers" / "Second.lattix";
    const std::uint64_t a = saveMakerDocument(first, "A", "com.test.Shared");
    const std::uint64_t b = saveMakerDocument(second, "B", "com.test.Shared");
    const KESystemMakerModelRef model =
        maker({KESystemMakerComponentModel::modelWithIdentifier(a, "A", first, true),
               KESystemMakerComponentModel::modelWithIdentifier(b, "B", second, true)});
    const fs::path destination = folder_.path() / "Shared.lattix-system";
    const Build result =
        build(KESystemBuilder::initWithSystemMaker(model, folder_.path() / "cache",
                                                   {{first, loadRoot(first)}, {second, loadRoot(second)}}),
              destination);
    EXPECT_EQ(
        result.reports,
        reports({report("Exporting A...", kInProgress), report("Exported A", kSucceeded),
                 report("Exporting B...", kInProgress),
                 report("Component B has already been exported. It will be replaced with the version from "
                        "Second.lattix.",
                        kWarning),
                 report("Exported B", kSucceeded), report("Export Complete!", kComplete)}));
    ASSERT_TRUE(result.completion);
    EXPECT_EQ(*result.completion, std::nullopt);
    KEPatchDirectoryLoad loaded = loadBundle(destination);
    ASSERT_EQ(loaded.patches.size(), 1u);
    EXPECT_EQ(loaded.patches.front()->patch()->name(), "B");
}

// ======== A component with an image, from the maker document to the pixels

// The resource files of a loaded patch that are missing.
std::vector<std::string> missingResourceFiles(const KEPatchAndValuesModel& model) {
    std::vector<std::string> missing;
    for (const KEResourceInfoRef& info : model.resources() ? *model.resources() : std::vector<KEResourceInfoRef>{}) {
        const std::optional<std::string> file = info->URLForType(KEResourceURLType::File);
        if (!file || !fs::is_regular_file(*file)) {
            missing.push_back(file.value_or(info->name().value_or("?")));
        }
    }
    return missing;
}

std::size_t resourceCount(const KEPatchAndValuesModel& model) {
    return model.resources() ? model.resources()->size() : 0;
}

class SystemComponentImageTest : public SystemBuilderTest {
  protected:
    // A maker document: the layer_geometry example with its image layer "Photo" moved, centred, into a
    // component "Photo" (prototype com.test.Photo) at the top of the layer list; saved as an archive.
    std::uint64_t savePhotoComponentDocument(const fs::path& file) {
        fs::create_directories(folder_.path() / "document-temporary");
        fs::create_directories(file.parent_path());
        auto document = kedocumenttest::makeDocument(folder_.path() / "document-temporary");
        EXPECT_TRUE(document);
        if (!document) {
            return 0;
        }
        EXPECT_TRUE(kedocumenttest::openAndWait(*document, kelvo::testing::sourcePath(KELVO_EXAMPLES_DIR) /
                                                               "layer_geometry"));
        const KEPatchModelRef root = document->modelController()->root();
        KEPatchModelRef photo;
        KEPatchList rest;
        for (const KEPatchModelRef& patch : root->subpatches()) {
            if (patch->prototype() == "builtin.layer.image" && !photo) {
                photo = patch;
            } else {
                rest.push_back(patch);
            }
        }
        EXPECT_TRUE(photo);
        if (!photo || !root->layerHierarchy()) {
            return 0;
        }
        const std::uint64_t layer = photo->identifier();
        const std::uint64_t identifier = KEIdentifierCreate();
        rest.push_back(kemodeltest::makePatch(
            {.identifier = identifier,
             .prototype = "com.test.Photo",
             .type = KEPatchType::Layer,
             .name = "Photo",
             .subpatches = {photo},
             .layerHierarchy = KELayerHierarchyModel::modelWithIdentifier(
                 0, KELayerHierarchyList{KELayerHierarchyModel::modelWithIdentifier(layer, std::nullopt, std::nullopt)},
                 std::nullopt)}));
        const KELayerHierarchyModelRef remaining = root->layerHierarchy()->hierarchyByRemovingWithTest(
            [&](const KELayerHierarchyModel& node) { return node.identifier() == layer; });
        KELayerHierarchyList top{KELayerHierarchyModel::modelWithIdentifier(identifier, std::nullopt, std::nullopt)};
        if (remaining) {
            top.insert(top.end(), remaining->sublayers().begin(), remaining->sublayers().end());
        }
        document->modelController()->updatePatch(root->modelByChangingSubpatches(rest)->modelByUpdatingLayerHierarchy(
            KELayerHierarchyModel::modelWithIdentifier(0, top, remaining ? std::optional(remaining->maskedLayers()) : std::nullopt)));
        if (const KEPortModelRef position = photo->findInputPortWithTag(2)) {
            document->modelController()->setValue(KEValue::valueWithFloatVec3({0, 0, 0}), position->identifier());
        }
        kelvo::dispatch::mainQueue().drain();
        EXPECT_TRUE(kedocumenttest::saveAndWait(*document, file, KDocumentTypeZipComposition, KESaveOperation::SaveAs));
        document->close();
        return identifier;
    }
};

// Every patch of a built system is read from an archive; the image of a component has to outlive that
// read, through the build, the install and an editor's insertion into a document.
TEST_F(SystemComponentImageTest, AComponentsImageIsBuiltInstalledAndInserted) {
    keeditortest::processFolder();
    kelvo::dispatch::bindMainQueueToQt();
    const fs::path makerDocument = folder_.path() / "makers" / "Photos.lattix";
    const std::uint64_t component = savePhotoComponentDocument(makerDocument);
    ASSERT_NE(component, 0u);

    // Read as the maker reads it: the archive unpacked, its image still there after the read.
    const KEPatchAndValuesModelRef root = loadRoot(makerDocument);
    ASSERT_TRUE(root);
    ASSERT_EQ(resourceCount(*root), 1u);
    EXPECT_EQ(missingResourceFiles(*root), std::vector<std::string>{});

    // Built, with a cache folder as the maker's controller gives the builder.
    const fs::path bundle = folder_.path() / "out" / "Photos.lattix-system";
    fs::create_directories(bundle.parent_path());
    fs::create_directories(folder_.path() / "cache");
    const Build result = build(
        KESystemBuilder::initWithSystemMaker(maker({KESystemMakerComponentModel::modelWithIdentifier(component, "Photo", makerDocument, true)}),
                                             folder_.path() / "cache", {{makerDocument, root}}),
        bundle);
    ASSERT_TRUE(result.completion);
    EXPECT_EQ(*result.completion, std::nullopt);
    const KEPatchDirectoryLoad built = loadBundle(bundle);
    ASSERT_EQ(built.patches.size(), 1u);
    EXPECT_EQ(resourceCount(*built.patches.front()), 1u) << "the built component lost its image";
    EXPECT_EQ(missingResourceFiles(*built.patches.front()), std::vector<std::string>{});

    // Installed where it lies, as the system window does, then inserted into a new document's editor,
    // which loads the system's patches when it opens.
    KESharedPatchLibrary::sharedLibrary().addSourceWithBaseURL(bundle);
    fs::create_directories(folder_.path() / "editor-temporary");
    const std::shared_ptr<KEDocument> document = kedocumenttest::makeDocument(folder_.path() / "editor-temporary");
    ASSERT_TRUE(document);
    auto editor = std::make_unique<KEEditorViewController>(document);
    editor->setAwaitingDocumentLoading(false);
    ASSERT_TRUE(runUntil([&] { return editor->isReady() && editor->upgradeCheckDone(); }, std::chrono::seconds(60)));
    if (const QPointer<QMessageBox> offer = editor->patchUpgradeController().sheet()) {
        offer->reject();
        delete offer.data();
    }
    const KEPatchAndValuesModelRef offered = editor->patchLibrary().defaultPrototypeWithKey("com.test.Photo");
    ASSERT_TRUE(offered);
    EXPECT_EQ(missingResourceFiles(*offered), std::vector<std::string>{});
    const KEPatchAndValuesModelRef copy = offered->copyByChangingAllIdentifiersRecursively();
    editor->insertInsertionModel(editor->currentPatchInsertionModel()->insertPatchFromLibrary(copy));
    ASSERT_TRUE(runUntil([&] { return editor->root() == document->modelController()->root(); }));
    // The image reached the document: a saved copy holds its file (the upload may end after the insertion).
    const fs::path saved = folder_.path() / "Inserted.kelvo";
    const auto savedImages = [&] {
        std::error_code error;
        fs::remove_all(saved, error);
        EXPECT_TRUE(kedocumenttest::saveAndWait(*document, saved, "com.orvanta.kelvo.composition", KESaveOperation::SaveTo));
        std::size_t files = 0;
        for (const fs::directory_entry& entry : fs::directory_iterator(saved / "resources", error)) {
            files += entry.is_regular_file() ? 1 : 0;
        }
        return files;
    };
    EXPECT_TRUE(runUntil([&] { return savedImages() == 1; }, std::chrono::seconds(20)))
        << "the inserted component's image did not reach the document";
    editor.reset();
    document->close();
}

// Each case starts a second build over a bundle built before, and either cancels it while a component
// exports or makes its files unwritable; the first bundle stays byte for byte.
TEST_F(SystemBuilderTest, ACancelledOrFailedBuildLeavesTheOldBundleAsItWas) {
    const fs::path document = folder_.path() / "makers" / "Buttons.lattix";
    const std::uint64_t group = saveMakerDocument(document, "Button", "com.test.Button");
    const KESystemBuilderRootPatches roots = {{document, loadRoot(document)}};
    const KESystemMakerModelRef model =
        maker({KESystemMakerComponentModel::modelWithIdentifier(group, "Button", document, true)});
    const fs::path destination = folder_.path() / "out" / "Buttons.lattix-system";
    fs::create_directories(destination.parent_path());
    ASSERT_EQ(
        *build(KESystemBuilder::initWithSystemMaker(model, folder_.path() / "cache", roots), destination)
             .completion,
        std::nullopt);
    const std::map<std::string, std::string> before = snapshot(destination);
    ASSERT_TRUE(before.contains("patches/com.test.Button.lattix"));

    {
        SCOPED_TRACE("cancelled while the component exports");
        auto builder = KESystemBuilder::initWithSystemMaker(
            model->modelWithInfo(model->info()->modelWithName("Other")), folder_.path() / "cache", roots);
        std::vector<Report> seen;
        bool completed = false;
        builder->packageSystemAndWriteToURL(
            destination, {},
            [&](const std::string& message, KESystemBuilderLogLevel level) {
                seen.emplace_back(message, level);
                if (message == "Exporting Button...") {
                    builder->cancelExport();
                }
            },
            [&](std::optional<KEError>) { completed = true; });
        ASSERT_TRUE(runUntil([&] { return !seen.empty() && seen.back().first == "Exporting Button..."; }));
        builder.reset(); // stops its queue; late answers of the export go nowhere
        // The export itself runs to its end; the process must not end under it.
        ASSERT_TRUE(runUntil([] { return KEPatchExporter::runningExports() == 0; }));
        for (int turn = 0; turn < 50; ++turn) {
            kelvo::dispatch::mainQueue().drain();
            QCoreApplication::processEvents();
        }
        EXPECT_FALSE(completed);
        EXPECT_EQ(snapshot(destination), before);
        EXPECT_TRUE(hiddenEntries(destination.parent_path()).empty())
            << testing::PrintToString(hiddenEntries(destination.parent_path()));
    }
    {
        SCOPED_TRACE("failed: files cannot grow past a few bytes");
        void (*previousHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
        rlimit previous{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
        rlimit tight = previous;
        tight.rlim_cur = 16;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
        const Build result =
            build(KESystemBuilder::initWithSystemMaker(model, folder_.path() / "cache", roots), destination);
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &previous), 0);
        std::signal(SIGXFSZ, previousHandler);

        ASSERT_EQ(result.reports.size(), 2u) << testing::PrintToString(result.reports);
        EXPECT_EQ(result.reports[0], report("Writing Metadata", kInProgress));
        EXPECT_EQ(result.reports[1].second, kError);
        ASSERT_TRUE(result.completion);
        ASSERT_TRUE(*result.completion);
        EXPECT_EQ((*result.completion)->domain, KESystemBuilderErrorDomain);
        EXPECT_EQ((*result.completion)->code, 0);
        EXPECT_EQ((*result.completion)->message, result.reports[1].first);
        EXPECT_EQ(snapshot(destination), before);
        EXPECT_TRUE(hiddenEntries(destination.parent_path()).empty());
    }
}

TEST_F(SystemBuilderTest, ATemporaryFolderThatCannotBeMadeEndsTheBuildAtOnce) {
    const fs::path destination = folder_.path() / "no such folder" / "Buttons.lattix-system";
    std::vector<Report> seen;
    std::optional<std::optional<KEError>> completion;
    auto builder = KESystemBuilder::initWithSystemMaker(maker({}), folder_.path() / "cache", {});
    builder->packageSystemAndWriteToURL(
        destination, {},
        [&](const std::string& message, KESystemBuilderLogLevel level) { seen.emplace_back(message, level); },
        [&](std::optional<KEError> error) { completion = std::move(error); });
    // Both on the starting thread, before the call returns.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].first.starts_with("Failed to create temp directory to export system: "))
        << seen[0].first;
    EXPECT_EQ(seen[0].second, kError);
    ASSERT_TRUE(completion);
    ASSERT_TRUE(*completion);
    EXPECT_EQ((*completion)->domain, KEPosixErrorDomain);
    EXPECT_FALSE(fs::exists(destination.parent_path()));
}

TEST(KESystemBuilderLocalizedFormat, FillsPlaceholdersInOrderAndByPosition) {
    const struct {
        const char* text;
        std::vector<std::string> arguments;
        std::string expected;
    } cases[] = {
        {"Exporting %@...", {"A"}, "Exporting A..."},
        {"%2$@ before %1$@", {"one", "two"}, "two before one"},
        {"%@ and %@", {"50%", "%@"}, "50% and %@"},
        {"100% sure", {}, "100% sure"},
        {"%3$@ is out of range", {"a"}, "%3$@ is out of range"},
        {"no room for %@", {}, "no room for "},
    };
    for (const auto& c : cases) {
        std::string got;
        switch (c.arguments.size()) {
        case 0:
            got = KESystemBuilderLocalizedFormat(c.text);
            break;
        case 1:
            got = KESystemBuilderLocalizedFormat(c.text, {c.arguments[0]});
            break;
        default:
            got = KESystemBuilderLocalizedFormat(c.text, {c.arguments[0], c.arguments[1]});
            break;
        }
        EXPECT_EQ(got, c.expected) << c.text;
    }
}

TEST(KESystemBuilderWritePatchOperation, PrototypesBecomeSafeFileNames) {
    const struct {
        std::string prototype;
        std::string fileName;
    } cases[] = {
        {"com.buttons.Button", "com.buttons.Button"},
        {"com/buttons/../Button", "com_buttons__._Button"},
        {"..", "_."},
        {".hidden", "_hidden"},
        {"...x", "__.x"},
        {"a..b", "a_.b"},
        {"", "_"},
        {std::string("nul\0byte", 8), "nul_byte"},
        {std::string(300, 'x'), std::string(240, 'x')},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KESystemBuilderWritePatchOperation::safeFileNameForPrototype(c.prototype), c.fileName)
            << c.prototype;
    }
}

TEST(KESystemBuilderWritePatchOperation, ReidentifyingRenewsEveryIdentifierAndMapsTheComponent) {
    using kemodeltest::makePatch;
    const KEPatchModelRef inner = makePatch({.identifier = 30, .name = "Inner"});
    const KEPatchModelRef component =
        makePatch({.identifier = 20, .prototype = "com.test.Card", .name = "Card", .subpatches = {inner}});
    const KEPatchAndValuesModelRef root =
        KEPatchAndValuesModel::modelWithPatch(makePatch({.identifier = 10, .subpatches = {component}}), {});
    const auto entry = KESystemMakerComponentModel::modelWithIdentifier(20, "Card", "/d/Cards.lattix", true);
    KESystemMakerComponentModelRef first;
    KESystemMakerComponentModelRef second;
    const KEPatchAndValuesModelRef copy1 =
        KESystemBuilderWritePatchOperation::copyByChangingIdentifiersInPatch(*root, *entry, first);
    const KEPatchAndValuesModelRef copy2 =
        KESystemBuilderWritePatchOperation::copyByChangingIdentifiersInPatch(*root, *entry, second);
    for (const auto& [copy, remapped] : {std::pair{copy1, first}, std::pair{copy2, second}}) {
        ASSERT_NE(remapped, nullptr);
        EXPECT_NE(remapped->identifier(), 20u);
        EXPECT_EQ(remapped->name(), "Card");
        EXPECT_EQ(remapped->documentURL(), fs::path("/d/Cards.lattix"));
        EXPECT_TRUE(remapped->shouldBeExported());
        const KEPatchModelRef found =
            copy->patch()->findPatchRecursivelyWithIdentifier(remapped->identifier());
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->prototype(), "com.test.Card");
        EXPECT_EQ(copy->patch()->findPatchRecursivelyWithIdentifier(30), nullptr);
    }
    EXPECT_NE(first->identifier(), second->identifier());
}

} // namespace
