// The export sheet with a fake builder: the log rule (an outcome replaces its step's line), the tree in
// each state (progress bar and "Cancel" while exporting, "Reveal in Finder" and "Done" after), the buttons
// through the responder chain and the Return key, and reports after the sheet has gone.

#include "Systems/KESystemMakerExportComponentHostView.h"
#include "Systems/KESystemMakerExportLogMessage.h"
#include "Systems/KESystemMakerExportViewController.h"

#include "Systems/KESystemBuilder.h"
#include "SystemModels/KESystemMakerModel.h"

#include "Dispatch/main_queue.h"
#include "Dispatch/qt_main_queue.h"

#include "Quiltwork/component_layout.h"
#include "Quiltwork/image_component.h"
#include "Quiltwork/text_label_component.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace kelvo::quiltwork;
using HostView = KESystemMakerExportComponentHostView;
using Log = KESystemMakerExportLogMessage;

constexpr std::uint64_t kInProgress = KESystemExportLogLevelInProgress;
constexpr std::uint64_t kWarning = KESystemExportLogLevelWarning;
constexpr std::uint64_t kComplete = KESystemExportLogLevelComplete;
constexpr std::uint64_t kError = KESystemExportLogLevelError;
constexpr std::uint64_t kSucceeded = KESystemExportLogLevelSucceeded;

// ======== The log rule

// Plain texts: the table stays a constant aggregate.
struct Line {
    const char* message;
    std::uint64_t level;
};

// One line of a log as read back.
using ReadLine = std::pair<std::string, std::uint64_t>;

std::vector<ReadLine> readLines(const std::vector<Line>& lines) {
    std::vector<ReadLine> read;
    for (const Line& line : lines) {
        read.emplace_back(line.message, line.level);
    }
    return read;
}

KESystemMakerExportLog logOf(const std::vector<Line>& lines) {
    KESystemMakerExportLog log;
    for (const Line& line : lines) {
        log.push_back(Log::newWithMessage(line.message, line.level));
    }
    return log;
}

std::vector<ReadLine> linesOf(const KESystemMakerExportLog& log) {
    std::vector<ReadLine> lines;
    for (const KESystemMakerExportLogMessageRef& message : log) {
        lines.emplace_back(message->message(), message->logLevel());
    }
    return lines;
}

TEST(SystemMakerExportLog, AnOutcomeReplacesTheLineOfItsStepAndEverythingElseIsAppended) {
    struct Row {
        const char* name;
        std::vector<Line> before;
        Line added;
        std::vector<Line> after;
    };
    const std::vector<Row> rows = {
        {"first report", {}, {"Writing Metadata", kInProgress}, {{"Writing Metadata", kInProgress}}},
        {"first report not in progress", {}, {"Failed", kError}, {{"Failed", kError}}},
        {"success replaces its step",
         {{"Writing Metadata", kInProgress}},
         {"Writing Metadata", kSucceeded},
         {{"Writing Metadata", kSucceeded}}},
        {"warning replaces the step in progress",
         {{"Writing Metadata", kSucceeded}, {"Exporting A...", kInProgress}},
         {"Failed to find maker document A.lattix.", kWarning},
         {{"Writing Metadata", kSucceeded}, {"Failed to find maker document A.lattix.", kWarning}}},
        {"a report after a warning is appended",
         {{"Component A has already been exported.", kWarning}},
         {"Exported A", kSucceeded},
         {{"Component A has already been exported.", kWarning}, {"Exported A", kSucceeded}}},
        {"in progress after in progress is appended",
         {{"Exporting A...", kInProgress}},
         {"Exporting B...", kInProgress},
         {{"Exporting A...", kInProgress}, {"Exporting B...", kInProgress}}},
        {"an error replaces the step in progress",
         {{"Exporting A...", kInProgress}},
         {"disk full", kError},
         {{"disk full", kError}}},
        {"an unknown level replaces a step in progress too",
         {{"Exporting A...", kInProgress}},
         {"odd", 9},
         {{"odd", 9}}},
        {"completion after a finished step is appended",
         {{"Exported B", kSucceeded}},
         {"Export Complete!", kComplete},
         {{"Exported B", kSucceeded}, {"Export Complete!", kComplete}}},
    };
    for (const Row& row : rows) {
        const KESystemMakerExportLog before = logOf(row.before);
        const KESystemMakerExportLog after =
            Log::messagesByAddingMessage(before, Log::newWithMessage(row.added.message, row.added.level));
        EXPECT_EQ(linesOf(after), readLines(row.after)) << row.name;
        EXPECT_EQ(linesOf(before), readLines(row.before)) << row.name << ": the old log is left alone";
    }
}

TEST(SystemMakerExportLog, EachFinishedLevelHasItsOwnMarkAndInProgressHasNone) {
    const std::vector<std::uint64_t> marked = {kWarning, kComplete, kError, kSucceeded};
    std::vector<QWImageRef> images;
    for (const std::uint64_t level : marked) {
        const QWImageRef image = Log::newWithMessage("x", level)->iconForLogLevel();
        ASSERT_TRUE(image) << level;
        EXPECT_EQ(image->size(), (QWSize{20, 20})) << level;
        // Made once: every line of a level shares its image.
        EXPECT_EQ(Log::newWithMessage("y", level)->iconForLogLevel(), image) << level;
        for (const QWImageRef& other : images) {
            EXPECT_NE(other, image) << level;
        }
        images.push_back(image);
    }
    for (const std::uint64_t level : {kInProgress, std::uint64_t{5}, std::uint64_t{99}}) {
        EXPECT_FALSE(Log::newWithMessage("x", level)->iconForLogLevel()) << level;
    }
}

// ======== The sheet

class FakeBuilder final : public KESystemMakerExportBuilder {
  public:
    void packageSystemAndWriteToURL(const std::string& destination, Progress progressFunction,
                                    Information informationFunction, Completion completionFunction) override {
        ++starts;
        this->destination = destination;
        progress = std::move(progressFunction);
        information = std::move(informationFunction);
        completion = std::move(completionFunction);
    }
    void cancelExport() override { ++cancels; }

    int starts = 0;
    int cancels = 0;
    std::string destination;
    Progress progress;
    Information information;
    Completion completion;
};

// What the tree shows, read from its last layout: the progress bar, the log rows newest first (each its
// mark and text) and the button titles in order.
struct Shown {
    bool progressBar = false;
    std::vector<std::string> rows; // "<mark> <text>"; the mark is "spinner", an image's level, or "empty"
    std::vector<std::string> buttons;
};

std::string markOf(const QWImageRef& image) {
    for (const std::uint64_t level : {kWarning, kComplete, kError, kSucceeded}) {
        if (image && image == Log::newWithMessage("", level)->iconForLogLevel()) {
            return "level" + std::to_string(level);
        }
    }
    return "empty";
}

void collect(const QWComponentLayout& layout, Shown& shown, std::string& mark) {
    const QWComponentRef& component = layout.component();
    if (component) {
        const std::string& viewClass = component->viewConfiguration().viewClass.identifier();
        if (viewClass == "QProgressBar") {
            shown.progressBar = true;
        } else if (viewClass == "KESystemExportSpinner") {
            mark = "spinner";
        } else if (viewClass.starts_with("KEDialogButtonComponent.")) {
            shown.buttons.push_back(viewClass.substr(std::string("KEDialogButtonComponent.").size()));
        } else if (const auto* image = dynamic_cast<const QWImageComponent*>(component.get())) {
            mark = markOf(image->image());
        } else if (const auto* label = dynamic_cast<const QWMTextLabelComponent*>(component.get())) {
            shown.rows.push_back(mark + " " + label->attrs().text.value_or(""));
            mark.clear();
        }
    }
    for (const QWComponentLayoutChild& child : layout.children()) {
        collect(child.layout, shown, mark);
    }
}

class SystemMakerExportSheet : public ::testing::Test {
  protected:
    void SetUp() override {
        builder = std::make_shared<FakeBuilder>();
        controller = KESystemMakerExportViewController::exportControllerWithSystemBuilder(builder);
        sheet = std::make_unique<QDialog>();
        sheet->setWindowModality(Qt::ApplicationModal);
        auto* layout = new QVBoxLayout(sheet.get());
        layout->setContentsMargins(0, 0, 0, 0);
        host = controller->hostView();
        layout->addWidget(host);
        sheet->resize(KESystemMakerExportViewController::kWidth, KESystemMakerExportViewController::kHeight);
        sheet->show();
        host->setRevealURL([this](const std::string& path) { revealed.push_back(path); });
        controller->packageSystemToURL("/tmp/out/Kit.lattix-system", [this](const std::optional<KEError>& error) {
            completions.push_back(error);
        });
    }

    Shown shown() {
        host->forceComponentUpdateIfNeeded();
        Shown result;
        std::string mark;
        collect(host->currentLayout(), result, mark);
        return result;
    }

    // The mounted button with this value ("" for none).
    KEDialogButtonComponent* button(const QString& value) {
        host->forceComponentUpdateIfNeeded();
        for (KEDialogButtonComponent* found : host->findChildren<KEDialogButtonComponent*>()) {
            if (found->isVisibleTo(host) && found->value().toString() == value) {
                return found;
            }
        }
        return nullptr;
    }

    void report(const std::string& message, std::uint64_t level) { builder->information(message, level); }

    std::shared_ptr<FakeBuilder> builder;
    std::unique_ptr<KESystemMakerExportViewController> controller;
    std::unique_ptr<QDialog> sheet;
    HostView* host = nullptr;
    std::vector<std::string> revealed;
    std::vector<std::optional<KEError>> completions;
};

TEST_F(SystemMakerExportSheet, TheViewRunsTheControllersBuilderToTheURL) {
    EXPECT_EQ(host->systemBuilder(), builder);
    EXPECT_EQ(builder->starts, 1);
    EXPECT_EQ(builder->destination, "/tmp/out/Kit.lattix-system");
    EXPECT_EQ(host->outputURL(), "/tmp/out/Kit.lattix-system");
    EXPECT_EQ(controller->view(), host);
}

TEST_F(SystemMakerExportSheet, WhileExportingTheBarAndCancelShowAndTheLogGrows) {
    Shown before = shown();
    EXPECT_TRUE(before.progressBar);
    EXPECT_EQ(host->findChild<QProgressBar*>()->value(), 0);
    EXPECT_TRUE(before.rows.empty());
    EXPECT_EQ(before.buttons, (std::vector<std::string>{"cancel"}));
    EXPECT_EQ(host->progress(), 0.0);

    report("Writing Metadata", kInProgress);
    report("Writing Metadata", kSucceeded);
    report("Exporting Icons", kInProgress);
    const Shown during = shown();
    EXPECT_TRUE(during.progressBar);
    EXPECT_EQ(during.rows, (std::vector<std::string>{"spinner Exporting Icons", "level4 Writing Metadata"}));
    EXPECT_EQ(during.buttons, (std::vector<std::string>{"cancel"}));
    EXPECT_TRUE(completions.empty());

    // The bar shows the fraction done in percent.
    builder->progress(0.42);
    EXPECT_EQ(host->progress(), 0.42);
    EXPECT_TRUE(shown().progressBar);
    QProgressBar* bar = host->findChild<QProgressBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->value(), 42);
}

// The bar, the log and the sheet's column are as wide as the sheet within its margins, not a multiple of it.
TEST_F(SystemMakerExportSheet, TheBarAndTheLogFillTheSheetsWidth) {
    report("Writing Metadata", kInProgress);
    host->forceComponentUpdateIfNeeded();
    QProgressBar* bar = host->findChild<QProgressBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->width(), host->width() - 40);
    EXPECT_LE(bar->mapTo(host, QPoint(bar->width(), 0)).x(), host->width());
    const QSize laidOut(static_cast<int>(host->currentLayout().size().width),
                        static_cast<int>(host->currentLayout().size().height));
    EXPECT_EQ(laidOut, host->size());
}

TEST_F(SystemMakerExportSheet, ASuccessfulExportEndsWithFiveFinishedLinesAndTheFinishedButtons) {
    report("Writing Metadata", kInProgress);
    report("Writing Metadata", kSucceeded);
    report("Exporting Icons", kInProgress);
    report("Exporting Icons", kSucceeded);
    report("Exporting A...", kInProgress);
    report("Exported A", kSucceeded);
    report("Exporting B...", kInProgress);
    report("Exported B", kSucceeded);
    report("Export Complete!", kComplete);
    builder->completion(std::nullopt);

    const Shown after = shown();
    EXPECT_FALSE(after.progressBar);
    EXPECT_EQ(after.rows, (std::vector<std::string>{"level2 Export Complete!", "level4 Exported B", "level4 Exported A",
                                                    "level4 Exporting Icons", "level4 Writing Metadata"}));
    EXPECT_EQ(after.buttons, (std::vector<std::string>{"finder", "done"}));
    EXPECT_TRUE(host->completedExport());
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_FALSE(completions[0]);
}

TEST_F(SystemMakerExportSheet, AWarningTakesTheStepsLineAndItsOutcomeShowsAboveIt) {
    report("Exporting B...", kInProgress);
    report("Component B has already been exported. It will be replaced with the version from B.lattix.", kWarning);
    report("Exported B", kSucceeded);
    EXPECT_EQ(shown().rows,
              (std::vector<std::string>{
                  "level4 Exported B",
                  "level1 Component B has already been exported. It will be replaced with the version from B.lattix."}));
}

TEST_F(SystemMakerExportSheet, AFailureAtTheStartIsTheOnlyLineAndFinishesTheSheet) {
    const KEError error{"KESystemBuilderError", 0, "Failed to create temp directory to export system: denied", {}};
    report(error.message, kError);
    builder->completion(error);
    const Shown after = shown();
    EXPECT_FALSE(after.progressBar);
    EXPECT_EQ(after.rows, (std::vector<std::string>{"level3 " + error.message}));
    EXPECT_EQ(after.buttons, (std::vector<std::string>{"finder", "done"}));
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_EQ(completions[0], error);
}

TEST_F(SystemMakerExportSheet, CancelStopsTheBuilderAndClosesTheSheet) {
    report("Exporting A...", kInProgress);
    KEDialogButtonComponent* cancel = button(QStringLiteral("cancel"));
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
    EXPECT_TRUE(cancel->isDefault());
    cancel->click();
    EXPECT_EQ(builder->cancels, 1);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(sheet->result(), QDialog::Rejected);
    EXPECT_TRUE(completions.empty());
}

TEST_F(SystemMakerExportSheet, RevealShowsTheDestinationEveryTimeAndDoneCloses) {
    report("Failed to export system: busy!", kError);
    builder->completion(KEError{"KESystemBuilderError", 0, "busy", {}});
    KEDialogButtonComponent* reveal = button(QStringLiteral("finder"));
    ASSERT_NE(reveal, nullptr);
    EXPECT_EQ(reveal->text(), QStringLiteral("Reveal in Finder"));
    EXPECT_FALSE(reveal->isDefault());
    reveal->click();
    reveal->click();
    EXPECT_EQ(revealed, (std::vector<std::string>{"/tmp/out/Kit.lattix-system", "/tmp/out/Kit.lattix-system"}));
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(builder->cancels, 0);

    KEDialogButtonComponent* done = button(QString());
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->text(), QStringLiteral("Done"));
    EXPECT_TRUE(done->isDefault());
    done->click();
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
}

TEST_F(SystemMakerExportSheet, ReturnPressesTheDefaultButtonOfEachState) {
    struct Row {
        bool finished;
        int cancels;
        int result;
    };
    for (const Row row : {Row{false, 1, QDialog::Rejected}, Row{true, 0, QDialog::Accepted}}) {
        SetUp();
        if (row.finished) {
            builder->completion(std::nullopt);
        }
        ASSERT_NE(button(row.finished ? QString() : QStringLiteral("cancel")), nullptr);
        sheet->activateWindow();
        QTest::keyClick(sheet.get(), Qt::Key_Return);
        EXPECT_FALSE(sheet->isVisible()) << row.finished;
        EXPECT_EQ(builder->cancels, row.cancels) << row.finished;
        EXPECT_EQ(sheet->result(), row.result) << row.finished;
    }
}

TEST_F(SystemMakerExportSheet, ReportsAfterTheSheetHasGoneAreDropped) {
    const std::shared_ptr<FakeBuilder> kept = builder;
    sheet.reset(); // deletes the view with its window
    controller.reset();
    kept->information("Exporting A...", kInProgress);
    kept->progress(3);
    kept->completion(std::nullopt);
    EXPECT_TRUE(completions.empty());
}

TEST(SystemMakerExportWithBuilder, TheSystemBuildersReportsFillTheLogUntilItCompletes) {
    kelvo::dispatch::bindMainQueueToQt();
    QTemporaryDir folder;
    const fs::path root(folder.path().toStdString());
    const KESystemMakerModelRef maker = KESystemMakerModel::newWithSystemInfo(
        KESystemInfoModel::newWithName("Kit", "Parts", "Tess", "1.0", "com.test", {}), {},
        {KESystemMakerComponentModel::modelWithIdentifier(5, "Hidden", root / "Kept.lattix", false),
         KESystemMakerComponentModel::modelWithIdentifier(6, "Lost", root / "Gone.lattix", true)});
    const auto controller = KESystemMakerExportViewController::exportControllerWithSystemBuilder(
        KESystemBuilder::initWithSystemMaker(maker, root / "cache", {}));
    HostView* host = controller->hostView();
    host->resize(500, 390);
    std::optional<std::optional<KEError>> completion;
    const fs::path destination = root / "Kit.lattix-system";
    controller->packageSystemToURL(destination.string(),
                                   [&](const std::optional<KEError>& error) { completion = error; });
    for (int turn = 0; turn < 6000 && !completion; ++turn) {
        kelvo::dispatch::mainQueue().drain();
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        QTest::qWait(1);
    }
    ASSERT_TRUE(completion);
    EXPECT_FALSE(*completion);
    EXPECT_TRUE(host->completedExport());
    EXPECT_TRUE(fs::is_regular_file(destination / "info.json"));
    EXPECT_EQ(linesOf(host->messages()),
              (std::vector<ReadLine>{{"Writing Metadata", kSucceeded},
                                     {"Exporting Icons", kSucceeded},
                                     {"Failed to find maker document Gone.lattix.", kWarning},
                                     {"Export Complete!", kComplete}}));
}

TEST(SystemMakerExportHostView, SettersRebuildOnlyForANewValue) {
    HostView host;
    host.resize(500, 390);
    host.forceComponentUpdateIfNeeded();
    const QWComponentRef first = host.currentComponent();
    ASSERT_TRUE(first);

    const KESystemMakerExportLog log = logOf({{"Writing Metadata", kInProgress}});
    host.setMessages(log);
    host.forceComponentUpdateIfNeeded();
    const QWComponentRef second = host.currentComponent();
    EXPECT_NE(second, first);

    host.setMessages(log);   // the same list
    host.setProgress(0);     // the same value
    host.setCompletedExport(false);
    host.setOutputURL("/tmp/x.lattix-system"); // never rebuilds
    host.forceComponentUpdateIfNeeded();
    EXPECT_EQ(host.currentComponent(), second);

    host.setProgress(10);
    host.forceComponentUpdateIfNeeded();
    EXPECT_NE(host.currentComponent(), second);
}

} // namespace
