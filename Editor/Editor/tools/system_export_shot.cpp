// system-export-shot: the export sheet of a system maker, written as a screenshot, so that a person can
// look at it.
//
//   system-export-shot --screenshot FILE
//
// Runs two sheets on a scripted builder (no system is built) and writes them side by side as one PNG: on
// the left a build in progress (a finished step, a skipped component's warning, a component being
// exported), on the right a finished build of two components with a replaced component's warning. A
// developer's program: not installed. Exits 0 when the PNG was written.

#include "Systems/KESystemMakerExportViewController.h"

#include "tools/ke_shot_support.h"

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Plays a fixed list of reports, and the completion when asked to.
class ScriptedBuilder final : public KESystemMakerExportBuilder {
  public:
    explicit ScriptedBuilder(std::vector<std::pair<std::string, std::uint64_t>> reports, bool completes)
        : reports_(std::move(reports)), completes_(completes) {}

    void packageSystemAndWriteToURL(const std::string&, Progress, Information information,
                                    Completion completion) override {
        for (const auto& [message, level] : reports_) {
            information(message, level);
        }
        if (completes_) {
            completion(std::nullopt);
        }
    }
    void cancelExport() override {}

  private:
    std::vector<std::pair<std::string, std::uint64_t>> reports_;
    bool completes_;
};

QImage sheetImage(std::vector<std::pair<std::string, std::uint64_t>> reports, bool completes) {
    const auto controller = KESystemMakerExportViewController::exportControllerWithSystemBuilder(
        std::make_shared<ScriptedBuilder>(std::move(reports), completes));
    QDialog sheet;
    sheet.setWindowTitle(QStringLiteral("Publish System"));
    auto* layout = new QVBoxLayout(&sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(controller->view());
    sheet.resize(KESystemMakerExportViewController::kWidth, KESystemMakerExportViewController::kHeight);
    sheet.show();
    controller->packageSystemToURL("/tmp/Kit.lattix-system", {});
    waitFor([&] { return sheet.isVisible(); }, 5000);
    controller->view()->forceComponentUpdateIfNeeded();
    waitFor([] { return false; }, 300); // the spinners turn and everything paints
    return sheet.grab().toImage();
}

} // namespace

int main(int argc, char** argv) {
    const std::optional<KEShotArguments> arguments = readShotArguments(argc, argv, 0, 0, "system-export-shot --screenshot FILE");
    if (!arguments) {
        return 2;
    }
    QApplication application(argc, argv);

    const QImage during = sheetImage({{"Writing Metadata", KESystemExportLogLevelInProgress},
                                      {"Writing Metadata", KESystemExportLogLevelSucceeded},
                                      {"Exporting Icons", KESystemExportLogLevelInProgress},
                                      {"Exporting Icons", KESystemExportLogLevelSucceeded},
                                      {"Exporting Card...", KESystemExportLogLevelInProgress},
                                      {"Failed to find maker document Cards.lattix.", KESystemExportLogLevelWarning},
                                      {"Exporting Toggle...", KESystemExportLogLevelInProgress}},
                                     false);
    const QImage done = sheetImage(
        {{"Writing Metadata", KESystemExportLogLevelInProgress},
         {"Writing Metadata", KESystemExportLogLevelSucceeded},
         {"Exporting Icons", KESystemExportLogLevelInProgress},
         {"Exporting Icons", KESystemExportLogLevelSucceeded},
         {"Exporting Button...", KESystemExportLogLevelInProgress},
         {"Exported Button", KESystemExportLogLevelSucceeded},
         {"Exporting Toggle...", KESystemExportLogLevelInProgress},
         {"Component Toggle has already been exported. It will be replaced with the version from Controls.lattix.",
          KESystemExportLogLevelWarning},
         {"Exported Toggle", KESystemExportLogLevelSucceeded},
         {"Export Complete!", KESystemExportLogLevelComplete}},
        true);

    const int gap = 16;
    QImage both(during.width() + gap + done.width(), std::max(during.height(), done.height()),
                QImage::Format_ARGB32_Premultiplied);
    both.setDevicePixelRatio(during.devicePixelRatio());
    both.fill(QColor(0x80, 0x80, 0x80));
    {
        QPainter painter(&both);
        painter.drawImage(QPointF(0, 0), during);
        painter.drawImage(QPointF((during.width() + gap) / during.devicePixelRatio(), 0), done);
    }
    if (!both.save(arguments->file, "PNG")) {
        std::fprintf(stderr, "system-export-shot: could not write %s\n", qPrintable(arguments->file));
        return 1;
    }
    return 0;
}
