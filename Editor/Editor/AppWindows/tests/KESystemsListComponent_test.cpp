#include "AppWindows/KESystemsListComponent.h"

#include "AppWindows/tests/KEAppWindowsTestSupport.h"
#include "PatchLibrary/KESharedPatchLibrary.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QToolButton>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using kelvo::preferences::KEPreferences;

class SystemsListTest : public keappwindowstest::PreferencesTest {
  protected:
    void SetUp() override {
        PreferencesTest::SetUp();
        KEPreferences::setAdditionalPatchSources({});
        root_ = fs::path(folder_.path().toStdString());
        fs::create_directories(root_ / "resources" / "Lattix");
        fs::create_directories(root_ / "added");
        library_ = std::make_unique<KESharedPatchLibrary>(
            KESharedPatchLibrary::Folders{root_ / "resources", root_ / "data"});
    }
    std::size_t indexOfType(const KESystemsListComponent& pane, KEPatchLibrarySourceType type) {
        for (std::size_t i = 0; i < pane.shownSources().size(); ++i) {
            if (pane.shownSources()[i]->type() == type) {
                return i;
            }
        }
        ADD_FAILURE() << "no source of that type";
        return 0;
    }
    fs::path root_;
    std::unique_ptr<KESharedPatchLibrary> library_;
};

TEST_F(SystemsListTest, FirstSourceIsSelectedAndBuiltinCannotBeRemoved) {
    KESystemsListComponent pane(*library_);
    ASSERT_FALSE(pane.shownSources().empty());
    EXPECT_EQ(pane.selectedSystemIndex(), 0u);
    EXPECT_EQ(pane.shownSources()[0]->type(), KEPatchLibrarySourceType::Builtin);
    EXPECT_FALSE(pane.removeEnabled());
}

TEST_F(SystemsListTest, AddingAndRemovingChangeThePreference) {
    KESystemsListComponent pane(*library_);
    const fs::path added = root_ / "added";
    pane.setChooseSource([&](QWidget*) { return std::optional<fs::path>(added); });
    pane.addSystemClicked();
    EXPECT_EQ(KEPreferences::additionalPatchSources(), (std::vector<std::string>{added.string()}));
    const std::size_t index = indexOfType(pane, KEPatchLibrarySourceType::Additional);
    pane.selectionIndexesForProposedSelection({index});
    EXPECT_TRUE(pane.removeEnabled());
    pane.removeSystemClicked();
    EXPECT_TRUE(KEPreferences::additionalPatchSources().empty());
    EXPECT_EQ(pane.selectedSystemIndex(), KESystemsListComponent::kNotFound);
    EXPECT_FALSE(pane.removeEnabled());
}

TEST_F(SystemsListTest, CancelledChoiceAddsNothing) {
    KESystemsListComponent pane(*library_);
    const std::size_t before = pane.shownSources().size();
    pane.setChooseSource([](QWidget*) { return std::optional<fs::path>(); });
    pane.addSystemClicked();
    EXPECT_EQ(pane.shownSources().size(), before);
    EXPECT_TRUE(KEPreferences::additionalPatchSources().empty());
}

TEST_F(SystemsListTest, ProposalsBeyondTheEndOrEmptySelectNothing) {
    KESystemsListComponent pane(*library_);
    const std::uint64_t count = pane.shownSources().size();
    struct Case {
        std::vector<std::uint64_t> proposed;
        std::uint64_t expected;
    };
    const Case cases[] = {{{count}, KESystemsListComponent::kNotFound},
                          {{}, KESystemsListComponent::kNotFound},
                          {{0, count}, 0}};
    for (const Case& c : cases) {
        pane.selectionIndexesForProposedSelection(c.proposed);
        EXPECT_EQ(pane.selectedSystemIndex(), c.expected);
    }
}

TEST_F(SystemsListTest, RemovingTheUserFolderKeepsThePreferenceAndTheSource) {
    KEPreferences::setAdditionalPatchSources({(root_ / "added").string()});
    library_->invalidateCurrentSources();
    KESystemsListComponent pane(*library_);
    const std::size_t before = pane.shownSources().size();
    pane.selectionIndexesForProposedSelection({indexOfType(pane, KEPatchLibrarySourceType::Local)});
    EXPECT_TRUE(pane.removeEnabled());
    pane.removeSystemClicked();
    EXPECT_EQ(KEPreferences::additionalPatchSources(), (std::vector<std::string>{(root_ / "added").string()}));
    EXPECT_EQ(pane.shownSources().size(), before);
    EXPECT_EQ(pane.selectedSystemIndex(), KESystemsListComponent::kNotFound);
}

TEST_F(SystemsListTest, ShowButtonOnlyForFoldersThatExist) {
    KESystemsListComponent pane(*library_);
    std::vector<fs::path> revealed;
    pane.setRevealFolder([&](const fs::path& folder) { revealed.push_back(folder); });
    pane.viewSystemPathClicked(root_ / "added");
    pane.viewSystemPathClicked(root_ / "gone");
    EXPECT_EQ(revealed, (std::vector<fs::path>{root_ / "added"}));
    // Builtin rows show neither a path nor the button; the others show both.
    const auto buttons = pane.findChildren<QToolButton*>("showInFileBrowser");
    const auto paths = pane.findChildren<QLabel*>("sourcePath");
    std::size_t notBuiltin = 0;
    for (const auto& source : pane.shownSources()) {
        notBuiltin += source->type() != KEPatchLibrarySourceType::Builtin ? 1 : 0;
    }
    EXPECT_EQ(std::size_t(buttons.size()), notBuiltin);
    EXPECT_EQ(std::size_t(paths.size()), notBuiltin);
}

} // namespace
