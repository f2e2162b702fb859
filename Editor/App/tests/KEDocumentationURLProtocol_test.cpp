#include "KEDocumentationURLProtocol.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

class DocumentationSchemeTest : public testing::Test {
  protected:
    void SetUp() override {
        root_ = fs::path(folder_.path().toStdString());
        html_ = root_ / "html";
        write(html_ / "documentation" / "index.html", "<h1>Start</h1>");
        write(html_ / "documentation" / "page.html", "<p>page</p>");
        write(html_ / "documentation" / "style.css", "body {}");
        write(html_ / "documentation" / "picture.png", "\x89PNG");
        write(html_ / "documentation" / "data.unknownkind", "x");
        write(root_ / "secret.txt", "secret");
        fs::create_directories(html_ / "documentation" / "empty");
        fs::create_symlink(root_ / "secret.txt", html_ / "documentation" / "out.html");
        fs::create_symlink(root_, html_ / "documentation" / "outside");
        fs::create_symlink(html_ / "documentation" / "page.html", html_ / "documentation" / "inside.html");
    }
    static void write(const fs::path& file, const std::string& contents) {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << contents;
    }
    QTemporaryDir folder_;
    fs::path root_;
    fs::path html_;
};

TEST_F(DocumentationSchemeTest, InternalURLsAreTheDocsPathsBehindTheScheme) {
    EXPECT_EQ(KEDocumentationURLProtocol::documentationURLForPath("/documentation/").toString(),
              QStringLiteral("lattix-docs-internal:///documentation/"));
    EXPECT_EQ(KEDocumentationURLProtocol::documentationURL().toString(),
              QStringLiteral("lattix-docs-internal://documentation/"));
    EXPECT_TRUE(KEDocumentationURLProtocol::canInitWithRequest(QUrl("lattix-docs-internal:///documentation/")));
    EXPECT_FALSE(KEDocumentationURLProtocol::canInitWithRequest(QUrl("lattix-docs:///documentation/")));
    EXPECT_FALSE(KEDocumentationURLProtocol::canInitWithRequest(QUrl("file:///documentation/")));
}

TEST_F(DocumentationSchemeTest, PathsMapToFilesInsideTheFolder) {
    const KEDocumentationURLProtocol protocol(html_);
    const fs::path docs = fs::canonical(html_ / "documentation");
    struct Case {
        const char* url;
        std::optional<fs::path> file;
    };
    const Case cases[] = {
        {"lattix-docs-internal:///documentation/", docs / "index.html"},
        {"lattix-docs-internal:///documentation", docs / "index.html"},
        {"lattix-docs-internal:///documentation/page.html", docs / "page.html"},
        {"lattix-docs-internal:///documentation/./page.html", docs / "page.html"},
        {"lattix-docs-internal:///documentation/inside.html", docs / "page.html"},
        {"lattix-docs-internal:///documentation/missing.html", std::nullopt},
        {"lattix-docs-internal:///documentation/empty/", std::nullopt},
        {"lattix-docs-internal:///documentation/../../secret.txt", std::nullopt},
        {"lattix-docs-internal:///documentation/%2E%2E/%2E%2E/secret.txt", std::nullopt},
        {"lattix-docs-internal:///documentation/out.html", std::nullopt},
        {"lattix-docs-internal:///documentation/outside/secret.txt", std::nullopt},
        {"lattix-docs:///documentation/page.html", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(protocol.fileURLForRequest(QUrl(QString::fromLatin1(c.url))), c.file) << c.url;
    }
}

TEST_F(DocumentationSchemeTest, PagesComeWithTheirMIMEType) {
    const KEDocumentationURLProtocol protocol(html_);
    struct Case {
        const char* path;
        const char* mimeType;
    };
    const Case cases[] = {{"/documentation/", "text/html"},
                          {"/documentation/style.css", "text/css"},
                          {"/documentation/picture.png", "image/png"},
                          {"/documentation/data.unknownkind", "application/octet-stream"}};
    for (const Case& c : cases) {
        const auto loaded = protocol.loadPath(QString::fromLatin1(c.path));
        ASSERT_TRUE(std::holds_alternative<KEDocumentationResponse>(loaded)) << c.path;
        EXPECT_EQ(std::get<KEDocumentationResponse>(loaded).mimeType, QString::fromLatin1(c.mimeType)) << c.path;
    }
    const auto index = protocol.startLoading(QUrl("lattix-docs-internal:///documentation/"));
    EXPECT_EQ(std::get<KEDocumentationResponse>(index).data, QByteArray("<h1>Start</h1>"));
}

TEST_F(DocumentationSchemeTest, MissingPagesFailWithCodeMinusOne) {
    const KEDocumentationURLProtocol protocol(html_);
    for (const char* url : {"lattix-docs-internal:///documentation/missing.html",
                            "lattix-docs-internal:///documentation/../../secret.txt"}) {
        const auto loaded = protocol.startLoading(QUrl(QString::fromLatin1(url)));
        ASSERT_TRUE(std::holds_alternative<KEDocumentationLoadError>(loaded)) << url;
        EXPECT_EQ(std::get<KEDocumentationLoadError>(loaded).code, -1) << url;
    }
    const KEDocumentationURLProtocol withoutFolder(root_ / "nothing");
    EXPECT_TRUE(std::holds_alternative<KEDocumentationLoadError>(withoutFolder.loadPath("/documentation/")));
}

} // namespace
