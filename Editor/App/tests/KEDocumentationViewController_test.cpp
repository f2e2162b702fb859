#include "KEDocumentationViewController.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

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
        {"lattix-docs-internal:///documentation/examples/tap_button", true, Decision::OpenExample},
        {"lattix-docs-internal:///documentation/examples/tap_button", false, Decision::Ignore},
        {"lattix-docs-internal:///documentation/examples/", true, Decision::Load},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KEDocumentationViewController::decidePolicyForNavigation(QUrl(QString::fromLatin1(c.url)),
                                                                           c.linkClicked),
                  c.decision)
            << c.url;
    }
}

// A link of the Examples page names one example folder; nothing else opens a document.
TEST(KEDocumentationViewController, OnlyAPlainExampleNameOpensAnExample) {
    const std::pair<const char*, std::optional<QString>> cases[] = {
        {"lattix-docs-internal:///documentation/examples/tap_button", QStringLiteral("tap_button")},
        {"lattix-docs-internal:///documentation/examples/layer-geometry2/", QStringLiteral("layer-geometry2")},
        {"lattix-docs-internal:///documentation/examples/../graph", std::nullopt},
        {"lattix-docs-internal:///documentation/examples/%2E%2E", std::nullopt},
        {"lattix-docs-internal:///documentation/examples/a/b", std::nullopt},
        {"lattix-docs-internal:///documentation/examples/a%2Fb", std::nullopt},
        {"lattix-docs-internal:///documentation/examples/tap_button?x=1", std::nullopt},
        {"lattix-docs-internal://host/examples/tap_button", std::nullopt},
        {"lattix-docs-internal:///documentation/examples.html", std::nullopt},
        {"lattix-docs-internal:///examples/tap_button", std::nullopt},
        {"https://example.com/examples/tap_button", std::nullopt},
    };
    for (const auto& [url, name] : cases) {
        EXPECT_EQ(KEDocumentationViewController::exampleNameOfURL(QUrl(QString::fromLatin1(url))), name) << url;
    }
    KEDocumentationViewController controller;
    std::vector<QString> opened;
    // No opener yet: nothing happens.
    controller.openExample(QUrl("lattix-docs-internal:///documentation/examples/spring"));
    controller.setOpenExample([&](const QString& name) { opened.push_back(name); });
    controller.openExample(QUrl("lattix-docs-internal:///documentation/examples/spring"));
    controller.openExample(QUrl("lattix-docs-internal:///documentation/examples/../spring"));
    EXPECT_EQ(opened, std::vector<QString>{QStringLiteral("spring")});
}

} // namespace
