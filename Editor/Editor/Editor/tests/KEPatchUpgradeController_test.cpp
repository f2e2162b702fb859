#include "Editor/KEPatchUpgradeController.h"

#include "Operations/tests/KEOperationsTestSupport.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace keoperationstest;

class RecordingDelegate final : public KEPatchUpgradeControllerDelegate {
  public:
    QWidget view;
    std::vector<KEInsertionModelRef> applied;
    QWidget* presentingViewForPatchUpgrade(KEPatchUpgradeController&) override { return &view; }
    void patchUpgradeControllerUpgradedToModel(KEPatchUpgradeController&, const KEInsertionModelRef& model) override {
        applied.push_back(model);
    }
};

// A counter with one input; the library's version also has a reset input, so placed copies are outdated.
KEPatchModelRef counter(std::uint64_t identifier, bool withReset = false) {
    KEPortList inputs{tagged(identifier + 1, 1, KEValueType::Float, "Increase")};
    if (withReset) {
        inputs.push_back(tagged(identifier + 3, 3, KEValueType::Bool, "Reset"));
    }
    return makePatch({.identifier = identifier,
                      .prototype = "builtin.counter",
                      .name = std::string("Counter"),
                      .inputs = inputs,
                      .outputs = {tagged(identifier + 2, 2, KEValueType::Float, "Count")}});
}

struct Fixture {
    Fixture() { library.add(counter(600, true)); }
    FakePatchLibrary library;
    RecordingDelegate delegate;
    KEPatchUpgradeController controller{&delegate};
};

TEST(KEPatchUpgradeController, NothingOutdatedShowsNothing) {
    Fixture fixture;
    fixture.controller.checkForUpgradesInRoot(currentPatch({counter(10, true)}, {}), fixture.library,
                                              KEPatchUpgradeMode::ask);
    EXPECT_EQ(fixture.controller.sheet(), nullptr);
    EXPECT_TRUE(fixture.delegate.applied.empty());
}

TEST(KEPatchUpgradeController, AtOnceAppliesWithoutASheet) {
    Fixture fixture;
    fixture.controller.checkForUpgradesInRoot(currentPatch({counter(10)}, {}), fixture.library,
                                              KEPatchUpgradeMode::atOnce);
    EXPECT_EQ(fixture.controller.sheet(), nullptr);
    ASSERT_EQ(fixture.delegate.applied.size(), 1u);
    EXPECT_EQ(fixture.delegate.applied[0]->patch()->findPatchWithIdentifier(10)->inputs().size(), 2u);
}

TEST(KEPatchUpgradeController, TheSheetNamesEachPatchOnceAndUpgradesOnlyWhenAsked) {
    for (const bool upgrade : {false, true}) {
        Fixture fixture;
        fixture.controller.checkForUpgradesInRoot(currentPatch({counter(10), counter(20)}, {}), fixture.library,
                                                  KEPatchUpgradeMode::ask);
        QMessageBox* sheet = fixture.controller.sheet();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->text(), "Upgrade Patches");
        EXPECT_TRUE(sheet->informativeText().endsWith("Patches to be upgraded:\nCounter"));
        QPushButton* chosen = nullptr;
        for (QAbstractButton* button : sheet->buttons()) {
            if (button->text() == (upgrade ? "Upgrade All" : "Later")) {
                chosen = qobject_cast<QPushButton*>(button);
            }
        }
        ASSERT_NE(chosen, nullptr);
        chosen->click();
        QApplication::processEvents();
        EXPECT_EQ(fixture.delegate.applied.size(), upgrade ? 1u : 0u);
    }
}

TEST(KEPatchUpgradeController, AForcedUpgradeRebuildsCurrentPatches) {
    Fixture fixture;
    fixture.controller.forceUpgradesInRoot(currentPatch({counter(10, true)}, {}), KEIdentifierSet{10},
                                           fixture.library, KEPatchUpgradeMode::atOnce);
    EXPECT_EQ(fixture.delegate.applied.size(), 1u);
}

TEST(KEPatchUpgradeController, NamesAreJoinedOnceInOrder) {
    const KEPatchModelRef a = makePatch({.identifier = 1, .name = std::string("A")});
    const KEPatchModelRef b = makePatch({.identifier = 2, .name = std::string("B")});
    EXPECT_EQ(KEPatchUpgradeController::upgradedPatchNames({a, b, a}, nullptr), "A, B");
    EXPECT_EQ(KEPatchUpgradeController::upgradedPatchNames({}, nullptr), "");
}

} // namespace
