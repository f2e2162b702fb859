// The Signara plug-ins from a real editor's menu: installed into the test's data folder, run through the
// process's runner, their deliveries imported as layers; a plug-in of another interface version is refused.

#include "Analytics/Usagelog.h"
#include "Analytics/tests/UsagelogTestSupport.h"
#include "Editor/KEEditorMenus.h"
#include "Editor/tests/KEEditorTestSupport.h"
#include "Editor/KELayerPickerInsertion.h"

#include "LayerImport/KESignaraPortConfig.h"
#include "Model/KEPortModel.h"

#include "tree_paths.h"

#include <QAction>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

using namespace keeditortest;
using kedocumenttest::runUntil;
namespace fs = std::filesystem;

namespace {

// For looking at by hand: KELVO_SIGNARA_KEEP=<folder> keeps pictures of the menu and the alert there.
void keepPicture(QWidget& widget, const char* name) {
    if (const char* keep = std::getenv("KELVO_SIGNARA_KEEP")) {
        widget.adjustSize();
        EXPECT_TRUE(widget.grab().save(QString::fromStdString((fs::path(keep) / name).string())));
    }
}

// Installs the built library as the bundle "<name>.signaraplugin" of the user's plug-in folder.
void install(const char* library, const std::string& name) {
    const fs::path bundle = processFolder() / "Signara Plugins" / (name + ".signaraplugin");
    fs::create_directories(bundle);
    // Whatever the creation mask: the loader refuses folders others may write.
    const fs::perms folder = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(bundle.parent_path(), folder);
    fs::permissions(bundle, folder);
    fs::copy_file(library, bundle / "plugin.so", fs::copy_options::overwrite_existing);
    fs::permissions(bundle / "plugin.so", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                              fs::perms::others_read | fs::perms::others_exec);
}

class SignaraPluginMenuTest : public EditorFixture {
  protected:
    void SetUp() override {
        EditorFixture::SetUp();
        // Once for the process: a loaded library stays mapped, and overwriting it would break the process.
        static const bool installed = [] {
            install(kelvo::testing::builtPath(PANELSET_PLUGIN).c_str(), "PanelSet");
            install(kelvo::testing::builtPath(RUNESET_PLUGIN).c_str(), "Runes");
            install(kelvo::testing::builtPath(INTERFACE_PLUGIN).c_str(), "Interface");
            return true;
        }();
        ASSERT_TRUE(installed);
        open("");
        window_ = std::make_unique<QMainWindow>();
        window_->setCentralWidget(editor_.get());
        menus_ = new KEEditorMenus(*window_);
        window_->show();
    }
    void TearDown() override {
        // The fixture owns the editor.
        window_->takeCentralWidget();
        window_.reset();
        EditorFixture::TearDown();
    }

    QAction* pluginItem(const QString& title) {
        QMenu* menu = menus_->pluginsMenu();
        EXPECT_EQ(menu->title(), "Plug-ins");
        return menuItem(menu, title);
    }

    KEPatchModelRef rootPatchNamed(const std::string& name) const {
        for (const KEPatchModelRef& subpatch : editor_->root()->subpatches()) {
            if (subpatch->name() == name) {
                return subpatch;
            }
        }
        return nullptr;
    }

    std::unique_ptr<QMainWindow> window_;
    KEEditorMenus* menus_ = nullptr;
};

TEST_F(SignaraPluginMenuTest, InstalledPluginRunsFromTheMenuAndItsLayersAreOneEdit) {
    QAction* panelSet = pluginItem("PanelSet");
    ASSERT_TRUE(panelSet);
    EXPECT_TRUE(panelSet->isEnabled());
    keepPicture(*menus_->pluginsMenu(), "plugins-menu.png");
    EXPECT_FALSE(document_->undoManager()->canUndo());

    ASSERT_TRUE(menus_->performItem(panelSet));
    ASSERT_TRUE(runUntil([&] { return rootPatchNamed("Sample 1") != nullptr; }));
    settle();
    const KEPatchModelRef sample = rootPatchNamed("Sample 1");
    ASSERT_TRUE(sample);
    EXPECT_TRUE(sample->isLayer());
    // The plug-in draws at the device's density: its rectangle is 10 points wide on any screen.
    const KEPortModelRef size = sample->findInputPortWithTag(KESignaraTag::Size);
    ASSERT_TRUE(size);
    const KEValueRef sizeValue = editor_->valueForPort(size->identifier());
    ASSERT_TRUE(sizeValue);
    EXPECT_EQ(sizeValue->floatVec4Value().x, 10.0);
    // The plug-in asked to close once it had delivered: its window is gone and nothing was refused.
    EXPECT_TRUE(runUntil([&] { return editor_->findChildren<QDialog*>("signaraPluginWindow").empty(); }));
    EXPECT_TRUE(editor_->findChildren<QMessageBox*>().empty());

    // The delivery is one undoable edit.
    editor_->undo();
    settle();
    EXPECT_EQ(rootPatchNamed("Sample 1"), nullptr);
    EXPECT_FALSE(document_->undoManager()->canUndo());

    // The run has ended, so the plug-in runs again: no "Plugin Already Running".
    ASSERT_TRUE(menus_->performItem(pluginItem("PanelSet")));
    ASSERT_TRUE(runUntil([&] { return rootPatchNamed("Sample 2") != nullptr; }));
    EXPECT_TRUE(editor_->findChildren<QMessageBox*>().empty());
}

TEST_F(SignaraPluginMenuTest, APluginsUsageEventsGoThroughTheFrontEndOnlyWithConsent) {
    Usagelog& analytics = Usagelog::sharedAnalytics();
    std::vector<std::pair<std::string, nlohmann::json>> sent;
    analytics.setPackageEventSender([&](const std::string& package, const nlohmann::json& properties) {
        sent.emplace_back(package, properties);
    });
    bool consent = false;
    analytics.setConsent([&] { return consent; });
    // The anonymous identifier from a store of the test's own.
    useFakeKeychain("3F2504E0-4F89-11D3-9A0C-0305E82C3301");
    const auto delivered = [&] {
        return std::ranges::count_if(editor_->root()->subpatches(), [](const KEPatchModelRef& patch) {
            return patch->name().starts_with("Sample ");
        });
    };
    const auto runOnce = [&] {
        const auto before = delivered();
        ASSERT_TRUE(menus_->performItem(pluginItem("PanelSet")));
        ASSERT_TRUE(runUntil([&] { return delivered() > before; }));
        EXPECT_TRUE(runUntil([&] { return editor_->findChildren<QDialog*>("signaraPluginWindow").empty(); }));
    };

    // The plug-in reports each run; without consent the report goes nowhere.
    runOnce();
    EXPECT_TRUE(sent.empty());

    consent = true;
    runOnce();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, "com.example.signara");
    EXPECT_EQ(sent[0].second["action"], "ran");

    analytics.setPackageEventSender({});
    analytics.setConsent({});
}

TEST_F(SignaraPluginMenuTest, APlugInPickedInTheLayerPickerRunsAndItsLayersAreInserted) {
    const auto delivered = [&] {
        return std::ranges::count_if(editor_->root()->subpatches(), [](const KEPatchModelRef& patch) {
            return patch->name().starts_with("Sample ");
        });
    };
    const auto before = delivered();
    KELayerPickerInsertion& insertion = KELayerPickerInsertion::forEditor(*editor_);
    insertion.layerPickerControllerShouldRunPluginAndInsertLayer(insertion.picker(),
                                                                  "fake_builtin.layer.plugin.panelSet");
    ASSERT_TRUE(runUntil([&] { return delivered() == before + 1; }));
    EXPECT_TRUE(runUntil([&] { return editor_->findChildren<QDialog*>("signaraPluginWindow").empty(); }));
    // Another prototype runs nothing.
    insertion.layerPickerControllerShouldRunPluginAndInsertLayer(insertion.picker(), "fake_builtin.layer.other");
    runUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(delivered(), before + 1);
    EXPECT_TRUE(editor_->findChildren<QMessageBox*>().empty());
}

TEST_F(SignaraPluginMenuTest, PluginOfAnotherInterfaceVersionIsRefusedWithTheInstallPrompt) {
    QAction* runes = pluginItem("Runes");
    ASSERT_TRUE(runes);
    EXPECT_TRUE(runes->isEnabled());
    ASSERT_TRUE(menus_->performItem(runes));

    QMessageBox* alert = nullptr;
    ASSERT_TRUE(runUntil([&] {
        const auto boxes = editor_->findChildren<QMessageBox*>("signaraPluginAlert");
        alert = boxes.empty() ? nullptr : boxes.front();
        return alert != nullptr;
    }));
    EXPECT_EQ(alert->text(), "Toolchest Required for Runes");
    EXPECT_EQ(alert->informativeText(), "Install Toolchest and try again.");
    ASSERT_EQ(alert->buttons().size(), 2);
    ASSERT_TRUE(alert->defaultButton());
    EXPECT_EQ(alert->defaultButton()->text(), "Download Toolchest");
    bool cancel = false;
    for (QAbstractButton* button : alert->buttons()) {
        cancel = cancel || button->text() == "Cancel";
    }
    EXPECT_TRUE(cancel);
    keepPicture(*alert, "plugin-refused.png");
    EXPECT_TRUE(editor_->findChildren<QDialog*>("signaraPluginWindow").empty());
    // Nothing was inserted.
    EXPECT_FALSE(document_->undoManager()->canUndo());
    alert->reject();
}

// The X11 windows made inside `window` by any client.
std::vector<Window> childWindows(Display* display, Window window) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    std::vector<Window> found;
    if (XQueryTree(display, window, &root, &parent, &children, &count) != 0) {
        found.assign(children, children + count);
        XFree(children);
    }
    return found;
}

// A plug-in with an interface of its own fills its window with it: on an X display its window lies in the
// host's, follows the window's size, and a click in it reaches the plug-in, which delivers and closes. On
// any other display system the window only names the plug-in.
TEST_F(SignaraPluginMenuTest, APlugInWithAnInterfaceShowsItInItsWindow) {
    editor_->runPluginByIdentifier("com.example.signara.interface", "Interface");
    QDialog* window = nullptr;
    ASSERT_TRUE(runUntil([&] {
        const auto windows = editor_->findChildren<QDialog*>("signaraPluginWindow");
        window = windows.empty() ? nullptr : windows.front();
        return window != nullptr && window->isVisible();
    }));
    QWidget* area = window->findChild<QWidget*>("signaraPluginInterface");
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        EXPECT_EQ(area, nullptr);
        const auto labels = window->findChildren<QLabel*>();
        ASSERT_EQ(labels.size(), 1);
        EXPECT_EQ(labels.front()->text(), "Sample Shapes");
        window->reject();
        EXPECT_TRUE(runUntil([&] { return editor_->findChildren<QDialog*>("signaraPluginWindow").empty(); }));
        EXPECT_FALSE(document_->undoManager()->canUndo());
        GTEST_SKIP() << "the plug-in's own window needs an X display";
    }
    ASSERT_NE(area, nullptr);
    EXPECT_TRUE(window->windowTitle().isEmpty());
    // Asking about a window that is gone is an error the test expects, not a reason to end the process.
    const auto previousHandler = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const Window host = static_cast<Window>(area->winId());
    std::vector<Window> inside;
    ASSERT_TRUE(runUntil([&] {
        XSync(display, False);
        inside = childWindows(display, host);
        return inside.size() == 1;
    }));
    XWindowAttributes attributes{};
    ASSERT_NE(XGetWindowAttributes(display, inside.front(), &attributes), 0);
    const qreal ratio = area->devicePixelRatioF();
    EXPECT_EQ(attributes.width, qRound(area->width() * ratio));
    EXPECT_EQ(attributes.height, qRound(area->height() * ratio));
    EXPECT_EQ(attributes.map_state, IsViewable);

    // The window grows; the plug-in's interface with it.
    window->resize(window->width() + 100, window->height() + 40);
    ASSERT_TRUE(runUntil([&] {
        XSync(display, False);
        return XGetWindowAttributes(display, inside.front(), &attributes) != 0 &&
               attributes.width == qRound(area->width() * ratio) && attributes.height == qRound(area->height() * ratio);
    }));

    // A click in the plug-in's window: it delivers its rectangle and asks to be closed.
    XEvent click{};
    click.xbutton.type = ButtonPress;
    click.xbutton.display = display;
    click.xbutton.window = inside.front();
    click.xbutton.button = Button1;
    click.xbutton.x = 20;
    click.xbutton.y = 20;
    click.xbutton.same_screen = True;
    ASSERT_NE(XSendEvent(display, inside.front(), True, ButtonPressMask, &click), 0);
    XFlush(display);
    ASSERT_TRUE(runUntil([&] { return rootPatchNamed("Sample 1") != nullptr; }));
    EXPECT_TRUE(runUntil([&] { return editor_->findChildren<QDialog*>("signaraPluginWindow").empty(); }));
    // The plug-in took its window away as its window closed.
    XSync(display, False);
    EXPECT_TRUE(runUntil([&] {
        XSync(display, False);
        XWindowAttributes gone{};
        return XGetWindowAttributes(display, inside.front(), &gone) == 0;
    }));
    XCloseDisplay(display);
    XSetErrorHandler(previousHandler);
}

} // namespace
