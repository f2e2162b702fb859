// The editor's user-facing errors: exact texts, one domain and code, placeholders filled in order and
// taken literally; the version text with and without an application version.

#include "SharedViews/KEUserErrors.h"

#include "Model/KEValueType.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace {

TEST(UserErrors, EveryErrorHasTheEditorDomainAndCodeZero) {
    const KEError errors[] = {
        KEUserErrors::invalidEditError(),
        KEUserErrors::invalidCompositionError(),
        KEUserErrors::failedToShareCompositionErrorWithDeviceName("Phone"),
        KEUserErrors::addResourceErrorForType(KEValueType::Image),
        KEUserErrors::systemMakerNotValidErrorWithName("Kit"),
        KEUserErrors::failedToSaveSystemMakerWithPath("/a/Maker"),
        KEUserErrors::systemMakerComponentAlreadyExistsWithName("Button"),
    };
    for (const KEError& error : errors) {
        EXPECT_EQ(error.domain, "com.orvanta.Kelvo.engine");
        EXPECT_EQ(error.code, 0);
        EXPECT_FALSE(error.message.empty());
        EXPECT_FALSE(error.recoverySuggestion.empty());
    }
    EXPECT_EQ(KEUserErrors::invalidEditError().message, "Could not apply edit to composition");
    EXPECT_EQ(KEUserErrors::invalidCompositionError().recoverySuggestion,
              "The composition was invalid and could not be automatically corrected.");
}

TEST(UserErrors, PlaceholdersAreFilledInOrderAndLiterally) {
    const KEError saved = KEUserErrors::failedToSaveSystemMakerWithPath("/Users/me/Kits/Maker");
    EXPECT_EQ(saved.message, "Could not create system maker Maker");
    EXPECT_EQ(saved.recoverySuggestion, "The system maker Maker may already exist in /Users/me/Kits/Maker");
    EXPECT_EQ(KEUserErrors::failedToSaveSystemMakerWithPath("/k/Maker/").message,
              "Could not create system maker Maker");
    const KEError shared = KEUserErrors::failedToShareCompositionErrorWithDeviceName("100%@ Phone %1");
    EXPECT_EQ(shared.message, "Could not export composition to 100%@ Phone %1");
    EXPECT_EQ(KEUserErrors::systemMakerComponentAlreadyExistsWithName("Card").recoverySuggestion,
              "A component named Card already exists, please enter a different name.");
}

TEST(UserErrors, ResourceErrorDescriptionsByType) {
    struct Row {
        KEValueType type;
        const char* description;
    };
    const Row rows[] = {
        {KEValueType::Image, "Image resource may be corrupt or have an unsupported encoding."},
        {KEValueType::Video, "Video resource may be corrupt or have an unsupported encoding."},
        {KEValueType::Model, "Model resource may be corrupt or have an unknown format."},
        {KEValueType::Sound, "Resource type is unsupported."},
        {static_cast<KEValueType>(200), "Resource type is unsupported."},
    };
    for (const Row& row : rows) {
        const KEError error = KEUserErrors::addResourceErrorForType(row.type);
        EXPECT_EQ(error.message, "Could not add resource");
        EXPECT_EQ(error.recoverySuggestion, row.description);
    }
}

TEST(UserErrors, VersionTextWithAndWithoutAVersion) {
    QCoreApplication::setApplicationVersion(QString());
    EXPECT_EQ(appVersionString(), "Development Build");
    QCoreApplication::setApplicationVersion("42");
    EXPECT_EQ(appVersionString(), "Version 42 ");
    QCoreApplication::setApplicationVersion(QString());
}

} // namespace
