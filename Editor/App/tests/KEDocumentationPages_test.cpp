// The hand-written documentation pages against what they describe.

#include "KEAppDelegate.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QString>

#include <filesystem>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

// The Examples page, as the welcome window opens it, lists every example folder once and no other.
TEST(KEDocumentationPages, TheExamplesPageListsEveryExampleFolder) {
    const QString page = QStringLiteral(LATTIX_SHARE_DIR "/html") + KEAppDelegate::samplesURL().path();
    QFile file(page);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << page.toStdString();
    const QString html = QString::fromUtf8(file.readAll());

    std::multiset<std::string> listed;
    const QRegularExpression item(QStringLiteral("<li><code>([^<]+)</code>"));
    for (auto match = item.globalMatch(html); match.hasNext();) {
        listed.insert(match.next().captured(1).toStdString());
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
