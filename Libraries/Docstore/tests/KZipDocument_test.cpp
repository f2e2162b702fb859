// KZipDocument: where an archive's package lies, archives made by other zip programs, the archives it
// writes, and unpacking outside input: entries that would leave the target, symbolic links, entries that
// inflate beyond what they declare or beyond the limits, and archives with too many entries.

#include "Docstore/KZipDocument.h"

#include "Dispatch/serial_queue.h"

#include "docstore_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <future>

namespace {

using namespace docstore_testing;

std::unique_ptr<KZipDocument> openArchive(const fs::path& url, KZipDocument::Limits limits = {}) {
    KEResult<std::unique_ptr<KZipDocument>> opened = KZipDocument::openWithContentsOfURL(url, limits);
    EXPECT_TRUE(opened.ok()) << (opened.ok() ? "" : opened.error().message);
    return opened.ok() ? std::move(opened).value() : nullptr;
}

// Sets the uncompressed size that the first entry's local header and central record declare.
void declareFirstEntrySize(const fs::path& archive, std::uint32_t size) {
    Bytes bytes = readBytes(archive);
    const auto put = [&](std::size_t at) {
        for (int i = 0; i < 4; ++i) {
            bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(size >> (8 * i));
        }
    };
    ASSERT_EQ(std::memcmp(bytes.data(), "PK\3\4", 4), 0);
    put(22);
    const std::string central("PK\1\2");
    const auto record = std::search(bytes.begin(), bytes.end(), central.begin(), central.end());
    ASSERT_NE(record, bytes.end());
    put(static_cast<std::size_t>(record - bytes.begin()) + 24);
    writeBytes(archive, bytes);
}

// Renames every entry `from` to `to` (of the same length) in the archive's bytes, so that an archive can
// hold names the zip library would not write twice.
void renameEntries(const fs::path& archive, const std::string& from, const std::string& to) {
    ASSERT_EQ(from.size(), to.size());
    Bytes bytes = readBytes(archive);
    for (auto at = std::search(bytes.begin(), bytes.end(), from.begin(), from.end()); at != bytes.end();
         at = std::search(at + 1, bytes.end(), from.begin(), from.end())) {
        std::copy(to.begin(), to.end(), at);
    }
    writeBytes(archive, bytes);
}

KEError unpackFailure(KZipDocument& document, const fs::path& target) {
    const KEResult<void> unpacked = document.writeKelvoBundleToURL(target);
    EXPECT_FALSE(unpacked.ok());
    EXPECT_FALSE(fs::exists(target)) << "a failed unpacking leaves its target";
    return unpacked.ok() ? KEError{} : unpacked.error();
}

TEST(KZipDocument, PrefixOfThePackageInTheArchive) {
    struct Row {
        const char* label;
        std::vector<std::string> names;
        std::optional<std::string> prefix;
    };
    const Row rows[] = {
        {"root graph wins over a package folder", {"A.kelvo/graph", "graph"}, ""},
        {"last package folder in archive order",
         {"A.kelvo/graph", "B.kelvo/graph", "A.kelvo/info.json"},
         "A.kelvo/"},
        {"beside a file manager's metadata folder",
         {"__MACOSX/._A.kelvo", "A.kelvo/", "A.kelvo/graph"},
         "A.kelvo/"},
        {"a top-level entry named like a package", {"A.kelvo"}, "A.kelvo/"},
        {"extension compared case-sensitively", {"A.KELVO/graph"}, std::nullopt},
        {"a hidden name has no extension", {".kelvo/graph"}, std::nullopt},
        {"graph only below the top", {"x/graph"}, std::nullopt},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(KZipDocument::prefixOfKelvoFileInZip(row.names), row.prefix) << row.label;
    }
}

TEST(KZipDocument, ArchiveWithoutACompositionFailsWithCode1) {
    Scratch scratch;
    writeZip(scratch / "Upper.lattix", {{"A.KELVO/graph", bytesOf("g")}});
    const KEResult<std::unique_ptr<KZipDocument>> opened =
        KZipDocument::openWithContentsOfURL(scratch / "Upper.lattix");
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error(),
              (KEError{"com.ov.lattix.document", 1,
                       "The archive holds no composition: no \"graph\" at its top and no folder ending in "
                       "\".kelvo\"",
                       ""}));

    writeBytes(scratch / "NotZip.lattix", bytesOf("plain text, not an archive"));
    const KEResult<std::unique_ptr<KZipDocument>> notZip =
        KZipDocument::openWithContentsOfURL(scratch / "NotZip.lattix");
    ASSERT_FALSE(notZip.ok());
    EXPECT_EQ(notZip.error().domain, "libzip");
}

TEST(KZipDocument, ArchiveMadeByTheZipProgramOpensAndUnpacks) {
    Scratch scratch;
    const Bytes image = makePNG(2, 2);
    writeBytes(scratch / "src/Proto.kelvo/graph", bytesOf("graph text"));
    writeBytes(scratch / "src/Proto.kelvo/info.json", bytesOf(R"({"name": "Zipped"})"));
    writeBytes(scratch / "src/Proto.kelvo/resources/a.png", image);
    writeBytes(scratch / "src/Proto.kelvo/resources/empty.json", {});
    ASSERT_EQ(run("cd " + quotedForShell(scratch / "src") + " && zip -qr ../Proto.lattix Proto.kelvo"), 0);
    ASSERT_EQ(run("cd " + quotedForShell(scratch / "src/Proto.kelvo") + " && zip -qr ../../Root.lattix ."),
              0);

    for (const char* archive : {"Proto.lattix", "Root.lattix"}) {
        SCOPED_TRACE(archive);
        std::unique_ptr<KZipDocument> document = openArchive(scratch / archive);
        ASSERT_NE(document, nullptr);
        ASSERT_NE(document->info(), nullptr);
        EXPECT_EQ(document->info()->name(), "Zipped");
        EXPECT_EQ(document->readDataForFilename("resources/a.png").value(), image);
        const fs::path target = scratch / (std::string(archive) + ".kelvo");
        ASSERT_TRUE(document->writeKelvoBundleToURL(target).ok());
        EXPECT_EQ(readBytes(target / "graph"), bytesOf("graph text"));
        EXPECT_EQ(readBytes(target / "resources/a.png"), image);
        // An empty resource is a member like any other.
        EXPECT_TRUE(fs::is_regular_file(target / "resources/empty.json"));
        EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms::owner_all);
    }
}

// Members are compressed unless their format is compressed already (pictures, movies, sounds): a large
// data file of text stays as small in the written archive as in the one it came from.
TEST(KZipDocument, WrittenArchiveHoldsCompressedEntriesUnderThePreferredName) {
    Scratch scratch;
    writeBytes(scratch / "cache/c.png", makePNG(1, 1));
    writeBytes(scratch / "cache/d.json", Bytes(1 << 20, ' '));
    struct Row {
        const char* preferred;
        const char* folder;
    };
    for (const Row& row :
         {Row{"My.Proto.lattix", "My.Proto.kelvo"}, Row{"", "Untitled.kelvo"}, Row{"Plain", "Plain.kelvo"}}) {
        SCOPED_TRACE(row.preferred);
        KDocumentSaveArguments arguments;
        arguments.fileType = KDocumentTypeZipComposition;
        arguments.preferredFilename = row.preferred;
        arguments.serialized = {{"graph", bytesOf("g")},
                                {"resources/c.png", std::string("c.png")},
                                {"resources/d.json", std::string("d.json")}};
        arguments.cacheDirectoryURL = scratch / "cache";
        arguments.documentInfo = KDocumentInfoModel::newWithName(
            "N", std::nullopt, std::nullopt, std::nullopt, KDocumentImage::imageWithPNGData(makePNG(1, 1)));
        arguments.systemLinkData = bytesOf("S.lattix-system-maker");
        const fs::path url = scratch / "Out.lattix";
        ASSERT_TRUE(KDocument::makeWithSerialized(std::move(arguments))->writeToURL(url).ok());

        const std::string folder = row.folder;
        EXPECT_EQ(zipEntries(url),
                  (std::vector<std::pair<std::string, int>>{{folder + "/graph", ZIP_CM_DEFLATE},
                                                            {folder + "/resources/c.png", ZIP_CM_STORE},
                                                            {folder + "/resources/d.json", ZIP_CM_DEFLATE},
                                                            {folder + "/info.json", ZIP_CM_DEFLATE},
                                                            {folder + "/preview.png", ZIP_CM_STORE},
                                                            {folder + "/system", ZIP_CM_DEFLATE}}));
        EXPECT_LT(fs::file_size(url), 64u << 10);
        EXPECT_EQ(run("unzip -tq " + quotedForShell(url) + " >/dev/null"), 0);
    }
}

TEST(KZipDocument, EmptyArchiveIsWrittenAndReadByOtherTools) {
    Scratch scratch;
    KZipDocument document("Empty.lattix");
    KEResult<std::unique_ptr<KDocumentSaveContext>> context =
        document.beginSaveToURL(scratch / "Empty.lattix");
    ASSERT_TRUE(context.ok());
    ASSERT_TRUE(document.completeSave(*context.value(), scratch / "Empty.lattix").ok());
    EXPECT_TRUE(zipEntries(scratch / "Empty.lattix").empty());
}

TEST(KZipDocument, EntryLimitIsInclusive) {
    Scratch scratch;
    writeZip(scratch / "Sizes.lattix",
             {{"A.kelvo/graph", Bytes(1000, 'g'), true}, {"A.kelvo/resources/big", Bytes(1001, 'b'), true}});
    KZipDocument::Limits limits;
    limits.maxEntryBytes = 1000;
    std::unique_ptr<KZipDocument> document = openArchive(scratch / "Sizes.lattix", limits);
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(document->readDataForFilename("graph").ok());
    EXPECT_EQ(document->readDataForFilename("resources/big").error().code, 5);
    const KEError error = unpackFailure(*document, scratch / "Out.kelvo");
    EXPECT_EQ(error,
              (KEError{"com.ov.lattix.document", 5,
                       "Document contains a resource, A.kelvo/resources/big, that is too large.", ""}));
}

TEST(KZipDocument, DeclaredSizeIsCheckedAgainstTheDefaultLimit) {
    Scratch scratch;
    for (const std::uint32_t declared : {307'200'000u, 307'200'001u}) {
        SCOPED_TRACE(declared);
        writeZip(scratch / "Declared.lattix", {{"graph", bytesOf("small")}});
        declareFirstEntrySize(scratch / "Declared.lattix", declared);
        std::unique_ptr<KZipDocument> document = openArchive(scratch / "Declared.lattix");
        ASSERT_NE(document, nullptr);
        // At the limit the size passes and the data, far shorter than declared, does not.
        EXPECT_EQ(unpackFailure(*document, scratch / "Out.kelvo").code, declared == 307'200'000u ? 0 : 5);
    }
}

TEST(KZipDocument, EntryInflatingBeyondItsDeclaredSizeIsRefused) {
    Scratch scratch;
    writeZip(scratch / "Bomb.lattix", {{"graph", Bytes(std::size_t{8} << 20, 0), true}});
    ASSERT_LT(fs::file_size(scratch / "Bomb.lattix"), std::uintmax_t{64} << 10);
    declareFirstEntrySize(scratch / "Bomb.lattix", 100);
    std::unique_ptr<KZipDocument> document = openArchive(scratch / "Bomb.lattix");
    ASSERT_NE(document, nullptr);
    const KEError larger{"com.ov.lattix.document", 0,
                         "Document contains a file, graph, that is larger than the archive says.", ""};
    EXPECT_EQ(unpackFailure(*document, scratch / "Out.kelvo"), larger);
    const KEResult<KDocumentBytes> read = document->readDataForFilename("graph");
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error(), larger);
}

TEST(KZipDocument, EntryEndingBeforeItsDeclaredSizeIsRefused) {
    Scratch scratch;
    writeZip(scratch / "Short.lattix", {{"graph", Bytes(4000, 7), true}});
    declareFirstEntrySize(scratch / "Short.lattix", 5000);
    std::unique_ptr<KZipDocument> document = openArchive(scratch / "Short.lattix");
    ASSERT_NE(document, nullptr);
    const KEError smaller{"com.ov.lattix.document", 0,
                          "Document contains a file, graph, that is smaller than the archive says.", ""};
    EXPECT_EQ(unpackFailure(*document, scratch / "Out.kelvo"), smaller);
    const KEResult<KDocumentBytes> read = document->readDataForFilename("graph");
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error(), smaller);
}

TEST(KZipDocument, TotalInflatedBytesAreCapped) {
    Scratch scratch;
    writeZip(scratch / "Many.lattix", {{"graph", Bytes(2000, 0), true},
                                       {"resources/a", Bytes(2000, 0), true},
                                       {"resources/b", Bytes(2000, 0), true}});
    KZipDocument::Limits limits;
    limits.maxTotalBytes = 5000;
    std::unique_ptr<KZipDocument> document = openArchive(scratch / "Many.lattix", limits);
    ASSERT_NE(document, nullptr);
    const KEError error = unpackFailure(*document, scratch / "Out.kelvo");
    EXPECT_EQ(error.code, 5);
    EXPECT_EQ(error.message, "Document is too large once unpacked (more than 5000 bytes).");
}

// An archive of a few kilobytes can declare far more than unpacking may write: the declared sizes are
// added up first, and an archive beyond the limit is refused before a byte is inflated. The first archive
// really inflates that far; the second only says so (its first entry holds four bytes), and would fail as
// shorter than declared were its data read.
TEST(KZipDocument, ArchivesDeclaringMoreThanTheLimitAreRefusedBeforeUnpacking) {
    Scratch scratch;
    writeZip(scratch / "Bomb.lattix", {{"graph", Bytes(std::size_t{1} << 20, 0), true},
                                       {"resources/a", Bytes(std::size_t{4} << 20, 0), true},
                                       {"resources/b", Bytes(std::size_t{4} << 20, 0), true}});
    ASSERT_LT(fs::file_size(scratch / "Bomb.lattix"), std::uintmax_t{64} << 10);
    writeZip(scratch / "Claims.lattix", {{"resources/a", bytesOf("tiny")}, {"graph", bytesOf("g")}});
    declareFirstEntrySize(scratch / "Claims.lattix", 9u << 20);
    KZipDocument::Limits limits;
    limits.maxTotalBytes = std::uint64_t{8} << 20;
    for (const char* name : {"Bomb.lattix", "Claims.lattix"}) {
        SCOPED_TRACE(name);
        std::unique_ptr<KZipDocument> document = openArchive(scratch / name, limits);
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(unpackFailure(*document, scratch / "Out.kelvo"),
                  (KEError{"com.ov.lattix.document", 5,
                           "Document is too large once unpacked (more than 8388608 bytes).", ""}));
    }
}

TEST(KZipDocument, EntriesLeavingTheTargetAreRefusedAndNothingIsWrittenOutside) {
    struct Row {
        const char* label;
        std::vector<std::string> names;
        const char* refused;
    };
    const Row rows[] = {
        {"parent components", {"A.kelvo/graph", "A.kelvo/../../escaped"}, "A.kelvo/../../escaped"},
        {"into a sibling sharing the name",
         {"A.kelvo/graph", "A.kelvo/../A.kelvo2/evil"},
         "A.kelvo/../A.kelvo2/evil"},
        {"absolute after the prefix", {"A.kelvo/graph", "A.kelvo//tmp/evil"}, "A.kelvo//tmp/evil"},
        {"parent at the root", {"graph", "../escaped"}, "../escaped"},
        {"absolute at the root", {"graph", "/tmp/evil"}, "/tmp/evil"},
        {"only a dot", {"graph", "./."}, "./."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        Scratch scratch;
        std::vector<ZipEntry> entries;
        for (const std::string& name : row.names) {
            entries.push_back({name, bytesOf("x")});
        }
        writeZip(scratch / "Slip.lattix", entries);
        std::unique_ptr<KZipDocument> document = openArchive(scratch / "Slip.lattix");
        ASSERT_NE(document, nullptr);
        fs::create_directories(scratch / "in");
        const KEError error = unpackFailure(*document, scratch / "in/A.kelvo");
        EXPECT_EQ(error, (KEError{"com.ov.lattix.document", 0,
                                  std::string("Document contains an invalid zip path ") + row.refused, ""}));
        EXPECT_EQ(scratch.contents(), (std::vector<std::string>{"Slip.lattix", "in"}));
    }
}

TEST(KZipDocument, SymbolicLinkEntryIsRefused) {
    Scratch scratch;
    writeZip(scratch / "Link.lattix",
             {{"graph", bytesOf("g")}, {"resources/link", bytesOf("/etc/passwd"), false, true}});
    std::unique_ptr<KZipDocument> document = openArchive(scratch / "Link.lattix");
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(unpackFailure(*document, scratch / "Out.kelvo").message,
              "Document contains an invalid zip path resources/link");
    EXPECT_FALSE(document->readDataForFilename("resources/link").ok());
}

// Sets the compression method that the first entry's local header and central record name.
void setFirstEntryMethod(const fs::path& archive, std::uint16_t method) {
    Bytes bytes = readBytes(archive);
    ASSERT_EQ(std::memcmp(bytes.data(), "PK\3\4", 4), 0);
    bytes[8] = static_cast<std::uint8_t>(method);
    bytes[9] = static_cast<std::uint8_t>(method >> 8);
    const std::string central("PK\1\2");
    const auto record = std::search(bytes.begin(), bytes.end(), central.begin(), central.end());
    ASSERT_NE(record, bytes.end());
    const auto at = static_cast<std::size_t>(record - bytes.begin()) + 10;
    bytes[at] = static_cast<std::uint8_t>(method);
    bytes[at + 1] = static_cast<std::uint8_t>(method >> 8);
    writeBytes(archive, bytes);
}

// A member that the zip library will not give for its encryption or compression method says which, when
// unpacked and when read by name.
TEST(KZipDocument, EncryptedAndUnsupportedMembersSayWhy) {
    Scratch scratch;
    writeZip(scratch / "Locked.lattix", {{"graph", bytesOf("graph text"), true, false, true}});
    writeZip(scratch / "Method.lattix", {{"graph", bytesOf("graph text")}});
    // 97 is a method that no zip library here inflates.
    setFirstEntryMethod(scratch / "Method.lattix", 97);
    struct Row {
        const char* archive;
        const char* says;
    };
    const Row rows[] = {
        {"Locked.lattix", "Document contains a file, graph, that is encrypted."},
        {"Method.lattix", "Document contains a file, graph, whose compression method is not supported."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.archive);
        std::unique_ptr<KZipDocument> document = openArchive(scratch / row.archive);
        ASSERT_NE(document, nullptr);
        const KEError expected{"com.ov.lattix.document", 0, row.says, ""};
        EXPECT_EQ(unpackFailure(*document, scratch / "Out.kelvo"), expected);
        const KEResult<KDocumentBytes> read = document->readDataForFilename("graph");
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.error(), expected);
    }
}

TEST(KZipDocument, ArchiveWithTooManyEntriesIsNotOpened) {
    Scratch scratch;
    std::vector<std::string> names{"graph"};
    for (int i = 1; i < 100'000; ++i) {
        names.push_back("resources/r" + std::to_string(i));
    }
    writeEmptyEntriesZip(scratch / "Crowded.lattix", names);
    names.resize(20);
    writeEmptyEntriesZip(scratch / "Few.lattix", names);
    EXPECT_EQ(openArchive(scratch / "Few.lattix")->filenames().size(), 20u);
    ASSERT_EQ(run("unzip -tq " + quotedForShell(scratch / "Few.lattix") + " >/dev/null"), 0);
    const KEResult<std::unique_ptr<KZipDocument>> opened =
        KZipDocument::openWithContentsOfURL(scratch / "Crowded.lattix");
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error(),
              (KEError{"com.ov.lattix.document", 5, "Document contains more than 65536 files.", ""}));
}

TEST(KZipDocument, UnpackingSkipsOtherFoldersAndRefusesAnExistingTarget) {
    Scratch scratch;
    writeZip(scratch / "Mixed.lattix", {{"A.kelvo/", {}},
                                        {"A.kelvo/graph", bytesOf("first")},
                                        {"Other/readme", bytesOf("not the document")},
                                        {"A.kelvo/resources/", {}},
                                        {"A.kelvo/grapX", bytesOf("second")}});
    renameEntries(scratch / "Mixed.lattix", "A.kelvo/grapX", "A.kelvo/graph");
    std::unique_ptr<KZipDocument> document = openArchive(scratch / "Mixed.lattix");
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->filenames(), (std::set<std::string>{"", "graph", "resources/"}));
    // Reads take the first entry of a name; unpacking lets the last one win.
    EXPECT_EQ(document->readDataForFilename("graph").value(), bytesOf("first"));
    ASSERT_TRUE(document->writeKelvoBundleToURL(scratch / "Out.kelvo").ok());
    EXPECT_EQ(readBytes(scratch / "Out.kelvo/graph"), bytesOf("second"));
    EXPECT_FALSE(fs::exists(scratch / "Out.kelvo/readme"));

    const KEResult<void> again = document->writeKelvoBundleToURL(scratch / "Out.kelvo");
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().code, EEXIST);
    EXPECT_EQ(readBytes(scratch / "Out.kelvo/graph"), bytesOf("second"));
}

TEST(KZipDocument, UnpacksToATemporaryFolderOnAQueue) {
    Scratch scratch;
    writeZip(scratch / "Queued.lattix", {{"graph", bytesOf("g")}});
    std::unique_ptr<KZipDocument> document = openArchive(scratch / "Queued.lattix");
    ASSERT_NE(document, nullptr);
    kelvo::dispatch::SerialQueue queue("unpacking");
    std::promise<std::pair<std::optional<fs::path>, std::optional<KEError>>> done;
    document->writeKelvoToTempURL(queue, [&](std::optional<fs::path> url, std::optional<KEError> error) {
        EXPECT_TRUE(queue.isCurrent());
        done.set_value({std::move(url), std::move(error)});
    });
    const auto [url, error] = done.get_future().get();
    ASSERT_TRUE(url.has_value());
    EXPECT_FALSE(error.has_value());
    EXPECT_EQ(url->extension(), ".kelvo");
    EXPECT_EQ(readBytes(*url / "graph"), bytesOf("g"));
    fs::remove_all(*url);
}

} // namespace
