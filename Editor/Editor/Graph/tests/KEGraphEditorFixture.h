// A real editor with the graph surface installed, on an example document whose nodes are spread on a grid:
// the fixture of the tests that drive the graph as a user would.

#pragma once

#include "Graph/KEPatchEditorViewController.h"

#include "Document/KEUndoManager.h"
#include "Editor/tests/KEEditorTestSupport.h"
#include "Operations/KEInsertionModel.h"

#include "KEStandInValueEditors.h"
#include "Values/KEPortValueEditors.h"

#include <QApplication>

#include <gtest/gtest.h>

class KEGraphEditorFixture : public keeditortest::EditorFixture {
  protected:
    void SetUp() override {
        EditorFixture::SetUp();
        if (programValueEditors_) {
            KEInstallPortValueEditors();
        } else {
            KEInstallStandInValueEditors();
        }
        KEEditorSurfaceFactory factory = KEEditorSurfaceFactory::installed();
        previous_ = factory;
        factory.graph = &KEPatchEditorViewController::createSurface;
        KEEditorSurfaceFactory::install(std::move(factory));
    }
    void TearDown() override {
        EditorFixture::TearDown();
        KEEditorSurfaceFactory::install(previous_);
        KEUninstallValueEditors();
    }

    // The example with its nodes spread on a grid (the examples place none), with nothing to undo.
    void openShown(const std::string& example) {
        open(example);
        editor_->show();
        ASSERT_TRUE(surface());
        const KEInsertionModelRef model = editor_->currentPatchInsertionModel();
        KEPatchList spread = model->patch()->subpatches();
        for (std::size_t i = 0; i < spread.size(); ++i) {
            spread[i] = spread[i]->modelWithPosition({static_cast<double>(i % 4) * 40, static_cast<double>(i / 4) * 16});
        }
        editor_->insertInsertionModel(model->insertionModelWithPatch(model->patch()->modelWithSubpatches(spread)));
        settle();
        undoManager()->removeAllActions();
        layOut();
    }

    KEPatchEditorViewController* surface() const {
        return dynamic_cast<KEPatchEditorViewController*>(editor_->graphSurface());
    }
    QWidget* canvas() const { return surface()->editorView()->canvas(); }

    void layOut() {
        settle();
        for (int i = 0; i < 3; ++i) {
            surface()->forceComponentUpdateIfNeeded();
            QApplication::sendPostedEvents();
            QApplication::processEvents();
        }
    }

    // A point inside the node's frame, clear of its ports: the middle of its top edge, in canvas points.
    QPoint pointOnNode(std::uint64_t patch) const {
        const auto frame = surface()->editorView()->hostView()->snapshot()->frameOfPatch(patch);
        EXPECT_TRUE(frame);
        if (!frame) {
            return {};
        }
        return QPoint(static_cast<int>(frame->origin.x + frame->size.width / 2), static_cast<int>(frame->origin.y + 3));
    }

    KEIdentifierList selection() const {
        return editor_->focus() ? editor_->focus()->selectedPatches() : KEIdentifierList{};
    }
    std::shared_ptr<KEUndoManager> undoManager() const { return document_->undoManager(); }

    KEEditorSurfaceFactory previous_;
    // The program's own value editors in the nodes instead of the light stand-ins, for a fixture that
    // types into them.
    bool programValueEditors_ = false;
};
