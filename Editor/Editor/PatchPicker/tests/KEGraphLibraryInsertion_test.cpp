// Library patches inserted into the real editor's graph by the two ways a user has, a hotkey and the patch
// picker, come out alike: a broadcaster put on a port is named after the patch it listens to, a new
// receiver joins the last named broadcaster, and a patch put on an input takes that input's live value.
// And media put into the graph as a constant run through kelvo-run as the resource they hold.

#include "KEGraphMouseTestSupport.h"

#include "Model/KEPatchModel.h"
#include "Model/KEPortModel.h"
#include "Operations/KEInsertionModel.h"
#include "PatchLibrary/KEPatchLibrary.h"

#include "tree_paths.h"

#include <QImage>
#include <QProcess>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>

namespace {

using namespace kegraphmousetest;

enum class InsertionWay { Hotkey, Picker };

class GraphLibraryInsertionTest : public GraphSurfaceFixture {
  protected:
    // The library's default patch of `prototype` added to the root at `cell`, optionally renamed; the
    // placed patch.
    KEPatchModelRef place(const std::string& prototype, KEPoint cell, const std::string& name = {}) {
        const KEPatchAndValuesModelRef entry = editor_->patchLibrary().defaultPrototypeWithKey(prototype);
        EXPECT_TRUE(entry) << prototype;
        if (!entry) {
            return nullptr;
        }
        const KEPatchAndValuesModelRef copy = entry->copyByChangingAllIdentifiersRecursively();
        KEPatchModelRef patch = copy->patch()->modelWithPosition(cell);
        if (!name.empty()) {
            patch = patch->modelByChangingName(name);
        }
        editor_->insertInsertionModel(editor_->currentPatchInsertionModel()->insertPatchFromLibrary(
            KEPatchAndValuesModel::modelWithPatch(patch, copy->values(), copy->resources())));
        layOut();
        return editor_->root()->findPatchWithIdentifier(patch->identifier());
    }

    void connect(const KEPortModelRef& from, std::uint64_t fromPatch, const KEPortModelRef& to, std::uint64_t toPatch) {
        const KEInsertionModelRef current = editor_->currentPatchInsertionModel();
        editor_->insertInsertionModel(current->insertionModelWithPatch(current->patch()->modelByAddingConnection(
            KEConnectionModel::modelWithFromPortIdentifier(from->identifier(), fromPatch, to->identifier(), toPatch))));
        layOut();
    }

    // The patch that `hotkey` or the picker's search for `search` (then moving down to `prototype`)
    // inserts, on `port` when given; the new patch.
    KEPatchModelRef insert(InsertionWay way, const std::string& hotkey, const std::string& search,
                           const std::string& prototype, const KEPortModelRef& port) {
        const KEPatchModelRef before = editor_->root();
        if (way == InsertionWay::Hotkey) {
            EXPECT_TRUE(editor_->insertPatchForHotkey(hotkey, port));
        } else {
            const KEPoint cell{60, 40};
            doubleClick(pointOfCell(cell));
            KEPatchPickerInsertion* insertion = surface()->patchPicker();
            EXPECT_TRUE(insertion && insertion->picker().content());
            if (!insertion || !insertion->picker().content()) {
                return nullptr;
            }
            if (port) {
                // Opened again for the port, as a wire dropped on that empty cell opens it.
                QTest::keyClick(insertion->picker().content()->searchField(), Qt::Key_Escape);
                QWidget* target = canvas()->findChild<QWidget*>(QStringLiteral("insertion-target"));
                EXPECT_TRUE(target);
                insertion->show(target, cell, &editor_->patchLibrary(), "", port);
            }
            KEPatchPickerPopoverController* content = insertion->picker().content();
            QTest::keyClicks(content->searchField(), QString::fromStdString(search));
            for (std::size_t i = 0; i < content->model().patches().size(); ++i) {
                const KEPatchLibraryInfoRef selected = content->model().selectedPatchInfo();
                if (selected && selected->prototype() == prototype) {
                    break;
                }
                QTest::keyClick(content->searchField(), Qt::Key_Down);
            }
            QTest::keyClick(content->searchField(), Qt::Key_Return);
        }
        layOut();
        KEPatchModelRef inserted;
        for (const KEPatchModelRef& subpatch : editor_->root()->subpatches()) {
            if (!before->findPatchWithIdentifier(subpatch->identifier())) {
                EXPECT_FALSE(inserted) << "more than one patch inserted";
                inserted = subpatch;
            }
        }
        EXPECT_TRUE(inserted) << "nothing inserted";
        EXPECT_TRUE(!inserted || inserted->prototype() == prototype) << inserted->prototype();
        return inserted;
    }

    bool connected(const KEPortModelRef& from, const KEPortModelRef& to) const {
        const auto& wires = editor_->root()->connections();
        return std::any_of(wires.begin(), wires.end(), [&](const KEConnectionModel& wire) {
            return wire.fromPort() == from->identifier() && wire.toPort() == to->identifier();
        });
    }

    // The editor's focus has the target, patches and port of `expected` (the editor keeps its own canvas
    // state in it).
    testing::AssertionResult focusedAs(const KEEditorFocus& expected) const {
        const KEEditorFocusRef& focus = editor_->focus();
        if (focus && focus->target() == expected.target() && focus->selectedPatches() == expected.selectedPatches() &&
            focus->selectedPort() == expected.selectedPort()) {
            return testing::AssertionSuccess();
        }
        return testing::AssertionFailure() << (focus ? focus->description() : "no focus") << ", not "
                                           << expected.description();
    }

    KEValueRef liveValue(std::uint64_t port) const {
        const auto values = document_->modelController()->portValues();
        return values && values->contains(port) ? values->at(port) : nullptr;
    }
};

TEST_F(GraphLibraryInsertionTest, TheHotkeysAndThePickerInsertAlike) {
    struct Case {
        const char* what;
        std::function<void(InsertionWay)> run;
    };
    const std::vector<Case> cases = {
        {"a broadcaster on an output of a patch the user named takes that name",
         [this](InsertionWay way) {
             const KEPatchModelRef source = place("builtin.counter", {2, 2}, "Scroll Offset");
             ASSERT_TRUE(source);
             const KEPortModelRef output = source->outputs().front();
             const KEPatchModelRef broadcaster =
                 insert(way, "w", "wireless broadcaster", "builtin.wirelessBroadcaster", output);
             ASSERT_TRUE(broadcaster);
             EXPECT_EQ(broadcaster->name(), "Scroll Offset");
             EXPECT_TRUE(connected(output, broadcaster->inputs().front()));
             // Its output is hidden: the focus is on the new patch.
             EXPECT_TRUE(focusedAs(*KEEditorFocus::graphPatch(broadcaster->identifier())));
         }},
        {"a broadcaster on an output of a patch keeping its library name gets the empty name",
         [this](InsertionWay way) {
             const KEPatchModelRef source = place("builtin.counter", {2, 2});
             ASSERT_TRUE(source);
             const KEPatchModelRef broadcaster = insert(way, "w", "wireless broadcaster",
                                                          "builtin.wirelessBroadcaster", source->outputs().front());
             ASSERT_TRUE(broadcaster);
             EXPECT_EQ(broadcaster->name(), "");
         }},
        {"a new receiver joins the last named broadcaster",
         [this](InsertionWay way) {
             const KEPatchModelRef source = place("builtin.counter", {2, 2});
             const KEPatchModelRef broadcaster = place("builtin.wirelessBroadcaster", {30, 2}, "Progress");
             ASSERT_TRUE(source && broadcaster);
             connect(source->outputs().front(), source->identifier(), broadcaster->inputs().front(),
                       broadcaster->identifier());
             const KEPatchModelRef receiver =
                 insert(way, "W", "wireless receiver", "builtin.wirelessReceiver", nullptr);
             ASSERT_TRUE(receiver);
             EXPECT_TRUE(connected(broadcaster->findOutputPortWithTag(2), receiver->findInputPortWithTag(1)));
         }},
        {"a patch on an input takes over its live value and feeds it",
         [this](InsertionWay way) {
             const KEPatchModelRef counter = place("builtin.counter", {2, 2});
             ASSERT_TRUE(counter);
             const KEPortModelRef maximum = counter->findInputPortWithTag(15);
             ASSERT_TRUE(maximum);
             editor_->setValue(KEValue::valueWithFloat(7), maximum->identifier());
             ASSERT_TRUE(kedocumenttest::runUntil([&] {
                 const KEValueRef value = liveValue(maximum->identifier());
                 return value && value->floatValue() == 7;
             }));
             const KEPatchModelRef splitter = insert(way, "s", "splitter", "builtin.splitter", maximum);
             ASSERT_TRUE(splitter);
             const KEPortModelRef through = splitter->inputs().front();
             EXPECT_TRUE(connected(splitter->outputs().front(), maximum));
             ASSERT_TRUE(kedocumenttest::runUntil([&] { return liveValue(through->identifier()) != nullptr; }));
             EXPECT_EQ(liveValue(through->identifier())->floatValue(), 7);
             // Put on an input: focused on the new patch's first visible input.
             EXPECT_TRUE(focusedAs(*KEEditorFocus::graphPort(through->identifier(), splitter->identifier(), true)));
         }},
    };
    for (const Case& item : cases) {
        for (const InsertionWay way : {InsertionWay::Hotkey, InsertionWay::Picker}) {
            SCOPED_TRACE(std::string(item.what) + (way == InsertionWay::Hotkey ? ", by hotkey" : ", by the picker"));
            openShown("");
            item.run(way);
            editor_->hide();
            editor_.reset();
            document_->close();
            document_.reset();
        }
    }
}

// A PNG dropped on the graph becomes one constant image patch; saved, kelvo-run gives the image resource
// as that patch's output.
TEST_F(GraphLibraryInsertionTest, AnImageDroppedOnTheGraphIsTheOutputOfItsConstantInKelvoRun) {
    openShown("");
    const std::filesystem::path png = folder_.path() / "#TEST_photo.png";
    QImage image(8, 6, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(QString::fromStdString(png.string()), "PNG"));
    const KEPatchModelRef before = editor_->root();
    editor_->addResourcesFromFilesAsPatches({png.string()}, false, 1, KEPoint{10, 10});
    ASSERT_TRUE(kedocumenttest::runUntil([&] { return editor_->root()->subpatches().size() == before->subpatches().size() + 1; }));
    const KEPatchModelRef constant = editor_->root()->subpatches().back();
    EXPECT_EQ(constant->prototype(), "builtin.image");
    EXPECT_EQ(constant->name(), "#TEST_photo");
    const std::uint64_t input = constant->inputs().front()->identifier();
    ASSERT_TRUE(kedocumenttest::runUntil([&] { return liveValue(input) != nullptr; }));
    const std::uint64_t resource = liveValue(input)->opaqueValue();
    ASSERT_NE(resource, KEOpaqueInvalid);

    const std::filesystem::path file = folder_.path() / "photo.kelvo";
    ASSERT_TRUE(kedocumenttest::saveAndWait(*document_, file, "com.orvanta.kelvo.composition",
                                            KESaveOperation::SaveTo));
    QProcess run;
    run.start(QString::fromStdString(kelvo::testing::builtPath(KELVO_RUN).string()),
              {"-n", "2", "--values", "-", QString::fromStdString(file.string())});
    ASSERT_TRUE(run.waitForFinished(120000));
    ASSERT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    std::istringstream lines(run.readAllStandardOutput().toStdString());
    std::size_t frames = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.empty()) {
            continue;
        }
        SCOPED_TRACE(line);
        const nlohmann::json frame = nlohmann::json::parse(line);
        ++frames;
        ASSERT_TRUE(frame["values"].contains("photo"));
        EXPECT_EQ(frame["values"]["photo"]["type"], "image");
        EXPECT_EQ(frame["values"]["photo"]["value"], resource);
    }
    EXPECT_EQ(frames, 2u);
}

} // namespace
