// The media well: which ports it shows, the preview (the value's own resource, never the default's) and the
// tooltip, the well's set-up by port kind and direction, what drops, pastes, Delete, clicks and double
// clicks send (only while editing, only of the kinds the port takes), the pasted data's file name, and the
// controller making the well editable and focused while the port is edited.

#include "Values/KEMediaValueComponent.h"

#include "Resources/KEResourceManager.h"

#include "KEMenuAndMediaTestSupport.h"

#include "Dispatch/serial_queue.h"
#include "Preferences/size_multiplier.h"
#include "Quiltwork/click_gesture_recognizer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <string>
#include <vector>

using namespace kelvo::quiltwork;
using kelvo::testing::ValuesTestBench;
using kelvo::testing::valuesTestPort;
using kelvo::testing::ValuesTestSurface;

namespace {

constexpr std::uint64_t kPort = 3;
constexpr std::uint64_t kShown = 21;   // a resource the manager knows: a red picture
constexpr std::uint64_t kDefault = 22; // another it knows: a blue one
constexpr std::uint64_t kUnknown = 23;

KEValueRef imageNamed(std::uint64_t opaque) {
    return KEValue::valueWithImage(nullptr, opaque);
}

TEST(KEMediaValueComponent, ShowsImageAndVideoPorts) {
    const struct {
        KEValueType type;
        bool shown;
    } cases[] = {
        {KEValueType::Image, true},  {KEValueType::Video, true},  {KEValueType::Sound, false},
        {KEValueType::Model, false}, {KEValueType::Float, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KEMediaValueComponent::canDisplayPort(*valuesTestPort(1, c.type)), c.shown)
            << static_cast<int>(c.type);
    }
}

TEST(KEMediaValueComponent, PastedDataIsNamedPasteWithTheTypesExtension) {
    const struct {
        std::string type;
        std::string name;
    } cases[] = {
        {"public.png", "Paste.png"},      {"com.adobe.pdf", "Paste.pdf"}, {"image/png", "Paste.png"},
        {"application/pdf", "Paste.pdf"}, {"image/jpeg", "Paste.jpeg"},   {"image/tiff", "Paste.tiff"},
        {"no/such-type", "Paste"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KEMediaValueComponent::pastedFileName(c.type), c.name) << c.type;
    }
}

class MediaEditorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        manager_ = KEResourceManager::create(queue_, nullptr);
        manager_->addResourcesAlreadyInEngine(
            {picture(kShown, Qt::red, "shown.png"), picture(kDefault, Qt::blue, "default.png")});
        queue_.sync([] {});
    }
    void TearDown() override { manager_.reset(); }

    KEResourceInfoRef picture(std::uint64_t opaque, Qt::GlobalColor color, const std::string& name) {
        QImage image(4, 3, QImage::Format_ARGB32_Premultiplied);
        image.fill(color);
        const QString path = folder_.filePath(QString::fromStdString(name));
        EXPECT_TRUE(image.save(path, "PNG"));
        return KEResourceInfo::newWithOpaque(opaque, KEResourceType::Image, 3, {4, 3}, 1, 0, name,
                                             std::nullopt, {{KEResourceURLType::File, path.toStdString()}});
    }

    KEPortValueEditorArguments arguments(KEValueType type, KEValueRef value, bool isInput = true,
                                         bool editing = false, KEValueRef defaultValue = nullptr) {
        KEPortValueEditorArguments made;
        made.port = valuesTestPort(kPort, type, 0, std::move(defaultValue));
        made.isInput = isInput;
        made.value = std::move(value);
        made.editing = editing;
        made.resourceManager = manager_;
        return made;
    }
    std::shared_ptr<const KEMediaValueComponent> show(const KEPortValueEditorArguments& given) {
        return std::dynamic_pointer_cast<const KEMediaValueComponent>(
            bench_.show(&KEMediaValueComponent::make, given, {14, 14}));
    }
    KEMediaWellView* well() const { return surface_.findChild<KEMediaWellView*>(); }

    QTemporaryDir folder_;
    kelvo::dispatch::SerialQueue queue_{"media test"};
    std::shared_ptr<KEResourceManager> manager_;
    ValuesTestSurface surface_;
    ValuesTestBench bench_{surface_};
};

TEST_F(MediaEditorTest, PreviewIsTheShownValuesResourceNeverTheDefaults) {
    const struct {
        const char* name;
        KEValueRef value;
        std::optional<QRgb> preview; // the colour of the picture shown, none for no picture
        std::string toolTip;
    } cases[] = {
        {"the value's resource", imageNamed(kShown), qRgb(255, 0, 0), "shown.png"},
        {"an unknown resource: nothing, not the default's", imageNamed(kUnknown), std::nullopt, ""},
        {"no resource", imageNamed(KEOpaqueInvalid), std::nullopt, ""},
        {"no value", nullptr, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        const auto editor = show(arguments(KEValueType::Image, c.value, true, false, imageNamed(kDefault)));
        ASSERT_NE(editor, nullptr) << c.name;
        EXPECT_EQ(editor->toolTip(), c.toolTip) << c.name;
        ASSERT_NE(well(), nullptr) << c.name;
        EXPECT_EQ(well()->toolTip().toStdString(), c.toolTip) << c.name;
        EXPECT_EQ(well()->image().isNull(), !c.preview.has_value()) << c.name;
        if (c.preview) {
            EXPECT_EQ(well()->image().pixel(1, 1), *c.preview) << c.name;
        }
    }
}

TEST_F(MediaEditorTest, AValuesOwnImageIsShownAsItIs) {
    QImage green(2, 2, QImage::Format_ARGB32_Premultiplied);
    green.fill(Qt::green);
    auto bitmap = std::make_shared<KEImageBitmap>();
    bitmap->width = 2;
    bitmap->height = 2;
    bitmap->hasAlpha = true;
    bitmap->pixels.assign(4, 0xFF00FF00u);
    const KEValueRef value =
        KEValue::valueWithImage(KEImage::imageWithBitmap(bitmap, nullptr, 2, 2, 1), kShown);
    const auto editor = show(arguments(KEValueType::Image, value));
    EXPECT_EQ(editor->preview().pixel(0, 0), qRgb(0, 255, 0));
    EXPECT_EQ(editor->toolTip(), "shown.png");
}

TEST_F(MediaEditorTest, WellSetUpByKindAndDirection) {
    const struct {
        const char* name;
        KEValueType type;
        bool isInput;
        KEResourceType resourceType;
    } cases[] = {
        {"image input", KEValueType::Image, true, KEResourceType::Image},
        {"image output", KEValueType::Image, false, KEResourceType::Image},
        {"video input", KEValueType::Video, true, KEResourceType::Video},
    };
    const double side = 14 * kelvo::preferences::KESizeMultiplier();
    for (const auto& c : cases) {
        const auto editor = show(arguments(c.type, imageNamed(kShown), c.isInput));
        EXPECT_EQ(editor->resourceType(), c.resourceType) << c.name;
        KEMediaWellView* view = well();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->isUserInteractionEnabled(), c.isInput) << c.name;
        EXPECT_EQ(view->showFocusRingWhenDropTarget(), c.isInput) << c.name;
        EXPECT_EQ(view->canAcceptImageData(), c.type == KEValueType::Image) << c.name;
        EXPECT_FALSE(view->isEditable()) << c.name;
        EXPECT_FALSE(view->acceptDrops()) << c.name;
        EXPECT_EQ(view->backgroundBrush().style(), Qt::TexturePattern) << c.name;
        EXPECT_EQ(editor->layoutThatFits(QWSizeRange::unconstrained(), {300, 100}).size(),
                  (QWSize{side, side}))
            << c.name;
    }
}

TEST_F(MediaEditorTest, EditingMakesTheWellEditableAndFocused) {
    show(arguments(KEValueType::Image, imageNamed(kShown), true, true));
    KEMediaWellView* view = well();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isEditable());
    EXPECT_TRUE(view->allowsCutCopyPaste());
    EXPECT_TRUE(view->acceptDrops());
    EXPECT_TRUE(view->hasFocus() || QApplication::focusWidget() == view);
    show(arguments(KEValueType::Image, imageNamed(kShown), true, false));
    EXPECT_FALSE(view->isEditable());
    EXPECT_FALSE(view->allowsCutCopyPaste());
}

TEST_F(MediaEditorTest, DelegateAnswersOnlyWhileEditingAndOnlyForThePortsKinds) {
    const auto idleImage = show(arguments(KEValueType::Image, imageNamed(kShown)));
    EXPECT_TRUE(well()->delegate() != nullptr);
    EXPECT_TRUE(well()->delegate()->allowedFileExtensionsForImageView(*well()).empty());
    show(arguments(KEValueType::Image, imageNamed(kShown), true, true));
    EXPECT_EQ(well()->delegate()->allowedFileExtensionsForImageView(*well()),
              (std::vector<std::string>{"png", "jpg", "jpeg", "psd", "tiff", "tif"}));
    EXPECT_EQ(well()->delegate()->allowedPastedDataContentTypesForImageView(*well()),
              (QStringList{"image/png", "image/jpeg", "image/tiff", "application/pdf"}));
    show(arguments(KEValueType::Video, imageNamed(kShown), true, true));
    EXPECT_EQ(well()->delegate()->allowedFileExtensionsForImageView(*well()),
              (std::vector<std::string>{"mp4", "mov"}));
    EXPECT_TRUE(well()->delegate()->allowedPastedDataContentTypesForImageView(*well()).isEmpty());
    show(arguments(KEValueType::Image, imageNamed(kShown), false, true));
    EXPECT_TRUE(well()->delegate()->allowedFileExtensionsForImageView(*well()).empty());
}

TEST_F(MediaEditorTest, DropsAcceptOnlyFilesOfThePortsKind) {
    const struct {
        const char* name;
        KEValueType type;
        bool editing;
        std::string file;
        bool sent;
    } cases[] = {
        {"a video file on a video port", KEValueType::Video, true, "/tmp/clip.mov", true},
        {"upper case is lower-cased", KEValueType::Video, true, "/tmp/CLIP.MP4", true},
        {"an image on a video port", KEValueType::Video, true, "/tmp/photo.png", false},
        {"an image on an image port", KEValueType::Image, true, "/tmp/photo.png", true},
        {"not while idle", KEValueType::Image, false, "/tmp/photo.png", false},
    };
    for (const auto& c : cases) {
        surface_.log.clear();
        show(arguments(c.type, imageNamed(kShown), true, c.editing));
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QString::fromStdString(c.file))});
        // A drop goes to the widget that took the drag when it entered.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(well(), &enter);
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(well(), &drop);
        const std::vector<std::string> expected =
            c.sent ? std::vector<std::string>{"file " + c.file + " " + std::to_string(kPort)}
                   : std::vector<std::string>{};
        EXPECT_EQ(surface_.log, expected) << c.name;
    }
}

TEST_F(MediaEditorTest, ADeliveredFileOfAnotherKindIsStillRefused) {
    // The well filters drops already; the editor does not rely on it.
    const auto editor = show(arguments(KEValueType::Video, imageNamed(kShown), true, true));
    well()->delegate()->imageViewUpdatedResourceWithURL(*well(), QUrl::fromLocalFile("/tmp/photo.png"));
    well()->delegate()->imageViewUpdatedResourceWithData(*well(), QByteArray("png"), "image/png");
    EXPECT_TRUE(surface_.log.empty());
}

TEST_F(MediaEditorTest, PastesGoToImagePortsAsNamedData) {
    show(arguments(KEValueType::Image, imageNamed(kShown), true, true));
    auto* data = new QMimeData;
    data->setData("application/pdf", "%PDF-1.4");
    data->setData("image/png", "\x89PNG");
    QApplication::clipboard()->setMimeData(data);
    QTest::keySequence(well(), QKeySequence::Paste);
    EXPECT_EQ(surface_.log,
              (std::vector<std::string>{"data image/png Paste.png 4 " + std::to_string(kPort)}));
    surface_.log.clear();
    show(arguments(KEValueType::Video, imageNamed(kShown), true, true));
    QTest::keySequence(well(), QKeySequence::Paste);
    EXPECT_TRUE(surface_.log.empty());
}

TEST_F(MediaEditorTest, DeleteRemovesTheMediaWhileEditing) {
    show(arguments(KEValueType::Image, imageNamed(kShown), true, true));
    QTest::keyClick(well(), Qt::Key_Backspace);
    EXPECT_EQ(surface_.log, (std::vector<std::string>{"removed " + std::to_string(kPort)}));
}

TEST_F(MediaEditorTest, ClicksBeginEditingAndDoubleClicksAskForThePicker) {
    const auto editor = show(arguments(KEValueType::Video, imageNamed(kShown)));
    QWClickGestureRecognizer gesture;
    gesture.setState(QWGestureRecognizerState::Cancelled);
    editor->clickedImagePreview(*editor, gesture); // a click that does not end sends nothing
    EXPECT_TRUE(surface_.log.empty());
    kelvo::testing::valuesTestClick(well(), QPoint(5, 5));
    EXPECT_EQ(surface_.log, (std::vector<std::string>{"begin 77/" + std::to_string(kPort)}));
    surface_.log.clear();
    kelvo::testing::valuesTestClick(well(), QPoint(5, 5), true);
    EXPECT_NE(std::find(surface_.log.begin(), surface_.log.end(), "picker 3 " + std::to_string(kPort)),
              surface_.log.end());
}

TEST_F(MediaEditorTest, AnOutputsWellTakesNoClicks) {
    show(arguments(KEValueType::Image, imageNamed(kShown), false));
    EXPECT_EQ(well()->hitTest(QPoint(5, 5)), nullptr);
}

} // namespace
