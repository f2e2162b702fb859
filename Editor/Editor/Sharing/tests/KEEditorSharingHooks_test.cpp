// The editor toolbar's export and share buttons in a real editor window, with the devices of a remote
// viewers manager whose device manager the test fakes; and the export hook's devices and sending.

#include "Sharing/KEEditorSharingHooks.h"

#include "Sharing/KEEditorSharing.h"

#include "Editor/KEEditorToolbarController.h"
#include "Editor/KEEditorViewController.h"
#include "RemoteDevices/KERemoteViewersManager.h"
#include "RemoteDevices/tests/KEFakeDeviceManager.h"
#include "SharedViews/KESpinnerView.h"

#include "tools/viewer_check_support.h"

#include "tree_paths.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QToolButton>

#include <string>
#include <vector>

namespace {

KERemoteDevice device(std::string name, std::int64_t status,
                      std::int64_t apiVersion = kKERemoteViewerAPIVersion) {
    return KERemoteDevice{name, status, apiVersion, name + "-id"};
}

struct FakeManager {
    KEFakeDeviceManager* devices = nullptr;
    std::unique_ptr<KERemoteViewersManager> manager;

    explicit FakeManager(std::vector<KERemoteDevice> attached) {
        auto fake = std::make_unique<KEFakeDeviceManager>();
        fake->devices = std::move(attached);
        devices = fake.get();
        manager = std::make_unique<KERemoteViewersManager>(std::move(fake));
    }
};

std::vector<std::string> namesOf(const std::vector<std::shared_ptr<const KEExportDevice>>& devices) {
    std::vector<std::string> names;
    for (const auto& each : devices) {
        names.push_back(each->name + "/" + each->identifier);
    }
    return names;
}

TEST(KERemoteViewersExportHook, OffersTheReadyCompatibleDevicesInTheManagersOrder) {
    struct Case {
        std::vector<KERemoteDevice> attached;
        std::vector<std::string> offered;
    };
    const std::vector<Case> cases = {
        {{}, {}},
        {{device("A", kKERemoteDeviceStatusReady)}, {"A/A-id"}},
        {{device("A", 0), device("B", 2),
          device("C", kKERemoteDeviceStatusReady, kKERemoteViewerAPIVersion + 1),
          device("D", kKERemoteDeviceStatusReady, 0)},
         {}},
        {{device("B", kKERemoteDeviceStatusReady), device("X", 0), device("A", kKERemoteDeviceStatusReady)},
         {"B/B-id", "A/A-id"}},
    };
    for (const Case& test : cases) {
        FakeManager fake(test.attached);
        KERemoteViewersExportHook hook(*fake.manager);
        EXPECT_EQ(namesOf(hook.compatibleAttachedDevices()), test.offered);
    }
}

TEST(KERemoteViewersExportHook, KeepsAnOfferedDeviceWhileItIsAttached) {
    FakeManager fake({device("A", kKERemoteDeviceStatusReady), device("B", kKERemoteDeviceStatusReady)});
    KERemoteViewersExportHook hook(*fake.manager);
    std::weak_ptr<const KEExportDevice> a = hook.compatibleAttachedDevices()[0];
    std::weak_ptr<const KEExportDevice> b = hook.compatibleAttachedDevices()[1];
    ASSERT_FALSE(a.expired());
    EXPECT_EQ(hook.compatibleAttachedDevices()[0], a.lock());
    // B goes away: the next offer lets it go.
    fake.devices->devices.pop_back();
    EXPECT_EQ(hook.compatibleAttachedDevices().size(), 1u);
    EXPECT_FALSE(a.expired());
    EXPECT_TRUE(b.expired());
}

TEST(KERemoteViewersExportHook, SendsToTheAttachedDeviceAndFailsForOneGone) {
    FakeManager fake({device("Phone", kKERemoteDeviceStatusReady)});
    KERemoteViewersExportHook hook(*fake.manager);

    std::optional<std::optional<KEError>> result;
    hook.sendComposition("/nowhere/Demo.kelvo", "Demo.kelvo", KEExportDevice{"Old Phone", "Old Phone-id"},
                         [&](std::optional<KEError> error) { result = std::move(error); });
    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(result->has_value());
    EXPECT_EQ((*result)->message, "Old Phone is no longer attached.");
    EXPECT_TRUE(fake.devices->requests.empty());

    // The attached one is connected to for the sending.
    hook.sendComposition("/nowhere/Demo.kelvo", "Demo.kelvo", KEExportDevice{"Phone", "Phone-id"},
                         [](std::optional<KEError>) {});
    ASSERT_EQ(fake.devices->requests.size(), 1u);
    EXPECT_EQ(fake.devices->requests[0].device.deviceIdentifier, "Phone-id");
}

class EditorSharing : public ::testing::Test {
  protected:
    void SetUp() override {
        KEInstallEditorSharing(fake.manager.get());
        ASSERT_TRUE(example.open("sharing test",
                                 (kelvo::testing::sourcePath(KELVO_EXAMPLES_DIR) / "tap_button").c_str()));
        example.window->resize(1300, 850);
        example.window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(example.window));
        ASSERT_TRUE(waitFor([&] { return example.loaded; }));
        ASSERT_TRUE(example.answerUpgradeOfferLater());
        editor = example.window->findChild<KEEditorViewController*>();
        ASSERT_NE(editor, nullptr);
    }
    void TearDown() override {
        if (example.window != nullptr) {
            example.close();
        }
        KEEditorToolbarHooks hooks = KEEditorToolbarHooks::installed();
        hooks.exportToDevice = nullptr;
        hooks.nativeShare = nullptr;
        hooks.exportItemMade = nullptr;
        KEEditorToolbarHooks::install(std::move(hooks));
    }
    // The item's button, inside the export item for that one.
    QToolButton* button(const char* identifier) {
        QWidget* view = example.window->toolbarController()->itemView(identifier);
        if (auto* item = dynamic_cast<KEShareToolbarItem*>(view)) {
            return qobject_cast<QToolButton*>(item->view());
        }
        return qobject_cast<QToolButton*>(view);
    }

    FakeManager fake{{device("Test Phone", kKERemoteDeviceStatusReady), device("Asleep", 0)}};
    ExampleWindow example;
    KEEditorViewController* editor = nullptr;
};

TEST_F(EditorSharing, TheExportButtonShowsTheShareMenuWithTheAttachedDevice) {
    QToolButton* exportButton = button(KEEditorToolbarController::kDeviceUSB);
    ASSERT_NE(exportButton, nullptr);
    exportButton->click();
    KEEditorSharing& sharing = KEEditorSharingOf(*editor, *fake.manager);
    QMenu* menu = sharing.shareController().currentMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(waitFor([&] { return menu->isVisible(); }, 5000));
    std::vector<std::string> titles;
    for (QAction* action : menu->actions()) {
        titles.push_back(action->text().toStdString());
    }
    EXPECT_EQ(titles, std::vector<std::string>{"Export to Test Phone"});
    menu->close();

    // One sharing per editor: the next click uses the same.
    exportButton->click();
    EXPECT_EQ(&KEEditorSharingOf(*editor, *fake.manager), &sharing);
    EXPECT_NE(sharing.shareController().currentMenu(), nullptr);
    sharing.shareController().currentMenu()->close();
}

TEST_F(EditorSharing, TheShareButtonOpensThePickerForTheDocument) {
    QToolButton* share = button(KEEditorToolbarController::kShare);
    ASSERT_NE(share, nullptr);
    QTest::mousePress(share, Qt::LeftButton);
    KEShareServiceController& service = KEEditorSharingOf(*editor, *fake.manager).shareServiceController();
    ASSERT_TRUE(
        waitFor([&] { return service.pickerMenu() != nullptr && service.pickerMenu()->isVisible(); }, 20000));
    EXPECT_FALSE(service.pickerMenu()->actions().isEmpty());
    QTest::mouseRelease(share, Qt::LeftButton);
    service.pickerMenu()->close();
}

// The toolbar's export item is the share controller's: the spinner takes the button's place while the
// share button's archive is made (for a second at least) and while a device export runs.
TEST_F(EditorSharing, AShareShowsItsSpinnerInTheToolbarsExportItem) {
    auto* item = dynamic_cast<KEShareToolbarItem*>(
        example.window->toolbarController()->itemView(KEEditorToolbarController::kDeviceUSB));
    ASSERT_NE(item, nullptr);
    KEShareController& controller = KEEditorSharingOf(*editor, *fake.manager).shareController();
    EXPECT_EQ(controller.exportToolbarItem(), item);
    QToolButton* exportButton = button(KEEditorToolbarController::kDeviceUSB);
    ASSERT_NE(exportButton, nullptr);
    const QSize buttonSize = item->itemSize();
    const auto spinning = [&] {
        return controller.isShowingShareOperation() && item->view() != exportButton &&
               item->view()->findChild<KESpinnerView*>() != nullptr;
    };

    QToolButton* share = button(KEEditorToolbarController::kShare);
    ASSERT_NE(share, nullptr);
    QTest::mousePress(share, Qt::LeftButton);
    EXPECT_TRUE(spinning());
    KEShareServiceController& service = KEEditorSharingOf(*editor, *fake.manager).shareServiceController();
    ASSERT_TRUE(
        waitFor([&] { return service.pickerMenu() != nullptr && service.pickerMenu()->isVisible(); }, 20000));
    QTest::mouseRelease(share, Qt::LeftButton);
    service.pickerMenu()->close();
    ASSERT_TRUE(waitFor([&] { return !controller.isShowingShareOperation(); }, 5000));
    EXPECT_EQ(item->view(), exportButton);
    EXPECT_EQ(item->itemSize(), buttonSize);

    exportButton->click();
    QMenu* menu = controller.currentMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_FALSE(menu->actions().isEmpty());
    menu->actions().front()->trigger();
    menu->close();
    EXPECT_TRUE(spinning());
}

} // namespace
