// Screenshot programs keep the user's folders and preferences out of their run: a scratch folder takes the
// user data folder and the preferences file.

#pragma once

#include "Preferences/preferences.h"

#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

// Moves the user data folder and the preferences into `scratch`; call before the application is made.
// False, with a line on standard error naming `program`, when there is no scratch folder.
inline bool keepUserFoldersIn(const QTemporaryDir& scratch, const char* program) {
    if (!scratch.isValid()) {
        std::fprintf(stderr, "%s: no temporary folder\n", program);
        return false;
    }
    ::setenv("XDG_DATA_HOME", scratch.filePath(QStringLiteral("data")).toLocal8Bit().constData(), 1);
    kelvo::preferences::KEPreferences::useStoreFile(scratch.filePath(QStringLiteral("preferences.ini")).toStdString());
    return true;
}
