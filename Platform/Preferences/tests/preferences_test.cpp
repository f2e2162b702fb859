#include "Preferences/preferences.h"

#include "Outcome/KELog.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QStringList>

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

namespace {

using kelvo::preferences::KEPreferenceKey;
using kelvo::preferences::KEPreferences;
using kelvo::preferences::KEPreferencesObserver;
using kelvo::preferences::kKEPreferenceKeyCount;
using kelvo::preferences::preferenceKeyName;
namespace fs = std::filesystem;

// Each test gets a store of its own in a fresh folder.
class PreferencesTest : public testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "preferences-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        KEPreferences::useStoreFile(storePath());
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    std::string storePath(const char* name = "preferences.ini") const { return (folder_ / name).string(); }

    fs::path folder_;
};

// One row per kind of value: how to read the key, its default, and a value to store in its place.
struct ValueCase {
    const char* name;
    std::function<QVariant()> get;
    std::function<void()> setOther;
    QVariant defaultValue;
    QVariant otherValue;
};

std::vector<ValueCase> valueCases() {
    using P = KEPreferences;
    auto boolean = [](const char* name, bool (*get)(), void (*set)(bool), bool defaultValue) {
        return ValueCase{name, [get] { return QVariant(get()); }, [set, defaultValue] { set(!defaultValue); },
                         defaultValue, !defaultValue};
    };
    return {
        boolean("allowExpandingBuiltinPatches", P::allowExpandingBuiltinPatches,
                P::setAllowExpandingBuiltinPatches, false),
        boolean("pasteAsPDFDataWhenAvailable", P::pasteAsPDFDataWhenAvailable,
                P::setPasteAsPDFDataWhenAvailable, false),
        boolean("pastePreferSignaraOverImage", P::pastePreferSignaraOverImage,
                P::setPastePreferSignaraOverImage, true),
        boolean("rememberOriginDocumentScaleForPastingImages", P::rememberOriginDocumentScaleForPastingImages,
                P::setRememberOriginDocumentScaleForPastingImages, false),
        boolean("useLargeLayerPreviews", P::useLargeLayerPreviews, P::setUseLargeLayerPreviews, false),
        boolean("useTranslucentBackground", P::useTranslucentBackground, P::setUseTranslucentBackground,
                false),
        boolean("presentationMode", P::presentationMode, P::setPresentationMode, false),
        boolean("rememberAdditionalWindowSettings", P::rememberAdditionalWindowSettings,
                P::setRememberAdditionalWindowSettings, true),
        boolean("highlightBackwardsConnections", P::highlightBackwardsConnections,
                P::setHighlightBackwardsConnections, true),
        boolean("showExecutionOrder", P::showExecutionOrder, P::setShowExecutionOrder, false),
        boolean("showPerformanceTracker", P::showPerformanceTracker, P::setShowPerformanceTracker, false),
        boolean("showHiddenPatchesAndPorts", P::showHiddenPatchesAndPorts, P::setShowHiddenPatchesAndPorts,
                false),
        boolean("showAllGuides", P::showAllGuides, P::setShowAllGuides, false),
        boolean("autoHideTouchHint", P::autoHideTouchHint, P::setAutoHideTouchHint, false),
        boolean("scaleTouchHintWithForce", P::scaleTouchHintWithForce, P::setScaleTouchHintWithForce, false),
        boolean("deviceHandVisible", P::deviceHandVisible, P::setDeviceHandVisible, false),
        boolean("lastLeftHanded", P::lastLeftHanded, P::setLastLeftHanded, true),
        boolean("shouldAutoMinimizeFloatingViewer", P::shouldAutoMinimizeFloatingViewer,
                P::setShouldAutoMinimizeFloatingViewer, false),
        boolean("sendUsageAnalytics", P::sendUsageAnalytics, P::setSendUsageAnalytics, false),
        boolean("sendCrashReports", P::sendCrashReports, P::setSendCrashReports, false),
        boolean("showWelcomeWindowOnAppLaunch", P::showWelcomeWindowOnAppLaunch,
                P::setShowWelcomeWindowOnAppLaunch, true),
        {"originDocumentScaleForPastingImages",
         [] { return QVariant(P::originDocumentScaleForPastingImages()); },
         [] { P::setOriginDocumentScaleForPastingImages(2.5); }, 1.0, 2.5},
        {"fixedPortInspectorSizeRatio", [] { return QVariant(P::fixedPortInspectorSizeRatio()); },
         [] { P::setFixedPortInspectorSizeRatio(0.125); }, 0.3, 0.125},
        {"lastSelectedHandIndex", [] { return QVariant(static_cast<qlonglong>(P::lastSelectedHandIndex())); },
         [] { P::setLastSelectedHandIndex(-7); }, qlonglong(0), qlonglong(-7)},
        {"rendererType", [] { return QVariant(QString::fromStdString(P::rendererType())); },
         [] { P::setRendererType("software, fast"); }, QString(), QStringLiteral("software, fast")},
        {"additionalPatchSources",
         [] {
             QStringList folders;
             for (const std::string& folder : P::additionalPatchSources()) {
                 folders.push_back(QString::fromStdString(folder));
             }
             return QVariant(folders);
         },
         [] {
             P::setAdditionalPatchSources({"/home/me/Patches", "/opt/shared, patches"});
         },
         QStringList(), QStringList{"/home/me/Patches", "/opt/shared, patches"}},
        {"recentDocumentURLs",
         [] {
             QStringList paths;
             for (const std::string& path : P::recentDocumentURLs()) {
                 paths.push_back(QString::fromStdString(path));
             }
             return QVariant(paths);
         },
         [] {
             P::setRecentDocumentURLs({"/home/me/Proto.lattix", "/tmp/a, b.kelvo"});
         },
         QStringList(), QStringList{"/home/me/Proto.lattix", "/tmp/a, b.kelvo"}},
    };
}

TEST_F(PreferencesTest, EveryKeyHasItsDefaultInAFreshStore) {
    const auto cases = valueCases();
    ASSERT_EQ(cases.size(), static_cast<std::size_t>(kKEPreferenceKeyCount));
    for (const ValueCase& c : cases) {
        EXPECT_EQ(c.get(), c.defaultValue) << c.name;
    }
}

TEST_F(PreferencesTest, SetValuesAreReadBackAtOnceAndFromTheFile) {
    for (const ValueCase& c : valueCases()) {
        c.setOther();
        EXPECT_EQ(c.get(), c.otherValue) << c.name;
    }
    // Moving to another file writes this one; coming back reads it.
    KEPreferences::useStoreFile(storePath("other.ini"));
    for (const ValueCase& c : valueCases()) {
        EXPECT_EQ(c.get(), c.defaultValue) << c.name;
    }
    KEPreferences::useStoreFile(storePath());
    for (const ValueCase& c : valueCases()) {
        EXPECT_EQ(c.get(), c.otherValue) << c.name;
    }
}

TEST_F(PreferencesTest, ValuesThatDoNotReadAsTheKeysTypeGiveTheDefault) {
    const std::string path = storePath("edited.ini");
    std::ofstream(path) << "[General]\n"
                           "useLargeLayerPreviews=maybe\n"
                           "showAllGuides=true\n"
                           "highlightBackwardsConnections=false\n"
                           "lastSelectedHandIndex=two\n"
                           "fixedPortInspectorSizeRatio=2.5\n"
                           "originDocumentScaleForPastingImages=0\n"
                           "rendererType=a, b\n"
                           "additionalPatchSources=/only/one\n";
    KEPreferences::useStoreFile(path);
    EXPECT_FALSE(KEPreferences::useLargeLayerPreviews());
    EXPECT_TRUE(KEPreferences::showAllGuides());
    EXPECT_FALSE(KEPreferences::highlightBackwardsConnections());
    EXPECT_EQ(KEPreferences::lastSelectedHandIndex(), 0);
    EXPECT_EQ(KEPreferences::fixedPortInspectorSizeRatio(), 0.3);
    EXPECT_EQ(KEPreferences::originDocumentScaleForPastingImages(), 1.0);
    EXPECT_EQ(KEPreferences::rendererType(), "");
    EXPECT_EQ(KEPreferences::additionalPatchSources(), std::vector<std::string>{"/only/one"});
}

TEST_F(PreferencesTest, NumbersOutsideTheRangeAreNotStored) {
    KEPreferences::setFixedPortInspectorSizeRatio(0.5);
    KEPreferences::setFixedPortInspectorSizeRatio(1.5);
    KEPreferences::setOriginDocumentScaleForPastingImages(-2.0);
    KEPreferences::setOriginDocumentScaleForPastingImages(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(KEPreferences::fixedPortInspectorSizeRatio(), 0.5);
    EXPECT_EQ(KEPreferences::originDocumentScaleForPastingImages(), 1.0);
}

class RecordingObserver final : public KEPreferencesObserver {
  public:
    explicit RecordingObserver(std::vector<std::string>& log) : log_(log) {}
    void preferencesDidUpdate() override { log_.push_back("did update"); }

  private:
    std::vector<std::string>& log_;
};

TEST_F(PreferencesTest, ChangesAreToldToTheKeysObserversThenToEveryObserver) {
    std::vector<std::string> log;
    RecordingObserver observer(log);
    KEPreferences::addObserver(&observer);
    KEPreferences::addObserver(&observer); // once is enough
    auto guides = KEPreferences::observe(KEPreferenceKey::showAllGuides, [&] {
        log.push_back(KEPreferences::showAllGuides() ? "guides on" : "guides off");
    });

    KEPreferences::setShowAllGuides(true);
    EXPECT_EQ(log, (std::vector<std::string>{"guides on", "did update"}));

    log.clear();
    KEPreferences::setShowAllGuides(true); // unchanged
    EXPECT_TRUE(log.empty());

    KEPreferences::setUseLargeLayerPreviews(true); // another key
    EXPECT_EQ(log, (std::vector<std::string>{"did update"}));

    log.clear();
    guides.reset();
    KEPreferences::removeObserver(&observer);
    KEPreferences::setShowAllGuides(false);
    EXPECT_TRUE(log.empty());
    KEPreferences::removeObserver(&observer); // not registered: nothing happens
}

TEST_F(PreferencesTest, TheDictionaryRepresentationHoldsEveryKeyWithItsValue) {
    KEPreferences::setRendererType("software");
    KEPreferences::setLastSelectedHandIndex(3);
    const QVariantMap dictionary = KEPreferences::preferencesDictionaryRepresentation();
    ASSERT_EQ(dictionary.size(), kKEPreferenceKeyCount);
    for (int i = 0; i < kKEPreferenceKeyCount; ++i) {
        const auto name = preferenceKeyName(static_cast<KEPreferenceKey>(i));
        EXPECT_TRUE(
            dictionary.contains(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()))))
            << name;
    }
    EXPECT_EQ(dictionary.value("rendererType"), QVariant(QStringLiteral("software")));
    EXPECT_EQ(dictionary.value("lastSelectedHandIndex"), QVariant(qlonglong(3)));
    EXPECT_EQ(dictionary.value("showWelcomeWindowOnAppLaunch"), QVariant(true));
    EXPECT_EQ(dictionary.value("fixedPortInspectorSizeRatio"), QVariant(0.3));
}

TEST_F(PreferencesTest, ValuesSetJustBeforeTheProcessEndsAreWritten) {
    const std::string path = storePath("at-exit.ini");
    EXPECT_EXIT(
        {
            KEPreferences::useStoreFile(path);
            KEPreferences::setShowExecutionOrder(true);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
    QSettings written(QString::fromStdString(path), QSettings::IniFormat);
    EXPECT_EQ(written.value("showExecutionOrder").toString(), "true");
}

// Files a stranger can leave where the preferences are kept: none of them may stop the program or be read.
TEST_F(PreferencesTest, AStoreFileThatCannotBeReadIsSetAsideAndTheStoreStartsOnDefaults) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"sparse 4 GB file",
         [](const std::string& path) {
             std::ofstream(path) << "[General]\nshowExecutionOrder=true\n";
             fs::resize_file(path, std::uint64_t{4} << 30);
         },
         "more than the"},
        {"just over the bound",
         [](const std::string& path) {
             std::ofstream(path) << "[General]\nshowExecutionOrder=true\n";
             fs::resize_file(path, (std::uint64_t{16} << 20) + 1);
         },
         "more than the"},
        {"named pipe", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
         "not a regular file"},
        {"folder", [](const std::string& path) { fs::create_directory(path); }, "not a regular file"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        const std::string path = storePath(each.name);
        each.make(path);
        std::vector<std::string> lines;
        const KELogSink previous =
            KESetLogSink([&lines](std::string_view line) { lines.emplace_back(line); });
        KEPreferences::useStoreFile(path);
        const bool order = KEPreferences::showExecutionOrder();
        KESetLogSink(previous);
        EXPECT_FALSE(order);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("set aside as " + path + ".set-aside"), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(each.reason), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find("Starting on the default preferences"), std::string::npos) << lines[0];
        std::error_code error;
        EXPECT_TRUE(fs::exists(fs::symlink_status(path + ".set-aside", error)));
        // The store goes on in a new regular file at the same place.
        KEPreferences::setShowAllGuides(true);
        KEPreferences::useStoreFile(storePath());
        EXPECT_TRUE(fs::is_regular_file(path));
        QSettings written(QString::fromStdString(path), QSettings::IniFormat);
        EXPECT_EQ(written.value("showAllGuides").toString(), "true");
    }
}

TEST_F(PreferencesTest, AStoreFileThatCannotBeSetAsideIsNotReadEither) {
    // A pipe whose set-aside name is taken by a folder that is not empty: the rename fails, the pipe stays,
    // and the run uses defaults kept elsewhere.
    const std::string path = storePath("blocked.ini");
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    fs::create_directories(path + ".set-aside/inside");
    std::vector<std::string> lines;
    const KELogSink previous = KESetLogSink([&lines](std::string_view line) { lines.emplace_back(line); });
    KEPreferences::useStoreFile(path);
    KEPreferences::setShowAllGuides(true);
    const bool guides = KEPreferences::showAllGuides();
    KEPreferences::useStoreFile(storePath());
    KESetLogSink(previous);
    EXPECT_TRUE(guides);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("could not be set aside"), std::string::npos) << lines[0];
    EXPECT_TRUE(fs::is_fifo(path));
    // The run's own store, in a private temporary folder.
    const std::size_t kept = lines[0].find("kept in ");
    ASSERT_NE(kept, std::string::npos) << lines[0];
    const fs::path store = lines[0].substr(kept + 8, lines[0].find("/preferences.ini", kept) - kept - 8);
    EXPECT_EQ(store.parent_path(), fs::temp_directory_path());
    std::error_code ignored;
    fs::remove_all(store, ignored);
}

} // namespace
