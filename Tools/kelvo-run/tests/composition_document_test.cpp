// What kelvo-run runs for each kind of PATH: a composition saved as a package and as an archive gives the
// values of the folder it came from, and archives that are refused leave nothing in the temporary folder.

#include "composition_document.h"

#include "scratch_folder.h"

#include "Docstore/KDocument.h"
#include "Engine/tester/comp_tester.h"

#include "tree_paths.h"

#include <zip.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

namespace kelvo::run {
namespace {

namespace fs = std::filesystem;

KDocumentBytes fileBytes(const fs::path& file) {
    std::ifstream stream(file, std::ios::binary);
    return KDocumentBytes(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

engine::CompTester::ValueHistories run(const std::string& path, const ScratchFolder& root) {
    KEResult<CompositionDocument> document = CompositionDocument::open(path, root.temporary().string());
    EXPECT_TRUE(document.ok()) << (document.ok() ? "" : describeError(document.error()));
    if (!document.ok()) {
        return {};
    }
    engine::CompTester::Options options;
    options.path = document.value().folder();
    options.frameCount = 12;
    options.keepRenderHistory = false;
    engine::CompTester tester(options);
    tester.run();
    EXPECT_FALSE(tester.loadError().has_value()) << path;
    return tester.valueHistories();
}

TEST(CompositionDocument, PackageAndArchiveRunWithTheValuesOfTheirFolder) {
    ScratchFolder root;
    const std::string example = (kelvo::testing::sourcePath(KELVO_EXAMPLES_DIR) / "counter_toggle").string();
    for (const auto& [type, name] : {std::pair{KDocumentTypeComposition, "Counter.kelvo"},
                                     std::pair{KDocumentTypeZipComposition, "Counter.lattix"}}) {
        KDocumentSaveArguments arguments;
        arguments.fileType = type;
        arguments.preferredFilename = name;
        arguments.serialized = {{"graph", fileBytes(example + "/graph")}};
        arguments.documentInfo = KDocumentInfoModel::defaultInfoModel();
        ASSERT_TRUE(KDocument::makeWithSerialized(std::move(arguments))->writeToURL(root / name).ok());
    }
    const engine::CompTester::ValueHistories expected = run(example, root);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(run((root / "Counter.kelvo").string(), root), expected);
    EXPECT_EQ(run((root / "Counter.kelvo/").string(), root), expected);
    EXPECT_EQ(run((root / "Counter.lattix").string(), root), expected);
    EXPECT_TRUE(fs::is_empty(root.temporary()));
}

TEST(CompositionDocument, BareFolderIsRunWhereItIs) {
    KEResult<CompositionDocument> document = CompositionDocument::open("some/folder", "unused");
    ASSERT_TRUE(document.ok());
    EXPECT_EQ(document.value().folder(), "some/folder");
}

TEST(CompositionDocument, RefusedDocumentsLeaveNothingBehind) {
    ScratchFolder root;
    const auto writeZip = [&](const std::string& name, const std::vector<std::string>& entries) {
        int code = 0;
        zip_t* archive = zip_open((root / name).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
        ASSERT_NE(archive, nullptr);
        for (const std::string& entry : entries) {
            zip_file_add(archive, entry.c_str(), zip_source_buffer(archive, "x", 1, 0), 0);
        }
        ASSERT_EQ(zip_close(archive), 0);
    };
    writeZip("Slip.lattix", {"Slip.kelvo/graph", "Slip.kelvo/../../escaped"});
    writeZip("Empty.lattix", {"readme.txt"});
    fs::create_directories(root / "Bad.kelvo");
    std::ofstream(root / "Bad.kelvo/info.json") << "[]";

    const std::pair<const char*, std::string> rows[] = {
        {"Slip.lattix", "Document contains an invalid zip path Slip.kelvo/../../escaped"},
        {"Empty.lattix",
         "The archive holds no composition: no \"graph\" at its top and no folder ending in \".kelvo\""},
        {"Bad.kelvo", "We decoded but were not able to parse the info from the document"},
    };
    for (const auto& [name, message] : rows) {
        KEResult<CompositionDocument> document = CompositionDocument::open((root / name).string(), root.temporary().string());
        ASSERT_FALSE(document.ok()) << name;
        EXPECT_EQ(describeError(document.error()), message);
    }
    EXPECT_TRUE(fs::is_empty(root.temporary()));
    EXPECT_FALSE(fs::exists(root / "escaped"));
}

} // namespace
} // namespace kelvo::run
