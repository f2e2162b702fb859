#include "Paneware/KEImageView.h"

#include "paneware_test_support.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace paneware_test;

// Accepts PNG and JPEG files and, for pastes, the types it is given; records every report.
class RecordingDelegate : public KEImageViewDelegate {
  public:
    explicit RecordingDelegate(QStringList pasteTypes = {"image/tiff", "image/png",
                                                         kKEFileNamesPasteboardType})
        : pasteTypes_(std::move(pasteTypes)) {}

    std::vector<std::string> allowedFileExtensionsForImageView(KEImageView&) override {
        return {"png", "jpg"};
    }
    QStringList allowedPastedDataContentTypesForImageView(KEImageView&) override { return pasteTypes_; }
    bool implementsMessage(KEImageViewDelegateMessage message) const override { return message != missing; }
    void imageViewUpdatedResourceWithURL(KEImageView&, const QUrl& url) override {
        reports.push_back("url " + url.toLocalFile().toStdString());
    }
    void imageViewUpdatedResourceWithData(KEImageView&, const QByteArray& data,
                                          const QString& type) override {
        reports.push_back("data " + type.toStdString() + " " + data.toStdString());
    }
    void imageViewDidDeleteResource(KEImageView&) override { reports.push_back("deleted"); }

    std::vector<std::string> reports;
    std::optional<KEImageViewDelegateMessage> missing;

  private:
    QStringList pasteTypes_;
};

class QObjectDelegate : public QObject, public RecordingDelegate {};

void setClipboard(QMimeData* data) {
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

void pressKey(QWidget& view, int key, Qt::KeyboardModifiers modifiers = {}) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QCoreApplication::sendEvent(&view, &press);
}

TEST(KEImageView, PasteTakesTheDelegatesFirstOfferedTypeOnlyWhenImageDataIsAccepted) {
    SampleFiles files({"one.txt", "two.JPG", "three.png"});
    struct Row {
        const char* name;
        bool canAcceptImageData;
        std::function<QMimeData*()> clipboard;
        std::vector<std::string> expected;
    };
    const auto pngAndTiff = [] {
        auto* data = new QMimeData;
        data->setData(QStringLiteral("image/png"), "png");
        data->setData(QStringLiteral("image/tiff"), "tiff");
        return data;
    };
    const Row rows[] = {
        {"refused without image data", false, pngAndTiff, {}},
        {"refused for files too", false, [&] { return fileList({files.path("three.png")}); }, {}},
        {"delegate's order", true, pngAndTiff, {"data image/tiff tiff"}},
        {"first allowed file",
         true,
         [&] {
             return fileList({files.path("one.txt"), files.path("two.JPG"), files.path("three.png")});
         },
         {"url " + files.path("two.JPG").toStdString()}},
        {"no allowed file", true, [&] { return fileList({files.path("one.txt")}); }, {}},
        {"no accepted type",
         true,
         [] {
             auto* data = new QMimeData;
             data->setText(QStringLiteral("words"));
             return data;
         },
         {}},
    };
    for (const Row& row : rows) {
        RecordingDelegate delegate;
        KEImageView view;
        view.setDelegate(&delegate);
        view.setCanAcceptImageData(row.canAcceptImageData);
        setClipboard(row.clipboard());
        view.paste();
        EXPECT_EQ(delegate.reports, row.expected) << row.name;
    }
}

TEST(KEImageView, ReportsGoOnlyToDelegatesThatHaveThem) {
    RecordingDelegate delegate;
    delegate.missing = KEImageViewDelegateMessage::updatedResourceWithData;
    KEImageView view;
    view.setDelegate(&delegate);
    view.setCanAcceptImageData(true);
    auto* data = new QMimeData;
    data->setData(QStringLiteral("image/png"), "png");
    setClipboard(data);
    view.paste();
    delegate.missing = KEImageViewDelegateMessage::didDeleteResource;
    view.deleteBackward();
    EXPECT_TRUE(delegate.reports.empty());
}

TEST(KEImageView, KeysReachTheWellWhileEditable) {
    RecordingDelegate delegate;
    KEImageView view;
    view.setDelegate(&delegate);
    view.setCanAcceptImageData(true);
    EXPECT_EQ(view.focusPolicy(), Qt::NoFocus);
    view.setEditable(true);
    EXPECT_EQ(view.focusPolicy(), Qt::StrongFocus);

    auto* data = new QMimeData;
    data->setData(QStringLiteral("image/png"), "png");
    setClipboard(data);
    pressKey(view, Qt::Key_Backspace);
    pressKey(view, Qt::Key_V, Qt::ControlModifier);
    pressKey(view, Qt::Key_A);
    EXPECT_EQ(delegate.reports, (std::vector<std::string>{"deleted", "data image/png png"}));
}

TEST(KEImageView, ADropDeliversTheFirstAllowedFileAndIsReportedPerformed) {
    SampleFiles files({"first.gif", "second.PNG", "third.jpg"});
    RecordingDelegate delegate;
    KEImageView view;
    view.setEditable(true);
    EXPECT_TRUE(view.acceptDrops());
    const std::unique_ptr<QMimeData> data(
        fileList({files.path("first.gif"), files.path("second.PNG"), files.path("third.jpg")}));

    // Without a delegate a drop does nothing.
    EXPECT_FALSE(sendDragAndDrop(view, *data).accepted);

    view.setDelegate(&delegate);
    const DragResult entered = sendDragEnter(view, *data);
    EXPECT_TRUE(entered.accepted);
    EXPECT_EQ(entered.action, Qt::CopyAction);
    EXPECT_TRUE(view.isDragTarget());
    const DragResult dropped = sendDrop(view, *data);
    EXPECT_TRUE(dropped.accepted);
    EXPECT_FALSE(view.isDragTarget());
    EXPECT_EQ(delegate.reports, std::vector<std::string>{"url " + files.path("second.PNG").toStdString()});
    EXPECT_TRUE(view.image().isNull()) << "the well never changes its own image";

    const std::unique_ptr<QMimeData> none(fileList({files.path("first.gif")}));
    EXPECT_FALSE(sendDragAndDrop(view, *none).accepted);
    EXPECT_EQ(delegate.reports.size(), 1u);

    view.setEditable(false);
    EXPECT_FALSE(view.acceptDrops()) << "a well that is not editable takes no drops";
}

TEST(KEImageView, APromisedDropTakesTheFirstAllowedFileThePromiseWrote) {
    RecordingDelegate delegate;
    KEImageView view;
    view.setEditable(true);
    view.setDelegate(&delegate);
    PromiseData promise({"skipped.txt", "missing.png", "kept.jpg", "later.png"}, [](const QString& folder) {
        for (const char* name : {"skipped.txt", "kept.jpg", "later.png"}) {
            QFile file(QDir(folder).filePath(QString::fromUtf8(name)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
    });
    EXPECT_TRUE(sendDragAndDrop(view, promise).accepted);
    ASSERT_EQ(delegate.reports.size(), 1u);
    EXPECT_EQ(delegate.reports[0],
              "url " + QDir(promise.writtenInto).filePath(QStringLiteral("kept.jpg")).toStdString());
}

TEST(KEImageView, TheFocusRingShowsForAHoveringDragOnlyWhenAsked) {
    QWidget window;
    window.resize(60, 60);
    KEImageView view(QRect(0, 0, 40, 40), &window);
    view.setBackgroundBrush(Qt::white);
    QPalette palette = view.palette();
    palette.setColor(QPalette::Highlight, Qt::red);
    view.setPalette(palette);
    view.setEditable(true);
    const auto edgePixel = [&view] { return view.grab().toImage().pixelColor(1, 20); };

    QMimeData anything;
    anything.setText(QStringLiteral("any"));
    sendDragEnter(view, anything);
    EXPECT_TRUE(view.isDragTarget());
    EXPECT_EQ(edgePixel(), QColor(Qt::white)) << "no ring unless asked";

    view.setShowFocusRingWhenDropTarget(true);
    EXPECT_GT(edgePixel().red(), 200);
    EXPECT_LT(edgePixel().green(), 150);

    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(&view, &leave);
    EXPECT_FALSE(view.isDragTarget());
    EXPECT_EQ(edgePixel(), QColor(Qt::white));

    // The focused well shows its ring whatever the setting.
    view.setShowFocusRingWhenDropTarget(false);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    view.setFocus();
    ASSERT_TRUE(view.hasFocus());
    EXPECT_GT(edgePixel().red(), 200);
    EXPECT_LT(edgePixel().green(), 150);
}

TEST(KEImageView, WithoutUserInteractionHitTestingFindsNothing) {
    KEImageView view(QRect(0, 0, 30, 30));
    EXPECT_EQ(view.hitTest(QPoint(5, 5)), &view);
    // Components set it by name.
    EXPECT_TRUE(view.setProperty("userInteractionEnabled", false));
    EXPECT_FALSE(view.isUserInteractionEnabled());
    EXPECT_EQ(view.hitTest(QPoint(5, 5)), nullptr);
    EXPECT_TRUE(view.testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST(KEImageView, AQObjectDelegateIsForgottenWhenItGoes) {
    KEImageView view;
    auto delegate = std::make_unique<QObjectDelegate>();
    view.setDelegate(delegate.get());
    EXPECT_EQ(view.delegate(), delegate.get());
    delegate.reset();
    EXPECT_EQ(view.delegate(), nullptr);
    view.deleteBackward(); // reaches nobody
}

TEST(KEImageView, TheImageIsPlacedByItsScaling) {
    KEImageView view(QRect(0, 0, 100, 50));
    QImage wide(200, 50, QImage::Format_ARGB32);
    QImage small(10, 20, QImage::Format_ARGB32);
    struct Row {
        const char* name;
        const QImage* image;
        KEImageScaling scaling;
        QRectF expected;
    };
    const Row rows[] = {
        {"down, too big", &wide, KEImageScaling::proportionallyDown, QRectF(0, 12.5, 100, 25)},
        {"down, fits", &small, KEImageScaling::proportionallyDown, QRectF(45, 15, 10, 20)},
        {"up or down", &small, KEImageScaling::proportionallyUpOrDown, QRectF(37.5, 0, 25, 50)},
        {"axes", &small, KEImageScaling::axesIndependently, QRectF(0, 0, 100, 50)},
        {"none", &wide, KEImageScaling::none, QRectF(-50, 0, 200, 50)},
    };
    for (const Row& row : rows) {
        view.setImage(*row.image);
        view.setImageScaling(row.scaling);
        EXPECT_EQ(view.imageRect(), row.expected) << row.name;
    }
}

} // namespace
