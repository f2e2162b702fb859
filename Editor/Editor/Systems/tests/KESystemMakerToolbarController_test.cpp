// The publish toolbar: its two items, and the button's click reaching the maker controller while it lives.

#include "Systems/KESystemMakerToolbarController.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QToolBar>

#include <memory>
#include <string>
#include <vector>

namespace {

class RecordingTarget final : public QObject, public KESystemMakerToolbarTarget {
  public:
    void buildClicked(QObject* sender) override { senders.push_back(sender); }
    std::vector<QObject*> senders;
};

TEST(SystemMakerToolbar, AFlexibleSpaceThenThePublishButtonAndNothingElse) {
    KESystemMakerToolbarController controller;
    const std::vector<std::string> expected = {"NSToolbarFlexibleSpaceItem", "KEToolbarItemBuildMaker"};
    EXPECT_EQ(controller.toolbarDefaultItemIdentifiers(), expected);
    EXPECT_EQ(controller.toolbarAllowedItemIdentifiers(), expected);
    for (const char* unknown : {"", "KEToolbarItemShare", "NSToolbarSpaceItem", "keToolbarItemBuildMaker"}) {
        EXPECT_EQ(controller.itemForItemIdentifier(unknown), nullptr) << unknown;
    }

    QToolBar* toolbar = controller.toolbar();
    ASSERT_NE(toolbar, nullptr);
    EXPECT_EQ(controller.toolbar(), toolbar);
    EXPECT_EQ(toolbar->objectName(), QStringLiteral("KEDocumentToolbar"));
    EXPECT_EQ(toolbar->toolButtonStyle(), Qt::ToolButtonIconOnly);
    ASSERT_EQ(toolbar->actions().size(), 2);
    EXPECT_EQ(toolbar->widgetForAction(toolbar->actions()[0])->objectName(),
              QStringLiteral("NSToolbarFlexibleSpaceItem"));
    auto* publish = qobject_cast<QPushButton*>(toolbar->widgetForAction(toolbar->actions()[1]));
    ASSERT_NE(publish, nullptr);
    EXPECT_EQ(publish->text(), QStringLiteral("Publish System"));
    EXPECT_EQ(publish->toolTip(), QStringLiteral("Packages all components into an easily distributable Lattix System package"));
    EXPECT_EQ(publish->minimumSize(), QSize(120, 27));
    EXPECT_EQ(publish->maximumSize(), QSize(120, 27));
}

TEST(SystemMakerToolbar, PublishAsksTheMakerControllerWhileItLives) {
    KESystemMakerToolbarController controller;
    QToolBar* toolbar = controller.toolbar();
    auto* publish = qobject_cast<QPushButton*>(toolbar->widgetForAction(toolbar->actions()[1]));
    ASSERT_NE(publish, nullptr);

    publish->click(); // no maker controller: nothing happens
    auto target = std::make_unique<RecordingTarget>();
    controller.setMakerController(target.get());
    publish->click();
    EXPECT_EQ(target->senders, (std::vector<QObject*>{publish}));

    target.reset();
    EXPECT_EQ(controller.makerController(), nullptr);
    publish->click(); // the controller has gone: nothing is called
}

} // namespace
