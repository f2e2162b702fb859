// What the viewer checks share: waiting on the event loop, and an editor window opened on an example
// folder, with the preferences kept in a temporary folder of the check's own.

#pragma once

#include "Editor/KEDocumentController.h"
#include "Editor/KEEditorWindow.h"
#include "Viewer/KEDeviceLibrary.h"

#include "Dispatch/qt_main_queue.h"
#include "Preferences/preferences.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>

// Runs the event loop until `done` or the time is up; answers `done`.
inline bool waitFor(const std::function<bool()>& done, int milliseconds = 20000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > milliseconds) {
            return false;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qWait(5);
    }
    return true;
}

struct ExampleWindow {
    QTemporaryDir preferences;
    std::unique_ptr<KEDocumentController> controller;
    KEEditorWindow* window = nullptr;
    bool loaded = false;

    // Opens `folder` in an editor window on the default device; says why not on the error output.
    bool open(const char* program, const char* folder) {
        kelvo::dispatch::bindMainQueueToQt();
        kelvo::preferences::KEPreferences::useStoreFile(
            preferences.filePath(QStringLiteral("preferences.ini")).toStdString());
        KEDocument::Options options;
        options.initialDevice = KEDeviceLibrary::sharedLibrary().defaultDevice();
        controller = std::make_unique<KEDocumentController>(options);
        KEResult<KEEditorWindow*> opened = controller->openDocument(
            std::filesystem::path(folder), [this](KEEditorWindow*, KEResult<void> result) { loaded = result.ok(); });
        if (!opened) {
            std::fprintf(stderr, "%s: %s\n", program, opened.error().message.c_str());
            return false;
        }
        window = opened.value();
        return true;
    }

    // The examples' builtin patches predate the library's port tags, so once every library source is in the
    // editor offers to upgrade them; a check that sends keys or focus answers "Later" first, leaving the
    // document as it was.
    bool answerUpgradeOfferLater() {
        KEEditorViewController* editor = window->editor();
        if (!waitFor([editor] { return editor->upgradeCheckDone(); })) {
            return false;
        }
        if (const QPointer<QMessageBox> offer = editor->patchUpgradeController().sheet()) {
            offer->reject();
            delete offer.data();
        }
        return true;
    }

    void close() {
        window->closeWithoutAsking();
        window->document()->close();
    }
};
