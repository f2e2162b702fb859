// A private preferences store for each test, in a temporary folder.

#pragma once

#include "Preferences/preferences.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace keappwindowstest {

class PreferencesTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        kelvo::preferences::KEPreferences::useStoreFile(folder_.filePath(QStringLiteral("prefs.ini")).toStdString());
    }
    QTemporaryDir folder_;
};

} // namespace keappwindowstest
