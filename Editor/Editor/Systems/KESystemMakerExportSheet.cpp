#include "Systems/KESystemMakerExportSheet.h"

#include "Systems/KESystemBuilder.h"
#include "Systems/KESystemMakerExportBuilder.h"
#include "Systems/KESystemMakerExportViewController.h"

#include <QDialog>
#include <QVBoxLayout>

#include <memory>
#include <utility>

QDialog* KEShowSystemMakerExportSheet(QWidget* parent, KESystemMakerController::ExportRequest request) {
    auto builder = KESystemMakerExportBuilder::forSystemBuilder(KESystemBuilder::initWithSystemMaker(
        std::move(request.model), std::move(request.cacheDirectory), std::move(request.rootPatchesByDocumentURL)));
    std::shared_ptr<KESystemMakerExportViewController> controller =
        KESystemMakerExportViewController::exportControllerWithSystemBuilder(std::move(builder));

    auto* sheet = new QDialog(parent);
    // Done, Cancel and closing the sheet all end in QDialog::done, which then deletes it.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(parent != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    sheet->setFixedSize(KESystemMakerExportViewController::kWidth, KESystemMakerExportViewController::kHeight);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(controller->view());
    // The sheet keeps its controller (and through it the builder) for as long as it is open.
    QObject::connect(sheet, &QObject::destroyed, [controller] {});
    sheet->open();
    controller->packageSystemToURL(request.destination.string(), nullptr);
    return sheet;
}
