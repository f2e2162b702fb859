#include "AppWindows/KEEditablePreference.h"

#include "AppWindows/tests/KEAppWindowsTestSupport.h"

#include <gtest/gtest.h>

namespace {

using kelvo::preferences::KEPreferences;
using EditablePreferenceTest = keappwindowstest::PreferencesTest;

std::vector<std::string> namesOf(const std::vector<KEEditablePreferenceRef>& rows) {
    std::vector<std::string> names;
    for (const auto& row : rows) {
        names.push_back(row->name());
    }
    return names;
}

TEST_F(EditablePreferenceTest, CategoriesAreTheFourTablesWithoutSystems) {
    const KEPreferenceCategories categories = KEEditablePreference::editablePreferenceCategoriesByIdentifier();
    std::vector<std::string> keys;
    for (const auto& [key, category] : categories) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"experiments", "general", "graph", "viewer"}));
}

TEST_F(EditablePreferenceTest, GeneralSectionsAreSortedAndRowsKeepTableOrder) {
    const auto general = KEEditablePreference::editablePreferenceCategoriesByIdentifier().at("general");
    EXPECT_EQ(general->orderedSections(),
              (std::vector<std::string>{"Appearance", "Editing", "Layers", "Pasting", "Privacy"}));
    ASSERT_NE(general->preferencesForSection("Pasting"), nullptr);
    EXPECT_EQ(namesOf(*general->preferencesForSection("Pasting")),
              (std::vector<std::string>{"Paste using PDF data when available.", "Remember PDF scale setting.",
                                        "Prefer layers over images when pasting from Sketch."}));
    EXPECT_EQ(namesOf(*general->preferencesForSection("Appearance")),
              (std::vector<std::string>{"Use translucent window background.", "Enable Presentation Mode.",
                                        "Remember Window Setup."}));
    EXPECT_EQ(general->preferencesForSection("Missing"), nullptr);
}

TEST_F(EditablePreferenceTest, ThePrivacyRowsAreOffUntilTurnedOnAndWriteTheirKeys) {
    const auto privacy = KEEditablePreference::generalPreferences().at("Privacy");
    ASSERT_EQ(privacy.size(), 2u);
    EXPECT_EQ(privacy[0]->name(), "Send anonymous usage statistics.");
    EXPECT_EQ(privacy[1]->name(), "Send crash reports.");
    EXPECT_FALSE(privacy[0]->value().toBool());
    EXPECT_FALSE(privacy[1]->value().toBool());
    privacy[0]->setPreferenceBlock()(QVariant(true));
    EXPECT_TRUE(KEPreferences::sendUsageAnalytics());
    EXPECT_FALSE(KEPreferences::sendCrashReports());
    privacy[1]->setPreferenceBlock()(QVariant(true));
    EXPECT_TRUE(KEPreferences::sendCrashReports());
}

TEST_F(EditablePreferenceTest, SectionOrderIgnoresCase) {
    const auto category = KEPreferenceCategory::newWithPreferencesBySection(
        {{"beta", {}}, {"Alpha", {}}, {"gamma", {}}, {"Delta", {}}});
    EXPECT_EQ(category->orderedSections(), (std::vector<std::string>{"Alpha", "beta", "Delta", "gamma"}));
}

TEST_F(EditablePreferenceTest, ExperimentsHaveNoSections) {
    const auto experiments = KEEditablePreference::editablePreferenceCategoriesByIdentifier().at("experiments");
    EXPECT_FALSE(experiments->hasSections());
    EXPECT_TRUE(experiments->orderedSections().empty());
}

TEST_F(EditablePreferenceTest, OtherTablesHoldTheirOneRow) {
    struct Case {
        KEEditablePreference::Table table;
        std::string section;
        std::string name;
        std::string about;
    };
    const Case cases[] = {
        {KEEditablePreference::graphPreferences(), "Appearance", "Highlight Feedback Connections",
         "Shows connections that create feedback loops in red."},
        {KEEditablePreference::viewerPreferences(), "Floating", "Automatically Minimize Viewer",
         "When interacting with the graph the viewer will shrink down to be out of the way."},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(c.table.size(), 1u);
        const auto& rows = c.table.at(c.section);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0]->name(), c.name);
        EXPECT_EQ(rows[0]->about().value_or(""), c.about);
        EXPECT_EQ(rows[0]->displayStyle(), KEPreferenceDisplayStyleCheckbox);
    }
}

TEST_F(EditablePreferenceTest, SetterWritesTheStoreAndLeavesTheRowValue) {
    KEPreferences::setUseLargeLayerPreviews(false);
    const auto rows = KEEditablePreference::generalPreferences().at("Layers");
    const KEEditablePreferenceRef row = rows.at(0);
    EXPECT_FALSE(row->value().toBool());
    row->setPreferenceBlock()(QVariant(1));
    EXPECT_TRUE(KEPreferences::useLargeLayerPreviews());
    EXPECT_FALSE(row->value().toBool());
    row->setPreferenceBlock()(QVariant(0));
    EXPECT_FALSE(KEPreferences::useLargeLayerPreviews());
}

TEST_F(EditablePreferenceTest, TablesAreReadAfreshWithThePDFScale) {
    KEPreferences::setOriginDocumentScaleForPastingImages(2);
    KEPreferences::setPasteAsPDFDataWhenAvailable(false);
    const auto before = KEEditablePreference::generalPreferences().at("Pasting");
    KEPreferences::setOriginDocumentScaleForPastingImages(1.5);
    KEPreferences::setPasteAsPDFDataWhenAvailable(true);
    const auto after = KEEditablePreference::generalPreferences().at("Pasting");
    EXPECT_EQ(before[1]->about().value_or(""), "Last origin scale was 2x");
    EXPECT_EQ(after[1]->about().value_or(""), "Last origin scale was 1.5x");
    EXPECT_FALSE(before[0]->value().toBool());
    EXPECT_TRUE(after[0]->value().toBool());
    EXPECT_EQ(before[2]->value(), after[2]->value());
}

} // namespace
