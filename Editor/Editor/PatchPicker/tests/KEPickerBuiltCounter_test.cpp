// The counter and toggle example built in an empty document with the patch picker and the mouse: each patch
// picked where a double click opened the picker (the toggle's Delay 1 from the picker for the Not's output),
// wires dragged from dot to dot, names typed into the graph's title field and the two constants given as
// the graph's value fields give them. Saved, the document runs through kelvo-run to the example's values.

#include "KEGraphMouseTestSupport.h"

#include "PatchLibrary/KEPatchLibrary.h"

#include "tree_paths.h"

#include <QProcess>
#include <QWindow>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace {

using namespace kegraphmousetest;

std::vector<nlohmann::json> jsonLines(const std::string& text) {
    std::vector<nlohmann::json> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        if (!line.empty()) {
            lines.push_back(nlohmann::json::parse(line));
        }
    }
    return lines;
}

class PickerBuiltCounterTest : public GraphSurfaceFixture {
  protected:
    // Double-clicks the empty cell, types `search` into the picker and moves down the list until the
    // selected patch has `prototype`, then picks it with Return; the new patch.
    KEPatchModelRef pick(KEPoint cell, const std::string& search, const std::string& prototype) {
        const std::size_t before = editor_->root()->subpatches().size();
        doubleClick(pointOfCell(cell));
        KEPatchPickerInsertion* insertion = surface()->patchPicker();
        EXPECT_TRUE(insertion && insertion->picker().content());
        if (!insertion || !insertion->picker().content()) {
            return nullptr;
        }
        return finishPick(search, prototype, before);
    }

    // Types `search` into the open picker, moves down the list until the selected patch has `prototype`
    // and picks it with Return; the new patch.
    KEPatchModelRef finishPick(const std::string& search, const std::string& prototype, std::size_t before) {
        KEPatchPickerPopoverController* content = surface()->patchPicker()->picker().content();
        QTest::keyClicks(content->searchField(), QString::fromStdString(search));
        const std::size_t results = content->model().patches().size();
        for (std::size_t i = 0; i < results; ++i) {
            const KEPatchLibraryInfoRef selected = content->model().selectedPatchInfo();
            if (selected && selected->prototype() == prototype) {
                break;
            }
            QTest::keyClick(content->searchField(), Qt::Key_Down);
        }
        const KEPatchLibraryInfoRef selected = content->model().selectedPatchInfo();
        EXPECT_TRUE(selected && selected->prototype() == prototype) << search;
        QTest::keyClick(content->searchField(), Qt::Key_Return);
        layOut();
        EXPECT_EQ(editor_->root()->subpatches().size(), before + 1);
        return editor_->root()->subpatches().size() == before + 1 ? editor_->root()->subpatches().back() : nullptr;
    }

    // The picker for the patch's output, opened where a wire from it would be dropped: the search is for
    // the output's type and the picked patch comes connected to it.
    KEPatchModelRef pickForOutput(std::uint64_t patch, KEPoint cell, const std::string& search,
                                  const std::string& prototype) {
        // Where the picker points: the graph's insertion target, placed by a double click there.
        doubleClick(pointOfCell(cell));
        KEPatchPickerInsertion* insertion = surface()->patchPicker();
        EXPECT_TRUE(insertion && insertion->picker().content());
        if (!insertion || !insertion->picker().content()) {
            return nullptr;
        }
        QTest::keyClick(insertion->picker().content()->searchField(), Qt::Key_Escape);
        QWidget* target = canvas()->findChild<QWidget*>(QStringLiteral("insertion-target"));
        EXPECT_TRUE(target);
        const KEPortModelRef output = editor_->root()->findPatchWithIdentifier(patch)->outputs().front();
        const std::size_t before = editor_->root()->subpatches().size();
        insertion->show(target, cell, &editor_->patchLibrary(), "", output);
        return finishPick(search, prototype, before);
    }

    void rename(std::uint64_t patch, const std::string& name) {
        doubleClick(pointOnNode(patch));
        ASSERT_TRUE(surface()->titleEditor());
        surface()->titleEditor()->selectAll();
        QTest::keyClicks(surface()->titleEditor(), QString::fromStdString(name));
        QTest::keyClick(surface()->titleEditor(), Qt::Key_Return);
        layOut();
    }

    void wire(std::uint64_t from, std::size_t output, std::uint64_t to, std::size_t input) {
        drag(pointOf(dotOf(from, false, output)), pointOf(dotOf(to, true, input)));
    }

    // The value typed into the input's field: the edit the graph's value field sends, begun on the port
    // and ended by a click on empty space.
    void typeValue(std::uint64_t patch, std::size_t input, double value) {
        const std::uint64_t port = editor_->root()->findPatchWithIdentifier(patch)->inputs().at(input)->identifier();
        surface()->valueDidBeginEditing(nullptr, patch, port);
        surface()->valueComponentChanged(nullptr, KEValue::valueWithFloat(value), patch, port);
        click(pointOfCell(KEPoint{2, 40}));
    }
};

TEST_F(PickerBuiltCounterTest, BuiltWithThePickerAndTheMouseItRunsToTheExamplesValues) {
    openShown("");
    // The toggle's Delay 1 is picked for the Not's output, which gives the Boolean variant, connected.
    const KEPatchModelRef count = pick({42, 2}, "+", "builtin.math.add");
    const KEPatchModelRef previousCount = pick({2, 2}, "delay 1", "builtin.delay1");
    const KEPatchModelRef toggle = pick({42, 22}, "not", "builtin.logic.not");
    const KEPatchModelRef previousToggle = pickForOutput(toggle->identifier(), {2, 22}, "delay 1", "builtin.delay1");
    const KEPatchModelRef reachedFive = pick({82, 2}, "greater or", "builtin.compare.gteq");
    const KEPatchModelRef toggleAfterFive = pick({82, 22}, "and", "builtin.logic.and");
    ASSERT_TRUE(previousCount && count && reachedFive && previousToggle && toggle && toggleAfterFive);

    wire(count->identifier(), 0, previousCount->identifier(), 0);
    wire(previousCount->identifier(), 0, count->identifier(), 0);
    wire(previousToggle->identifier(), 0, toggle->identifier(), 0);
    wire(count->identifier(), 0, reachedFive->identifier(), 0);
    wire(toggle->identifier(), 0, toggleAfterFive->identifier(), 0);
    wire(reachedFive->identifier(), 0, toggleAfterFive->identifier(), 1);
    EXPECT_EQ(editor_->root()->connections().size(), 7u);
    EXPECT_EQ(editor_->root()->findPatchWithIdentifier(previousToggle->identifier())->inputs().front()->type(),
              KEValueType::Bool);
    EXPECT_EQ(editor_->root()->findPatchWithIdentifier(previousCount->identifier())->inputs().front()->type(),
              KEValueType::Float);

    typeValue(count->identifier(), 1, 1);
    typeValue(reachedFive->identifier(), 1, 5);
    rename(count->identifier(), "#TEST_count");
    rename(toggle->identifier(), "#TEST_toggle");
    rename(reachedFive->identifier(), "#TEST_reached_five");
    rename(toggleAfterFive->identifier(), "#TEST_toggle_after_five");

    const std::filesystem::path file = folder_.path() / "counter.kelvo";
    ASSERT_TRUE(kedocumenttest::saveAndWait(*document_, file, "com.orvanta.kelvo.composition",
                                            KESaveOperation::SaveTo));
    QProcess run;
    run.start(QString::fromStdString(kelvo::testing::builtPath(KELVO_RUN).string()),
              {"-n", "12", "--values", "-", QString::fromStdString(file.string())});
    ASSERT_TRUE(run.waitForFinished(120000));
    ASSERT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    const std::vector<nlohmann::json> built = jsonLines(run.readAllStandardOutput().toStdString());
    std::ifstream expectedFile(kelvo::testing::sourcePath(KELVO_EXAMPLES_DIR) / "counter_toggle" /
                               "expected-values.jsonl");
    std::stringstream expectedText;
    expectedText << expectedFile.rdbuf();
    const std::vector<nlohmann::json> expected = jsonLines(expectedText.str());
    ASSERT_EQ(built.size(), 12u);
    ASSERT_EQ(expected.size(), 12u);
    for (std::size_t frame = 0; frame < built.size(); ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const nlohmann::json& values = built[frame]["values"];
        const nlohmann::json& example = expected[frame]["values"];
        EXPECT_EQ(built[frame]["frame"], frame);
        // The counter and its comparison are the example's, value for value and type for type.
        EXPECT_EQ(values["count"], example["count"]);
        EXPECT_EQ(values["reached_five"], example["reached_five"]);
        // The toggle moves every second frame and the logic patch follows it from frame 8, as in the
        // example, whose Not is the library's (its output starts true) like the one the picker inserts.
        ASSERT_EQ(values["toggle"]["type"], "boolean");
        EXPECT_EQ(values["toggle"]["value"], example["toggle"]["value"]);
        EXPECT_EQ(values["toggle_after_five"]["value"],
                  values["toggle"]["value"].get<bool>() && values["reached_five"]["value"].get<bool>());
    }
}

} // namespace
