// Files and library patch documents dropped on the graph.

#include "PatchPicker/KEGraphDrops.h"

#include "KEGraphMouseTestSupport.h"

#include "Model/KEPatchEditorData.h"
#include "PatchLibrary/KEPatchExporter.h"

#include "Docstore/KDocument.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <fstream>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using namespace kegraphmousetest;

void touch(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
}

TEST(KEGraphDropForPaths, MediaFilesFolderImagesAndLibraryPatchesAreSortedAndTheRestRefused) {
    kedocumenttest::TemporaryFolder folder;
    const fs::path root = folder.path();
    for (const char* name : {"a.png", "B.JPG", "song.mp3", "clip.MOV", "data.json", "model.dae", "notes.txt",
                             "card.lattix", "pics/2.png", "pics/1.tif", "pics/.hidden.png", "pics/readme.txt",
                             "pics/deeper/3.png", "doc.kelvo/x.png"}) {
        touch(root / name);
    }
    const auto path = [&](const char* name) { return (root / name).string(); };
    const KEGraphDrop drop = KEGraphDropForPaths({path("a.png"), path("B.JPG"), path("song.mp3"), path("clip.MOV"),
                                                  path("data.json"), path("model.dae"), path("notes.txt"),
                                                  path("card.lattix"), path("pics"), path("doc.kelvo"),
                                                  path("missing.png")});
    EXPECT_EQ(drop.mediaFiles, (std::vector<std::string>{path("a.png"), path("B.JPG"), path("song.mp3"),
                                                         path("clip.MOV"), path("data.json")}));
    // Only the folder's own visible images, in name order; composition packages are not folders of images.
    EXPECT_EQ(drop.loopImages, (std::vector<std::string>{path("pics/1.tif"), path("pics/2.png")}));
    EXPECT_EQ(drop.libraryPatches, std::vector<std::string>{path("card.lattix")});

    for (const char* refused : {"model.dae", "notes.txt", "doc.kelvo", "missing.png"}) {
        EXPECT_TRUE(KEGraphDropForPaths({path(refused)}).empty()) << refused;
    }
    EXPECT_TRUE(KEGraphDropForPaths({}).empty());
}

TEST(KEGraphDropForPaths, AFolderGivesAtMostItsFirstImagesByName) {
    kedocumenttest::TemporaryFolder folder;
    for (std::size_t i = 0; i <= KEGraphDropMaxFolderImages; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%05zu.png", i);
        touch(folder.path() / "many" / name);
    }
    const KEGraphDrop drop = KEGraphDropForPaths({(folder.path() / "many").string()});
    ASSERT_EQ(drop.loopImages.size(), KEGraphDropMaxFolderImages);
    EXPECT_EQ(fs::path(drop.loopImages.front()).filename(), "00000.png");
    EXPECT_EQ(fs::path(drop.loopImages.back()).filename(), "00999.png");
}

class GraphDropsTest : public GraphSurfaceFixture {
  protected:
    KEGraphDrops* drops() const {
        for (QObject* child : canvas()->children()) {
            if (auto* drops = dynamic_cast<KEGraphDrops*>(child)) {
                return drops;
            }
        }
        ADD_FAILURE() << "the graph takes no drops";
        return nullptr;
    }
    static std::unique_ptr<QMimeData> filesData(const std::vector<fs::path>& files) {
        auto data = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const fs::path& file : files) {
            urls.push_back(QUrl::fromLocalFile(QString::fromStdString(file.string())));
        }
        data->setUrls(urls);
        return data;
    }
    // The subpatch that was not there before, once it is.
    KEPatchModelRef awaitNewPatch(std::size_t before) {
        EXPECT_TRUE(kedocumenttest::runUntil([&] { return editor_->root()->subpatches().size() > before; }));
        layOut();
        return editor_->root()->subpatches().size() > before ? editor_->root()->subpatches().back() : nullptr;
    }
};

TEST_F(GraphDropsTest, AMediaFileDroppedOnTheGraphIsAPatchWhereItFellAndALibraryPatchDocumentIsPlacedLikewise) {
    openShown("math_and_text");
    const fs::path dataFile = folder_.path() / "Swatch.json";
    std::ofstream(dataFile) << "[1, 2, 3]";

    // Entering: a refused file is not taken, a data file is.
    const QPoint at = pointOfCell(KEPoint{30, 10});
    const auto text = filesData({folder_.path() / "notes.txt"});
    touch(folder_.path() / "notes.txt");
    QDragEnterEvent refused(at, Qt::CopyAction, text.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas(), &refused);
    EXPECT_FALSE(refused.isAccepted());
    const auto files = filesData({dataFile});
    QDragEnterEvent entered(at, Qt::CopyAction, files.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas(), &entered);
    EXPECT_TRUE(entered.isAccepted());

    const std::size_t before = editor_->root()->subpatches().size();
    QDropEvent dropped(at, Qt::CopyAction, files.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas(), &dropped);
    EXPECT_TRUE(dropped.isAccepted());
    const KEPatchModelRef swatch = awaitNewPatch(before);
    ASSERT_TRUE(swatch);
    EXPECT_EQ(swatch->name(), "Swatch");
    ASSERT_TRUE(swatch->editorData());
    EXPECT_EQ(swatch->editorData()->position().x, 30);
    EXPECT_EQ(swatch->editorData()->position().y, 10);
    // One edit.
    editor_->undo();
    settle();
    EXPECT_EQ(editor_->root()->subpatches().size(), before);
    editor_->redo();
    settle();

    // A patch of the composition made into a library patch document, dropped elsewhere: a fresh copy
    // placed there.
    KEPatchModelRef adder;
    for (const KEPatchModelRef& patch : editor_->root()->subpatches()) {
        if (patch->name() == "#TEST_add_float") {
            adder = patch;
        }
    }
    ASSERT_TRUE(adder);
    const auto exporter = KEPatchExporter::create(document_->engineBridge(), document_->cacheDirectory(),
                                                  editor_->root(), editor_->currentPatch());
    std::shared_ptr<KDocument> made;
    std::optional<KEError> failed;
    exporter->exportPatches({adder->identifier()}, [&](const KEPatchModelRef&, std::shared_ptr<KDocument> document,
                                                       std::optional<KEError> error) {
        made = document;
        failed = error;
    });
    ASSERT_TRUE(kedocumenttest::runUntil([&] { return made != nullptr || failed; }));
    ASSERT_TRUE(made) << failed->message << ": " << failed->recoverySuggestion;
    const fs::path card = folder_.path() / "Adder.lattix";
    ASSERT_TRUE(made->writeToURL(card));
    const std::size_t placed = editor_->root()->subpatches().size();
    ASSERT_TRUE(drops()->drop({card.string()}, QPointF(pointOfCell(KEPoint{60, 20})), false));
    const KEPatchModelRef copy = awaitNewPatch(placed);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy->identifier(), adder->identifier());
    EXPECT_EQ(copy->name(), adder->name());
    EXPECT_EQ(copy->prototype(), adder->prototype());
    EXPECT_EQ(copy->editorData()->position().x, 60);
    EXPECT_EQ(copy->editorData()->position().y, 20);

    // Nothing the graph takes: nothing happens.
    EXPECT_FALSE(drops()->drop({(folder_.path() / "notes.txt").string()}, QPointF(at), false));
}

} // namespace
