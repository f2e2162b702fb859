// Every example opens ready to read: no offer to upgrade its patches, and its nodes placed so that none
// covers another in the graph view, nor lies under the docked viewer.

#include "KEGraphEditorFixture.h"

#include "Graph/KEGraphComponent.h"
#include "GraphCore/KEGraphPlacement.h"

#include "tree_paths.h"

#include <QMessageBox>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

class ExamplesReadyTest : public KEGraphEditorFixture {
  protected:
    static std::vector<std::string> examples() {
        std::vector<std::string> names;
        for (const auto& entry :
             std::filesystem::directory_iterator(kelvo::testing::sourcePath(KELVO_EXAMPLES_DIR))) {
            if (entry.is_directory() && std::filesystem::exists(entry.path() / "graph")) {
                names.push_back(entry.path().filename().string());
            }
        }
        std::ranges::sort(names);
        return names;
    }

    // Opens the example as the program does, without answering anything.
    void openAsIs(const std::string& example) {
        document_ = kedocumenttest::makeDocument(folder_.path());
        ASSERT_TRUE(document_);
        ASSERT_TRUE(kedocumenttest::openAndWait(*document_,
                                                kelvo::testing::sourcePath(KELVO_EXAMPLES_DIR) / example));
        editor_ = std::make_unique<KEEditorViewController>(document_);
        editor_->resize(1200, 700);
        editor_->setAwaitingDocumentLoading(false);
        ASSERT_TRUE(kedocumenttest::runUntil([this] { return editor_->isReady(); }));
        ASSERT_TRUE(kedocumenttest::runUntil([this] { return editor_->upgradeCheckDone(); }));
    }

    void closeExample() {
        editor_.reset();
        if (document_) {
            document_->close();
            document_.reset();
        }
    }
};

bool exampleNodesOverlap(const KERect& a, const KERect& b) {
    return a.origin.x < b.origin.x + b.size.width && b.origin.x < a.origin.x + a.size.width &&
           a.origin.y < b.origin.y + b.size.height && b.origin.y < a.origin.y + a.size.height;
}

TEST_F(ExamplesReadyTest, EveryExampleOpensWithoutAnUpgradeAndWithNoNodeOverAnotherNorUnderTheViewer) {
    const std::vector<std::string> names = examples();
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        openAsIs(name);
        if (!editor_) {
            continue;
        }
        const QPointer<QMessageBox> offer = editor_->patchUpgradeController().sheet();
        EXPECT_FALSE(offer) << "offered: " << (offer ? offer->informativeText().toStdString() : "");
        if (offer) {
            offer->reject();
            delete offer.data();
        }
        for (const KEPatchModelRef& patch : editor_->root()->subpatches()) {
            EXPECT_TRUE(std::isfinite(patch->position().x) && std::isfinite(patch->position().y))
                << patch->name() << " has no place";
        }
        editor_->show();
        ASSERT_TRUE(surface());
        layOut();
        const std::vector<KEPatchNodeFrame>& frames = surface()->editorView()->hostView()->snapshot()->frames();
        EXPECT_FALSE(frames.empty());
        // Clear of the docked viewer, which covers the graph's top-left corner as the document opens.
        const KERect viewer{{0, 0}, KEGraphComponent::viewerCorner()};
        for (const KEPatchNodeFrame& frame : frames) {
            EXPECT_FALSE(exampleNodesOverlap(frame.frame, viewer))
                << editor_->root()->findPatchWithIdentifier(frame.patch)->name() << " is under the viewer";
        }
        for (std::size_t i = 0; i < frames.size(); ++i) {
            for (std::size_t j = i + 1; j < frames.size(); ++j) {
                EXPECT_FALSE(exampleNodesOverlap(frames[i].frame, frames[j].frame))
                    << editor_->root()->findPatchWithIdentifier(frames[i].patch)->name() << " covers "
                    << editor_->root()->findPatchWithIdentifier(frames[j].patch)->name();
            }
        }
        closeExample();
    }
}

} // namespace
