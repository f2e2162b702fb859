#include "PatchLibrary/KESharedPatchLibrary.h"

#include "PatchLibrary/tests/KEPatchLibraryTestSupport.h"

#include "Docstore/KDocument.h"
#include "Preferences/preferences.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <pwd.h>
#include <unistd.h>

namespace {

using namespace kelibrarytest;
using kelvo::preferences::KEPreferences;
namespace fs = std::filesystem;

class KESharedPatchLibraryTest : public testing::Test {
  protected:
    void SetUp() override {
        KEPreferences::useStoreFile((folder_.path() / "prefs.ini").string());
        KEPreferences::setAdditionalPatchSources({});
        fs::create_directories(folder_.path() / "resources" / "Lattix");
    }
    KESharedPatchLibrary::Folders folders() const {
        return {folder_.path() / "resources", folder_.path() / "data"};
    }
    static std::vector<std::string> namesOf(const std::vector<KEPatchLibrarySourceRef>& sources) {
        std::vector<std::string> names;
        for (const KEPatchLibrarySourceRef& source : sources) {
            names.push_back(source->localizedName());
        }
        return names;
    }

    TemporaryFolder folder_;
};

// Waits for one save's completion.
class SaveResult {
  public:
    KESharedPatchLibrary::SaveCompletion completion() {
        return [this](std::optional<KEError> error) {
            std::lock_guard lock(mutex_);
            error_ = std::move(error);
            done_ = true;
            changed_.notify_all();
        };
    }
    std::optional<KEError> get() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return done_; });
        return error_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool done_ = false;
    std::optional<KEError> error_;
};

std::shared_ptr<KDocument> documentNamed(const std::string& fileName,
                                         const std::string& graph = "graph bytes") {
    KDocumentSaveArguments arguments;
    arguments.serialized["graph"] = KDocumentBytes(graph.begin(), graph.end());
    arguments.fileType = KDocumentTypeZipComposition;
    arguments.preferredFilename = fileName;
    return std::shared_ptr<KDocument>(KDocument::makeWithSerialized(std::move(arguments)));
}

TEST_F(KESharedPatchLibraryTest, SourcesStartWithTheProgramsOwnThenLocal) {
    KESharedPatchLibrary shared(folders());
    const auto sources = shared.currentSources();
    EXPECT_EQ(namesOf(*sources), (std::vector<std::string>{"Lattix", "Material", "iOS", "Local"}));
    EXPECT_EQ(sources->front(), shared.builtinSource());
    EXPECT_EQ(shared.builtinSource()->baseURL(), folder_.path() / "resources" / "Lattix");
    EXPECT_EQ((*sources)[1]->baseURL(), std::nullopt); // no Material bundle among these resources
    EXPECT_EQ(sources->back()->type(), KEPatchLibrarySourceType::Local);
    EXPECT_EQ(sources->back()->baseURL(), folder_.path() / "data" / "Kelvo" / "Patches");
    EXPECT_TRUE(fs::is_directory(folder_.path() / "data" / "Kelvo" / "Patches"));
    EXPECT_FALSE(shared.builtinSource()->canDeleteSource());
    EXPECT_TRUE(sources->back()->canDeleteSource());
}

TEST_F(KESharedPatchLibraryTest, AdditionalFoldersSortByNameAfterTheProgramsOwn) {
    KESharedPatchLibrary shared(folders());
    shared.addSourceWithBaseURL("/somewhere/zeta");
    shared.addSourceWithBaseURL("/elsewhere/Alpha");
    shared.addSourceWithBaseURL("/somewhere/zeta");
    EXPECT_EQ(KEPreferences::additionalPatchSources(),
              (std::vector<std::string>{"/somewhere/zeta", "/elsewhere/Alpha"}));
    const auto sources = shared.currentSources();
    EXPECT_EQ(namesOf(*sources),
              (std::vector<std::string>{"Lattix", "Material", "iOS", "Alpha", "Local", "zeta"}));
    EXPECT_EQ((*sources)[3]->type(), KEPatchLibrarySourceType::Additional);
    EXPECT_EQ((*sources)[3]->baseURL(), fs::path("/elsewhere/Alpha"));
}

TEST_F(KESharedPatchLibraryTest, TheListIsCachedUntilInvalidated) {
    KESharedPatchLibrary shared(folders());
    const auto first = shared.currentSources();
    EXPECT_EQ(shared.currentSources(), first);

    KEPreferences::setAdditionalPatchSources({"/x/Extra"});
    EXPECT_EQ(shared.currentSources(), first);
    shared.invalidateCurrentSources();
    const auto second = shared.currentSources();
    EXPECT_NE(second, first);
    EXPECT_EQ(second->size(), first->size() + 1);
    EXPECT_EQ(second->front(), first->front()); // the builtin source is kept

    // Removing a folder that is not there changes nothing but still drops the cache.
    shared.removeSourceWithBaseURL("/not/there");
    EXPECT_EQ(KEPreferences::additionalPatchSources(), std::vector<std::string>{"/x/Extra"});
    EXPECT_NE(shared.currentSources(), second);
    shared.removeSourceWithBaseURL("/x/Extra");
    EXPECT_TRUE(KEPreferences::additionalPatchSources().empty());
}

TEST_F(KESharedPatchLibraryTest, WithoutAUserFolderThereIsNoLocalSource) {
    folder_.write("data", "a file where the folder should be");
    KESharedPatchLibrary shared(folders());
    EXPECT_EQ(shared.userSource(), nullptr);
    EXPECT_EQ(namesOf(*shared.currentSources()), (std::vector<std::string>{"Lattix", "Material", "iOS"}));
    SaveResult saved;
    shared.savePatchToUserLibrary(documentNamed("Patch.lattix"), saved.completion());
    EXPECT_TRUE(saved.get().has_value());
}

TEST_F(KESharedPatchLibraryTest, DefaultPrototypeDropsWhiteSpace) {
    const passwd* entry = getpwuid(geteuid());
    ASSERT_NE(entry, nullptr);
    const KEPatchModelRef patch = makePatch({.name = "My Cool\tButton\n\u00a0Two"});
    EXPECT_EQ(KESharedPatchLibrary::defaultPrototypeForPatch(*patch),
              "local." + std::string(entry->pw_name) + ".MyCoolButtonTwo");
}

TEST_F(KESharedPatchLibraryTest, SavingWithoutAURLWritesNothing) {
    KESharedPatchLibrary shared(folders());
    SaveResult saved;
    shared.savePatch(documentNamed("x.lattix"), std::nullopt, saved.completion());
    EXPECT_EQ(saved.get(), std::nullopt);
}

TEST_F(KESharedPatchLibraryTest, SavingIntoTheUserFolderUsesASafeNameAndNeverReplaces) {
    KESharedPatchLibrary shared(folders());
    const fs::path userFolder = folder_.path() / "data" / "Kelvo" / "Patches";
    {
        SaveResult saved;
        shared.savePatchToUserLibrary(documentNamed("../../escape/MyPatch.lattix"), saved.completion());
        const std::optional<KEError> error = saved.get();
        EXPECT_EQ(error, std::nullopt) << (error ? error->message + " " + error->recoverySuggestion : "");
    }
    EXPECT_TRUE(fs::exists(userFolder / "-..-escape-MyPatch.lattix"));
    EXPECT_FALSE(fs::exists(folder_.path() / "escape"));
    {
        SaveResult saved;
        shared.savePatchToUserLibrary(documentNamed("../../escape/MyPatch.lattix", "other"),
                                      saved.completion());
        const std::optional<KEError> error = saved.get();
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->domain, KESharedPatchLibraryErrorDomain);
        EXPECT_EQ(error->code, KESharedPatchLibraryErrorFileExists);
    }
    {
        SaveResult saved;
        shared.savePatchToUserLibrary(documentNamed(".."), saved.completion());
        const std::optional<KEError> error = saved.get();
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->code, KESharedPatchLibraryErrorNoFileName);
    }
}

TEST(KESafeFileName, MakesOneHarmlessName) {
    struct Case {
        const char* name;
        std::optional<std::string> safe;
    };
    const Case cases[] = {
        {"Patch.lattix", "Patch.lattix"},
        {"a/b\\c", "a-b-c"},
        {"..", std::nullopt},
        {".hidden", "hidden"},
        {"  ", std::nullopt},
        {"tab\there", "tab-here"},
        {"", std::nullopt},
        {"\u00c9t\u00e9", "\u00c9t\u00e9"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KESafeFileName(c.name), c.safe) << c.name;
    }
    const std::string longName(300, 'x');
    EXPECT_EQ(KESafeFileName(longName)->size(), 200u);
    const std::string accents = std::string(199, 'x') + "\u00e9\u00e9";
    EXPECT_EQ(KESafeFileName(accents)->size(), 199u);
    // A long name keeps its extension, and stays a name of that kind of file.
    const std::optional<std::string> document = KESafeFileName(std::string(300, 'x') + ".lattix");
    ASSERT_TRUE(document);
    EXPECT_EQ(document->size(), 200u);
    EXPECT_TRUE(document->ends_with("x.lattix")) << *document;
    const std::optional<std::string> accented = KESafeFileName(std::string(192, 'x') + "\u00e9\u00e9.lattix");
    ASSERT_TRUE(accented);
    EXPECT_EQ(*accented, std::string(192, 'x') + ".lattix");
}

} // namespace
