// The editor's clipboard, media and document information commands on real documents and engines.

#include "Editor/KEEditorViewController.h"

#include "EditorSurface/KEPatchEditorSurface.h"
#include "Editor/tests/KEEditorTestSupport.h"

#include "EditorCommands/KEPasteDocumentOriginScaleDialog.h"
#include "EditorCommands/KEPasteRules.h"
#include "EditorCommands/tests/KEPngTestData.h"
#include "KEResourceTestMedia.h"
#include "Model/KEPatchModel.h"
#include "Model/KEPortModel.h"
#include "Operations/KEInsertionModel.h"
#include "Pasteboard/KEMimePasteboard.h"
#include "PatchLibrary/KEPatchLibrary.h"

#include "Preferences/preferences.h"

#include "tree_paths.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <functional>

using namespace keeditortest;
using kedocumenttest::runUntil;
using kelvo::preferences::KEPreferences;

namespace {

// Puts a PNG of this size, and nothing else, on the clipboard.
void putPngOnClipboard(int width, int height) {
    auto* data = new QMimeData();
    data->setData("image/png", KEPngTestBytes(width, height));
    QGuiApplication::clipboard()->setMimeData(data);
}

bool clipboardHasPatches() {
    return KEClipboardHasPatches(*QGuiApplication::clipboard());
}

class EditorPasteboardTest : public EditorFixture {
  protected:
    void TearDown() override {
        otherEditor_.reset();
        if (otherDocument_) {
            otherDocument_->close();
        }
        EditorFixture::TearDown();
    }

    // A second window: its own document of the example and its own editor.
    void openOther(const std::string& example) {
        otherDocument_ = kedocumenttest::makeDocument(folder_.path());
        ASSERT_TRUE(otherDocument_);
        if (!example.empty()) {
            ASSERT_TRUE(kedocumenttest::openAndWait(
                *otherDocument_, kelvo::testing::sourcePath(KELVO_EXAMPLES_DIR) / example));
        }
        otherEditor_ = std::make_unique<KEEditorViewController>(otherDocument_);
        otherEditor_->resize(1200, 700);
        otherEditor_->setAwaitingDocumentLoading(false);
        ASSERT_TRUE(runUntil([this] { return otherEditor_->isReady(); }));
    }

    std::uint64_t insertLibraryPatch(KEEditorViewController& editor, const std::string& prototype) {
        const KEPatchAndValuesModelRef entry = editor.patchLibrary().defaultPrototypeWithKey(prototype);
        EXPECT_TRUE(entry) << prototype;
        if (!entry) {
            return 0;
        }
        const KEPatchAndValuesModelRef copy = entry->copyByChangingAllIdentifiersRecursively();
        editor.insertInsertionModel(
            editor.currentPatchInsertionModel()
                ->insertPatchFromLibrary(copy)
                ->insertionModelWithPatchesToLayout(KEIdentifierList{copy->patch()->identifier()}));
        return copy->patch()->identifier();
    }

    // Copies the patch and waits until the clipboard holds it.
    void copyPatch(KEEditorViewController& editor, std::uint64_t patch) {
        QGuiApplication::clipboard()->clear();
        editor.focusPatches({patch});
        editor.copyAction(nullptr);
        ASSERT_TRUE(runUntil([] { return clipboardHasPatches(); }));
    }

    // The subpatches of `after` that `before` does not have.
    static KEPatchList added(const KEPatchModelRef& before, const KEPatchModelRef& after) {
        KEPatchList result;
        for (const KEPatchModelRef& subpatch : after->subpatches()) {
            if (!before->findPatchWithIdentifier(subpatch->identifier())) {
                result.push_back(subpatch);
            }
        }
        return result;
    }

    std::shared_ptr<KEDocument> otherDocument_;
    std::unique_ptr<KEEditorViewController> otherEditor_;
};

// ======== Copy, paste, cut, duplicate

TEST_F(EditorPasteboardTest, CopyInOneWindowPastesEqualPatchesWithFreshIdentifiersInAnother) {
    open("counter_toggle");
    openOther("");
    const KEPatchModelRef original = subpatchNamed(editor_->root(), "#TEST_count");
    copyPatch(*editor_, original->identifier());

    const KEPatchModelRef before = otherEditor_->root();
    otherEditor_->pasteAction(nullptr);
    const KEPatchList pasted = added(before, otherEditor_->root());
    ASSERT_EQ(pasted.size(), 1U);
    const KEPatchModel& copy = *pasted.front();
    EXPECT_NE(copy.identifier(), original->identifier());
    EXPECT_EQ(copy.name(), original->name());
    EXPECT_EQ(copy.prototype(), original->prototype());
    ASSERT_EQ(copy.inputs().size(), original->inputs().size());
    ASSERT_EQ(copy.outputs().size(), original->outputs().size());
    for (std::size_t i = 0; i < copy.inputs().size(); ++i) {
        EXPECT_NE(copy.inputs()[i]->identifier(), original->inputs()[i]->identifier());
        EXPECT_EQ(copy.inputs()[i]->name(), original->inputs()[i]->name());
    }
    // Pasted patches are selected, as one undoable edit that the engine holds.
    EXPECT_EQ(otherEditor_->focus()->selectedPatches(), KEIdentifierList{copy.identifier()});
    EXPECT_TRUE(otherDocument_->undoManager()->canUndo());
}

TEST_F(EditorPasteboardTest, PastedPatchesAreCentredInTheGraphWhateverThePosition) {
    open("counter_toggle");
    const std::uint64_t add = insertLibraryPatch(*editor_, "builtin.math.add");
    copyPatch(*editor_, add);
    const KEPatchModelRef before = editor_->root();
    editor_->pasteFromPasteboard(QGuiApplication::clipboard()->mimeData(), KEPoint{900, 900}, true);
    const KEPatchList pasted = added(before, editor_->root());
    ASSERT_EQ(pasted.size(), 1U);
    const KERect bounds = KEPatchModel::boundsOfPatches(pasted);
    const KEPoint centre = editor_->patchEditor()->centerInsertionPoint();
    EXPECT_NEAR(bounds.origin.x + bounds.size.width / 2, centre.x, 0.5);
    EXPECT_NEAR(bounds.origin.y + bounds.size.height / 2, centre.y, 0.5);
}

TEST_F(EditorPasteboardTest, PastingOneCopyTwiceGivesTwoIndependentSets) {
    open("counter_toggle");
    const std::uint64_t add = insertLibraryPatch(*editor_, "builtin.math.add");
    copyPatch(*editor_, add);
    const KEPatchModelRef before = editor_->root();
    editor_->pasteAction(nullptr);
    editor_->pasteAction(nullptr);
    const KEPatchList pasted = added(before, editor_->root());
    ASSERT_EQ(pasted.size(), 2U);
    EXPECT_NE(pasted[0]->identifier(), pasted[1]->identifier());
    EXPECT_NE(pasted[0]->inputs().front()->identifier(), pasted[1]->inputs().front()->identifier());
}

TEST_F(EditorPasteboardTest, DuplicateMovesTwentyCellsAndLeavesTheClipboard) {
    open("counter_toggle");
    const std::uint64_t add = insertLibraryPatch(*editor_, "builtin.math.add");
    const KEPoint position = editor_->root()->findPatchWithIdentifier(add)->position();
    QGuiApplication::clipboard()->setText("kept");
    editor_->focusPatches({add});
    const KEPatchModelRef before = editor_->root();
    editor_->duplicate(nullptr);
    ASSERT_TRUE(
        runUntil([&] { return editor_->root()->subpatches().size() == before->subpatches().size() + 1; }));
    const KEPatchList pasted = added(before, editor_->root());
    ASSERT_EQ(pasted.size(), 1U);
    EXPECT_EQ(pasted.front()->position().x, std::round(position.x + 20));
    EXPECT_EQ(pasted.front()->position().y, std::round(position.y + 20));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "kept");
    EXPECT_TRUE(std::any_of(events_.begin(), events_.end(), [](const CapturedEvent& event) {
        return event.name == "insertPatch" && event.properties.dump().find("Duplicate") != std::string::npos;
    }));
}

TEST_F(EditorPasteboardTest, DuplicatingAGroupLayerSelectsTheCopiedGroupAloneNotTheLayersInIt) {
    open("scroll_list");
    constexpr std::uint64_t kList = 11; // a group of eight layers
    editor_->focusLayers({kList});
    const KEPatchModelRef before = editor_->root();
    editor_->duplicate(nullptr);
    ASSERT_TRUE(
        runUntil([&] { return editor_->root()->subpatches().size() > before->subpatches().size(); }));
    const KEPatchList pasted = added(before, editor_->root());
    EXPECT_GT(pasted.size(), 1U); // the group and its layers
    const auto group = std::find_if(pasted.begin(), pasted.end(), [](const KEPatchModelRef& patch) {
        return patch->prototype() == "builtin.layer.layer";
    });
    ASSERT_NE(group, pasted.end());
    ASSERT_TRUE(editor_->focus());
    EXPECT_EQ(editor_->focus()->selectedPatches(), KEIdentifierList{(*group)->identifier()});
}

TEST_F(EditorPasteboardTest, CopyLeavesTheGuiThreadAndCutDeletesOnlyOnceTheClipboardHasThePatches) {
    open("counter_toggle");
    const std::uint64_t add = insertLibraryPatch(*editor_, "builtin.math.add");
    QGuiApplication::clipboard()->clear();
    editor_->focusPatches({add});
    editor_->cutAction(nullptr);
    // The engine's answer has not come in yet: nothing is written and nothing is deleted.
    EXPECT_FALSE(clipboardHasPatches());
    EXPECT_TRUE(editor_->root()->findPatchWithIdentifier(add));
    ASSERT_TRUE(runUntil([&] { return !editor_->root()->findPatchWithIdentifier(add); }));
    EXPECT_TRUE(clipboardHasPatches());
}

TEST_F(EditorPasteboardTest, AlternatePasteIgnoresPatchData) {
    open("counter_toggle");
    const std::uint64_t add = insertLibraryPatch(*editor_, "builtin.math.add");
    copyPatch(*editor_, add);
    const KEPatchModelRef before = editor_->root();
    editor_->pasteAlternate(nullptr);
    runUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(editor_->root(), before);
}

TEST_F(EditorPasteboardTest, AFedPatchKeepsItsFeedWhenPastedBackAndLosesItElsewhere) {
    open("counter_toggle");
    openOther("");
    const KEPatchModelRef root = editor_->root();
    const KEPatchModelRef compare = subpatchNamed(root, "#TEST_reached_five");
    const KEConnectionList feeding = root->inboundConnectionsForSubpatches({compare->identifier()});
    ASSERT_FALSE(feeding.empty());
    copyPatch(*editor_, compare->identifier());

    editor_->pasteAction(nullptr);
    const KEPatchList here = added(root, editor_->root());
    ASSERT_EQ(here.size(), 1U);
    const KEConnectionList restored =
        editor_->root()->inboundConnectionsForSubpatches({here.front()->identifier()});
    // Fed from the same outputs as the original.
    ASSERT_EQ(restored.size(), feeding.size());
    for (std::size_t i = 0; i < restored.size(); ++i) {
        EXPECT_EQ(restored[i].fromPatch(), feeding[i].fromPatch());
        EXPECT_EQ(restored[i].fromPort(), feeding[i].fromPort());
    }

    const KEPatchModelRef otherRoot = otherEditor_->root();
    otherEditor_->pasteAction(nullptr);
    const KEPatchList there = added(otherRoot, otherEditor_->root());
    ASSERT_EQ(there.size(), 1U);
    EXPECT_TRUE(otherEditor_->root()->inboundConnectionsForSubpatches({there.front()->identifier()}).empty());
}

// ======== Images

TEST_F(EditorPasteboardTest, PastedPngBecomesAnImageLayerSizedByTheOriginScale) {
    open("");
    const KEPatchModelRef before = editor_->root();
    putPngOnClipboard(120, 60);
    editor_->pasteAction(nullptr);
    ASSERT_TRUE(runUntil([&] { return !added(before, editor_->root()).empty(); }));
    const KEPatchList pasted = added(before, editor_->root());
    ASSERT_EQ(pasted.size(), 1U);
    const KEPatchModelRef layer = pasted.front();
    EXPECT_TRUE(layer->isLayer());
    EXPECT_EQ(layer->prototype(), "builtin.layer.image");
    const KEPortModelRef size = layer->findInputPortWithTag(3);
    ASSERT_TRUE(size);
    // A PNG takes the device's screen scale as its origin scale.
    double scale = 1.0;
    if (const KEDeviceDescriptionRef device = editor_->device()) {
        scale = device->serialized().value("screenScale", 1.0);
    }
    ASSERT_TRUE(
        runUntil([&] { return document_->modelController()->portValues()->contains(size->identifier()); }));
    const KEValueRef value = document_->modelController()->portValues()->at(size->identifier());
    EXPECT_DOUBLE_EQ(value->floatVec2Value().x, 120 / scale);
    EXPECT_DOUBLE_EQ(value->floatVec2Value().y, 60 / scale);
}

TEST_F(EditorPasteboardTest, AlternatePasteOfAnImageMakesNoLayer) {
    open("");
    const KEPatchModelRef before = editor_->root();
    putPngOnClipboard(10, 10);
    editor_->pasteAlternate(nullptr);
    // The image became a resource, inserted as the library's constant image patch holding it.
    ASSERT_TRUE(runUntil([&] { return !added(before, editor_->root()).empty(); }));
    EXPECT_TRUE(std::any_of(events_.begin(), events_.end(),
                            [](const CapturedEvent& event) { return event.name == "imageInserted"; }));
    const KEPatchList pasted = added(before, editor_->root());
    ASSERT_EQ(pasted.size(), 1U);
    const KEPatchModelRef& patch = pasted.front();
    EXPECT_FALSE(patch->isLayer());
    EXPECT_EQ(patch->prototype(), "builtin.image");
    EXPECT_EQ(patch->name(), "Paste");
    ASSERT_EQ(patch->inputs().size(), 1U);
    const std::uint64_t input = patch->inputs().front()->identifier();
    ASSERT_TRUE(runUntil([&] { return document_->modelController()->portValues()->contains(input); }));
    EXPECT_EQ(document_->modelController()->portValues()->at(input)->type(), KEValueType::Image);
    // The engine holds it as it was made: saved and read back, the same patch.
    const KEPatchModelRef saved = engineRoot()->findPatchWithIdentifier(patch->identifier());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->prototype(), "builtin.image");
    EXPECT_EQ(saved->name(), "Paste");
}

TEST_F(EditorPasteboardTest, PdfOnAScaledDeviceAsksOnceAndRemembers) {
    open("");
    KEPreferences::setRememberOriginDocumentScaleForPastingImages(false);
    std::vector<double> answers;
    editor_->determineOriginScaleForPasteDataOfType("com.adobe.pdf", editor_.get(),
                                                    [&](double scale) { answers.push_back(scale); });
    const auto dialogs = editor_->findChildren<KEPasteDocumentOriginScaleDialogController*>();
    const double deviceScale =
        editor_->device() ? editor_->device()->serialized().value("screenScale", 1.0) : 1.0;
    if (deviceScale == 1.0) {
        // A 1x device never asks.
        EXPECT_TRUE(dialogs.isEmpty());
        EXPECT_EQ(answers, std::vector<double>{1.0});
        return;
    }
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_TRUE(answers.empty());
    dialogs.front()->hostView()->rememberCheckBox()->click();
    dialogs.front()->hostView()->scaleButtons().front()->click();
    EXPECT_EQ(answers, std::vector<double>{1.0});
    EXPECT_TRUE(KEPreferences::rememberOriginDocumentScaleForPastingImages());
    EXPECT_EQ(KEPreferences::originDocumentScaleForPastingImages(), 1.0);
    // Remembered: no second question; a PNG always takes the device's scale.
    editor_->determineOriginScaleForPasteDataOfType("com.adobe.pdf", editor_.get(),
                                                    [&](double scale) { answers.push_back(scale); });
    editor_->determineOriginScaleForPasteDataOfType("public.png", editor_.get(),
                                                    [&](double scale) { answers.push_back(scale); });
    EXPECT_EQ(answers, (std::vector<double>{1.0, 1.0, deviceScale}));
    KEPreferences::setRememberOriginDocumentScaleForPastingImages(false);
}

TEST_F(EditorPasteboardTest, AcceptedTypesFollowThePdfPreference) {
    open("");
    KEPreferences::setPasteAsPDFDataWhenAvailable(true);
    EXPECT_EQ(editor_->validPastedDataContentTypes().front(), "com.adobe.pdf");
    KEPreferences::setPasteAsPDFDataWhenAvailable(false);
    EXPECT_EQ(editor_->validPastedDataContentTypes().back(), "com.adobe.pdf");
}

// ======== Media files

TEST_F(EditorPasteboardTest, DroppedImagesBecomeLayersAtOnePointInOneEditAndUnknownFilesAreSkipped) {
    open("");
    std::vector<std::string> paths;
    for (const char* name : {"a.png", "b.png", "c.png"}) {
        const std::filesystem::path path = folder_.path() / name;
        QImage image(8, 8, QImage::Format_ARGB32);
        image.fill(Qt::green);
        ASSERT_TRUE(image.save(QString::fromStdString(path.string()), "PNG"));
        paths.push_back(path.string());
    }
    paths.push_back((folder_.path() / "notes.unknownkind").string());
    const KEPatchModelRef before = editor_->root();
    const bool couldUndo = document_->undoManager()->canUndo();
    editor_->addResourcesFromFilesAsLayers(paths, false, 1, KEPoint{30, 40});
    ASSERT_TRUE(runUntil([&] { return added(before, editor_->root()).size() == 3; }));
    for (const KEPatchModelRef& layer : added(before, editor_->root())) {
        EXPECT_TRUE(layer->isLayer());
    }
    EXPECT_TRUE(document_->undoManager()->canUndo());
    editor_->undo();
    settle();
    EXPECT_TRUE(added(before, editor_->root()).empty());
    EXPECT_EQ(document_->undoManager()->canUndo(), couldUndo);
}

TEST_F(EditorPasteboardTest, AFileDroppedOnTheGraphBecomesOneConstantPatchNamedAfterIt) {
    struct Row {
        const char* file;
        std::function<bool(const std::string&)> write;
        const char* prototype;
        KEValueType type;
    };
    const std::vector<Row> rows = {
        {"photo.png",
         [](const std::string& path) {
             kelvo::testing::writeFile(path, kelvo::testing::makeImageData(6, 4, "png"));
             return true;
         },
         "builtin.image", KEValueType::Image},
        {"clip.mp4", [](const std::string& path) { return kelvo::testing::writeVideo(path, 32, 32, 0.5); },
         "builtin.video", KEValueType::Video},
        {"tone.wav", [](const std::string& path) { return kelvo::testing::writeSound(path, 0.5); },
         "builtin.sound", KEValueType::Sound},
        {"items.json",
         [](const std::string& path) {
             kelvo::testing::writeFile(path, std::string("[1, 2, 3]"));
             return true;
         },
         "builtin.dataFile", KEValueType::Unstructured},
    };
    open("");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        const std::filesystem::path path = folder_.path() / row.file;
        ASSERT_TRUE(row.write(path.string()));
        const KEPatchModelRef before = editor_->root();
        editor_->addResourcesFromFilesAsPatches({path.string()}, false, 0, KEPoint{4, 5});
        ASSERT_TRUE(runUntil([&] { return !added(before, editor_->root()).empty(); }));
        const KEPatchList dropped = added(before, editor_->root());
        ASSERT_EQ(dropped.size(), 1U);
        const KEPatchModelRef& patch = dropped.front();
        EXPECT_EQ(patch->prototype(), row.prototype);
        EXPECT_EQ(patch->name(), std::filesystem::path(row.file).stem().string());
        ASSERT_FALSE(patch->inputs().empty());
        const std::uint64_t input = patch->inputs().front()->identifier();
        ASSERT_TRUE(runUntil([&] { return document_->modelController()->portValues()->contains(input); }));
        EXPECT_EQ(document_->modelController()->portValues()->at(input)->type(), row.type);
    }
}

TEST_F(EditorPasteboardTest, ImagesOfAFolderBecomeOneLoopPatch) {
    open("");
    std::vector<std::string> paths;
    for (const char* name : {"one.png", "two.png"}) {
        const std::filesystem::path path = folder_.path() / name;
        QImage image(4, 4, QImage::Format_ARGB32);
        image.fill(Qt::gray);
        ASSERT_TRUE(image.save(QString::fromStdString(path.string()), "PNG"));
        paths.push_back(path.string());
    }
    const KEPatchModelRef before = editor_->root();
    editor_->addResourcesFromFilesAsLoopPatch(paths, 1, KEPoint{2, 3});
    ASSERT_TRUE(runUntil([&] { return !added(before, editor_->root()).empty(); }));
    const KEPatchList loops = added(before, editor_->root());
    ASSERT_EQ(loops.size(), 1U);
    EXPECT_EQ(loops.front()->prototype(), "builtin.loop.builder");
}

TEST_F(EditorPasteboardTest, CancelledMediaPickerLeavesThePortAndAnInvalidKindShowsNothing) {
    open("");
    const KEPatchModelRef before = editor_->root();
    editor_->updateResourceBySelectingMediaOfType(2, 12345);
    EXPECT_TRUE(editor_->window()->findChildren<QFileDialog*>().isEmpty());
    editor_->updateResourceBySelectingMediaOfType(1, 12345);
    const auto dialogs = editor_->window()->findChildren<QFileDialog*>();
    ASSERT_EQ(dialogs.size(), 1);
    dialogs.front()->reject();
    runUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(editor_->root(), before);
}

// ======== Replacing a port's media

TEST_F(EditorPasteboardTest, NewMediaRenamesALayerStillNamedLikeTheEmptyImageOnly) {
    open("");
    const std::filesystem::path good = folder_.path() / "sunset.png";
    QImage image(6, 4, QImage::Format_ARGB32);
    image.fill(Qt::yellow);
    ASSERT_TRUE(image.save(QString::fromStdString(good.string()), "PNG"));
    const std::filesystem::path broken = folder_.path() / "broken.png";
    std::ofstream(broken) << "not a png";

    // An image layer named like the library's empty image layer.
    const std::filesystem::path first = folder_.path() / "first.png";
    ASSERT_TRUE(image.save(QString::fromStdString(first.string()), "PNG"));
    const KEPatchModelRef before = editor_->root();
    editor_->addResourcesFromFilesAsLayers({first.string()}, false, 1, KEPoint{});
    ASSERT_TRUE(runUntil([&] { return added(before, editor_->root()).size() == 1; }));
    const std::uint64_t layer = added(before, editor_->root()).front()->identifier();
    const std::string emptyName =
        editor_->patchLibrary().defaultPrototypeWithKey("fake_builtin.layer.emptyImage")->patch()->name();
    editor_->insertInsertionModel(editor_->currentPatchInsertionModel()->insertionModelWithPatch(
        editor_->currentPatch()->modelWithUpdate(
            editor_->root()->findPatchWithIdentifier(layer)->modelByChangingName(emptyName))));
    ASSERT_EQ(editor_->root()->findPatchWithIdentifier(layer)->name(), emptyName);
    const KEPortModelRef media = editor_->root()->findPatchWithIdentifier(layer)->findInputPortWithTag(9);
    ASSERT_TRUE(media);

    // A file that does not load changes neither the value nor the name.
    editor_->updateResource(KEProspectiveResource::resourceWithURL(broken.string(), false),
                            media->identifier());
    runUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(editor_->root()->findPatchWithIdentifier(layer)->name(), emptyName);

    editor_->updateResource(KEProspectiveResource::resourceWithURL(good.string(), false),
                            media->identifier());
    ASSERT_TRUE(
        runUntil([&] { return editor_->root()->findPatchWithIdentifier(layer)->name() != emptyName; }));
    EXPECT_NE(editor_->root()->findPatchWithIdentifier(layer)->name().find("sunset"), std::string::npos);
    ASSERT_TRUE(runUntil([&] {
        const auto values = document_->modelController()->portValues();
        const auto found = values->find(media->identifier());
        return found != values->end() && found->second && found->second->opaqueValue() != KEOpaqueInvalid;
    }));

    // A name the user gave stays.
    editor_->insertInsertionModel(editor_->currentPatchInsertionModel()->insertionModelWithPatch(
        editor_->currentPatch()->modelWithUpdate(
            editor_->root()->findPatchWithIdentifier(layer)->modelByChangingName("Hero"))));
    const KEPatchModelRef renamed = editor_->root()->findPatchWithIdentifier(layer);
    ASSERT_EQ(renamed->name(), "Hero");
    EXPECT_FALSE(
        editor_->updatingResourceShouldRenameModel(*renamed, editor_->valueForPort(media->identifier())));
}

// ======== Document information

TEST_F(EditorPasteboardTest, DocumentInfoReusesOneSheetAndEveryKeystrokeIsAnUndoableChange) {
    open("");
    editor_->showDocumentInfo(nullptr);
    KEDocumentInfoWindowController* sheet = editor_->documentInfoWindow();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->windowTitle().endsWith(" Info"));
    sheet->hostView()->doneButton()->click();
    editor_->showDocumentInfo(nullptr);
    EXPECT_EQ(editor_->documentInfoWindow(), sheet);

    const KDocumentInfoModelRef original = document_->infoModel();
    const std::optional<std::string> name = sheet->model()->name();
    QLineEdit* field = sheet->hostView()->nameField();
    field->setFocus();
    field->end(false);
    QTest::keyClicks(field, "!");
    EXPECT_EQ(document_->infoModel()->name(), name.value_or("") + "!");
    EXPECT_TRUE(document_->hasUnsavedChanges());

    // Let the keystroke's undo group close, then undo it: the sheet follows.
    runUntil([] { return false; }, std::chrono::milliseconds(50));
    ASSERT_TRUE(document_->undoManager()->canUndo());
    editor_->undo();
    EXPECT_EQ(document_->infoModel(), original);
    EXPECT_EQ(sheet->hostView()->nameField()->text().toStdString(), name.value_or(""));
    editor_->redo();
    EXPECT_EQ(document_->infoModel()->name(), name.value_or("") + "!");
}

} // namespace
