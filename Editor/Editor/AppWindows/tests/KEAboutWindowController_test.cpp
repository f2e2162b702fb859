#include "AppWindows/KEAboutWindowController.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTextBrowser>

namespace {

namespace fs = std::filesystem;

void write(const QTemporaryDir& folder, const char* name, const QByteArray& contents) {
    QFile file(folder.filePath(QString::fromLatin1(name)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
}

TEST(KEAboutWindowController, ShowsCreditsAndTheLicencesLink) {
    QTemporaryDir folder;
    write(folder, "Credits.html", "<p>Made by us</p>");
    KEAboutWindowController controller(folder.path().toStdString());
    QWidget* window = controller.window();
    EXPECT_EQ(window->size(), QSize(400, 600));
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    auto* credits = window->findChild<QTextBrowser*>("aboutCredits");
    ASSERT_NE(credits, nullptr);
    EXPECT_TRUE(credits->toPlainText().contains("Made by us"));
    EXPECT_EQ(credits->textInteractionFlags(), Qt::NoTextInteraction);
    const QString footer = window->findChild<QLabel*>("aboutFooter")->text();
    EXPECT_TRUE(footer.contains("href=\"lattix-legal://licenses\""));
    EXPECT_TRUE(footer.contains("View 3rd party licenses"));
    EXPECT_TRUE(footer.contains("text-decoration: none"));
    EXPECT_EQ(controller.window(), window);
}

TEST(KEAboutWindowController, MissingCreditsLeaveTheirPlaceEmpty) {
    QTemporaryDir folder;
    KEAboutWindowController controller(folder.path().toStdString());
    EXPECT_EQ(controller.window()->findChild<QTextBrowser*>("aboutCredits"), nullptr);
    EXPECT_NE(controller.window()->findChild<QLabel*>("aboutFooter"), nullptr);
}

TEST(KELicensesWindowController, ShowsTheLicencesOrNothing) {
    QTemporaryDir folder;
    KELicensesWindowController missing(folder.path().toStdString());
    EXPECT_EQ(missing.window(), nullptr);
    missing.showWindow();

    write(folder, "Licenses.html", "<h1>Qt</h1><p>LGPL</p>");
    KELicensesWindowController controller(folder.path().toStdString());
    QWidget* window = controller.window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->size(), QSize(800, 600));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Lattix Loft Licenses"));
    EXPECT_TRUE(window->findChild<QTextBrowser*>("licensesText")->toPlainText().contains("LGPL"));
}

} // namespace
