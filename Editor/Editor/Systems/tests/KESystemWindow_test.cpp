// The system window: its placement and sizes, the content built from real bundle folders (loading state,
// header, patch list sorted by platform, selection, preview, brightness), the controller that loads the
// patches with the patch loader and installs the system, the install toolbar, and the read-only document
// that puts them together.

#include "Systems/KESystemContentHostView.h"
#include "Systems/KESystemController.h"
#include "Systems/KESystemDocument.h"
#include "Systems/KESystemPatchPreviewComponent.h"
#include "Systems/KESystemToolbarController.h"
#include "Systems/KESystemWindowController.h"
#include "Systems/tests/KESystemBundleFixture.h"
#include "tools/ke_shot_support.h"

#include "Editor/KEDocumentController.h"
#include "Graph/KEPatchComponent.h"
#include "PatchLibrary/KEPatchLibrary.h"
#include "PatchLibrary/KESharedPatchLibrary.h"
#include "PatchLibrary/tests/KEPatchLibraryTestSupport.h"

#include "Dispatch/qt_main_queue.h"
#include "Preferences/preferences.h"
#include "Quiltwork/center_layout_component.h"
#include "Quiltwork/composite_component.h"
#include "Quiltwork/text_label_component.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QToolBar>

#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;
using namespace kelvo::quiltwork;
using kelvo::preferences::KEPreferences;
using namespace kesystemtest;

namespace {

// The event loop until `done`; objects deleted later go as well, which outside a running loop they only do
// when asked.
bool runUntil(const std::function<bool()>& done) {
    return waitFor([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return done();
    });
}

using Folder = kelibrarytest::TemporaryFolder;

// Every layout below `layout` with its position in the root's coordinates.
void collect(const QWComponentLayout& layout, QWPoint origin, std::vector<std::pair<QWPoint, QWComponentLayout>>& all) {
    all.emplace_back(origin, layout);
    for (const QWComponentLayoutChild& child : layout.children()) {
        collect(child.layout, {origin.x + child.position.x, origin.y + child.position.y}, all);
    }
}

std::vector<std::pair<QWPoint, QWComponentLayout>> flattened(const QWComponentLayout& root) {
    std::vector<std::pair<QWPoint, QWComponentLayout>> all;
    collect(root, {0, 0}, all);
    return all;
}

std::vector<std::string> labelTexts(const QWComponentLayout& root) {
    std::vector<std::string> texts;
    for (const auto& [origin, layout] : flattened(root)) {
        if (const auto* label = dynamic_cast<const QWMTextLabelComponent*>(layout.component().get())) {
            texts.push_back(label->attrs().text.value_or(""));
        }
    }
    return texts;
}

template <class T> std::vector<const T*> componentsOf(const QWComponentLayout& root) {
    std::vector<const T*> found;
    for (const auto& [origin, layout] : flattened(root)) {
        if (const auto* component = dynamic_cast<const T*>(layout.component().get())) {
            found.push_back(component);
        }
    }
    return found;
}

const QWColor* backgroundOf(const QWComponent& component) {
    const QWAttributeValue* value = component.viewConfiguration().attributes.find("setBackgroundColor:");
    return value != nullptr ? std::get_if<QWColor>(value) : nullptr;
}

// A folder of bundles, a preferences file and a shared library whose user patch folder lies inside it.
class SystemWindowTest : public testing::Test {
  protected:
    void SetUp() override {
        kelvo::dispatch::bindMainQueueToQt();
        KEPreferences::useStoreFile((folder_.path() / "preferences.ini").string());
        KEPreferences::setAdditionalPatchSources({});
        library_ = std::make_unique<KESharedPatchLibrary>(
            KESharedPatchLibrary::Folders{folder_.path() / "resources", folder_.path() / "data"});
    }
    void TearDown() override {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            window->close();
        }
        QApplication::processEvents();
    }

    fs::path kitBundle(const std::string& name = "Kit.lattix-system") {
        const fs::path bundle = folder_.path() / "downloads" / name;
        EXPECT_TRUE(writeSystemBundle(bundle, kitInfoJSON(), kitComponents()));
        return bundle;
    }
    fs::path userPatches() const { return folder_.path() / "data" / "Kelvo" / "Patches"; }

    // Opens the bundle in its window and waits for its patches; the document, or null after a failure.
    KESystemDocument* openLoaded(const fs::path& bundle) {
        KEResult<QWidget*> opened = KESystemDocument::openInWindow(bundle, *library_);
        if (!opened) {
            ADD_FAILURE() << opened.error().message;
            return nullptr;
        }
        KESystemDocument* document = KESystemDocument::documentOfWindow(opened.value());
        KESystemContentHostView* view = document->contentView();
        if (!runUntil([&] { return view->systemPatches() != nullptr; })) {
            ADD_FAILURE() << "the patches never came";
            return nullptr;
        }
        view->resize(800, 560);
        return document;
    }

    Folder folder_;
    std::unique_ptr<KESharedPatchLibrary> library_;
};

// ======== Window controller

TEST(KESystemWindowController, ANewWindowIsCentredOnTheVisibleSizeAndRoundedOutward) {
    const struct {
        QRectF visible;
        QSizeF size;
        QRect expected;
    } cases[] = {
        {{0, 0, 1440, 877}, {800, 600}, {320, 138, 800, 601}},
        {{0, 0, 1600, 1000}, {800, 600}, {400, 200, 800, 600}},
        // The visible frame's own origin is not added.
        {{100, 50, 1600, 1000}, {1024, 768}, {288, 116, 1024, 768}},
        {{}, {800, 600}, {-400, -300, 800, 600}},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(KESystemWindowController::rectForNewWindow(each.visible, each.size), each.expected)
            << each.visible.width() << "x" << each.visible.height();
    }
}

TEST(KESystemWindowController, TheWindowComesOnFirstRequestWithItsSizeLimitsAndOneContentView) {
    const struct {
        QSizeF minimum;
        QSizeF maximum;
        QSize expectedMaximum;
    } cases[] = {
        {{800, 600}, {1024, 768}, {1024, 768}},
        {{1024, 768}, {std::numeric_limits<double>::max(), std::numeric_limits<double>::max()},
         {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX}},
    };
    for (const auto& each : cases) {
        KESystemWindowController controller(each.minimum, each.maximum);
        EXPECT_FALSE(controller.isWindowLoaded());
        auto* first = new QWidget;
        controller.setContentView(first);
        ASSERT_TRUE(controller.isWindowLoaded());
        KESystemWindow* window = controller.window();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->minimumSize(), each.minimum.toSize());
        EXPECT_EQ(window->maximumSize(), each.expectedMaximum);
        EXPECT_EQ(first->parentWidget(), window->centralWidget());
        // A second content view is refused: the first stays.
        QWidget second;
        controller.setContentView(&second);
        EXPECT_EQ(controller.contentView(), first);
        EXPECT_EQ(second.parentWidget(), nullptr);
        delete window;
        EXPECT_EQ(controller.window(), nullptr);
    }
}

// ======== Content

TEST(KESystemContentHostView, PatchesSortByPlatformIgnoringCaseWithoutPlatformLast) {
    const auto patch = [](std::uint64_t id, const std::string& name, const std::string& platform) {
        return kelibrarytest::libraryPatch({.identifier = id, .prototype = "local.kit." + name, .name = name,
                                            .platform = platform});
    };
    const struct {
        std::vector<std::pair<std::string, std::string>> patches; // name, platform
        std::vector<std::string> expected;
    } cases[] = {
        {{{"A", "iOS"}, {"B", "android"}, {"C", "Desktop"}}, {"B", "C", "A"}},
        {{{"A", ""}, {"B", "iOS"}, {"C", "Android"}}, {"C", "B", "A"}},
        {{{"A", "ios"}, {"B", "iOS"}, {"C", "IOS"}}, {"A", "B", "C"}}, // equal ignoring case: order kept
        {{}, {}},
    };
    std::uint64_t id = 100;
    for (const auto& each : cases) {
        std::vector<KEPatchAndValuesModelRef> patches;
        for (const auto& [name, platform] : each.patches) {
            patches.push_back(patch(++id, name, platform));
        }
        std::vector<std::string> names;
        for (const KEPatchAndValuesModelRef& sorted : KESystemContentHostView::sortedByPlatform(patches)) {
            names.push_back(sorted->patch()->name());
        }
        EXPECT_EQ(names, each.expected);
    }
}

TEST_F(SystemWindowTest, TheWindowShowsTheInformationAndThePatchesOnceLoaded) {
    const fs::path bundle = kitBundle();
    KEResult<QWidget*> opened = KESystemDocument::openInWindow(bundle, *library_);
    ASSERT_TRUE(opened);
    auto* window = dynamic_cast<KESystemWindow*>(opened.value());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "Kit");
    EXPECT_EQ(window->minimumSize(), QSize(800, 600));
    EXPECT_EQ(window->maximumSize(), QSize(1024, 768));
    auto* view = window->findChild<KESystemContentHostView*>();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->model());
    EXPECT_EQ(view->model()->baseURL(), fs::absolute(bundle));
    // The chain goes from the content view to the system controller, then to the widget around the view.
    KESystemDocument* document = KESystemDocument::documentOfWindow(window);
    ASSERT_NE(document, nullptr);
    const QWResponderRef controller = QWResponderRef(static_cast<QObject*>(view)).nextResponder();
    EXPECT_EQ(controller.object(), static_cast<QObject*>(document->systemController()));
    EXPECT_EQ(controller.nextResponder().object(), static_cast<QObject*>(view->parentWidget()));

    // Before the patches arrive (they come on the main queue, which has not run yet): only the loading
    // label, centred in the whole content.
    ASSERT_EQ(view->systemPatches(), nullptr);
    view->forceComponentUpdateIfNeeded();
    EXPECT_NE(dynamic_cast<const QWCenterLayoutComponent*>(view->currentComponent().get()), nullptr);
    EXPECT_EQ(view->currentLayout().size().width, view->width());
    EXPECT_EQ(labelTexts(view->currentLayout()), std::vector<std::string>{"Loading System Preview..."});

    ASSERT_TRUE(runUntil([&] { return view->systemPatches() != nullptr; }));
    ASSERT_TRUE(view->patchLibrary());
    EXPECT_EQ(view->systemPatches()->size(), 3u);
    // Every patch is registered with the system: the library's lookup names the system as its category.
    EXPECT_EQ(view->patchLibrary()->libraryPatches().size(), 3u);
    view->resize(800, 560);
    view->forceComponentUpdateIfNeeded();
    const std::vector<std::string> texts = labelTexts(view->currentLayout());
    EXPECT_EQ(texts, (std::vector<std::string>{"Kit", "Buttons and cards for every platform.", "Version 1.2",
                                               "Created by Ann Example", "Stepper", "Preview background brightness"}));
    // The list shows android, Desktop, iOS in that order, the first row selected; the preview shows that row's
    // patch ("Stepper") as a node.
    const auto tables = componentsOf<QWMTableComponent>(view->currentLayout());
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables.front()->selection(), std::set<std::size_t>{0});
    EXPECT_EQ(tables.front()->rowHeight(), 50.0);
    std::vector<std::string> rows;
    for (const QWComponentRef& row : tables.front()->rows()) {
        for (const std::string& text : labelTexts(row->layoutThatFits(QWSizeRange::exact({240, 50}), {240, 50}))) {
            rows.push_back(text);
        }
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"Stepper", "ANDROID", "Card", "DESKTOP", "Toggle", "IOS"}));
    // Each platform's label ends clear of the list's edge, as the name starts clear of the other.
    for (const QWComponentRef& row : tables.front()->rows()) {
        for (const auto& [origin, layout] : flattened(row->layoutThatFits(QWSizeRange::exact({240, 50}), {240, 50}))) {
            const auto* label = dynamic_cast<const QWMTextLabelComponent*>(layout.component().get());
            if (label != nullptr && label->attrs().alignment == QWTextAlignment::Right) {
                EXPECT_LE(origin.x + layout.size().width, 230.0) << label->attrs().text.value_or("");
            }
        }
    }

    // The header's icon is decoded at the size shown off the main thread, and shows once that has ended.
    ASSERT_TRUE(runUntil([&] {
        view->forceComponentUpdateIfNeeded();
        for (const auto& [origin, layout] : flattened(view->currentLayout())) {
            const QWComponentViewConfiguration& configuration = layout.component()->viewConfiguration();
            if (configuration.viewClass.identifier() == "KESystemIconView") {
                return configuration.attributes.contains("setImage:");
            }
        }
        return false;
    }));
    // The header's icon is 64 by 64 points and has the large icon; the hairlines are one device pixel.
    bool icon = false;
    int hairlines = 0;
    for (const auto& [origin, layout] : flattened(view->currentLayout())) {
        const QWComponentViewConfiguration& configuration = layout.component()->viewConfiguration();
        if (configuration.viewClass.identifier() == "KESystemIconView") {
            icon = true;
            EXPECT_EQ(layout.size().width, 64);
            EXPECT_EQ(layout.size().height, 64);
            EXPECT_TRUE(configuration.attributes.contains("setImage:"));
        }
        if (const QWColor* color = backgroundOf(*layout.component());
            color != nullptr && *color == QWColor{0, 0, 0, 0.25}) {
            ++hairlines;
            EXPECT_DOUBLE_EQ(std::min(layout.size().width, layout.size().height), 1.0 / window->devicePixelRatio());
        }
    }
    EXPECT_TRUE(icon);
    EXPECT_EQ(hairlines, 3);
}

TEST_F(SystemWindowTest, SelectionFollowsTheFirstProposedRowAndPicksThePreview) {
    KESystemDocument* document = openLoaded(kitBundle());
    ASSERT_NE(document, nullptr);
    KESystemContentHostView* view = document->contentView();
    QWMTableView table;

    // Sorted: Stepper (android), Card (Desktop, a layer), Toggle (iOS).
    const struct {
        std::set<std::size_t> proposed;
        std::uint64_t selected;
        bool livePreview;
    } steps[] = {
        {{}, 0, false},        // nothing proposed: stays on the first row, a group node
        {{1}, 1, true},        // the layer patch gets the live preview
        {{7}, 1, true},        // past the end: unchanged
        {{2, 0}, 0, false},    // the first index of a set counts
        {{2}, 2, false},
    };
    for (const auto& step : steps) {
        EXPECT_EQ(view->tableViewSelectionIndexesForProposedSelection(table, step.proposed), step.proposed);
        EXPECT_EQ(view->selectedPatchIndex(), step.selected);
        view->forceComponentUpdateIfNeeded();
        const QWComponentLayout& layout = view->currentLayout();
        const auto previews = componentsOf<KESystemPatchPreviewComponent>(layout);
        const auto nodes = componentsOf<KEPatchComponent>(layout);
        const auto sorted = KESystemContentHostView::sortedByPlatform(*view->systemPatches());
        if (step.livePreview) {
            ASSERT_EQ(previews.size(), 1u);
            EXPECT_TRUE(nodes.empty());
            EXPECT_EQ(previews.front()->model(), sorted[step.selected]);
        } else {
            EXPECT_TRUE(previews.empty());
            ASSERT_EQ(nodes.size(), 1u);
            EXPECT_EQ(nodes.front()->patch(), sorted[step.selected]->patch());
        }
    }
}

TEST_F(SystemWindowTest, TheBrightnessColoursTheBackdropBehindThePatchNode) {
    KESystemDocument* document = openLoaded(kitBundle());
    ASSERT_NE(document, nullptr);
    KESystemContentHostView* view = document->contentView();
    EXPECT_EQ(view->previewBackgroundWhiteBalance(), 1.0);

    const struct {
        double given;
        double expected;
    } cases[] = {{1.0, 1.0}, {0.0, 0.0}, {0.5, 0.5}, {1.5, 1.0}, {-0.25, 0.0}, {std::nan(""), 1.0}};
    for (const auto& each : cases) {
        view->setPreviewBackgroundWhiteBalance(each.given);
        EXPECT_EQ(view->previewBackgroundWhiteBalance(), each.expected);
        view->forceComponentUpdateIfNeeded();
        // The node's backdrop ignores clicks and has the grey of the brightness.
        bool found = false;
        for (const auto& [origin, layout] : flattened(view->currentLayout())) {
            const auto* composite = dynamic_cast<const QWCompositeComponent*>(layout.component().get());
            const QWColor* color = composite != nullptr ? backgroundOf(*composite) : nullptr;
            if (color != nullptr && composite->viewConfiguration().attributes.contains("setUserInteractionEnabled:")) {
                found = true;
                EXPECT_EQ(*color, (QWColor{each.expected, each.expected, each.expected, 1.0}));
            }
        }
        EXPECT_TRUE(found) << each.given;
    }

    // The slider reports its value through its action.
    auto* slider = document->window()->findChild<QSlider*>();
    ASSERT_NE(slider, nullptr);
    slider->setValue(slider->minimum() + (slider->maximum() - slider->minimum()) / 4);
    EXPECT_DOUBLE_EQ(view->previewBackgroundWhiteBalance(), 0.25);
}

TEST(KESystemContentHostView, ARowShowsTheNameAndTheUpperCasedPlatformInTheSelectionColours) {
    const KEPatchAndValuesModelRef patch = kelibrarytest::libraryPatch(
        {.identifier = 5, .prototype = "local.kit.Toggle", .name = "Toggle", .platform = "iOS"});
    for (const bool selected : {false, true}) {
        const QWComponentRef row = KESystemContentHostView::componentWithModel(patch, selected);
        ASSERT_TRUE(row);
        const QWComponentLayout layout = row->layoutThatFits(QWSizeRange::exact({240, 50}), {240, 50});
        const auto labels = componentsOf<QWMTextLabelComponent>(layout);
        ASSERT_EQ(labels.size(), 2u);
        EXPECT_EQ(labels[0]->attrs().text, "Toggle");
        EXPECT_EQ(labels[1]->attrs().text, "IOS");
        EXPECT_EQ(labels[1]->attrs().font->pointSize, 9);
        const QWColor white{1, 1, 1, 1};
        EXPECT_EQ(labels[0]->attrs().color == white, selected);
        EXPECT_EQ(labels[1]->attrs().color == white, selected);
    }
    EXPECT_EQ(KESystemContentHostView::componentWithModel(nullptr, false), nullptr);
}

// ======== Loading edge cases and the document

TEST_F(SystemWindowTest, ABundleWithoutPatchesOrWithABrokenInformationFileStillOpens) {
    const struct {
        const char* name;
        std::string info;
        bool withPatchesFolder;
        bool hasInformation;
    } cases[] = {
        {"Empty.lattix-system", kitInfoJSON(), true, true},
        {"NoPatches.lattix-system", kitInfoJSON(), false, true},
        {"Broken.lattix-system", "{\"name\": \"Kit\", \"version\": ", true, false},
        {"WrongKinds.lattix-system", "{\"name\": 12, \"icons\": [1]}", true, false},
        {"NoInfo.lattix-system", "", true, false},
    };
    for (const auto& each : cases) {
        const fs::path bundle = folder_.path() / each.name;
        ASSERT_TRUE(writeSystemBundle(bundle, each.info, {}));
        if (!each.withPatchesFolder) {
            fs::remove_all(bundle / "patches");
        }
        KEResult<QWidget*> opened = KESystemDocument::openInWindow(bundle, *library_);
        ASSERT_TRUE(opened) << each.name;
        auto* view = opened.value()->findChild<KESystemContentHostView*>();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->model()->info() != nullptr, each.hasInformation) << each.name;
        ASSERT_TRUE(runUntil([&] { return view->systemPatches() != nullptr; })) << each.name;
        EXPECT_TRUE(view->systemPatches()->empty());
        ASSERT_TRUE(view->patchLibrary());
        EXPECT_TRUE(view->patchLibrary()->libraryPatches().empty());
        // The loaded layout holds no patch and no preview, and the header keeps its lines.
        view->resize(800, 560);
        view->forceComponentUpdateIfNeeded();
        EXPECT_TRUE(componentsOf<KEPatchComponent>(view->currentLayout()).empty());
        const std::vector<std::string> texts = labelTexts(view->currentLayout());
        const char* version = each.hasInformation ? "Version 1.2" : "Version ";
        EXPECT_NE(std::find(texts.begin(), texts.end(), version), texts.end()) << each.name;
        opened.value()->close();
    }
}

TEST_F(SystemWindowTest, APathThatIsNoFolderDoesNotOpen) {
    const fs::path file = folder_.path() / "File.lattix-system";
    std::ofstream(file) << "not a folder";
    for (const fs::path& path : {file, folder_.path() / "Missing.lattix-system"}) {
        KEResult<QWidget*> opened = KESystemDocument::openInWindow(path, *library_);
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error().message, "Lattix Systems should be bundles");
    }
}

TEST_F(SystemWindowTest, TheDocumentControllerOpensABundleOnceThroughTheSystemDocument) {
    KEDocumentController controller;
    controller.registerPackageDocumentType(std::string(KESystemDocumentFileExtension),
                                           [this](const fs::path& path) { return KESystemDocument::openInWindow(path, *library_); });
    const fs::path bundle = kitBundle();
    KEResult<QWidget*> first = controller.openPackageDocument(bundle);
    ASSERT_TRUE(first);
    EXPECT_EQ(controller.openPackageDocument(bundle.string() + "/").value(), first.value());
    EXPECT_EQ(controller.packageDocumentWindows().size(), 1u);
    EXPECT_NE(dynamic_cast<KESystemWindow*>(first.value()), nullptr);
    first.value()->close();
    ASSERT_TRUE(runUntil([&] { return controller.packageDocumentWindows().empty(); }));
}

// ======== Installing

struct Recorded {
    std::vector<std::string> errors;
    std::vector<std::pair<QString, QString>> messages;
};

KESystemController::Alerts recordInto(Recorded& recorded) {
    return {[&recorded](QWidget*, const KEError& error) { recorded.errors.push_back(error.message); },
            [&recorded](QWidget*, const QString& message, const QString& informative) {
                recorded.messages.emplace_back(message, informative);
            }};
}

TEST_F(SystemWindowTest, InstallingInPlaceOrByMovingRegistersTheFolderOnce) {
    const struct {
        bool moveFirst;
    } cases[] = {{false}, {true}};
    for (const auto& each : cases) {
        KEPreferences::setAdditionalPatchSources({});
        const fs::path bundle = kitBundle(each.moveFirst ? "Moved.lattix-system" : "InPlace.lattix-system");
        KESystemDocument* document = openLoaded(bundle);
        ASSERT_NE(document, nullptr);
        KESystemWindow* window = document->window();
        auto* toolbar = window->findChild<QToolBar*>(QStringLiteral("KEDocumentToolbar"));
        ASSERT_NE(toolbar, nullptr);
        auto* button = toolbar->findChild<QPushButton*>(QStringLiteral("KEToolbarItemInstallSystem"));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), "Install System");
        EXPECT_TRUE(button->isEnabled());
        EXPECT_EQ(button->width(), 120);
        KESystemController* controller = document->systemController();
        ASSERT_NE(controller, nullptr);
        Recorded recorded;
        controller->setAlerts(recordInto(recorded));
        EXPECT_FALSE(controller->systemAlreadyInstalled());

        controller->installSystemByMovingFirst(each.moveFirst);
        const fs::path expected = each.moveFirst ? userPatches() / "Moved.lattix-system" : fs::absolute(bundle);
        EXPECT_EQ(KEPreferences::additionalPatchSources(), std::vector<std::string>{expected.string()});
        EXPECT_TRUE(fs::exists(expected / "patches" / "local.kit.Toggle.lattix"));
        EXPECT_EQ(fs::exists(bundle), !each.moveFirst);
        EXPECT_TRUE(recorded.errors.empty());
        ASSERT_EQ(recorded.messages.size(), 1u);
        EXPECT_EQ(recorded.messages[0].first, "System Installed!");
        EXPECT_TRUE(recorded.messages[0].second.startsWith(
            QStringLiteral("Added %1 as a new system.").arg(each.moveFirst ? "Moved" : "InPlace")))
            << recorded.messages[0].second.toStdString();
        // The toolbar is made again with the installed state; the shared library reads the new source.
        EXPECT_TRUE(controller->systemAlreadyInstalled());
        QApplication::processEvents();
        auto* reloaded = window->findChild<QToolBar*>(QStringLiteral("KEDocumentToolbar"));
        ASSERT_NE(reloaded, nullptr);
        QPushButton* installed = nullptr;
        for (QToolBar* bar : window->findChildren<QToolBar*>()) {
            if (bar->isVisibleTo(window)) {
                installed = bar->findChild<QPushButton*>(QStringLiteral("KEToolbarItemInstallSystem"));
            }
        }
        ASSERT_NE(installed, nullptr);
        EXPECT_EQ(installed->text(), "System Already Installed");
        EXPECT_FALSE(installed->isEnabled());
        EXPECT_EQ(installed->width(), 200);
        const auto sources = library_->currentSources();
        ASSERT_TRUE(sources);
        EXPECT_TRUE(std::any_of(sources->begin(), sources->end(), [&](const KEPatchLibrarySourceRef& source) {
            return source->baseURL() == expected;
        }));

        // A second install of the same folder changes nothing and says nothing.
        controller->registerInstalledSystemAtURL(expected);
        EXPECT_EQ(KEPreferences::additionalPatchSources(), std::vector<std::string>{expected.string()});
        EXPECT_EQ(recorded.messages.size(), 1u);
        window->close();
        QApplication::processEvents();
    }
}

TEST_F(SystemWindowTest, AMoveOntoAnExistingFolderOrWithoutAUserFolderChangesNothing) {
    const fs::path bundle = kitBundle();
    KESystemDocument* document = openLoaded(bundle);
    ASSERT_NE(document, nullptr);
    KESystemController* controller = document->systemController();
    Recorded recorded;
    controller->setAlerts(recordInto(recorded));

    // Something of the same name in the user's folder stays as it is.
    fs::create_directories(userPatches() / "Kit.lattix-system");
    std::ofstream(userPatches() / "Kit.lattix-system" / "mine.txt") << "the user's own";
    controller->installSystemByMovingFirst(true);
    ASSERT_EQ(recorded.errors.size(), 1u);
    EXPECT_TRUE(fs::exists(bundle / "info.json"));
    EXPECT_TRUE(fs::exists(userPatches() / "Kit.lattix-system" / "mine.txt"));
    EXPECT_FALSE(fs::exists(userPatches() / "Kit.lattix-system" / "info.json"));
    EXPECT_TRUE(KEPreferences::additionalPatchSources().empty());
    EXPECT_TRUE(recorded.messages.empty());

    // No user folder can be made: the error is shown and nothing moves.
    fs::remove_all(folder_.path() / "data");
    std::ofstream(folder_.path() / "data") << "a file where the data folder should be";
    controller->installSystemByMovingFirst(true);
    EXPECT_EQ(recorded.errors.size(), 2u);
    EXPECT_TRUE(fs::exists(bundle / "info.json"));
    EXPECT_TRUE(KEPreferences::additionalPatchSources().empty());
    EXPECT_FALSE(controller->systemAlreadyInstalled());
}

TEST_F(SystemWindowTest, ASystemCountsAsInstalledByItsOwnPathOrItsPlaceInTheUserFolder) {
    const fs::path bundle = kitBundle();
    KESystemDocument* document = openLoaded(bundle);
    ASSERT_NE(document, nullptr);
    KESystemController* controller = document->systemController();
    const struct {
        std::vector<std::string> sources;
        bool installed;
    } cases[] = {
        {{}, false},
        {{fs::absolute(bundle).string()}, true},
        {{(userPatches() / "Kit.lattix-system").string()}, true},
        {{fs::absolute(bundle).string() + "/"}, false}, // exact strings only
        {{(userPatches() / "Other.lattix-system").string()}, false},
    };
    for (const auto& each : cases) {
        KEPreferences::setAdditionalPatchSources(each.sources);
        EXPECT_EQ(controller->systemAlreadyInstalled(), each.installed) << (each.sources.empty() ? "" : each.sources[0]);
    }
    const KEResult<fs::path> place = controller->patchFolderURLForSystem(*controller->model());
    ASSERT_TRUE(place);
    EXPECT_EQ(place.value(), userPatches() / "Kit.lattix-system");
}

TEST_F(SystemWindowTest, TheInstallPopoverOffersTwoChoicesAndAChoiceClosesIt) {
    const fs::path bundle = kitBundle();
    KESystemDocument* document = openLoaded(bundle);
    ASSERT_NE(document, nullptr);
    document->window()->show();
    KESystemController* controller = document->systemController();
    Recorded recorded;
    controller->setAlerts(recordInto(recorded));

    const std::vector<KEMenuItem> items = controller->installLocationMenuItems();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].title, "Move to User Patches Folder");
    EXPECT_EQ(items[1].title, "Install from Current Location");
    for (const KEMenuItem& item : items) {
        EXPECT_TRUE(item.enabled);
        EXPECT_EQ(item.type, KEMenuItemTypeItem);
    }

    auto* button = document->window()->findChild<QPushButton*>(QStringLiteral("KEToolbarItemInstallSystem"));
    ASSERT_NE(button, nullptr);
    button->click();
    QPointer<KEPopover> first = controller->installLocationPopover();
    ASSERT_TRUE(first);
    // A second click replaces the popover.
    button->click();
    QPointer<KEPopover> second = controller->installLocationPopover();
    ASSERT_TRUE(second);
    EXPECT_NE(first.data(), second.data());
    EXPECT_TRUE(runUntil([&] { return first.isNull(); }));

    // Choosing "Install from Current Location" installs in place and closes the popover.
    KEPopoverMenuController* menu = nullptr;
    for (QObject* child : second->findChildren<QObject*>()) {
        if (auto* found = dynamic_cast<KEPopoverMenuController*>(child)) {
            menu = found;
        }
    }
    ASSERT_NE(menu, nullptr);
    controller->popoverMenuDidSelectItem(*menu, menu->items()[1]);
    EXPECT_EQ(controller->installLocationPopover(), nullptr);
    EXPECT_EQ(KEPreferences::additionalPatchSources(), std::vector<std::string>{fs::absolute(bundle).string()});
    EXPECT_EQ(recorded.messages.size(), 1u);
    EXPECT_TRUE(runUntil([&] { return second.isNull(); }));
}

// A folder for the other side of a move: on another file system when /dev/shm is one.
class OtherFolder {
  public:
    explicit OtherFolder(const fs::path& parent) {
        std::string pattern = (parent / "system-window-move-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ~OtherFolder() {
        std::error_code ignored;
        if (!path_.empty()) {
            fs::remove_all(path_, ignored);
        }
    }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

TEST(KEMoveFolderWithoutReplacing, MovesAFolderWholeWithinAndAcrossFileSystemsAndNeverReplaces) {
    Folder folder;
    OtherFolder shared("/dev/shm");
    const struct {
        const char* what;
        fs::path sourceParent;
    } cases[] = {
        {"same file system", folder.path() / "downloads"},
        {"another file system", shared.path().empty() ? fs::path() : shared.path() / "downloads"},
    };
    for (const auto& each : cases) {
        if (each.sourceParent.empty()) {
            continue; // no second file system here
        }
        SCOPED_TRACE(each.what);
        const fs::path from = each.sourceParent / "Kit.lattix-system";
        fs::create_directories(from / "patches" / "deeper");
        std::ofstream(from / "info.json") << "{}";
        std::ofstream(from / "patches" / "deeper" / "a.lattix") << "a";
        fs::create_symlink("/etc/hostname", from / "patches" / "link.lattix");
        const fs::path to = folder.path() / "user" / each.what / "Kit.lattix-system";
        fs::create_directories(to.parent_path());
        ASSERT_TRUE(KEMoveFolderWithoutReplacing(from, to));
        EXPECT_FALSE(fs::exists(from));
        EXPECT_TRUE(fs::exists(to / "patches" / "deeper" / "a.lattix"));
        // A link stays a link: nothing outside the folder is copied into it.
        EXPECT_TRUE(fs::is_symlink(to / "patches" / "link.lattix"));
        // No temporary copy is left beside the destination.
        EXPECT_EQ(std::distance(fs::directory_iterator(to.parent_path()), fs::directory_iterator()), 1);

        // Back onto an existing item: refused, both left as they were.
        fs::create_directories(from);
        std::ofstream(from / "keep.txt") << "keep";
        EXPECT_FALSE(KEMoveFolderWithoutReplacing(to, from));
        EXPECT_TRUE(fs::exists(from / "keep.txt"));
        EXPECT_FALSE(fs::exists(from / "info.json"));
        EXPECT_TRUE(fs::exists(to / "info.json"));
    }
    // A missing source.
    EXPECT_FALSE(KEMoveFolderWithoutReplacing(folder.path() / "missing", folder.path() / "elsewhere"));
}

} // namespace
