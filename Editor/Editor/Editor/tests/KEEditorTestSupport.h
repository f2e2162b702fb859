// Test support for the editor: one process-wide folder for the user's patch folder and the preferences
// (the shared patch library reads $XDG_DATA_HOME once), editors on real documents and engines, waits for
// readiness, and a capture of the usage events.

#pragma once

#include "EditorSurface/KEEditorUsageEvents.h"
#include "Editor/KEEditorViewController.h"

#include "Document/tests/KEDocumentTestSupport.h"

#include "Dispatch/qt_main_queue.h"
#include "Preferences/preferences.h"

#include "tree_paths.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace keeditortest {

// Opens the menu (validating its items) and answers its item of that title; a test failure without one.
inline QAction* menuItem(QMenu* menu, const QString& title) {
    emit menu->aboutToShow();
    for (QAction* action : menu->actions()) {
        if (action->text() == title) {
            return action;
        }
    }
    ADD_FAILURE() << "no item " << title.toStdString();
    return nullptr;
}

// Made once, before the shared patch library first looks for the user's folder.
inline const std::filesystem::path& processFolder() {
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "editor-test-XXXXXX").string();
        EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
        ::setenv("XDG_DATA_HOME", pattern.c_str(), 1);
        kelvo::preferences::KEPreferences::useStoreFile(pattern + "/preferences.ini");
        return std::filesystem::path(pattern);
    }();
    return folder;
}

struct CapturedEvent {
    std::string name;
    nlohmann::json properties;
};

inline KEEditorUsageEvents::Sink captureInto(std::vector<CapturedEvent>& events) {
    return [&events](std::string_view name, const nlohmann::json& properties) {
        events.push_back({std::string(name), properties});
    };
}

// A document of the example (an empty document for an empty name), loaded, with an editor that is ready.
class EditorFixture : public testing::Test {
  protected:
    void SetUp() override {
        processFolder();
        kelvo::dispatch::bindMainQueueToQt();
    }
    void TearDown() override {
        editor_.reset();
        if (document_) {
            document_->close();
        }
        kedocumenttest::runUntil([] { return true; });
    }

    void open(const std::string& example) {
        document_ = kedocumenttest::makeDocument(folder_.path());
        ASSERT_TRUE(document_);
        if (!example.empty()) {
            ASSERT_TRUE(kedocumenttest::openAndWait(
                *document_, kelvo::testing::sourcePath(KELVO_EXAMPLES_DIR) / example));
        }
        editor_ = std::make_unique<KEEditorViewController>(document_);
        editor_->resize(1200, 700);
        editor_->usageEvents()->setSink(captureInto(events_));
        editor_->setAwaitingDocumentLoading(false);
        ASSERT_TRUE(kedocumenttest::runUntil([this] { return editor_->isReady(); }));
        // The examples' builtin patches predate the library's port tags, so once every library source is
        // in the editor offers to upgrade them; the tests answer "Later", leaving the document as it was.
        ASSERT_TRUE(kedocumenttest::runUntil([this] { return editor_->upgradeCheckDone(); }));
        if (const QPointer<QMessageBox> offer = editor_->patchUpgradeController().sheet()) {
            offer->reject();
            delete offer.data();
        }
    }

    // Until the model controller's latest root has reached the editor as a graph update (an undo's root,
    // say, which the controller stores on its own queue first).
    void settle() {
        EXPECT_TRUE(kedocumenttest::runUntil(
            [this] { return editor_->root() == document_->modelController()->root(); }));
    }

    KEPatchModelRef subpatchNamed(const KEPatchModelRef& patch, const std::string& name) const {
        for (const KEPatchModelRef& subpatch : patch->subpatches()) {
            if (subpatch->name() == name) {
                return subpatch;
            }
        }
        ADD_FAILURE() << "no subpatch " << name;
        return nullptr;
    }

    // Saves the document and reads the saved file into a new document: what the engine holds.
    KEPatchModelRef engineRoot() {
        const std::filesystem::path file = folder_.path() / ("saved" + std::to_string(++saves_) + ".kelvo");
        EXPECT_TRUE(kedocumenttest::saveAndWait(*document_, file, "com.orvanta.kelvo.composition",
                                                KESaveOperation::SaveTo));
        auto reread = kedocumenttest::makeDocument(folder_.path());
        EXPECT_TRUE(kedocumenttest::openAndWait(*reread, file));
        KEPatchModelRef root = reread->modelController()->root();
        reread->close();
        return root;
    }

    kedocumenttest::TemporaryFolder folder_;
    std::shared_ptr<KEDocument> document_;
    std::unique_ptr<KEEditorViewController> editor_;
    std::vector<CapturedEvent> events_;
    int saves_ = 0;
};

} // namespace keeditortest
