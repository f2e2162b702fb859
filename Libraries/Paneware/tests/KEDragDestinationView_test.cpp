#include "Paneware/KEDragDestinationView.h"

#include "paneware_test_support.h"

#include "Outcome/KELog.h"
#include "Preferences/preferences.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <string>
#include <vector>

namespace {

using namespace paneware_test;
using kelvo::preferences::KEPreferences;

struct HookCall {
    std::string hook;
    QStringList paths;
    QPointF point;
    bool operator==(const HookCall&) const = default;
};

void PrintTo(const HookCall& call, std::ostream* out) {
    *out << call.hook << " " << call.paths.join(QStringLiteral(", ")).toStdString() << " at ("
         << call.point.x() << ", " << call.point.y() << ")";
}

class RecordingDestination : public KEDragDestinationView {
  public:
    using KEDragDestinationView::KEDragDestinationView;
    std::vector<HookCall> calls;
    QStringList pasteboardFormats;

  protected:
    void acceptDraggedImages(const QStringList& paths, QPointF point) override {
        calls.push_back({"images", paths, point});
    }
    void acceptDraggedVideos(const QStringList& paths, QPointF point) override {
        calls.push_back({"videos", paths, point});
    }
    void acceptDraggedSounds(const QStringList& paths, QPointF point) override {
        calls.push_back({"sounds", paths, point});
    }
    void acceptDraggedModels(const QStringList& paths, QPointF point) override {
        calls.push_back({"models", paths, point});
    }
    void acceptDraggedDataFile(const QStringList& paths, QPointF point) override {
        calls.push_back({"data", paths, point});
    }
    void acceptDraggedFilesInFolders(const QStringList& paths, QPointF point) override {
        calls.push_back({"folders", paths, point});
    }
    void acceptedDraggedPasteboardData(const QMimeData* data, QPointF point) override {
        calls.push_back({"pasteboard", {}, point});
        pasteboardFormats = data->formats();
    }
};

const KEDragAcceptance kEverything{.images = true,
                                   .videos = true,
                                   .sounds = true,
                                   .models = true,
                                   .dataFiles = true,
                                   .folders = true,
                                   .pasteboardData = true};

// Each test gets preferences of its own, so the user's never leak in or out.
class PreferencesFile {
  public:
    PreferencesFile() {
        KEPreferences::useStoreFile(folder_.filePath(QStringLiteral("preferences.ini")).toStdString());
    }

  private:
    QTemporaryDir folder_;
};

TEST(KEDragDestinationView, OnlyViewsAcceptingSomeKindBesidesFoldersTakeDrops) {
    struct Row {
        const char* name;
        KEDragAcceptance acceptance;
        bool takesDrops;
    };
    const Row rows[] = {
        {"nothing", {}, false},
        {"folders only", {.folders = true}, false},
        {"images", {.images = true}, true},
        {"data files", {.dataFiles = true}, true},
        {"pasteboard data", {.pasteboardData = true}, true},
    };
    for (const Row& row : rows) {
        KEDragDestinationView view(row.acceptance);
        EXPECT_EQ(view.acceptsDraggedItems(), row.takesDrops) << row.name;
        EXPECT_EQ(view.acceptDrops(), row.takesDrops) << row.name;
    }
}

TEST(KEDragDestinationView, AcceptedExtensionsComeFromThePlatformFileTypesKindByKind) {
    KEDragDestinationView images({.images = true, .models = true});
    EXPECT_EQ(images.allowedFileTypes(),
              (std::vector<std::string>{"png", "jpg", "jpeg", "psd", "tiff", "tif", "dae"}));
    EXPECT_TRUE(images.acceptedVideoTypes().empty());
    EXPECT_EQ(&images.acceptedImageTypes(), &KEDragDestinationView({.images = true}).acceptedImageTypes());

    KEDragDestinationView everything(kEverything);
    const std::vector<std::string> all = everything.allowedFileTypes();
    ASSERT_EQ(all.size(), 15u);
    EXPECT_EQ(all.front(), "mp3"); // sounds, images, videos, models, data files
    EXPECT_EQ(all[5], "png");
    EXPECT_EQ(all.back(), "json");
}

TEST(KEDragDestinationView, EachKindsHookGetsExactlyItsOwnFilesAndTheDropPoint) {
    SampleFiles files({"photo.PNG", "clip.mov", "song.mp3", "cube.dae", "table.json", "notes.txt", "album/"});
    RecordingDestination view(kEverything);
    view.resize(200, 200);
    const std::unique_ptr<QMimeData> data(fileList(
        {files.path("notes.txt"), files.path("clip.mov"), files.path("photo.PNG"), files.path("table.json"),
         files.path("cube.dae"), files.path("song.mp3"), files.path("album/")}));

    const DragResult entered = sendDragEnter(view, *data, {}, QPoint(12, 34));
    EXPECT_TRUE(entered.accepted);
    EXPECT_EQ(entered.action, Qt::CopyAction);
    const DragResult dropped = sendDrop(view, *data, {}, QPointF(12, 34));
    EXPECT_TRUE(dropped.accepted) << "a drop that reached a hook is performed";

    const QPointF at(12, 34);
    EXPECT_EQ(view.calls, (std::vector<HookCall>{{"images", {files.path("photo.PNG")}, at},
                                                 {"videos", {files.path("clip.mov")}, at},
                                                 {"sounds", {files.path("song.mp3")}, at},
                                                 {"models", {files.path("cube.dae")}, at},
                                                 {"data", {files.path("table.json")}, at},
                                                 {"folders", {files.path("album/")}, at}}));
}

TEST(KEDragDestinationView, FilesOfKindsNotAcceptedAreLeftOut) {
    SampleFiles files({"a.png", "b.jpg", "movie.mp4", "album/"});
    RecordingDestination view({.images = true});
    const std::unique_ptr<QMimeData> data(
        fileList({files.path("a.png"), files.path("movie.mp4"), files.path("album/"), files.path("b.jpg")}));
    EXPECT_EQ(view.allowedFilesFromDraggingInfo(data.get()),
              (QStringList{files.path("a.png"), files.path("b.jpg")}));
    sendDragAndDrop(view, *data);
    ASSERT_EQ(view.calls.size(), 1u);
    EXPECT_EQ(view.calls[0].paths, (QStringList{files.path("a.png"), files.path("b.jpg")}));
}

TEST(KEDragDestinationView, TheOperationFollowsWhatIsDraggedAndTheAltKey) {
    SampleFiles files({"a.png", "notes.txt"});
    PreferencesFile preferences;
    struct Row {
        const char* name;
        std::function<QMimeData*()> make;
        Qt::KeyboardModifiers modifiers;
        bool accepted;
        Qt::DropAction action;
    };
    const auto pngData = [] {
        auto* data = new QMimeData;
        data->setData(QStringLiteral("image/png"), "png bytes");
        return data;
    };
    const Row rows[] = {
        {"files", [&] { return fileList({files.path("a.png")}); }, {}, true, Qt::CopyAction},
        {"files with alt", [&] { return fileList({files.path("a.png")}); }, Qt::AltModifier, true,
         Qt::LinkAction},
        {"image data", pngData, {}, true, Qt::CopyAction},
        {"image data with alt", pngData, Qt::AltModifier, true, Qt::CopyAction},
        {"nothing accepted",
         [&] { return fileList({files.path("notes.txt")}); },
         {},
         false,
         Qt::IgnoreAction},
    };
    for (const Row& row : rows) {
        RecordingDestination view({.images = true, .pasteboardData = true});
        const std::unique_ptr<QMimeData> data(row.make());
        const DragResult entered = sendDragEnter(view, *data, row.modifiers);
        EXPECT_EQ(entered.accepted, row.accepted) << row.name;
        EXPECT_EQ(entered.action, row.action) << row.name;
        EXPECT_EQ(sendDrop(view, *data, row.modifiers).accepted, row.accepted) << row.name;
        EXPECT_EQ(view.validDragOperation({}), KEDragOperation::none)
            << row.name << ": the drop concludes the drag";
    }
}

TEST(KEDragDestinationView, PDFDataGoesFirstOrLastAsThePreferenceSays) {
    PreferencesFile preferences;
    RecordingDestination view({.pasteboardData = true});

    KEPreferences::setPasteAsPDFDataWhenAvailable(false);
    EXPECT_EQ(view.acceptedPasteboardDataTypes(),
              (QStringList{"image/png", "image/jpeg", "image/tiff", "application/pdf"}));
    KEPreferences::setPasteAsPDFDataWhenAvailable(true);
    EXPECT_EQ(view.acceptedPasteboardDataTypes(),
              (QStringList{"application/pdf", "image/png", "image/jpeg", "image/tiff"}));
    EXPECT_TRUE(KEDragDestinationView({.images = true}).acceptedPasteboardDataTypes().isEmpty());

    QMimeData data;
    data.setData(QStringLiteral("application/pdf"), "%PDF");
    data.setData(QStringLiteral("image/png"), "png bytes");
    EXPECT_TRUE(sendDragAndDrop(view, data, {}, QPoint(3, 4)).accepted);
    ASSERT_EQ(view.calls.size(), 1u);
    EXPECT_EQ(view.calls[0], (HookCall{"pasteboard", {}, QPointF(3, 4)}));
    EXPECT_TRUE(view.pasteboardFormats.contains(QStringLiteral("application/pdf")));

    QMimeData text;
    text.setText(QStringLiteral("words"));
    EXPECT_EQ(view.allowedPasteboardFromDraggingInfo(&text), nullptr);
}

TEST(KEDragDestinationView, PromisedFilesAreTakenFromAPrivateFolderOnceWritten) {
    // A file of a promised name sitting in the shared temporary folder is never taken for the promise.
    const QString shared = QDir::temp().filePath(QStringLiteral("ke-drop-test-unwritten.png"));
    {
        QFile decoy(shared);
        ASSERT_TRUE(decoy.open(QIODevice::WriteOnly));
        decoy.write("decoy");
    }

    RecordingDestination view({.images = true, .sounds = true});
    PromiseData promise({"ke-drop-test-unwritten.png", "voice.WAV", "readme.txt", "../escape.png"},
                        [](const QString& folder) {
                            // Keeps only part of its promise.
                            QFile file(QDir(folder).filePath(QStringLiteral("voice.WAV")));
                            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                            file.write("wav");
                        });
    EXPECT_EQ(view.allowedPromisedFileNamesFromDraggingInfo(&promise),
              (QStringList{"ke-drop-test-unwritten.png", "voice.WAV", "../escape.png"}));
    const DragResult entered = sendDragEnter(view, promise, Qt::AltModifier);
    EXPECT_EQ(entered.action, Qt::LinkAction);
    EXPECT_EQ(promise.writes, 0) << "the promise is kept at the drop";

    EXPECT_TRUE(sendDrop(view, promise).accepted);
    EXPECT_EQ(promise.writes, 1);
    ASSERT_EQ(view.calls.size(), 1u);
    EXPECT_EQ(view.calls[0].hook, "sounds");
    ASSERT_EQ(view.calls[0].paths.size(), 1);
    const QFileInfo received(view.calls[0].paths[0]);
    EXPECT_EQ(received.fileName(), QStringLiteral("voice.WAV"));
    EXPECT_EQ(received.absolutePath(), QFileInfo(promise.writtenInto).absoluteFilePath());
    EXPECT_NE(received.absolutePath(), QDir::temp().absolutePath());
    EXPECT_EQ(QFileInfo(promise.writtenInto).permissions() & (QFile::ReadOther | QFile::WriteOther), 0);
    QFile::remove(shared);
}

TEST(KEDragDestinationView, AFileListWinsOverAPromise) {
    SampleFiles files({"listed.png"});
    RecordingDestination view({.images = true});
    PromiseData promise({"promised.png"});
    promise.setUrls({QUrl::fromLocalFile(files.path("listed.png"))});
    sendDragAndDrop(view, promise);
    EXPECT_EQ(promise.writes, 0);
    ASSERT_EQ(view.calls.size(), 1u);
    EXPECT_EQ(view.calls[0].paths, QStringList{files.path("listed.png")});
}

TEST(KEDragDestinationView, ADropWithNothingToTakeIsNotPerformed) {
    RecordingDestination view({.images = true});
    PromiseData broken({"never.png"}, [](const QString&) {});
    sendDragEnter(view, broken);
    EXPECT_EQ(view.validDragOperation({}), KEDragOperation::copy);
    EXPECT_FALSE(sendDrop(view, broken).accepted) << "the promise wrote nothing";
    EXPECT_TRUE(view.calls.empty());
}

TEST(KEDragDestinationView, EnteringLogsTheDragAndWhatWasAllowed) {
    SampleFiles files({"a.png"});
    RecordingDestination view({.images = true});
    const std::unique_ptr<QMimeData> data(fileList({files.path("a.png")}));
    KELogCapture log;
    sendDragEnter(view, *data);
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.count("draggingEntered : "), 1u);
    EXPECT_EQ(log.count(". types (text/uri-list)"), 1u);
    EXPECT_EQ(log.lines()[1],
              "Allowed files: (" + files.path("a.png").toStdString() + "), pasteboard: (null)");
}

} // namespace
