// Signara layers pasted into a real editor on a real document and engine (offscreen), and what the saved
// composition draws.

#include "Editor/tests/KEEditorTestSupport.h"

#include "EditorCommands/KEPasteRules.h"
#include "EditorCommands/tests/KEPngTestData.h"
#include "LayerImport/KESignaraPortConfig.h"
#include "Model/KEPortModel.h"
#include "Pasteboard/KEMimePasteboard.h"

#include "Docstore/KDocument.h"
#include "Preferences/preferences.h"

#include "tree_paths.h"

#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace keeditortest;
using kedocumenttest::runUntil;
using json = nlohmann::json;

namespace {

json frameOf(double x, double y, double width, double height) {
    return {{"x", x}, {"y", y}, {"width", width}, {"height", height}};
}

json colorOf(double r, double g, double b) {
    return {{"r", r}, {"g", g}, {"b", b}, {"a", 1}};
}

// A phone screen at density 2 as the design tool copies it: an artboard with a background, a red card with
// a title inside a group, and a blue bar.
json screenRecords() {
    const json card = {{"type", "rectangle"}, {"name", "Card"}, {"frame", frameOf(0, 0, 200, 100)},
                       {"fill", {{"type", "color"}, {"color", colorOf(1, 0, 0)}}}};
    const json title = {{"type", "text"}, {"name", "Title"}, {"frame", frameOf(20, 20, 160, 40)},
                        {"value", "Hello"}, {"fontSize", 32}, {"lineSpacing", 40}, {"baseline", 30},
                        {"textColor", colorOf(1, 1, 1)}, {"textAlignment", "left"}};
    const json group = {{"type", "group"}, {"name", "Header"}, {"frame", frameOf(100, 200, 200, 100)},
                        {"layers", json::array({card, title})}};
    const json bar = {{"type", "rectangle"}, {"name", "Bar"}, {"frame", frameOf(0, 1000, 750, 120)},
                      {"fill", {{"type", "color"}, {"color", colorOf(0, 0, 1)}}}};
    const json board = {{"type", "artboard"}, {"name", "Screen"}, {"frame", frameOf(0, 0, 750, 1334)},
                        {"fill", {{"color", colorOf(0, 1, 0)}}}, {"layers", json::array({group, bar})}};
    return json::array({{{"operation", "initializeSignara"}, {"data", {{"version", 10}, {"density", 2}}}},
                        {{"operation", "newLayer"}, {"data", board}}});
}

void putSignaraOnClipboard(const std::string& text, bool withImage = false) {
    auto* data = new QMimeData();
    data->setData(KEMimePasteboard::mimeTypeForPasteboardType(kKESignaraPasteboardType), QByteArray::fromStdString(text));
    if (withImage) {
        data->setData("image/png", KEPngTestBytes(8, 8));
    }
    QGuiApplication::clipboard()->setMimeData(data);
}

class SignaraPasteTest : public EditorFixture {
  protected:
    // The root's subpatch of that name, or null (no failure: callers wait for it).
    KEPatchModelRef named(const std::string& name) const {
        for (const KEPatchModelRef& subpatch : editor_->root()->subpatches()) {
            if (subpatch->name() == name) {
                return subpatch;
            }
        }
        return nullptr;
    }

    KEPatchModelRef waitForPatch(const std::string& name) {
        KEPatchModelRef found;
        runUntil([&] {
            found = named(name);
            return found != nullptr;
        });
        return found;
    }

    std::vector<double> valueOf(const KEPatchModelRef& patch, std::uint64_t tag) {
        const KEPortModelRef port = patch->findInputPortWithTag(tag);
        const KEValueRef value = port ? editor_->valueForPort(port->identifier()) : nullptr;
        if (!value) {
            return {};
        }
        const KEFloatVec4 v = value->floatVec4Value();
        return value->type() == KEValueType::Vec2 ? std::vector<double>{v.x, v.y}
                                                  : std::vector<double>{v.x, v.y, v.z, v.w};
    }

    QMessageBox* waitForAlert() {
        QMessageBox* box = nullptr;
        runUntil([&] {
            const auto boxes = editor_->findChildren<QMessageBox*>();
            box = boxes.empty() ? nullptr : boxes.front();
            return box != nullptr;
        });
        return box;
    }
};

TEST_F(SignaraPasteTest, PastedRecordsBecomeLayersThatTheSavedCompositionDraws) {
    open("");
    putSignaraOnClipboard(screenRecords().dump());
    editor_->pasteAction(nullptr);
    const KEPatchModelRef card = waitForPatch("Card");
    ASSERT_TRUE(card);
    settle();
    const KEPatchModelRef header = subpatchNamed(editor_->root(), "Header");
    const KEPatchModelRef bar = subpatchNamed(editor_->root(), "Bar");
    const KEPatchModelRef title = subpatchNamed(editor_->root(), "Title");
    ASSERT_TRUE(header && bar && title);
    EXPECT_TRUE(subpatchNamed(editor_->root(), "Screen"));
    EXPECT_TRUE(subpatchNamed(editor_->root(), "Screen Background Color"));
    EXPECT_EQ(valueOf(header, KESignaraTag::Position), (std::vector<double>{50, 100}));
    EXPECT_EQ(valueOf(card, KESignaraTag::Size), (std::vector<double>{100, 50}));
    EXPECT_EQ(valueOf(card, KESignaraTag::Color), (std::vector<double>{1, 0, 0, 1}));
    EXPECT_EQ(valueOf(bar, KESignaraTag::Position), (std::vector<double>{0, 500}));
    // The layer tree: the card and title inside the header, inside the screen.
    const KELayerHierarchyModelRef headerNode = editor_->root()->layerHierarchy()->find(header->identifier());
    ASSERT_TRUE(headerNode);
    ASSERT_EQ(headerNode->sublayers().size(), 2u);
    EXPECT_EQ(headerNode->sublayers()[0]->identifier(), card->identifier());
    // One undoable edit, no warnings.
    EXPECT_TRUE(document_->undoManager()->canUndo());
    EXPECT_TRUE(editor_->findChildren<QMessageBox*>().empty());

    // The saved composition run headless draws the layers where the records put them.
    const std::filesystem::path saved = folder_.path() / "Pasted.kelvo";
    std::optional<KEResult<void>> written;
    document_->save(saved, KDocumentTypeComposition, KESaveOperation::SaveAs,
                    [&](KEResult<void> result) { written = result; });
    ASSERT_TRUE(runUntil([&] { return written.has_value(); }));
    ASSERT_TRUE(*written) << written->error().message;
    const std::filesystem::path frames = folder_.path() / "frames";
    QProcess run;
    run.start(QString::fromStdString(kelvo::testing::builtPath(KELVO_RUN_PATH).string()),
              {"--frames", "2", "--device", "375x667@2", "--png", QString::fromStdString(frames.string()),
               QString::fromStdString(saved.string())});
    ASSERT_TRUE(run.waitForFinished(120000));
    ASSERT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    const QImage image(QString::fromStdString((frames / "frame-00001.png").string()));
    ASSERT_EQ(image.size(), QSize(750, 1334));
    const auto rgb = [&](int x, int y) { return image.pixelColor(x, y).rgb() & 0xFFFFFF; };
    EXPECT_EQ(rgb(20, 20), 0x00FF00u) << "the artboard's background";
    EXPECT_EQ(rgb(110, 290), 0xFF0000u) << "inside the card, below the title";
    EXPECT_EQ(rgb(90, 250), 0x00FF00u) << "left of the card";
    EXPECT_EQ(rgb(310, 250), 0x00FF00u) << "right of the card";
    EXPECT_EQ(rgb(375, 1060), 0x0000FFu) << "the bar";
    EXPECT_EQ(rgb(375, 990), 0x00FF00u) << "above the bar";
    // The title's white text lies inside the card.
    int white = 0;
    for (int y = 220; y < 260; ++y) {
        for (int x = 120; x < 280; ++x) {
            white += rgb(x, y) == 0xFFFFFFu ? 1 : 0;
        }
    }
    EXPECT_GT(white, 20);
    // For looking at by hand: KELVO_SIGNARA_KEEP=<folder> keeps the composition and its frames there.
    if (const char* keep = std::getenv("KELVO_SIGNARA_KEEP")) {
        std::filesystem::copy(saved, std::filesystem::path(keep) / saved.filename(),
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
        std::filesystem::copy(frames, std::filesystem::path(keep) / "frames",
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    }
}

TEST_F(SignaraPasteTest, RoundedBorderedRectanglesAndOvalsBecomeTheLibrarysShapesDrawnWhereTheirFramesSay) {
    // At density 2 on a 375 x 667 @2 device a density pixel is a picture pixel.
    const json badge = {{"type", "rectangle"}, {"name", "Badge"}, {"frame", frameOf(100, 100, 300, 200)},
                        {"cornerRadius", 60},
                        {"border", {{"type", "color"}, {"position", "center"}, {"thickness", 20},
                                    {"color", colorOf(0, 0, 1)}}},
                        {"fill", {{"type", "color"}, {"color", colorOf(1, 0, 0)}}}};
    const json dot = {{"type", "ellipse"}, {"name", "Dot"}, {"frame", frameOf(400, 700, 200, 100)},
                      {"fill", {{"type", "color"}, {"color", colorOf(1, 1, 0)}}}};
    const json board = {{"type", "artboard"}, {"name", "Screen"}, {"frame", frameOf(0, 0, 750, 1334)},
                        {"fill", {{"color", colorOf(0, 1, 0)}}}, {"layers", json::array({badge, dot})}};
    open("");
    putSignaraOnClipboard(json::array({{{"operation", "initializeSignara"}, {"data", {{"version", 10}, {"density", 2}}}},
                                       {{"operation", "newLayer"}, {"data", board}}})
                              .dump());
    editor_->pasteAction(nullptr);
    const KEPatchModelRef dotPatch = waitForPatch("Dot");
    ASSERT_TRUE(dotPatch);
    settle();
    const KEPatchModelRef badgePatch = subpatchNamed(editor_->root(), "Badge");
    ASSERT_TRUE(badgePatch);
    EXPECT_EQ(badgePatch->prototype(), "builtin.layer.roundRect");
    EXPECT_EQ(dotPatch->prototype(), "builtin.layer.ellipse");
    EXPECT_TRUE(editor_->findChildren<QMessageBox*>().empty());
    // The border moves the rectangle's corner by half its thickness; radius and stroke are in points.
    EXPECT_EQ(valueOf(badgePatch, KESignaraTag::Position), (std::vector<double>{45, 45}));
    EXPECT_EQ(valueOf(badgePatch, KESignaraTag::Size), (std::vector<double>{150, 100}));
    const auto number = [&](const KEPatchModelRef& patch, std::uint64_t tag) {
        const KEPortModelRef port = patch->findInputPortWithTag(tag);
        const KEValueRef value = port ? editor_->valueForPort(port->identifier()) : nullptr;
        return value ? value->floatValue() : -1.0;
    };
    EXPECT_EQ(number(badgePatch, 25), 30.0);
    EXPECT_EQ(number(badgePatch, 20), 10.0);
    EXPECT_EQ(valueOf(dotPatch, KESignaraTag::Position), (std::vector<double>{200, 350}));

    const std::filesystem::path saved = folder_.path() / "Shapes.kelvo";
    std::optional<KEResult<void>> written;
    document_->save(saved, KDocumentTypeComposition, KESaveOperation::SaveAs,
                    [&](KEResult<void> result) { written = result; });
    ASSERT_TRUE(runUntil([&] { return written.has_value(); }));
    ASSERT_TRUE(*written) << written->error().message;
    const std::filesystem::path frames = folder_.path() / "frames";
    QProcess run;
    run.start(QString::fromStdString(kelvo::testing::builtPath(KELVO_RUN_PATH).string()),
              {"--frames", "2", "--device", "375x667@2", "--png", QString::fromStdString(frames.string()),
               QString::fromStdString(saved.string())});
    ASSERT_TRUE(run.waitForFinished(120000));
    ASSERT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    const QImage image(QString::fromStdString((frames / "frame-00001.png").string()));
    ASSERT_EQ(image.size(), QSize(750, 1334));
    const auto rgb = [&](int x, int y) { return image.pixelColor(x, y).rgb() & 0xFFFFFF; };
    struct Probe {
        int x, y;
        unsigned colour;
        const char* where;
    };
    // The rectangle spans (90, 90) to (390, 290) with a 20 pixel stroke centred on its outline and corners
    // of radius 60; the oval fills (400, 700) to (600, 800).
    const Probe probes[] = {
        {240, 190, 0xFF0000, "the rectangle's middle"},
        {120, 190, 0xFF0000, "inside the rectangle's border"},
        {90, 190, 0x0000FF, "on the rectangle's left edge"},
        {240, 90, 0x0000FF, "on the rectangle's top edge"},
        {390, 190, 0x0000FF, "on the rectangle's right edge"},
        {240, 290, 0x0000FF, "on the rectangle's bottom edge"},
        {70, 190, 0x00FF00, "left of the rectangle"},
        {410, 190, 0x00FF00, "right of the rectangle"},
        {94, 94, 0x00FF00, "the rounded-off top-left corner"},
        {386, 286, 0x00FF00, "the rounded-off bottom-right corner"},
        {500, 750, 0xFFFF00, "the oval's centre"},
        {410, 750, 0xFFFF00, "the oval's left end"},
        {590, 750, 0xFFFF00, "the oval's right end"},
        {500, 708, 0xFFFF00, "the oval's top"},
        {500, 792, 0xFFFF00, "the oval's bottom"},
        {405, 705, 0x00FF00, "outside the oval in its frame's corner"},
        {595, 795, 0x00FF00, "outside the oval in its opposite corner"},
        {390, 750, 0x00FF00, "left of the oval"},
        {500, 690, 0x00FF00, "above the oval"},
    };
    for (const Probe& probe : probes) {
        EXPECT_EQ(rgb(probe.x, probe.y), probe.colour) << probe.where << " (" << probe.x << ", " << probe.y << ")";
    }
    if (const char* keep = std::getenv("KELVO_SIGNARA_KEEP")) {
        std::filesystem::copy(frames, std::filesystem::path(keep) / "shape-frames",
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    }
}

TEST_F(SignaraPasteTest, ImagesAndGradientsBecomeTheLibrarysLayers) {
    open("");
    const std::string png = KEPngTestBytes(4, 4).toBase64().toStdString();
    const json gradient = {{"type", "rectangle"}, {"name", "Sky"}, {"frame", frameOf(0, 0, 100, 100)},
                           {"fill", {{"type", "gradient"},
                                     {"gradient", {{"type", "linear"}, {"startPosition", {{"x", 0}, {"y", 0}}},
                                                   {"endPosition", {{"x", 0}, {"y", 1}}},
                                                   {"startColor", colorOf(1, 0, 0)}, {"endColor", colorOf(0, 0, 1)}}}}}};
    const json image = {{"type", "rectangle"}, {"name", "Photo"}, {"frame", frameOf(100, 0, 8, 8)},
                        {"fill", {{"type", "image"}, {"image", "p"}}}};
    const json shape = {{"type", "shape"}, {"name", "Tri"}, {"frame", frameOf(0, 100, 20, 20)},
                        {"fill", {{"type", "color"}, {"color", colorOf(0, 1, 0)}}},
                        {"path", json::array({{{"type", "moveTo"}, {"point", {{"x", 0}, {"y", 1}}}},
                                              {{"type", "lineTo"}, {"point", {{"x", 0.5}, {"y", 0}}}},
                                              {{"type", "lineTo"}, {"point", {{"x", 1}, {"y", 1}}}},
                                              {{"type", "closePath"}}})}};
    const json commands = {{"version", "11"}, {"density", 2},
                           {"images", json::array({{{"id", "p"}, {"data", "data:image/png;base64," + png}}})},
                           {"layers", json::array({gradient, image, shape})}};
    putSignaraOnClipboard(commands.dump());
    editor_->pasteAction(nullptr);
    const KEPatchModelRef photo = waitForPatch("Photo");
    ASSERT_TRUE(photo) << "an error alert: "
                       << (editor_->findChildren<QMessageBox*>().empty()
                               ? std::string()
                               : editor_->findChildren<QMessageBox*>().front()->informativeText().toStdString());
    settle();
    ASSERT_TRUE(named("Sky") && named("Sky Fill") && named("Tri") && named("Tri Shape"));
    EXPECT_EQ(named("Sky Fill")->prototype(), "builtin.layer.gradient");
    EXPECT_EQ(valueOf(named("Sky Fill"), KESignaraTag::GradientStartColor), (std::vector<double>{1, 0, 0, 1}));
    // The image reached the document as a resource, and the layer shows it.
    const KEPortModelRef port = photo->findInputPortWithTag(KESignaraTag::Image);
    ASSERT_TRUE(port);
    const KEValueRef value = editor_->valueForPort(port->identifier());
    ASSERT_TRUE(value);
    EXPECT_NE(value->opaqueValue(), KEOpaqueInvalid);
    EXPECT_EQ(valueOf(photo, KESignaraTag::Position), (std::vector<double>{50, 0}));
}

TEST_F(SignaraPasteTest, LayersWhoseImageDoesNotResolveAreNotInsertedAtAll) {
    open("");
    const std::string png = KEPngTestBytes(4, 4).toBase64().toStdString();
    const std::string notAPicture = QByteArray("these bytes are no picture").toBase64().toStdString();
    const auto imageCommands = [](const std::string& prefix, const std::vector<std::pair<std::string, std::string>>& images) {
        json list = json::array();
        json layers = json::array();
        double x = 0;
        for (const auto& [id, data] : images) {
            list.push_back({{"id", id}, {"data", "data:image/png;base64," + data}});
            layers.push_back({{"type", "rectangle"}, {"name", prefix + id}, {"frame", frameOf(x, 0, 8, 8)},
                              {"fill", {{"type", "image"}, {"image", id}}}});
            x += 10;
        }
        return json{{"version", "11"}, {"density", 2}, {"images", list}, {"layers", layers}};
    };
    const KEPatchModelRef before = editor_->root();
    // One good image and one that no reader takes: neither layer goes in.
    putSignaraOnClipboard(imageCommands("Broken ", {{"good", png}, {"bad", notAPicture}}).dump());
    editor_->pasteAction(nullptr);
    // A paste whose images all resolve, after it: once it is in, the first has had its turn.
    putSignaraOnClipboard(imageCommands("Whole ", {{"good", png}}).dump());
    editor_->pasteAction(nullptr);
    ASSERT_TRUE(waitForPatch("Whole good"));
    settle();
    EXPECT_FALSE(named("Broken good"));
    EXPECT_FALSE(named("Broken bad"));
    // The picture that failed is named, not passed over in silence.
    QMessageBox* box = waitForAlert();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text().toStdString(), "Could not add Image.png.");
    EXPECT_EQ(box->informativeText().toStdString(), "It is not a PNG or JPEG image that can be read.");
    box->close();
    // One edit in all: undoing it leaves the document as it was.
    editor_->undo();
    settle();
    EXPECT_EQ(editor_->root()->subpatches().size(), before->subpatches().size());
    EXPECT_FALSE(document_->undoManager()->canUndo());
}

TEST_F(SignaraPasteTest, ARefusedListShowsItsErrorAndPastesNothing) {
    open("");
    const KEPatchModelRef before = editor_->root();
    putSignaraOnClipboard(R"({"version": "9", "layers": []})");
    editor_->pasteAction(nullptr);
    QMessageBox* box = waitForAlert();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text().toStdString(), "Signara Error");
    EXPECT_EQ(box->informativeText().toStdString(), "Signara version 9 is below minimum supported version 10.");
    EXPECT_EQ(editor_->root(), before);
    EXPECT_FALSE(document_->undoManager()->canUndo());
}

TEST_F(SignaraPasteTest, MalformedDataIsNoSignaraData) {
    open("");
    putSignaraOnClipboard(R"([{"operation": "initializeSignara", "data": {"version": )");
    editor_->pasteAction(nullptr);
    QMessageBox* box = waitForAlert();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->informativeText().toStdString(), "No signara data provided.");
}

TEST_F(SignaraPasteTest, WarningsOfferToPasteTheImageInstead) {
    open("");
    kelvo::preferences::KEPreferences::setPastePreferSignaraOverImage(true);
    const json commands = {{"version", "10"},
                           {"layers", json::array({{{"type", "rectangle"}, {"name", "Card"}, {"frame", frameOf(0, 0, 10, 10)},
                                                    {"fill", {{"type", "color"}, {"color", colorOf(1, 0, 0)}}},
                                                    {"innerShadows", json::array({json::object()})}}})}};
    putSignaraOnClipboard(commands.dump(), true);
    editor_->pasteAction(nullptr);
    ASSERT_TRUE(waitForPatch("Card"));
    QMessageBox* box = waitForAlert();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->objectName(), "signaraWarnings");
    EXPECT_EQ(box->text().toStdString(), "Signara Correctness Warning");
    EXPECT_NE(box->informativeText().toStdString().find(
                  "\u2022 Inner shadows on layer of type \"rectangle\" not supported; ignored.\n"),
              std::string::npos);
    QAbstractButton* instead = nullptr;
    for (QAbstractButton* button : box->buttons()) {
        if (button->text() == "Paste as Image Instead") {
            instead = button;
        }
    }
    ASSERT_TRUE(instead);
    instead->click();
    // The layers go; the clipboard's image comes in their place.
    ASSERT_TRUE(runUntil([&] {
        return !named("Card") &&
               editor_->root()->recursiveSubpatchesPassingTest([](const KEPatchModel& patch) {
                   return patch.prototype() == "builtin.layer.image";
               }).size() == 1;
    }));
    kelvo::preferences::KEPreferences::setPastePreferSignaraOverImage(false);
}

// The warnings put aside (Escape, or the window manager's close) are read as their OK: the pasted layers
// stay and no image comes in their place.
TEST_F(SignaraPasteTest, WarningsPutAsideKeepThePastedLayers) {
    open("");
    kelvo::preferences::KEPreferences::setPastePreferSignaraOverImage(true);
    const json commands = {{"version", "10"},
                           {"layers", json::array({{{"type", "rectangle"}, {"name", "Card"}, {"frame", frameOf(0, 0, 10, 10)},
                                                    {"fill", {{"type", "color"}, {"color", colorOf(1, 0, 0)}}},
                                                    {"innerShadows", json::array({json::object()})}}})}};
    const auto images = [this] {
        return editor_->root()
            ->recursiveSubpatchesPassingTest(
                [](const KEPatchModel& patch) { return patch.prototype() == "builtin.layer.image"; })
            .size();
    };
    const std::function<void(QMessageBox&)> dismissals[] = {
        [](QMessageBox& box) {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(box.focusWidget() != nullptr ? box.focusWidget() : &box, &escape);
        },
        [](QMessageBox& box) { box.close(); },
    };
    for (const auto& dismiss : dismissals) {
        putSignaraOnClipboard(commands.dump(), true);
        editor_->pasteAction(nullptr);
        ASSERT_TRUE(waitForPatch("Card"));
        QPointer<QMessageBox> box = waitForAlert();
        ASSERT_TRUE(box);
        EXPECT_EQ(box->objectName(), "signaraWarnings");
        dismiss(*box);
        ASSERT_TRUE(runUntil([&] { return !box; }));
        settle();
        EXPECT_TRUE(named("Card"));
        EXPECT_EQ(images(), 0u);
        // The next round pastes into the composition as it was.
        editor_->undo();
        ASSERT_TRUE(runUntil([&] { return !named("Card"); }));
    }
    kelvo::preferences::KEPreferences::setPastePreferSignaraOverImage(false);
}

TEST_F(SignaraPasteTest, DebugPromptImportsTypedSignara) {
    open("");
    editor_->debugProcessSignara(nullptr);
    auto* prompt = editor_->findChild<QDialog*>("signaraDebugPrompt");
    ASSERT_TRUE(prompt);
    prompt->findChild<QPlainTextEdit*>("signaraText")
        ->setPlainText(QString::fromStdString(json{{"version", "10"},
                                                   {"layers", json::array({{{"type", "rectangle"}, {"name", "Typed"},
                                                                            {"frame", frameOf(5, 5, 10, 10)},
                                                                            {"fill", {{"type", "color"},
                                                                                      {"color", colorOf(0, 0, 1)}}}}})}}
                                                   .dump()));
    prompt->accept();
    const KEPatchModelRef typed = waitForPatch("Typed");
    ASSERT_TRUE(typed);
    EXPECT_EQ(valueOf(typed, KESignaraTag::Position), (std::vector<double>{0, 0}));

    // Text that is no Signara: the reader domain's error.
    editor_->debugProcessSignara(nullptr);
    prompt = editor_->findChild<QDialog*>("signaraDebugPrompt");
    ASSERT_TRUE(prompt);
    prompt->findChild<QPlainTextEdit*>("signaraText")->setPlainText("42");
    prompt->accept();
    QMessageBox* box = waitForAlert();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text().toStdString(), "Unable to determine signara from provided input.");
}

} // namespace
