// The hand-written documentation pages against what they describe.

#include "KEAppDelegate.h"
#include "KEDocumentationURLProtocol.h"
#include "KEDocumentationViewController.h"

#include "Engine/builtin_registration.h"
#include "Engine/evaluator/builtin_registry.h"
#include "Engine/id_generator.h"

#include "Base/type_names.h"

#include "tree_paths.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The Examples page, as the welcome window opens it, lists every example folder once and no other, each
// with a link that opens the copy of it that the program carries among its resources.
TEST(KEDocumentationPages, TheExamplesPageLinksEveryExampleFolder) {
    const QString page =
        QString::fromStdString((kelvo::testing::builtPath(LATTIX_SHARE_DIR) / "html").string()) +
        KEAppDelegate::samplesURL().path();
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
        EXPECT_TRUE(
            fs::is_regular_file(kelvo::testing::builtPath(LATTIX_SHARE_DIR) / "examples" / name / "graph"))
            << name;
    }
    std::multiset<std::string> examples;
    for (const fs::directory_entry& entry :
         fs::directory_iterator(kelvo::testing::sourcePath(KELVO_EXAMPLES_DIR))) {
        if (fs::exists(entry.path() / "graph")) {
            examples.insert(entry.path().filename().string());
        }
    }
    ASSERT_FALSE(examples.empty());
    EXPECT_EQ(listed, examples);
}

// The visible ports of a record, by name.
std::vector<std::string> shownPorts(const kelvo::engine::Array<kelvo::engine::Port>& ports) {
    std::vector<std::string> names;
    for (const kelvo::engine::Port& port : ports) {
        const auto hidden = port.editorData.find("hidden");
        if (hidden == port.editorData.end() || hidden->second.asInteger() == 0) {
            // Unnamed, it is called after its type.
            names.push_back(port.name.empty() ? kelvo::engine::portNameForTypeInfo(port.typeInfo, false)
                                              : port.name);
        }
    }
    return names;
}

std::vector<std::string> listedUnder(const QString& html, const QString& heading) {
    std::vector<std::string> names;
    const QRegularExpression section(
        QStringLiteral("<h2>%1</h2>\n(?:<ul>\n(.*?)</ul>|<p>None.</p>)").arg(heading),
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch found = section.match(html);
    if (!found.hasMatch()) {
        return {"(no " + heading.toStdString() + " section)"};
    }
    const QRegularExpression item(QStringLiteral("<li>([^<]*)</li>"));
    for (auto items = item.globalMatch(found.captured(1)); items.hasNext();) {
        names.push_back(items.next().captured(1).toStdString());
    }
    return names;
}

// Every builtin patch's page is titled with the name the patch shows and lists the inputs and outputs a
// node of it shows; a port its description names in bold is one of them.
TEST(KEDocumentationPages, EachPatchPageNamesThePatchAndItsPorts) {
    kelvo::engine::BuiltinRegistry registry;
    kelvo::engine::UuidIdGenerator identifiers;
    kelvo::engine::registerBuiltinKinds(registry, identifiers);
    std::map<std::string, const kelvo::engine::Patch*> records;
    for (const kelvo::engine::Patch& record : registry.prototypePatches()) {
        records.emplace(record.prototype, &record);
    }
    const fs::path folder =
        kelvo::testing::builtPath(LATTIX_SHARE_DIR) / "html" / "documentation" / "patches";
    int pages = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const std::string prototype = entry.path().stem().string();
        const auto record = records.find(prototype);
        if (record == records.end()) {
            continue; // the index
        }
        SCOPED_TRACE(prototype);
        ++pages;
        QFile file(QString::fromStdString(entry.path().string()));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(file.readAll());
        const QString name = QString::fromStdString(record->second->name).toHtmlEscaped();
        EXPECT_TRUE(html.contains("<title>" + name + "</title>")) << record->second->name;
        EXPECT_TRUE(html.contains("<h1>" + name + "</h1>")) << record->second->name;
        const std::vector<std::string> inputs = shownPorts(record->second->inputs);
        const std::vector<std::string> outputs = shownPorts(record->second->outputs);
        std::vector<std::string> escapedInputs, escapedOutputs;
        for (const std::string& port : inputs) {
            escapedInputs.push_back(QString::fromStdString(port).toHtmlEscaped().toStdString());
        }
        for (const std::string& port : outputs) {
            escapedOutputs.push_back(QString::fromStdString(port).toHtmlEscaped().toStdString());
        }
        EXPECT_EQ(listedUnder(html, QStringLiteral("Inputs")), escapedInputs);
        EXPECT_EQ(listedUnder(html, QStringLiteral("Outputs")), escapedOutputs);
        const QRegularExpression strong(QStringLiteral("<strong>([^<]+)</strong>"));
        for (auto named = strong.globalMatch(html); named.hasNext();) {
            const std::string port = named.next().captured(1).toStdString();
            const bool shown =
                std::find(escapedInputs.begin(), escapedInputs.end(), port) != escapedInputs.end() ||
                std::find(escapedOutputs.begin(), escapedOutputs.end(), port) != escapedOutputs.end();
            EXPECT_TRUE(shown) << "the description names **" << port << "**, which the patch does not show";
        }
    }
    EXPECT_GT(pages, 0);
    const auto counter = records.find("builtin.counter");
    ASSERT_NE(counter, records.end());
    EXPECT_EQ(counter->second->name, "Counter");
    EXPECT_TRUE(fs::exists(folder / "builtin.counter.html"));
}

// Every patch page is titled by a name a user reads, never by the kind's identifier, registered or not.
TEST(KEDocumentationPages, NoPatchPageIsTitledByItsIdentifier) {
    const fs::path folder =
        kelvo::testing::builtPath(LATTIX_SHARE_DIR) / "html" / "documentation" / "patches";
    const QRegularExpression title(QStringLiteral("<title>([^<]*)</title>"));
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        SCOPED_TRACE(entry.path().filename().string());
        QFile file(QString::fromStdString(entry.path().string()));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString named = title.match(QString::fromUtf8(file.readAll())).captured(1);
        EXPECT_FALSE(named.isEmpty());
        EXPECT_FALSE(named.contains(QStringLiteral("builtin."))) << named.toStdString();
    }
    EXPECT_TRUE(fs::exists(folder / "builtin.layer.roundRect.html"));
}

} // namespace
