#include "PatchPicker/KEPatchPickerInsertion.h"

#include "EditorSurface/KEEditorUsageEvents.h"
#include "Graph/KEPatchEditorView.h"
#include "Graph/KEPatchEditorViewController.h"
#include "Graph/tests/KEGraphViewTestSupport.h"
#include "Model/KEPatchEditorData.h"
#include "PatchLibrary/tests/KEPatchLibraryTestSupport.h"
#include "KEPatchPickerTestSupport.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QTest>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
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
    KEEditorUsageEvents* usageEvents() const override { return &events; }

    std::vector<KEInsertionModelRef> inserted;
    std::vector<std::pair<std::string, nlohmann::json>> tracked;
    mutable KEEditorUsageEvents events{[this](std::string_view name, const nlohmann::json& properties) {
        tracked.emplace_back(std::string(name), properties);
    }};
};

KEPatchAndValuesModelRef counterEntry() {
    LibraryFields fields;
    fields.identifier = 77;
    fields.name = "Counter";
    fields.prototype = "local.Counter";
    return libraryPatch(fields);
}

KEPatchAndValuesModelRef countdownEntry() {
    LibraryFields fields;
    fields.identifier = 88;
    fields.name = "Countdown";
    fields.prototype = "local.Countdown";
    fields.portNames = {"Start", "Reset"};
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
    // Focused as every library insertion is: on the new patch's first visible output.
    ASSERT_NE(model->focus(), nullptr);
    ASSERT_TRUE(patch->firstVisibleOutputPort());
    EXPECT_TRUE(model->focus()->isEqualToEditorFocus(
        *KEEditorFocus::graphPort(patch->firstVisibleOutputPort()->identifier(), inserted, false)));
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

// The graph surface on the recording editor's empty root, shown.
struct ShownGraph {
    static KEEditorSurfaceContext context(RecordingEditor& editor, const KEPatchLibrary& library) {
        KEEditorSurfaceContext made;
        made.editor = &editor;
        made.patchLibrary = &library;
        return made;
    }
    ShownGraph(RecordingEditor& editor, const KEPatchLibrary& library, QSize size)
        : surface(context(editor, library)) {
        surface.resize(size);
        surface.show();
        exposed = QTest::qWaitForWindowExposed(&surface);
        surface.setCurrentPatch(editor.currentPatchInsertionModel()->patch());
    }
    KEPatchEditorViewController surface;
    bool exposed = false;
};

TEST(KEPatchPickerInsertion, TheGraphOpensThePickerWhereTheNewPatchGoes) {
    KEPatchLibrary library;
    library.registerLibraryPatch(counterEntry(), nullptr, nullptr, localSource());
    RecordingEditor editor;
    ShownGraph shown(editor, library, QSize(600, 400));
    ASSERT_TRUE(shown.exposed);
    KEPatchEditorViewController& surface = shown.surface;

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

TEST(KEPatchPickerInsertion, ThePreviewFollowsTheSelectionAtTheInsertionPointAndGoesAtTheEnd) {
    KEPatchLibrary library;
    library.registerLibraryPatch(counterEntry(), nullptr, nullptr, localSource());
    library.registerLibraryPatch(countdownEntry(), nullptr, nullptr, localSource());
    kepickertest::AnchorWindow shown(QSize(600, 400), QRect(200, 220, 1, 1));
    ASSERT_TRUE(shown.exposed);
    RecordingEditor editor;
    KEPatchPickerInsertion insertion(&editor);
    const auto previewed = [&]() -> std::string {
        QApplication::processEvents();
        KEPatchPickerPreview* preview = insertion.preview();
        if (!preview || !preview->isVisible() || !preview->patch()) {
            return {};
        }
        EXPECT_EQ(preview->parentWidget(), &shown.window);
        EXPECT_EQ(preview->geometry().topLeft(), QPoint(200, 220));
        return preview->patch()->name();
    };

    for (const bool pick : {false, true}) {
        insertion.show(shown.anchor, KEPoint{5, 6}, &library);
        QLineEdit* field = insertion.picker().content()->searchField();
        QTest::keyClicks(field, "countd");
        EXPECT_EQ(previewed(), "Countdown");
        QTest::keyClick(field, Qt::Key_Backspace);
        const std::string first = previewed();
        ASSERT_FALSE(first.empty());
        QTest::keyClick(field, Qt::Key_Down);
        const std::string second = previewed();
        EXPECT_NE(second, first);
        EXPECT_TRUE(second == "Counter" || second == "Countdown") << second;
        QTest::keyClick(field, pick ? Qt::Key_Return : Qt::Key_Escape);
        EXPECT_EQ(previewed(), "");
    }
    // Only the pick inserts, once, and tells the usage event with the picker as its source.
    ASSERT_EQ(editor.inserted.size(), 1u);
    ASSERT_EQ(editor.tracked.size(), 1u);
    EXPECT_EQ(editor.tracked[0].first, "insertPatch");
    EXPECT_EQ(editor.tracked[0].second["source"], "Popover");
}

// A graph larger than its view, scrolled to its top left: a preview at its bottom right edge scrolls it as
// far as it takes to show all of the preview; a cancel scrolls it back, a pick keeps the scroll.
TEST(KEPatchPickerInsertion, ThePreviewScrollsTheGraphAndACancelScrollsItBack) {
    KEPatchLibrary library;
    library.registerLibraryPatch(counterEntry(), nullptr, nullptr, localSource());
    library.registerLibraryPatch(countdownEntry(), nullptr, nullptr, localSource());
    RecordingEditor editor;
    ShownGraph shown(editor, library, QSize(500, 360));
    ASSERT_TRUE(shown.exposed);
    KEPatchEditorViewController& surface = shown.surface;
    // A node far off makes the graph wider and taller than its view.
    surface.setProps(KEGraphProps::make({}));
    surface.setCurrentPatch(kegraphtest::group({kegraphtest::makeNode(2, {0, 0}, 0, 0), kegraphtest::makeNode(3, {400, 300}, 0, 0)}));
    for (int pass = 0; pass < 3; ++pass) {
        surface.forceComponentUpdateIfNeeded();
        QApplication::sendPostedEvents();
        QApplication::processEvents();
    }
    KEPatchEditorView* view = surface.editorView();
    ASSERT_NE(view, nullptr);
    QScrollBar* across = view->horizontalScrollBar();
    QScrollBar* down = view->verticalScrollBar();
    ASSERT_GT(across->maximum(), 0);
    ASSERT_GT(down->maximum(), 0);
    across->setValue(0);
    down->setValue(0);
    const QRect visible(0, 0, view->viewport()->width(), view->viewport()->height());

    for (const bool pick : {false, true}) {
        // A few pixels in from the view's bottom right corner, in the graph's coordinates.
        const QPoint corner =
            view->hostView()->mapFrom(view->viewport(), QPoint(visible.width() - 6, visible.height() - 6));
        surface.showPatchPicker(QPointF(corner));
        KEPatchPickerController& picker = surface.patchPicker()->picker();
        ASSERT_NE(picker.content(), nullptr);
        QLineEdit* field = picker.content()->searchField();
        QTest::keyClicks(field, "countd");
        QApplication::processEvents();
        KEPatchPickerPreview* preview = surface.patchPicker()->preview();
        ASSERT_NE(preview, nullptr);
        ASSERT_TRUE(preview->isVisible());
        const QRect shownFrame(preview->mapTo(view->viewport(), QPoint(0, 0)), preview->size());
        EXPECT_TRUE(visible.contains(shownFrame)) << pick;
        EXPECT_GT(across->value(), 0) << pick;
        EXPECT_GT(down->value(), 0) << pick;
        const QPoint scrolled(across->value(), down->value());
        QTest::keyClick(field, pick ? Qt::Key_Return : Qt::Key_Escape);
        QApplication::processEvents();
        if (pick) {
            EXPECT_EQ(QPoint(across->value(), down->value()), scrolled);
        } else {
            EXPECT_EQ(across->value(), 0);
            EXPECT_EQ(down->value(), 0);
        }
    }
    ASSERT_EQ(editor.inserted.size(), 1u);
}

// Writes the graph with the picker open and its preview to $KE_SCREENSHOT_DIR/patch-picker-preview.png when
// that folder is given, for people to look at: the graph and the popover drawn where they stand on screen.
TEST(KEPatchPickerInsertion, Screenshot) {
    KEPatchLibrary library;
    library.registerLibraryPatch(counterEntry(), nullptr, nullptr, localSource());
    library.registerLibraryPatch(countdownEntry(), nullptr, nullptr, localSource());
    RecordingEditor editor;
    ShownGraph shown(editor, library, QSize(900, 620));
    ASSERT_TRUE(shown.exposed);
    KEPatchEditorViewController& surface = shown.surface;
    const KEPoint point = surface.layoutCoordinator().convertFromContentPoint(KEPoint{20, 30});
    surface.showPatchPicker(QPointF(point.x, point.y));
    KEPatchPickerController& picker = surface.patchPicker()->picker();
    ASSERT_NE(picker.popover(), nullptr);
    QTest::keyClicks(picker.content()->searchField(), "countd");
    QApplication::processEvents();
    ASSERT_NE(surface.patchPicker()->preview(), nullptr);
    EXPECT_TRUE(surface.patchPicker()->preview()->isVisible());

    QImage image(surface.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.drawPixmap(0, 0, surface.grab());
        QWidget* popover = picker.popover();
        painter.drawPixmap(surface.mapFromGlobal(popover->mapToGlobal(QPoint(0, 0))), popover->grab());
    }
    if (const char* folder = std::getenv("KE_SCREENSHOT_DIR")) {
        EXPECT_TRUE(image.save(QString::fromUtf8(folder) + "/patch-picker-preview.png"));
    }
    picker.popover()->close();
    QApplication::processEvents();
    EXPECT_FALSE(surface.patchPicker()->preview()->isVisible());
}

TEST(KEPatchPickerPreview, TheNodeIsAsWideAsItsTitleOrItsWidestRowAndOneRowPerPortPair) {
    const QFont font = QApplication::font();
    const QFontMetrics metrics(font);
    const auto sized = [&](const std::string& name, std::vector<std::string> inputs) {
        LibraryFields fields;
        fields.identifier = 5;
        fields.name = name;
        fields.prototype = "local.Sized";
        fields.portNames = std::move(inputs);
        return KEPatchPickerPreview::sizeForPatch(*libraryPatch(fields)->patch(), font, font);
    };
    const QSize bare = sized("A", {"x"});
    const QSize wideTitle = sized("A much longer patch title than any port", {"x"});
    EXPECT_GT(wideTitle.width(), bare.width());
    EXPECT_EQ(wideTitle.height(), bare.height());
    const QSize threeRows = sized("A", {"x", "x", "x"});
    EXPECT_EQ(threeRows.width(), bare.width());
    EXPECT_EQ(threeRows.height() - bare.height(), 2 * (metrics.height() + 2));
}

} // namespace
