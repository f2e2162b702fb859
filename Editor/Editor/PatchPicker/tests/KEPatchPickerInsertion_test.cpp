#include "PatchPicker/KEPatchPickerInsertion.h"

#include "Graph/KEPatchEditorViewController.h"
#include "Model/KEPatchEditorData.h"
#include "PatchLibrary/tests/KEPatchLibraryTestSupport.h"
#include "KEPatchPickerTestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace kelibrarytest;

// An editor whose current patch is an empty group; it records the insertions it is asked for.
class RecordingEditor final : public KEEditorControllerInterface {
  public:
    KEInsertionModelRef currentPatchInsertionModel() const override {
        return KEInsertionModel::modelWithPatch(makePatch({.identifier = 1, .name = std::string("root")}), {},
                                                nullptr, std::nullopt, nullptr);
    }
    void insertInsertionModel(const KEInsertionModelRef& model) override { inserted.push_back(model); }

    std::vector<KEInsertionModelRef> inserted;
};

KEPatchAndValuesModelRef counterEntry() {
    LibraryFields fields;
    fields.identifier = 77;
    fields.name = "Counter";
    fields.prototype = "local.Counter";
    return libraryPatch(fields);
}

TEST(KEPatchPickerInsertion, APickIsAFreshCopyAtTheCellFocused) {
    RecordingEditor editor;
    const KEInsertionModelRef current = editor.currentPatchInsertionModel();
    std::uint64_t inserted = 0;
    const KEInsertionModelRef model =
        KEPatchPickerInsertion::insertionForPick(*current, counterEntry(), KEPoint{12, -3}, &inserted);
    ASSERT_EQ(model->patch()->subpatches().size(), 1u);
    const KEPatchModelRef& patch = model->patch()->subpatches().front();
    EXPECT_EQ(patch->identifier(), inserted);
    EXPECT_NE(inserted, 77u);
    EXPECT_EQ(patch->name(), "Counter");
    ASSERT_NE(patch->editorData(), nullptr);
    EXPECT_EQ(patch->editorData()->position().x, 12);
    EXPECT_EQ(patch->editorData()->position().y, -3);
    ASSERT_NE(model->focus(), nullptr);
    EXPECT_TRUE(model->focus()->isEqualToEditorFocus(*KEEditorFocus::graphPatch(inserted)));
}

TEST(KEPatchPickerInsertion, TypingAndReturnInsertsOnceAndEscapeNothing) {
    KEPatchLibrary library;
    library.registerLibraryPatch(counterEntry(), nullptr, nullptr, localSource());
    kepickertest::AnchorWindow shown(QSize(600, 400), QRect(200, 200, 1, 1));
    ASSERT_TRUE(shown.exposed);
    QWidget* anchor = shown.anchor;

    RecordingEditor editor;
    KEPatchPickerInsertion insertion(&editor);
    insertion.show(anchor, KEPoint{5, 6}, &library);
    ASSERT_NE(insertion.picker().content(), nullptr);
    QTest::keyClicks(insertion.picker().content()->searchField(), "count");
    QTest::keyClick(insertion.picker().content()->searchField(), Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_EQ(editor.inserted.size(), 1u);
    EXPECT_EQ(editor.inserted[0]->patch()->subpatches().front()->name(), "Counter");

    insertion.show(anchor, KEPoint{0, 0}, &library);
    QTest::keyClick(insertion.picker().content()->searchField(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(editor.inserted.size(), 1u);
}

TEST(KEPatchPickerInsertion, TheGraphOpensThePickerWhereTheNewPatchGoes) {
    KEPatchLibrary library;
    library.registerLibraryPatch(counterEntry(), nullptr, nullptr, localSource());
    RecordingEditor editor;
    KEEditorSurfaceContext context;
    context.editor = &editor;
    context.patchLibrary = &library;
    KEPatchEditorViewController surface(context);
    surface.resize(600, 400);
    surface.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&surface));
    surface.setCurrentPatch(editor.currentPatchInsertionModel()->patch());

    const KEPoint point = surface.layoutCoordinator().convertFromContentPoint(KEPoint{4, 2});
    surface.showPatchPicker(QPointF(point.x, point.y));
    ASSERT_NE(surface.patchPicker(), nullptr);
    KEPatchPickerController& picker = surface.patchPicker()->picker();
    ASSERT_NE(picker.popover(), nullptr);
    EXPECT_TRUE(picker.popover()->isShown());
    QTest::keyClicks(picker.content()->searchField(), "counter");
    QTest::keyClick(picker.content()->searchField(), Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_EQ(editor.inserted.size(), 1u);
    const KEPatchModelRef& patch = editor.inserted[0]->patch()->subpatches().front();
    EXPECT_EQ(patch->editorData()->position().x, 4);
    EXPECT_EQ(patch->editorData()->position().y, 2);
}

} // namespace
