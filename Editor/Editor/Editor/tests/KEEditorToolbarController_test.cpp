// The editor toolbar: its items in order, the adaptive spacer that follows the divider less the items
// before it, the arrangement while the layer panel is collapsed, the system maker's button, the buttons'
// calls into the editor, and the help links that open only allowed hosts.

#include "Editor/KEEditorToolbarController.h"

#include "SharedViews/KEShareToolbarItem.h"
#include "Viewer/KEDevicePickerController.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <string>
#include <vector>

namespace {

using Ids = std::vector<std::string>;
const std::string kFlex = KEEditorToolbarController::kFlexibleSpace;

class Editor final : public KEEditorControllerToolbarInterface {
  public:
    KESplitViewController* splitViewController() const override { return nullptr; }
    KEDevicePickerController* devicePickerController() override { return &picker; }
    void editorToolbarExportToDeviceClicked(QWidget*) override { calls.push_back("export"); }
    void editorToolbarNativeShareClicked(QWidget*) override { calls.push_back("share"); }
    bool isPartOfSystemMaker() const override { return systemMaker; }
    void editorToolbarOpenSystemMakerClicked(QWidget*) override { calls.push_back("systemMaker"); }
    void showLayerPicker(QWidget*) override { calls.push_back("newLayer"); }

    KEDevicePickerController picker;
    bool systemMaker = false;
    std::vector<std::string> calls;
};

const Ids kRegular{"KEToolbarItemDevicePicker", "KEToolbarItemDeviceUSB", "KEToolbarItemAdaptiveSpacer",
                   "KEToolbarItemLayerPicker",  kFlex,                    "KEToolbarItemShare",
                   "KEToolbarItemHelp"};
const Ids kCollapsed{"KEToolbarItemDevicePicker", "KEToolbarItemDeviceUSB", kFlex, "KEToolbarItemLayerPicker",
                     "KEToolbarItemShare", "KEToolbarItemHelp"};

} // namespace

TEST(KEEditorToolbarController, TheItemsOfARegularDocument) {
    Editor editor;
    KEEditorToolbarController toolbar(editor);
    EXPECT_EQ(toolbar.itemIdentifiers(), kRegular);
    EXPECT_EQ(toolbar.defaultItemIdentifiers(), kRegular);
    EXPECT_EQ(toolbar.toolbar()->objectName(), QStringLiteral("KEDocumentToolbar"));
    EXPECT_EQ(toolbar.itemView("KEToolbarItemDevicePicker")->size(), QSize(140, 27));
    EXPECT_EQ(toolbar.itemView("KEToolbarItemDeviceUSB")->size(), QSize(41, 27));
    EXPECT_EQ(toolbar.itemView("KEToolbarItemLayerPicker")->size(), QSize(44, 27));
    EXPECT_EQ(toolbar.itemView("KEToolbarItemLayerPicker")->toolTip(), QStringLiteral("New Layer"));
    // The device picker's menu is on the toolbar's button.
    EXPECT_NE(static_cast<QToolButton*>(toolbar.itemView("KEToolbarItemDevicePicker"))->menu(), nullptr);
}

TEST(KEEditorToolbarController, TheSpacerReachesTheLayerPanel) {
    Editor editor;
    KEEditorToolbarController toolbar(editor);
    // A split view 1200 wide with the layer panel 380 wide: 75 + (140 + 12) + (41 + 12) = 280 before it.
    toolbar.setDividerPosition(820, false);
    EXPECT_EQ(toolbar.widthOfItemsUpToAdaptiveSpacer(), 280.0);
    EXPECT_EQ(toolbar.spacerItem()->xOffset(), 280.0);
    EXPECT_EQ(toolbar.spacerItem()->dividerWidth(), 540.0);
    EXPECT_EQ(toolbar.spacerItem()->width(), 540);
    // Reporting the same position again changes nothing; a divider left of the offset gives no width.
    toolbar.setDividerPosition(820, false);
    EXPECT_EQ(toolbar.spacerItem()->width(), 540);
    toolbar.setDividerPosition(200, false);
    EXPECT_EQ(toolbar.spacerItem()->dividerWidth(), 0.0);
    EXPECT_EQ(toolbar.spacerItem()->width(), 0);
}

TEST(KEEditorToolbarController, ACollapsedLayerPanelTradesTheSpacerForAFlexibleSpace) {
    Editor editor;
    KEEditorToolbarController toolbar(editor);
    toolbar.setDividerPosition(820, true);
    EXPECT_EQ(toolbar.itemIdentifiers(), kCollapsed);
    toolbar.setDividerPosition(820, true);
    EXPECT_EQ(toolbar.itemIdentifiers(), kCollapsed);
    toolbar.setDividerPosition(820, false);
    EXPECT_EQ(toolbar.itemIdentifiers(), kRegular);
    EXPECT_EQ(toolbar.spacerItem()->width(), 540);
    // The toolbar holds exactly its items' actions after the round trip, after its leading inset.
    EXPECT_EQ(toolbar.toolbar()->actions().size(), static_cast<qsizetype>(kRegular.size() + 1));
}

TEST(KEEditorToolbarController, ASystemMakersDocumentShowsItsButtonInBothArrangements) {
    Editor editor;
    editor.systemMaker = true;
    KEEditorToolbarController toolbar(editor);
    Ids expanded = kRegular;
    expanded.insert(expanded.begin() + 3, "KEToolbarItemSystemMaker");
    EXPECT_EQ(toolbar.itemIdentifiers(), expanded);
    toolbar.setDividerPosition(820, true);
    Ids collapsed = kCollapsed;
    collapsed.insert(collapsed.begin() + 3, "KEToolbarItemSystemMaker");
    EXPECT_EQ(toolbar.itemIdentifiers(), collapsed);
}

TEST(KEEditorToolbarController, TheButtonsCallTheEditor) {
    Editor editor;
    editor.systemMaker = true;
    KEEditorToolbarController toolbar(editor);
    // The export item is the share item, whose spinner may stand in for its button; the button is clicked.
    auto* exportItem = dynamic_cast<KEShareToolbarItem*>(toolbar.itemView("KEToolbarItemDeviceUSB"));
    ASSERT_NE(exportItem, nullptr);
    ASSERT_NE(qobject_cast<QToolButton*>(exportItem->view()), nullptr);
    EXPECT_EQ(exportItem->itemSize(), exportItem->view()->size());
    for (QWidget* button : {exportItem->view(), toolbar.itemView("KEToolbarItemLayerPicker"),
                            toolbar.itemView("KEToolbarItemShare"), toolbar.itemView("KEToolbarItemSystemMaker")}) {
        QTest::mouseClick(button, Qt::LeftButton);
    }
    EXPECT_EQ(editor.calls, (std::vector<std::string>{"export", "newLayer", "share", "systemMaker"}));
}

TEST(KEEditorToolbarController, HelpLinksOpenOnlyAllowedHosts) {
    std::vector<QUrl> opened;
    KEEditorToolbarHooks help;
    help.hostIsWhitelisted = [](const QUrl& url) { return url.host() == QStringLiteral("allowed.example"); };
    help.openURL = [&](const QUrl& url) { opened.push_back(url); };
    KEEditorToolbarHooks::install(help);
    KEEditorToolbarController::linkClicked(QUrl(QStringLiteral("https://allowed.example/group")));
    KEEditorToolbarController::linkClicked(QUrl(QStringLiteral("https://other.example/group")));
    KEEditorToolbarController::linkClicked(QUrl(QStringLiteral("not a url")));
    KEEditorToolbarController::linkClicked(QUrl());
    KEEditorToolbarHooks::install({});
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.front(), QUrl(QStringLiteral("https://allowed.example/group")));
}
