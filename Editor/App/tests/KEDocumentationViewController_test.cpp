#include "KEDocumentationViewController.h"

#include <gtest/gtest.h>

namespace {

using Decision = KEDocumentationViewController::NavigationDecision;

TEST(KEDocumentationViewController, DocsURLsLoadTheirInternalPage) {
    KEDocumentationViewController controller;
    controller.loadURL(QUrl("lattix-docs:///documentation/"));
    EXPECT_EQ(controller.currentInternalURL().toString(), QStringLiteral("lattix-docs-internal:///documentation/"));
    controller.loadURL(QUrl("lattix-docs:///documentation/keyboard-shortcuts.html"));
    EXPECT_EQ(controller.currentInternalURL().toString(),
              QStringLiteral("lattix-docs-internal:///documentation/keyboard-shortcuts.html"));
    // Any other scheme leaves the page shown.
    controller.loadURL(QUrl("https://www.qt.io/"));
    controller.loadURL(QUrl("lattix-legal://licenses"));
    EXPECT_EQ(controller.currentInternalURL().toString(),
              QStringLiteral("lattix-docs-internal:///documentation/keyboard-shortcuts.html"));
}

TEST(KEDocumentationViewController, NewWindowsOpenInTheBrowserOnlyForAllowedHosts) {
    KEDocumentationViewController controller;
    std::vector<QUrl> opened;
    controller.setOpenURLInBrowser([&](const QUrl& url) { opened.push_back(url); });
    controller.decidePolicyForNewWindowAction(QUrl("https://www.gnu.org/licenses/lgpl-3.0.html"));
    controller.decidePolicyForNewWindowAction(QUrl("https://example.com/"));
    controller.decidePolicyForNewWindowAction(QUrl("file:///etc/passwd"));
    controller.decidePolicyForNewWindowAction(QUrl("https://www.gnu.org.example.com/"));
    EXPECT_EQ(opened, (std::vector<QUrl>{QUrl("https://www.gnu.org/licenses/lgpl-3.0.html")}));
}

TEST(KEDocumentationViewController, OnlyTheProgramsPagesLoadInTheWindow) {
    struct Case {
        const char* url;
        bool linkClicked;
        Decision decision;
    };
    const Case cases[] = {
        {"lattix-docs-internal:///documentation/page.html", true, Decision::Load},
        {"lattix-docs-internal:///documentation/", false, Decision::Load},
        {"https://example.com/", true, Decision::OpenInBrowser},
        {"mailto:someone@example.com", true, Decision::OpenInBrowser},
        {"https://example.com/", false, Decision::Ignore},
        {"file:///etc/passwd", true, Decision::Ignore},
        {"javascript:alert(1)", true, Decision::Ignore},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KEDocumentationViewController::decidePolicyForNavigation(QUrl(QString::fromLatin1(c.url)),
                                                                           c.linkClicked),
                  c.decision)
            << c.url;
    }
}

} // namespace
