#include "Editor/KEApplicationServer.h"

#include "Document/tests/KEDocumentTestSupport.h"

#include <gtest/gtest.h>

#include <QLocalServer>

#include <atomic>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

TEST(KEApplicationServer, MessagesAreListsOfAbsolutePaths) {
    struct Case {
        QByteArray message;
        std::optional<std::vector<fs::path>> paths;
    };
    const Case cases[] = {
        {R"(["/a/One.lattix","/b/Two.kelvo"])", std::vector<fs::path>{"/a/One.lattix", "/b/Two.kelvo"}},
        {"[]", std::vector<fs::path>{}},
        {R"(["relative.lattix"])", std::nullopt},
        {R"(["lattix-docs:///documentation/","lattix-legal://licenses"])",
         std::vector<fs::path>{"lattix-docs:///documentation/", "lattix-legal://licenses"}},
        {R"(["https://example.com/"])", std::nullopt},
        // A name that is not UTF-8 comes as a file: URL of its bytes; only a local absolute one is taken.
        {R"(["file:///a/caf%E9%20%FF.lattix"])",
         std::vector<fs::path>{std::string("/a/caf\xE9 \xFF.lattix")}},
        {R"(["file://host/a.lattix"])", std::nullopt},
        {R"(["file:///a/b%00.lattix"])", std::nullopt},
        {R"(["/a", 3])", std::nullopt},
        {R"({"paths":[]})", std::nullopt},
        {"not json", std::nullopt},
        {QByteArray(KEApplicationServer::kMaximumMessageBytes + 1, ' '), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KEApplicationServer::parseMessage(c.message), c.paths) << c.message.left(40).toStdString();
    }
    QByteArray many = "[";
    for (std::size_t i = 0; i <= KEApplicationServer::kMaximumPaths; ++i) {
        many += (i ? ",\"/x\"" : "\"/x\"");
    }
    EXPECT_FALSE(KEApplicationServer::parseMessage(many + "]"));
}

TEST(KEApplicationServer, ASecondLaunchHandsItsFilesToTheRunningOne) {
    kedocumenttest::TemporaryFolder folder;
    const QString name = QString::fromStdString((folder.path() / "editor.socket").string());
    std::vector<fs::path> received;
    KEApplicationServer server([&](const std::vector<fs::path>& paths) { received = paths; });
    ASSERT_TRUE(server.listen(name));
    // A second server on the same name finds the first one answering.
    KEApplicationServer second([](const auto&) {});
    EXPECT_FALSE(second.listen(name));

    std::atomic<int> handedOff{-1};
    std::thread launch([&] {
        handedOff = KEApplicationServer::handOff(name, {"/a/One.lattix", "lattix-docs:///documentation/",
                                                        std::string("/a/caf\xE9 \xFF%.lattix")})
                        ? 1
                        : 0;
    });
    EXPECT_TRUE(kedocumenttest::runUntil([&] { return handedOff >= 0; }));
    launch.join();
    EXPECT_EQ(handedOff, 1);
    EXPECT_EQ(received, (std::vector<fs::path>{"/a/One.lattix", "lattix-docs:///documentation/",
                                               std::string("/a/caf\xE9 \xFF%.lattix")}));
}

TEST(KEApplicationServer, NoEditorListeningMeansNoHandOffAndAStaleSocketIsTakenOver) {
    kedocumenttest::TemporaryFolder folder;
    const QString name = QString::fromStdString((folder.path() / "editor.socket").string());
    EXPECT_FALSE(KEApplicationServer::handOff(name, {"/a.lattix"}));
    // A file left where the socket goes.
    std::ofstream((folder.path() / "editor.socket").string()) << "";
    KEApplicationServer server([](const auto&) {});
    EXPECT_TRUE(server.listen(name));
}

} // namespace
