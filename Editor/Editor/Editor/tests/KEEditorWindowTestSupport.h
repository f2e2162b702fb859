// Test support for whole editor windows: a document controller that opens an example in a window of its
// own (menus, toolbar, editor), closed without asking at the end.

#pragma once

#include "Editor/KEDocumentController.h"
#include "Editor/KEEditorMenus.h"
#include "Editor/KEEditorWindow.h"
#include "Editor/tests/KEEditorTestSupport.h"

#include "tree_paths.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>

#include <memory>
#include <string>

namespace keeditortest {

class EditorWindowFixture : public testing::Test {
  protected:
    void SetUp() override {
        processFolder();
        kelvo::dispatch::bindMainQueueToQt();
    }
    void TearDown() override {
        if (controller_) {
            for (KEEditorWindow* window : controller_->windows()) {
                window->closeWithoutAsking();
                window->document()->close();
            }
        }
        controller_.reset();
        QApplication::processEvents();
    }

    // Opens the example in its window and waits until the window's editor is ready.
    void openWindow(const std::string& example) {
        KEDocument::Options options;
        options.temporaryFolder = folder_.path();
        controller_ = std::make_unique<KEDocumentController>(options);
        bool loaded = false;
        KEResult<KEEditorWindow*> opened = controller_->openDocument(
            kelvo::testing::sourcePath(KELVO_EXAMPLES_DIR) / example,
            [&](KEEditorWindow*, KEResult<void> result) { loaded = static_cast<bool>(result); });
        ASSERT_TRUE(opened);
        window_ = opened.value();
        ASSERT_TRUE(kedocumenttest::runUntil([&] { return loaded && window_->editor()->isReady(); }));
        editor_ = window_->editor();
        menus_ = window_->menus();
        ASSERT_TRUE(menus_);
    }

    kedocumenttest::TemporaryFolder folder_;
    std::unique_ptr<KEDocumentController> controller_;
    KEEditorWindow* window_ = nullptr;
    KEEditorViewController* editor_ = nullptr;
    KEEditorMenus* menus_ = nullptr;
};

} // namespace keeditortest
