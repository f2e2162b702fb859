// The hand-written documentation pages against what they describe.

#include "KEAppDelegate.h"
#include "KEDocumentationURLProtocol.h"
#include "KEDocumentationViewController.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QUrl>

#include <filesystem>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

// The Examples page, as the welcome window opens it, lists every example folder once and no other, each
// with a link that opens the copy of it that the program carries among its resources.
TEST(KEDocumentationPages, TheExamplesPageLinksEveryExampleFolder) {
    const QString page = QStringLiteral(LATTIX_SHARE_DIR "/html") + KEAppDelegate::samplesURL().path();
    QFile file(page);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << page.toStdString();
    const QString html = QString::fromUtf8(file.readAll());
    const QUrl shown = KEDocumentationURLProtocol::documentationURLForPath(KEAppDelegate::samplesURL().path());

    std::multiset<std::string> listed;
    const QRegularExpression item(QStringLiteral("<li><a href=\"([^\"]+)\"><code>([^<]+)</code></a>"));
    for (auto match = item.globalMatch(html); match.hasNext();) {
        const QRegularExpressionMatch next = match.next();
        const std::string name = next.captured(2).toStdString();
        listed.insert(name);
        const QUrl link = shown.resolved(QUrl(next.captured(1)));
        EXPECT_EQ(KEDocumentationViewController::decidePolicyForNavigation(link, true),
                  KEDocumentationViewController::NavigationDecision::OpenExample)
            << name;
        EXPECT_EQ(KEDocumentationViewController::exampleNameOfURL(link).value_or(QString()).toStdString(), name);
        EXPECT_TRUE(fs::is_regular_file(fs::path(LATTIX_SHARE_DIR) / "examples" / name / "graph")) << name;
    }
    std::multiset<std::string> examples;
    for (const fs::directory_entry& entry : fs::directory_iterator(KELVO_EXAMPLES_DIR)) {
        if (fs::exists(entry.path() / "graph")) {
            examples.insert(entry.path().filename().string());
        }
    }
    ASSERT_FALSE(examples.empty());
    EXPECT_EQ(listed, examples);
}

} // namespace
