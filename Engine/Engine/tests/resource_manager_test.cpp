#include "Engine/resource/resource_manager_impl.h"

#include "Engine/engine_config.h"
#include "Engine/resource/resource.h"
#include "temp_folder.h"

#include "Base/value_budget.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kelvo::engine {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

Bytes resourceBytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

ResourceFile namedFile(std::string name, Bytes data = {}, ResourceFileType type = ResourceFileType::File) {
    ResourceFile file;
    file.type = type;
    file.cacheFileName = std::move(name);
    file.data = std::move(data);
    return file;
}

std::shared_ptr<const Resource> image(ResourceFile file, std::string name = "Photo.png") {
    return std::make_shared<const Resource>(
        std::make_shared<const ImageResource>(std::move(file), ImageFormatPNG, 100.5, 20.0, 2.0,
                                              namedFile("b.bookmark", {}, ResourceFileType::Bookmark)),
        std::move(name));
}

std::shared_ptr<const Resource> model(ResourceFile file) {
    return std::make_shared<const Resource>(std::make_shared<const ModelResource>(std::move(file)), "m.usdz");
}

std::shared_ptr<const Resource> dataFile(ResourceFile file) {
    return std::make_shared<const Resource>(
        std::make_shared<const DataFileResource>(std::move(file), ResourceFile{}, DataFileFormat::Json, 0),
        "d.json");
}

std::shared_ptr<const Resource> named(std::string name) {
    return image(namedFile("x.png"), std::move(name));
}

// A private cache folder per test, removed afterwards; stdout is captured so messages can be checked.
class ResourceStoreFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = root / "cache";
        fs::create_directory(folder);
        config.set("resourceCachePath", Unstructured(folder.string()));
        ::testing::internal::CaptureStdout();
    }
    void TearDown() override {
        // Failure messages go to the captured stream too: show them.
        const std::string rest = ::testing::internal::GetCapturedStdout();
        if (HasFailure()) {
            std::cerr << rest;
        }
    }

    // What was printed since the last call.
    std::string printed() {
        std::string text = ::testing::internal::GetCapturedStdout();
        ::testing::internal::CaptureStdout();
        return text;
    }

    void put(const fs::path& path, const Bytes& bytes) {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    static Bytes contents(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Names in the folder, temporary files included.
    std::vector<std::string> listing() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    testing::TempFolder temp{"kelvo-cache"};
    fs::path root = temp.path();
    fs::path folder;
    EngineConfig config;
    ResourceManager store{&config};
};

// ---- Registry

TEST(ResourceManagerRegistry, AddingTwiceKeepsTheSecondAndIterationRunsInIdOrder) {
    EngineConfig config;
    ResourceManager store(&config);
    const auto first = named("a");
    const auto second = named("b");
    store.addResource(9, first);
    store.addResource(2, first);
    store.addResource(5, first);
    store.addResource(9, second);
    EXPECT_EQ(store.findResource(9), second);

    std::vector<std::uint64_t> ids;
    for (const auto& [id, resource] : store) {
        ids.push_back(id);
    }
    EXPECT_EQ(ids, (std::vector<std::uint64_t>{2, 5, 9}));
    const ResourceRange range = store.resources();
    EXPECT_EQ(range.size(), 3u);
    EXPECT_EQ(range.begin(), store.begin());
    EXPECT_EQ(range.end(), store.end());

    store.removeResource(77);
    EXPECT_EQ(store.resources().size(), 3u);
    store.removeResource(5);
    EXPECT_EQ(store.findResource(5), nullptr);
}

TEST(ResourceManagerRegistry, RefusesIdZeroAndEmptyResources) {
    EngineConfig config;
    ResourceManager store(&config);
    ::testing::internal::CaptureStdout();
    store.addResource(0, named("a"));
    store.addResource(3, nullptr);
    const std::string text = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(store.resources().empty());
    EXPECT_NE(text.find("under id 0"), std::string::npos);
    EXPECT_NE(text.find("under id 3"), std::string::npos);
}

TEST(ResourceManagerRegistry, ChildStoreIsEmptyIndependentAndSharesTheFolder) {
    EngineConfig config;
    config.set("resourceCachePath", Unstructured("/tmp/c"));
    ResourceManager store(&config);
    store.addResource(1, named("a"));
    store.addResource(2, named("b"));
    store.addResource(3, named("c"));
    const std::unique_ptr<IResourceManager> child = store.createChildResourceManager();
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(child->resources().empty());
    child->addResource(4, named("d"));
    EXPECT_EQ(store.findResource(4), nullptr);
    EXPECT_EQ(child->cachedFilePathForFile(namedFile("12.png")),
              store.cachedFilePathForFile(namedFile("12.png")));
}

// ---- Names

TEST(ResourceManagerNames, PlainCacheFileNames) {
    struct Row {
        std::string name;
        bool plain;
    };
    const Row rows[] = {
        {"12.png", true},
        {"My Photo 2.PNG", true},
        {".hidden", true},
        {"", false},
        {".", false},
        {"..", false},
        {"../x.png", false},
        {"a/b.png", false},
        {"/etc/passwd", false},
        {"a..b", false},
        {std::string("a\0b", 3), false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(isPlainCacheFileName(row.name), row.plain) << row.name;
    }
}

TEST(ResourceManagerNames, FileNamesCompareIgnoringAsciiCaseOnly) {
    EXPECT_TRUE(ResourceManager::fileNamesAreEqual("Photo.PNG", "photo.png"));
    EXPECT_FALSE(ResourceManager::fileNamesAreEqual("photo.png", "photo.png "));
    EXPECT_FALSE(ResourceManager::fileNamesAreEqual("\xC3\x89t\xC3\xA9.png", "\xC3\xA9t\xC3\xA9.png"));
}

TEST(ResourceManagerNames, UniqueResourceName) {
    struct Row {
        std::vector<std::string> stored;
        std::string asked;
        std::string result;
    };
    const Row rows[] = {
        {{}, "Photo.png", "Photo.png"},
        {{"Photo.png"}, "Photo.png", "Photo 2.png"},
        {{"Photo.png"}, "PHOTO.PNG", "PHOTO 2.PNG"},
        {{"Photo.png", "Photo 2.png"}, "Photo.png", "Photo 3.png"},
        {{"Photo 2.png"}, "Photo 2.png", "Photo 3.png"},
        {{"Photo 0.png"}, "Photo 0.png", "Photo 0 2.png"},
        {{"My Photo.png"}, "My Photo.png", "My Photo 2.png"},
        {{"Photo 7x.png"}, "Photo 7x.png", "Photo 7x 2.png"},
        {{"archive.tar.gz"}, "archive.tar.gz", "archive.tar 2.gz"},
        {{"Notes", "Notes 2"}, "Notes", "Notes 3"},
        {{"Photo 2147483647.png"}, "Photo 2147483647.png", "Photo 2147483648.png"},
        {{"Photo 99999999999.png"}, "Photo 99999999999.png", "Photo 99999999999 2.png"},
    };
    for (const Row& row : rows) {
        EngineConfig config;
        ResourceManager store(&config);
        std::uint64_t id = 1;
        for (const std::string& name : row.stored) {
            store.addResource(id++, named(name));
        }
        EXPECT_EQ(store.uniqueResourceName(row.asked), row.result) << row.asked;
    }
}

// The names in use follow every add, replacement and removal; a run of resources of one name stays cheap
// (each numbered candidate is one lookup, not a walk over every stored resource).
TEST(ResourceManagerNames, NamesInUseFollowTheStore) {
    EngineConfig config;
    ResourceManager store(&config);
    constexpr std::uint64_t kCount = 3000;
    for (std::uint64_t id = 1; id <= kCount; ++id) {
        const std::string name = store.uniqueResourceName("Photo.png");
        EXPECT_EQ(name, id == 1 ? "Photo.png" : "Photo " + std::to_string(id) + ".png");
        store.addResource(id, named(name));
    }
    EXPECT_TRUE(store.resourceExistsWithName("PHOTO 3000.PNG"));
    store.removeResource(2);
    EXPECT_EQ(store.uniqueResourceName("Photo.png"), "Photo 2.png");
    store.addResource(3, named("Other.png")); // replaces "Photo 3.png"
    EXPECT_FALSE(store.resourceExistsWithName("Photo 3.png"));
    EXPECT_TRUE(store.resourceExistsWithName("other.png"));
    store.addResource(4, named("Other.png")); // two resources of one name
    store.removeResource(3);
    EXPECT_TRUE(store.resourceExistsWithName("Other.png"));
    store.removeResource(4);
    EXPECT_FALSE(store.resourceExistsWithName("Other.png"));
}

// ---- Cache paths

TEST(ResourceManagerFolder, CachePathsAndValidity) {
    EngineConfig config;
    ResourceManager store(&config);
    EXPECT_FALSE(store.hasValidCacheDirectory());
    EXPECT_EQ(store.cachedFilePathForFile(namedFile("12.png")), "");
    config.set("resourceCachePath", Unstructured(""));
    EXPECT_FALSE(store.hasValidCacheDirectory());
    config.set("resourceCachePath", Unstructured(4.0));
    EXPECT_FALSE(store.hasValidCacheDirectory());
    config.set("resourceCachePath", Unstructured("/tmp/c"));
    EXPECT_TRUE(store.hasValidCacheDirectory());
    EXPECT_EQ(store.cachedFilePathForFile(namedFile("12.png")), "/tmp/c/12.png");
    EXPECT_EQ(store.cachedFilePathForFile(namedFile("")), "");
    EXPECT_EQ(store.cachedFilePathForFile(namedFile("../12.png")), "");
}

// ---- Writing into the folder

TEST_F(ResourceStoreFolder, WritesBytesHeldInMemoryOnlyWhenTheFolderLacksAWholeFile) {
    // Type 0 carries bytes but is no file.
    EXPECT_TRUE(store.ensureResourceFileInCache(namedFile("none.png", resourceBytesOf("x"), ResourceFileType::None)));
    EXPECT_FALSE(fs::exists(folder / "none.png"));

    EXPECT_TRUE(store.ensureResourceFileInCache(namedFile("new.png", resourceBytesOf("fresh bytes"))));
    EXPECT_EQ(contents(folder / "new.png"), resourceBytesOf("fresh bytes"));

    // A whole file of that name is left as it is.
    put(folder / "same.png", resourceBytesOf("on disk"));
    EXPECT_TRUE(store.ensureResourceFileInCache(namedFile("same.png", resourceBytesOf("in mem!"))));
    EXPECT_EQ(contents(folder / "same.png"), resourceBytesOf("on disk"));

    // One cut short is not trusted.
    put(folder / "short.png", resourceBytesOf("abc"));
    EXPECT_TRUE(store.ensureResourceFileInCache(namedFile("short.png", resourceBytesOf("abcdefgh"))));
    EXPECT_EQ(contents(folder / "short.png"), resourceBytesOf("abcdefgh"));

    // A slice of a file is not the file.
    ResourceFile slice = namedFile("slice.png", resourceBytesOf("part"));
    slice.offset = 10;
    EXPECT_TRUE(store.ensureResourceFileInCache(slice));
    EXPECT_FALSE(fs::exists(folder / "slice.png"));

    EXPECT_EQ(listing(), (std::vector<std::string>{"new.png", "same.png", "short.png"}));
    EXPECT_EQ(printed(), "");
}

TEST_F(ResourceStoreFolder, NeverWritesOutsideTheFolder) {
    const fs::path outside = root / "outside.png";
    put(outside, resourceBytesOf("keep"));
    fs::create_symlink(outside, folder / "link.png");

    EXPECT_FALSE(store.ensureResourceFileInCache(namedFile("../outside.png", resourceBytesOf("evil"))));
    EXPECT_FALSE(store.ensureResourceFileInCache(namedFile("sub/x.png", resourceBytesOf("evil"))));
    // The link is replaced by a file of our own; its target is not written through.
    EXPECT_TRUE(store.ensureResourceFileInCache(namedFile("link.png", resourceBytesOf("evil"))));
    EXPECT_EQ(contents(outside), resourceBytesOf("keep"));
    EXPECT_FALSE(fs::is_symlink(folder / "link.png"));
    EXPECT_NE(printed().find("not a plain file name"), std::string::npos);
}

TEST_F(ResourceStoreFolder, AFailedWriteLeavesNothingAndIsReported) {
    fs::create_directory(folder / "taken.png");
    EXPECT_FALSE(store.ensureResourceFileInCache(namedFile("taken.png", resourceBytesOf("bytes"))));
    EXPECT_NE(printed().find("couldn't write taken.png"), std::string::npos);
    EXPECT_EQ(listing(), (std::vector<std::string>{"taken.png"}));
    EXPECT_TRUE(fs::is_directory(folder / "taken.png"));
}

TEST_F(ResourceStoreFolder, AShortWriteLeavesNothing) {
    // A file size limit makes the write stop early; done in a child so the limit stays there.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const bool written = store.ensureResourceFileInCache(namedFile("big.mov", Bytes(100000, 7)));
        ::_exit(written ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(listing().empty());
}

TEST_F(ResourceStoreFolder, WithoutAFolderNothingIsWritten) {
    config.set("resourceCachePath", Unstructured(""));
    EXPECT_FALSE(store.ensureResourceFileInCache(namedFile("x.png", resourceBytesOf("bytes"))));
    EXPECT_NE(printed().find("no resource cache folder is set"), std::string::npos);
    EXPECT_FALSE(store.ensureResourceInCache(image(namedFile("x.png", resourceBytesOf("bytes")))));
    EXPECT_TRUE(listing().empty());
}

TEST_F(ResourceStoreFolder, CopiesAFileWithItsPermissionsOnly) {
    const fs::path source = root / "source.jpg";
    put(source, resourceBytesOf("jpeg bytes"));
    fs::permissions(source, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    put(folder / "dest.jpg", resourceBytesOf("older and longer content"));

    EXPECT_TRUE(store.copyFileToCache(source.string(), "dest.jpg"));
    EXPECT_EQ(contents(folder / "dest.jpg"), resourceBytesOf("jpeg bytes"));
    EXPECT_EQ(fs::status(folder / "dest.jpg").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(listing(), (std::vector<std::string>{"dest.jpg"}));
    EXPECT_EQ(printed(), "");
}

TEST_F(ResourceStoreFolder, RefusedCopies) {
    const fs::path source = root / "source.jpg";
    put(source, resourceBytesOf("jpeg bytes"));
    struct Row {
        std::string source;
        std::string name;
        std::string message;
    };
    const Row rows[] = {
        {source.string(), "../escape.jpg", "not a plain file name"},
        {source.string(), "", "not a plain file name"},
        {(root / "missing.jpg").string(), "a.jpg", "couldn't copy"},
        {root.string(), "b.jpg", "not a regular file"},
        {"", "c.jpg", "not usable"},
    };
    for (const Row& row : rows) {
        EXPECT_FALSE(store.copyFileToCache(row.source, row.name)) << row.name;
        EXPECT_NE(printed().find(row.message), std::string::npos) << row.name;
    }
    config.set("resourceCachePath", Unstructured(""));
    EXPECT_FALSE(store.copyFileToCache(source.string(), "d.jpg"));
    EXPECT_NE(printed().find("no resource cache folder is set"), std::string::npos);
    EXPECT_TRUE(listing().empty());
    EXPECT_FALSE(fs::exists(root / "escape.jpg"));
}

// ---- Sizes

TEST_F(ResourceStoreFolder, ResourceSizes) {
    put(folder / "12.png", Bytes(1234, 1));
    const auto announced = image(namedFile("12.png"));
    EXPECT_EQ(store.resourceSize(12, announced, ResourceFileType::File), 1234u);
    EXPECT_EQ(printed(), "");

    EXPECT_EQ(store.resourceSize(12, announced, ResourceFileType::Preview), 0u);
    EXPECT_EQ(printed(), "Unable to determine size of resource 12. May indicate a bug!\n");
    EXPECT_EQ(store.resourceSize(12, announced, static_cast<ResourceFileType>(7)), 0u);
    EXPECT_EQ(printed(), "");

    // A capture whose bytes travel in memory reaches the folder first.
    const auto capture = image(namedFile("cap.png", resourceBytesOf("captured")));
    EXPECT_EQ(store.tryResourceSize(3, capture, ResourceFileType::File), 8u);
    EXPECT_EQ(contents(folder / "cap.png"), resourceBytesOf("captured"));

    // Without a folder, bytes held in memory still tell their size; a name alone tells nothing.
    config.set("resourceCachePath", Unstructured(""));
    EXPECT_EQ(store.tryResourceSize(3, image(namedFile("mem.png", resourceBytesOf("12345"))), ResourceFileType::File),
              5u);
    EXPECT_EQ(store.tryResourceSize(12, announced, ResourceFileType::File), std::nullopt);
    EXPECT_NE(printed().find("Unable to determine size of resource 12"), std::string::npos);
}

// ---- Loading

TEST_F(ResourceStoreFolder, LoadsAnAnnouncedFileOnceAndStoresTheRebuiltResource) {
    const Bytes bytes{0, 9, 10, 11, 12, 13, 32, 255, 'a'};
    put(folder / "12.png", bytes);
    const auto announced = image(namedFile("12.png"));
    store.addResource(12, announced);

    const auto loaded = store.ensureDataForResourceFile(12, announced, ResourceFileType::File);
    ASSERT_NE(loaded, announced);
    const ResourceFile file = loaded->asImage()->file();
    EXPECT_EQ(file.data, bytes);
    EXPECT_EQ(file.cacheFileName, "12.png");
    EXPECT_EQ(file.path, "");
    EXPECT_EQ(file.offset, 0u);
    EXPECT_EQ(file.length, 0u);
    EXPECT_EQ(loaded->asImage()->format(), ImageFormatPNG);
    EXPECT_EQ(loaded->asImage()->width(), 100.5);
    EXPECT_EQ(loaded->asImage()->scale(), 2.0);
    EXPECT_EQ(loaded->asImage()->bookmark(), announced->asImage()->bookmark());
    EXPECT_EQ(loaded->name(), "Photo.png");
    EXPECT_EQ(store.findResource(12), loaded);
    EXPECT_TRUE(announced->asImage()->file().data.empty());

    fs::remove(folder / "12.png");
    EXPECT_EQ(store.ensureDataForResourceFile(12, loaded, ResourceFileType::File), loaded);
    EXPECT_EQ(printed(), "");
}

TEST_F(ResourceStoreFolder, LoadingADataFileParsesIt) {
    put(folder / "d.json", resourceBytesOf(R"({"k": 1})"));
    const auto loaded =
        store.ensureDataForResourceFile(4, dataFile(namedFile("d.json")), ResourceFileType::File);
    ASSERT_TRUE(loaded->isDataFile());
    EXPECT_EQ(loaded->asDataFile()->size(), 8u);
    EXPECT_EQ(loaded->asDataFile()->parsed(), Unstructured(Unstructured::Map{{"k", Unstructured(1LL)}}));
}

// A data file longer than any within the value budget is left in the folder unread, and said so.
TEST_F(ResourceStoreFolder, ADataFilePastTheValueBudgetIsNotRead) {
    put(folder / "big.json", resourceBytesOf("[\""));
    fs::resize_file(folder / "big.json", kDataFileMaxBytes + 1); // sparse: no disk is taken
    const auto announced = dataFile(namedFile("big.json"));
    EXPECT_EQ(store.ensureDataForResourceFile(4, announced, ResourceFileType::File), announced);
    EXPECT_EQ(printed(), "Data file \"d.json\" is not read: it is " + std::to_string(kDataFileMaxBytes + 1) +
                             " bytes long, more than the " + std::to_string(kDataFileMaxBytes) +
                             " bytes a data file may have within the value budget.\n");
    EXPECT_EQ(announced->asDataFile()->parsed().type(), Unstructured::Type::UNDEFINED);
}

TEST_F(ResourceStoreFolder, LoadingWhatIsNotThere) {
    const auto announced = image(namedFile("missing.png"));
    store.addResource(12, announced);
    EXPECT_EQ(store.ensureDataForResourceFile(12, announced, ResourceFileType::File), announced);
    EXPECT_EQ(store.findResource(12), announced);
    EXPECT_EQ(printed(), "");

    const auto threeD = model(namedFile("m.usdz"));
    EXPECT_EQ(store.ensureDataForResourceFile(1, threeD, ResourceFileType::Bookmark), threeD);
    EXPECT_EQ(printed(), "Error: couldn't load  because config is not specified.\n");

    // An empty file loads as no bytes, so it is read again next time.
    put(folder / "empty.png", {});
    const auto empty = image(namedFile("empty.png"));
    const auto once = store.ensureDataForResourceFile(2, empty, ResourceFileType::File);
    EXPECT_NE(once, empty);
    EXPECT_EQ(store.findResource(2), once);
    EXPECT_NE(store.ensureDataForResourceFile(2, once, ResourceFileType::File), once);
}

TEST_F(ResourceStoreFolder, LoadingNeverLeavesTheFolderOrReadsOddFiles) {
    const fs::path outside = root / "secret.txt";
    put(outside, resourceBytesOf("secret"));
    fs::create_symlink(outside, folder / "link.png");
    ASSERT_EQ(::mkfifo((folder / "fifo.png").c_str(), 0600), 0);
    fs::create_directory(folder / "dir.png");

    for (const char* name : {"link.png", "fifo.png", "dir.png"}) {
        const auto announced = image(namedFile(name));
        EXPECT_EQ(store.ensureDataForResourceFile(1, announced, ResourceFileType::File), announced) << name;
        EXPECT_EQ(store.readResourceFileRange(1, announced, ResourceFileType::File, 0, 10), std::nullopt)
            << name;
        EXPECT_EQ(store.tryResourceSize(1, announced, ResourceFileType::File), std::nullopt) << name;
    }
    printed();
    const auto escaping = image(namedFile("../secret.txt"));
    EXPECT_EQ(store.ensureDataForResourceFile(1, escaping, ResourceFileType::File), escaping);
    EXPECT_NE(printed().find("not a plain file name"), std::string::npos);
    EXPECT_EQ(store.readResourceFileRange(1, escaping, ResourceFileType::File, 0, 10), std::nullopt);
    EXPECT_TRUE(store.resources().empty());

    config.set("resourceCachePath", Unstructured(""));
    const auto rooted = image(namedFile("12.png"));
    EXPECT_EQ(store.ensureDataForResourceFile(1, rooted, ResourceFileType::File), rooted);
    EXPECT_NE(printed().find("because config is not specified"), std::string::npos);
    EXPECT_EQ(store.readResourceFileRange(1, rooted, ResourceFileType::File, 0, 10), std::nullopt);
    EXPECT_NE(printed().find("no resource cache folder is set"), std::string::npos);
}

// ---- Ranged reads

TEST_F(ResourceStoreFolder, RangedReadsReadOnlyTheRange) {
    Bytes fifty(50);
    for (std::size_t i = 0; i < fifty.size(); ++i) {
        fifty[i] = static_cast<std::uint8_t>(i);
    }
    put(folder / "v.mov", fifty);
    const auto announced = image(namedFile("v.mov"));
    store.addResource(5, announced);
    const auto inMemory = image(namedFile("v.mov", fifty));

    struct Row {
        std::uint64_t offset;
        std::uint64_t count;
        std::uint64_t firstByte;
        std::uint64_t length;
    };
    const Row rows[] = {
        {0, 50, 0, 50},
        {10, 100, 10, 40},
        {10, 5, 10, 5},
        {50, 10, 0, 0},
        {1000, 10, 0, 0},
        {3, UINT64_MAX, 3, 47},
        {UINT64_MAX, UINT64_MAX, 0, 0},
    };
    for (const auto& resource : {announced, inMemory}) {
        for (const Row& row : rows) {
            const auto range =
                store.readResourceFileRange(5, resource, ResourceFileType::File, row.offset, row.count);
            ASSERT_TRUE(range.has_value()) << row.offset;
            EXPECT_EQ(range->offset, row.offset);
            EXPECT_EQ(range->length, row.length);
            ASSERT_EQ(range->data.size(), row.length);
            if (row.length > 0) {
                EXPECT_EQ(range->data.front(), row.firstByte);
            }
            EXPECT_EQ(range->cacheFileName, "v.mov");
        }
    }
    // Nothing was loaded into the store.
    EXPECT_EQ(store.findResource(5), announced);
    EXPECT_EQ(printed(), "");
}

} // namespace
} // namespace kelvo::engine
