// share-menu-shot: the share menu without devices (its explanatory item and help button), with two
// devices, and the share picker, written as PNGs into a folder so that a person can look at them.
//
//   share-menu-shot OUTPUT_FOLDER

#include "Sharing/KEDeviceExport.h"
#include "Sharing/KEShareController.h"
#include "Sharing/KEShareServiceController.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QTest>

#include <cstdio>
#include <fstream>

namespace {

struct ShotDocument final : KESharingDocument {
    void zipDocument(ArchiveCompletion completion) override {
        completion(std::filesystem::path("/tmp/Spring.lattix"));
    }
    void saveCopyAsPackage(const std::filesystem::path&, SaveCompletion completion) override {
        completion(KEResult<void>::success());
    }
    std::optional<std::filesystem::path> fileURLPath() const override { return std::nullopt; }
};

struct ShotDevices final : KEDeviceExportHook {
    std::vector<std::shared_ptr<const KEExportDevice>> devices;
    std::vector<std::shared_ptr<const KEExportDevice>> compatibleAttachedDevices() override {
        return devices;
    }
    void sendComposition(const std::filesystem::path&, const std::string&, const KEExportDevice&,
                         Completion completion) override {
        completion(std::nullopt);
    }
};

bool shoot(QMenu* menu, const QString& file) {
    menu->popup(QPoint(20, 20));
    QTest::qWait(100);
    const bool saved = menu->grab().save(file);
    menu->close();
    return saved;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: share-menu-shot OUTPUT_FOLDER\n");
        return 2;
    }
    const QDir output(QString::fromLocal8Bit(argv[1]));
    ShotDocument document;
    ShotDevices devices;
    KEShareController shareController;
    KEDeviceExport exporter(document, &devices, {});
    shareController.addDestinationProvider(&exporter);
    bool ok = shoot(shareController.shareMenu(), output.filePath(QStringLiteral("share-menu-empty.png")));
    devices.devices = {std::make_shared<KEExportDevice>(KEExportDevice{"Anna's Phone", "1"}),
                       std::make_shared<KEExportDevice>(KEExportDevice{"Test Tablet", "2"})};
    ok = shoot(shareController.shareMenu(), output.filePath(QStringLiteral("share-menu-devices.png"))) && ok;

    KEShareServiceController::Services services = KEShareServiceController::defaultServices();
    services.track = nullptr;
    KEShareServiceController picker(document, nullptr, services);
    picker.chooseFromSharingServicePicker(nullptr);
    ok = picker.pickerMenu() != nullptr &&
         shoot(picker.pickerMenu(), output.filePath(QStringLiteral("share-picker.png"))) && ok;
    return ok ? 0 : 1;
}
