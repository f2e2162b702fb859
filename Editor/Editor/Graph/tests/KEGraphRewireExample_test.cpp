// An example rewired in the editor with the mouse and the keys alone (connect, disconnect, move, delete,
// undo), saved, and run by kelvo-run, whose values must be those of the new wiring.

#include "KEGraphEditingFixture.h"

#include "Editor/KEEditorMenus.h"

#include "tree_paths.h"

#include <QMainWindow>
#include <QProcess>

#include <nlohmann/json.hpp>

#include <cmath>
#include <numbers>

using kegraphtest::GraphEditingTest;

namespace {

class GraphRewireExampleTest : public GraphEditingTest {
  protected:
    void TearDown() override {
        if (window_) {
            // The fixture owns the editor.
            window_->takeCentralWidget();
            window_.reset();
        }
        GraphEditingTest::TearDown();
    }
    // The editor in a window with the program's menus, so that their shortcuts reach it.
    void putInWindow() {
        window_ = std::make_unique<QMainWindow>();
        window_->setCentralWidget(editor_.get());
        new KEEditorMenus(*window_);
        window_->resize(1300, 800);
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        window_->activateWindow();
        QApplication::setActiveWindow(window_.get());
        layOut();
    }
    // The values kelvo-run prints for the last of `frames` frames of the saved file.
    nlohmann::json runSaved(const std::filesystem::path& file, int frames) {
        QProcess run;
        run.start(QString::fromStdString(kelvo::testing::builtPath(KELVO_RUN).string()),
                  {"-n", QString::number(frames), "--values", "-", QString::fromStdString(file.string())});
        EXPECT_TRUE(run.waitForFinished(60000));
        EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
        const QList<QByteArray> lines = run.readAllStandardOutput().trimmed().split('\n');
        EXPECT_EQ(lines.size(), frames);
        return nlohmann::json::parse(lines.back().toStdString(), nullptr, false);
    }
    std::uint64_t inputOf(const std::string& name, std::size_t index) const {
        return editor_->root()->findPatchWithIdentifier(id(name))->inputs().at(index)->identifier();
    }

    std::unique_ptr<QMainWindow> window_;
};

TEST_F(GraphRewireExampleTest, AnExampleRewiredWithTheMouseAndKeysRunsWithTheNewWiringOnceSaved) {
    openShown("math_and_text");
    putInWindow();
    const std::uint64_t addFloat = id("#TEST_add_float");
    const std::uint64_t sine = id("#TEST_sine_30_degrees");
    const std::uint64_t transition = id("#TEST_transition");
    const std::uint64_t point = id("#TEST_point");

    // Connect: 6.5 now feeds the sine's angle in place of its stored 30.
    dragWire(pointOf(dotOf(addFloat, false)), pointOf(dotOf(sine, true)));
    ASSERT_TRUE(connected(editor_->root()->findPatchWithIdentifier(addFloat)->outputs().front()->identifier(),
                          inputOf("#TEST_sine_30_degrees", 0)));

    // Disconnect: the Transition's progress wire picked up off its input and dropped on nothing.
    const std::uint64_t progressInput = inputOf("#TEST_transition", 0);
    ASSERT_TRUE(std::ranges::any_of(editor_->root()->connections(),
                                    [&](const KEConnectionModel& c) { return c.toPort() == progressInput; }));
    dragWire(pointOf(dotOf(transition, true)), emptyPoint());
    ASSERT_TRUE(std::ranges::none_of(editor_->root()->connections(),
                                     [&](const KEConnectionModel& c) { return c.toPort() == progressInput; }));

    // Move: the Point node three cells right and one down.
    const KEPoint pointWas = positionOf(point);
    const QSizeF grid = KEGraphGrid();
    const QPoint start = pointOnNode(point);
    const QPoint end = start + QPoint(static_cast<int>(grid.width() * 3), static_cast<int>(grid.height()));
    press(start);
    moveTo(start + QPoint(5, 5));
    moveTo(end);
    release(end);
    settle();
    layOut();
    ASSERT_EQ(positionOf(point), (KEPoint{pointWas.x + 3, pointWas.y + 1}));

    // Delete: Round goes; so does Text Length, which the undo key then brings back.
    click(pointOnNode(id("#TEST_round")));
    key(Qt::Key_Delete);
    settle();
    layOut();
    const std::uint64_t textLength = id("#TEST_text_length");
    click(pointOnNode(textLength));
    key(Qt::Key_Delete);
    settle();
    ASSERT_FALSE(editor_->root()->findPatchWithIdentifier(textLength));
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window_.get(), Qt::Key_Z,
                    Qt::ControlModifier);
    settle();
    ASSERT_TRUE(editor_->root()->findPatchWithIdentifier(textLength)) << "Control-Z undid the deletion";
    layOut();

    // The Transition's progress input now holds what it held under the wire: its own stored value.
    const KEInsertionModelRef current = editor_->currentPatchInsertionModel();
    const KEValuesMap& stored = current->values();
    const auto found = stored.find(progressInput);
    const KEValueRef storedProgress = found != stored.end() ? found->second
                                                            : editor_->root()->findPatchWithIdentifier(transition)->inputs().front()->defaultValue();
    ASSERT_TRUE(storedProgress);
    ASSERT_NE(10 * storedProgress->floatValue(), 5) << "the disconnection must show in the run";

    const std::filesystem::path file = folder_.path() / "rewired.kelvo";
    ASSERT_TRUE(kedocumenttest::saveAndWait(*document_, file, "com.orvanta.kelvo.composition", KESaveOperation::SaveTo));
    const nlohmann::json frame = runSaved(file, 3);
    ASSERT_TRUE(frame.is_object());
    const nlohmann::json& values = frame["values"];
    const auto number = [&](const char* name) { return values.at(name).at("value").get<double>(); };
    EXPECT_EQ(number("add_float"), 6.5);
    EXPECT_NEAR(number("sine_30_degrees"), std::sin(6.5 * std::numbers::pi / 180), 1e-12);
    EXPECT_NEAR(number("transition"), 10 * storedProgress->floatValue(), 1e-12);
    EXPECT_EQ(number("progress"), 0.5) << "its own inputs are untouched";
    EXPECT_FALSE(values.contains("round")) << "deleted";
    EXPECT_EQ(values.at("text_length").at("value").get<int>(), 7) << "deleted and brought back";

    // What was saved is what the editor shows: the Point where it was moved to.
    const KEPatchModelRef saved = engineRoot();
    ASSERT_TRUE(saved->findPatchWithIdentifier(point));
    EXPECT_EQ(saved->findPatchWithIdentifier(point)->position(), positionOf(point));
}

} // namespace
