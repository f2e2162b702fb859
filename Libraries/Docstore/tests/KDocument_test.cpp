// KDocument through both of its concrete forms: the type tables, saving and reopening whole documents
// (every member byte for byte, the information, the preview and the system link), the order in which a
// save looks for resources, and the failures of opening and saving with what they leave behind.

#include "Docstore/KDocument.h"

#include "Outcome/KELog.h"

#include "docstore_test_support.h"

#include <gtest/gtest.h>

#include <cctype>

namespace {

using namespace docstore_testing;

struct DocumentKind {
    const char* label;
    const char* fileType;
    const char* extension;
};

const DocumentKind kKinds[] = {
    {"Package", KDocumentTypeComposition, "kelvo"},
    {"CanvasPackage", KDocumentTypeCanvasComposition, "canvas-kelvo"},
    {"Archive", KDocumentTypeZipComposition, "lattix"},
};

// Collects the log lines written while it lives.
class LogCapture {
  public:
    LogCapture() {
        previous_ = KESetLogSink([this](std::string_view line) { lines.emplace_back(line); });
    }
    ~LogCapture() { KESetLogSink(std::move(previous_)); }
    std::vector<std::string> lines;

  private:
    KELogSink previous_;
};

class DocumentRoundTrip : public ::testing::TestWithParam<DocumentKind> {
  protected:
    fs::path documentPath(const std::string& stem) const {
        return scratch / (stem + "." + GetParam().extension);
    }

    KDocumentSaveArguments arguments(KDocumentSerialized serialized) const {
        KDocumentSaveArguments saved;
        saved.serialized = std::move(serialized);
        saved.fileType = GetParam().fileType;
        saved.preferredFilename = std::string("Proto.") + GetParam().extension;
        saved.cacheDirectoryURL = scratch / "cache";
        return saved;
    }

    KEResult<void> save(KDocumentSaveArguments saved, const fs::path& url) const {
        std::unique_ptr<KDocument> document = KDocument::makeWithSerialized(std::move(saved));
        EXPECT_NE(document, nullptr);
        return document->writeToURL(url);
    }

    std::unique_ptr<KDocument> open(const fs::path& url) const {
        KEResult<std::unique_ptr<KDocument>> opened =
            KDocument::openWithContentsOfURL(url, GetParam().fileType);
        EXPECT_TRUE(opened.ok()) << (opened.ok() ? "" : opened.error().message);
        return opened.ok() ? std::move(opened).value() : nullptr;
    }

    KEError openFailure(const fs::path& url) const {
        KEResult<std::unique_ptr<KDocument>> opened =
            KDocument::openWithContentsOfURL(url, GetParam().fileType);
        EXPECT_FALSE(opened.ok());
        return opened.ok() ? KEError{} : opened.error();
    }

    // A document of the kind holding `members`, written without the classes under test: a folder, or an
    // archive of the folder's files under "<stem>.kelvo/".
    fs::path handMade(const std::string& stem, const std::map<std::string, Bytes>& members) const {
        const fs::path url = documentPath(stem);
        if (std::string(GetParam().extension) != "lattix") {
            for (const auto& [name, bytes] : members) {
                writeBytes(url / name, bytes);
            }
            fs::create_directories(url);
            return url;
        }
        std::vector<ZipEntry> entries;
        for (const auto& [name, bytes] : members) {
            entries.push_back({stem + ".kelvo/" + name, bytes});
        }
        writeZip(url, entries);
        return url;
    }

    Scratch scratch;
};

TEST(KDocument, TypeTables) {
    struct Row {
        const char* extension;
        std::optional<std::string> fileType;
        std::optional<KDocumentClass> documentClass;
    };
    const Row rows[] = {
        {"kelvo", KDocumentTypeComposition, KDocumentClass::Bundle},
        {"canvas-kelvo", KDocumentTypeCanvasComposition, KDocumentClass::Bundle},
        {"lattix", KDocumentTypeZipComposition, KDocumentClass::Zip},
        {"KELVO", std::nullopt, std::nullopt},
        {"zip", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.extension);
        EXPECT_EQ(KDocument::fileExtensionIsValidLattixLoftDocument(row.extension), row.fileType.has_value());
        EXPECT_EQ(KDocument::documentTypeForFileExtension(row.extension), row.fileType);
        if (row.fileType) {
            EXPECT_EQ(KDocument::classForFileType(*row.fileType), row.documentClass);
        }
    }
    EXPECT_EQ(KDocument::classForFileType("public.zip-archive"), std::nullopt);
}

TEST(KDocument, UnknownTypeGivesNoDocumentAndNoError) {
    KEResult<std::unique_ptr<KDocument>> opened =
        KDocument::openWithContentsOfURL("/nonexistent", "public.folder");
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(opened.value(), nullptr);
    KDocumentSaveArguments saved;
    saved.fileType = "public.folder";
    EXPECT_EQ(KDocument::makeWithSerialized(std::move(saved)), nullptr);
}

TEST(KDocument, RandomTempURLIsANewKelvoPathInTheTemporaryFolder) {
    const fs::path first = KDocument::randomTempURLForWriting();
    const fs::path second = KDocument::randomTempURLForWriting();
    EXPECT_NE(first, second);
    EXPECT_EQ(first.parent_path(), fs::temp_directory_path());
    // An upper-case UUID, then the extension.
    const std::string name = first.filename().string();
    ASSERT_EQ(name.size(), 36u + 6u) << name;
    EXPECT_EQ(name.substr(36), ".kelvo");
    for (std::size_t i = 0; i < 36; ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        EXPECT_TRUE(dash ? name[i] == '-'
                         : std::isxdigit(static_cast<unsigned char>(name[i])) && !std::islower(name[i]))
            << name;
    }
    EXPECT_FALSE(fs::exists(first));
}

TEST_P(DocumentRoundTrip, SavedDocumentReopensWithEveryMemberByteForByte) {
    const Bytes graph = bytesOf("_version: 112\n_compatibilityVersion: 111\n");
    const Bytes image = makePNG(3, 2, 0x11);
    const Bytes video = bytesOf("not really a movie");
    writeBytes(scratch / "cache/c1.png", image);
    writeBytes(scratch / "cache/empty", {});
    writeBytes(scratch / "Old.kelvo/resources/b.mov", video);
    fs::create_directories(scratch / "Maker.lattix-system-maker");
    const KDocumentImageRef preview = KDocumentImage::imageWithPNGData(makePNG(4, 4, 0x22));
    ASSERT_NE(preview, nullptr);

    KDocumentSaveArguments saved = arguments({{"graph", graph},
                                              {"resources/a.png", std::string("c1.png")},
                                              {"resources/b.mov", bytesOf("b-not-in-cache.mov")},
                                              {"resources/empty.json", std::string("empty")}});
    saved.documentInfo = KDocumentInfoModel::newWithName("Proto", "A prototype", "Ann", "2.0", preview);
    saved.systemURL = scratch / "Maker.lattix-system-maker";
    saved.existingPackageURL = scratch / "Old.kelvo";
    const fs::path url = documentPath("Proto");
    ASSERT_TRUE(save(std::move(saved), url).ok());

    std::unique_ptr<KDocument> document = open(url);
    ASSERT_NE(document, nullptr);
    const std::map<std::string, Bytes> expected{{"graph", graph},
                                                {"resources/a.png", image},
                                                {"resources/b.mov", video},
                                                {"resources/empty.json", {}},
                                                {"preview.png", preview->pngData()},
                                                {"system", bytesOf("Maker.lattix-system-maker")}};
    for (const auto& [name, bytes] : expected) {
        SCOPED_TRACE(name);
        EXPECT_EQ(document->filenames().count(name), 1u);
        KEResult<KDocumentBytes> read = document->readDataForFilename(name);
        ASSERT_TRUE(read.ok()) << read.error().message;
        EXPECT_EQ(read.value(), bytes);
    }
    EXPECT_EQ(document->filenames().size(), expected.size() + 1); // and "info.json"
    ASSERT_NE(document->info(), nullptr);
    EXPECT_EQ(document->info()->dictionaryRepresentation(),
              (std::map<std::string, std::string>{
                  {"name", "Proto"}, {"description", "A prototype"}, {"author", "Ann"}, {"version", "2.0"}}));
    ASSERT_NE(document->info()->previewImage(), nullptr);
    EXPECT_EQ(document->info()->previewImage()->pngData(), preview->pngData());
    EXPECT_EQ(document->systemMakerURL(), scratch / "Maker.lattix-system-maker");
    EXPECT_EQ(document->pathExtension(), std::string(GetParam().extension) == "lattix" ? "lattix" : "kelvo");

    // Unpacked (or copied) as a directory package, it holds the same members.
    const fs::path copy = scratch / "Copy.kelvo";
    ASSERT_TRUE(document->writeKelvoBundleToURL(copy).ok());
    for (const auto& [name, bytes] : expected) {
        EXPECT_EQ(readBytes(copy / name), bytes) << name;
    }
}

TEST_P(DocumentRoundTrip, SavingWithoutInformationWritesNeitherInfoNorPreview) {
    const fs::path url = documentPath("Bare");
    ASSERT_TRUE(save(arguments({{"graph", bytesOf("g")}}), url).ok());
    std::unique_ptr<KDocument> document = open(url);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->filenames(), std::set<std::string>{"graph"});
    EXPECT_EQ(document->info(), nullptr);
    EXPECT_EQ(document->systemMakerURL(), std::nullopt);
}

TEST_P(DocumentRoundTrip, GraphThatIsNotBytesFailsTheSaveAndWritesNothing) {
    const fs::path url = documentPath("Text");
    const KEResult<void> saved = save(arguments({{"graph", std::string("_version: 112")}}), url);
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error(),
              (KEError{KDocumentErrorDomain, 0, "Serialized data is not of the right type", {}}));
    EXPECT_TRUE(scratch.contents().empty());
}

TEST_P(DocumentRoundTrip, MissingResourceFailsTheSaveAndLeavesThePreviousDocument) {
    const fs::path url = documentPath("Kept");
    ASSERT_TRUE(save(arguments({{"graph", bytesOf("old graph")}}), url).ok());
    const std::vector<std::string> before = scratch.contents();

    KDocumentSaveArguments saved =
        arguments({{"graph", bytesOf("new graph")}, {"resources/gone.png", std::string("gone.png")}});
    saved.existingPackageURL = scratch / "Old.kelvo";
    const KEResult<void> result = save(std::move(saved), url);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().domain, KDocumentErrorDomain);
    EXPECT_EQ(result.error().code, 4);
    EXPECT_EQ(result.error().message,
              "Trying to save resource (gone.png), we were unable to locate it in the cache (" +
                  (scratch / "Old.kelvo/resources/gone.png").string() + ").");
    EXPECT_EQ(scratch.contents(), before);
    std::unique_ptr<KDocument> document = open(url);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->readDataForFilename("graph").value(), bytesOf("old graph"));
}

TEST_P(DocumentRoundTrip, SavingOverADocumentReplacesItWhole) {
    const fs::path url = documentPath("Replaced");
    writeBytes(scratch / "cache/r.png", bytesOf("resource"));
    ASSERT_TRUE(
        save(arguments({{"graph", bytesOf("one")}, {"resources/r.png", std::string("r.png")}}), url).ok());
    ASSERT_TRUE(save(arguments({{"graph", bytesOf("two")}}), url).ok());
    std::unique_ptr<KDocument> document = open(url);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->filenames(), std::set<std::string>{"graph"});
    EXPECT_EQ(document->readDataForFilename("graph").value(), bytesOf("two"));
    // Nothing of the save is left beside the document.
    EXPECT_EQ(scratch.contents().size(), std::string(GetParam().extension) == "lattix" ? 3u : 4u);
}

TEST_P(DocumentRoundTrip, PreviewWithoutInformationIsNotKept) {
    const fs::path url = handMade("Preview", {{"graph", bytesOf("g")}, {"preview.png", makePNG(1, 1)}});
    std::unique_ptr<KDocument> document = open(url);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->info(), nullptr);
}

TEST_P(DocumentRoundTrip, UnreadableInformationFailsTheOpen) {
    struct Row {
        const char* label;
        std::map<std::string, Bytes> members;
        std::string domain;
        std::int64_t code;
        std::string message;
    };
    const Row rows[] = {
        {"preview not a PNG",
         {{"graph", bytesOf("g")}, {"preview.png", bytesOf("GIF89a")}, {"info.json", bytesOf("{}")}},
         KDocumentErrorDomain,
         2,
         "Couldn't parse document preview"},
        {"information not an object",
         {{"graph", bytesOf("g")}, {"info.json", bytesOf("[\"name\"]")}},
         KDocumentErrorDomain,
         2,
         "We decoded but were not able to parse the info from the document"},
        {"information too large",
         {{"graph", bytesOf("g")},
          {"info.json", Bytes(KDocumentInfoModel::kMaxRepresentationBytes + 1, ' ')}},
         KDocumentErrorDomain,
         2,
         "We decoded but were not able to parse the info from the document"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        const KEError error = openFailure(handMade(row.label, row.members));
        EXPECT_EQ(error.domain, row.domain);
        EXPECT_EQ(error.code, row.code);
        EXPECT_EQ(error.message, row.message);
    }
    const KEError notJSON =
        openFailure(handMade("json", {{"graph", bytesOf("g")}, {"info.json", bytesOf("{name")}}));
    EXPECT_EQ(notJSON.domain, "json");
}

TEST_P(DocumentRoundTrip, InformationFieldsOfTheWrongKindAreIgnoredWithAMessage) {
    LogCapture log;
    const fs::path url = handMade(
        "Kinds", {{"graph", bytesOf("g")},
                  {"info.json", bytesOf(R"({"name": 7, "author": "Ann", "version": {"major": 1}})")}});
    std::unique_ptr<KDocument> document = open(url);
    ASSERT_NE(document, nullptr);
    ASSERT_NE(document->info(), nullptr);
    EXPECT_EQ(document->info()->name(), std::nullopt);
    EXPECT_EQ(document->info()->author(), "Ann");
    EXPECT_EQ(document->info()->version(), std::nullopt);
    EXPECT_EQ(log.lines, (std::vector<std::string>{
                             "Document information \"name\" is not a text (number); it is ignored.",
                             "Document information \"version\" is not a text (object); it is ignored."}));
}

TEST_P(DocumentRoundTrip, SystemLinkResolvesOnlyToAnItemInTheDocumentsFolder) {
    fs::create_directories(scratch / "Maker.lattix-system-maker");
    fs::create_directories(scratch / "elsewhere/Other.lattix-system-maker");
    struct Row {
        const char* label;
        Bytes link;
        std::optional<fs::path> resolved;
    };
    const Row rows[] = {
        {"beside the document", bytesOf("Maker.lattix-system-maker"), scratch / "Maker.lattix-system-maker"},
        {"in another folder", bytesOf("elsewhere/Other.lattix-system-maker"), std::nullopt},
        {"missing", bytesOf("Gone.lattix-system-maker"), std::nullopt},
        {"a foreign bookmark", Bytes{'b', 'o', 'o', 'k', 0, 0, 0, 0, 'm', 'a', 'r', 'k'}, std::nullopt},
    };
    int count = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        const fs::path url =
            handMade("Linked" + std::to_string(count++), {{"graph", bytesOf("g")}, {"system", row.link}});
        std::unique_ptr<KDocument> document = open(url);
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(document->systemMakerURL(), row.resolved);
        EXPECT_EQ(document->systemLinkData(), row.link);
    }
}

TEST_P(DocumentRoundTrip, UnresolvedSystemLinkIsWrittenBackAsItWas) {
    const Bytes bookmark{'b', 'o', 'o', 'k', 0, 1, 2, 3};
    KDocumentSaveArguments saved = arguments({{"graph", bytesOf("g")}});
    saved.systemLinkData = bookmark;
    const fs::path url = documentPath("Bookmark");
    ASSERT_TRUE(save(std::move(saved), url).ok());
    std::unique_ptr<KDocument> document = open(url);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->readDataForFilename("system").value(), bookmark);
    EXPECT_EQ(document->systemMakerURL(), std::nullopt);
}

TEST_P(DocumentRoundTrip, MemberPathsThatLeaveThePackageAreRefused) {
    writeBytes(scratch / "secret", bytesOf("secret"));
    const fs::path url = documentPath("Confined");
    KDocumentSaveArguments saved =
        arguments({{"graph", bytesOf("g")}, {"../secret", std::string("../secret")}});
    saved.existingPackageURL = scratch / "cache";
    const KEResult<void> result = save(std::move(saved), url);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code, 0);
    EXPECT_FALSE(fs::exists(url));

    ASSERT_TRUE(save(arguments({{"graph", bytesOf("g")}}), url).ok());
    std::unique_ptr<KDocument> document = open(url);
    ASSERT_NE(document, nullptr);
    for (const char* name : {"../secret", "/etc/passwd", "", "missing"}) {
        EXPECT_FALSE(document->readDataForFilename(name).ok()) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, DocumentRoundTrip, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<DocumentKind>& info) { return info.param.label; });

} // namespace
