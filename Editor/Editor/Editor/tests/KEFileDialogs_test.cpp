#include "EditorSurface/KEFileDialogs.h"

#include "Document/tests/KEDocumentTestSupport.h"

#include "Docstore/KDocument.h"
#include "private_home.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QTimer>

#include <fstream>
#include <optional>

namespace fs = std::filesystem;

namespace {

TEST(KEFileDialogs, PackagesAreFoldersWithAPackageExtension) {
    kedocumenttest::TemporaryFolder folder;
    fs::create_directories(folder.path() / "Proto.kelvo");
    fs::create_directories(folder.path() / "Canvas.canvas-kelvo");
    fs::create_directories(folder.path() / "Plain");
    std::ofstream(folder.path() / "File.kelvo") << "a file, not a package";
    const std::pair<fs::path, bool> cases[] = {
        {folder.path() / "Proto.kelvo", true},         {folder.path() / "Proto.kelvo/", true},
        {folder.path() / "Canvas.canvas-kelvo", true}, {folder.path() / "Plain", false},
        {folder.path() / "File.kelvo", false},         {folder.path() / "Missing.kelvo", false},
    };
    for (const auto& [path, package] : cases) {
        EXPECT_EQ(KEIsDocumentPackage(path), package) << path;
    }
}

TEST(KEFileDialogs, FoldersOfOtherRegisteredExtensionsArePackagesOnlyWhenAsked) {
    kedocumenttest::TemporaryFolder folder;
    fs::create_directories(folder.path() / "Kit.lattix-system");
    fs::create_directories(folder.path() / "Kit.other");
    std::ofstream(folder.path() / "File.lattix-system") << "a file, not a package";
    const std::vector<std::string> others{"lattix-system", "lattix-system-maker"};
    const std::tuple<fs::path, bool, bool> cases[] = {
        // path, with the other extensions, without them
        {folder.path() / "Kit.lattix-system", true, false},
        {folder.path() / "Kit.lattix-system/", true, false},
        {folder.path() / "Kit.other", false, false},
        {folder.path() / "File.lattix-system", false, false},
        {folder.path() / "Missing.lattix-system-maker", false, false},
        {folder.path() / "Kit.lattix-system" / ".." / "Kit.lattix-system", true, false},
    };
    for (const auto& [path, withOthers, without] : cases) {
        EXPECT_EQ(KEIsDocumentPackage(path, others), withOthers) << path;
        EXPECT_EQ(KEIsDocumentPackage(path), without) << path;
    }
}

TEST(KEFileDialogs, CompositionFoldersAreFoldersHoldingAGraph) {
    kedocumenttest::TemporaryFolder folder;
    fs::create_directories(folder.path() / "example");
    std::ofstream(folder.path() / "example" / "graph") << "graph";
    fs::create_directories(folder.path() / "Proto.kelvo");
    std::ofstream(folder.path() / "Proto.kelvo" / "graph") << "graph";
    fs::create_directories(folder.path() / "Plain");
    fs::create_directories(folder.path() / "Folder graph" / "graph");
    const std::pair<fs::path, bool> cases[] = {
        {folder.path() / "example", true},
        {folder.path() / "example/", true},
        {folder.path() / "example" / "graph", false},
        {folder.path() / "Proto.kelvo", false}, // a package, not a bare folder
        {folder.path() / "Plain", false},
        {folder.path() / "Folder graph", false}, // its "graph" is a folder
        {folder.path() / "Missing", false},
    };
    for (const auto& [path, composition] : cases) {
        EXPECT_EQ(KEIsCompositionFolder(path), composition) << path;
    }
}

TEST(KEFileDialogs, TheSaveDialogStartsBesideTheFileOrElseBesideTheDocumentsSystemMaker) {
    KEForgetDialogChoice();
    kedocumenttest::TemporaryFolder folder;
    const fs::path kit = folder.path() / "Kit";
    const fs::path maker = kit / "Buttons.lattix-system-maker";
    fs::create_directories(maker);
    const fs::path saved = folder.path() / "Elsewhere" / "Saved.lattix";
    fs::create_directories(saved.parent_path());
    ASSERT_TRUE(kedocumenttest::saveExampleAs("counter_toggle", saved, KDocumentTypeZipComposition, folder.path()));
    const struct {
        const char* name;
        std::optional<fs::path> file;
        std::optional<fs::path> maker;
        fs::path expected;
    } cases[] = {
        {"untitled, no maker", std::nullopt, std::nullopt, KEDefaultDialogFolder()},
        {"untitled, linked to a maker", std::nullopt, maker, kit},
        {"untitled, maker spelt with a trailing separator", std::nullopt, maker / "", kit},
        {"saved, no maker", saved, std::nullopt, saved.parent_path()},
        {"saved, linked to a maker elsewhere", saved, maker, saved.parent_path()},
    };
    for (const auto& each : cases) {
        const std::shared_ptr<KEDocument> document = kedocumenttest::makeDocument(folder.path());
        ASSERT_TRUE(document);
        if (each.file) {
            ASSERT_TRUE(kedocumenttest::openAndWait(*document, *each.file)) << each.name;
        }
        if (each.maker) {
            document->setSystemMakerURL(*each.maker);
        }
        EXPECT_EQ(KESaveDialogFolder(*document), each.expected) << each.name;
        document->close();
    }
}

// Opens the dialog on `folder`, selects `name` and presses Open; what the dialog answers.
std::vector<fs::path> chooseInOpenDialog(const fs::path& folder, const QString& name,
                                         const std::vector<std::string>& otherExtensions) {
    QTimer::singleShot(0, [&folder, name] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            dialog->setDirectory(QString::fromStdString(folder.string()));
            dialog->selectFile(name);
            QMetaObject::invokeMethod(dialog, "accept");
        }
    });
    // Whatever happens, the dialog does not stay open.
    QTimer::singleShot(2000, [] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            dialog->reject();
        }
    });
    return KEChooseDocumentsToOpen(nullptr, otherExtensions);
}

TEST(KEFileDialogs, OpeningAPackageInTheOpenDialogChoosesIt) {
    const struct {
        const char* name;
        std::vector<std::string> otherExtensions;
    } cases[] = {
        {"Proto.kelvo", {}},
        {"Kit.lattix-system", {"lattix-system"}},
    };
    for (const auto& each : cases) {
        kedocumenttest::TemporaryFolder folder;
        const fs::path package = folder.path() / each.name;
        fs::create_directories(package / "patches");
        EXPECT_EQ(chooseInOpenDialog(folder.path(), QString::fromLatin1(each.name), each.otherExtensions),
                  std::vector<fs::path>{package})
            << each.name;
    }
}

// An example's folder opens as the composition it holds, whether the folder or its "graph" is chosen; a
// plain folder is still entered.
TEST(KEFileDialogs, TheOpenDialogChoosesACompositionFolder) {
    kedocumenttest::TemporaryFolder folder;
    const fs::path example = folder.path() / "tap_button";
    fs::create_directories(example / "resources");
    std::ofstream(example / "graph") << "graph";
    fs::create_directories(folder.path() / "Plain");
    const struct {
        fs::path in;
        QString name;
        std::vector<fs::path> chosen;
    } cases[] = {
        {folder.path(), QStringLiteral("tap_button"), {example}},
        {example, QStringLiteral("graph"), {example}},
        {folder.path(), QStringLiteral("Plain"), {}},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(chooseInOpenDialog(each.in, each.name, {}), each.chosen) << each.name.toStdString();
    }
}

// The folder the save dialog of `document` shows when it opens (it is cancelled at once).
std::optional<fs::path> saveDialogFolder(KEDocument& document) {
    std::optional<fs::path> shown;
    QTimer::singleShot(0, [&shown] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            shown = dialog->directory().absolutePath().toStdString();
            dialog->reject();
        }
    });
    QTimer::singleShot(2000, [] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            dialog->reject();
        }
    });
    EXPECT_FALSE(KEChooseSaveDestination(nullptr, document, KESaveOperation::SaveAs));
    return shown;
}

TEST(KEFileDialogs, ANewCompositionIsSavedFromTheLastFolderUsedElseTheDocumentsFolderNeverTheWorkingFolder) {
    KEForgetDialogChoice();
    const kelvo::testing::ScopedUserHome user;
    kedocumenttest::TemporaryFolder folder;
    const std::shared_ptr<KEDocument> untitled = kedocumenttest::makeDocument(folder.path());
    ASSERT_TRUE(untitled);
    ASSERT_NE(fs::current_path(), user.home());

    // Without a documents folder, the home folder; with one, the documents folder.
    EXPECT_EQ(saveDialogFolder(*untitled), user.home());
    fs::create_directories(user.home() / "Documents");
    EXPECT_EQ(saveDialogFolder(*untitled), user.home() / "Documents");

    // A file chosen in the open dialog makes its folder the one both dialogs start in.
    const fs::path projects = user.home() / "Projects";
    fs::create_directories(projects / "Proto.kelvo");
    ASSERT_EQ(chooseInOpenDialog(projects, QStringLiteral("Proto.kelvo"), {}),
              std::vector<fs::path>{projects / "Proto.kelvo"});
    EXPECT_EQ(KEDefaultDialogFolder(), projects);
    EXPECT_EQ(saveDialogFolder(*untitled), projects);
    // A folder that has gone since is passed over.
    fs::remove_all(projects);
    EXPECT_EQ(saveDialogFolder(*untitled), user.home() / "Documents");
    untitled->close();
    KEForgetDialogChoice();
}

} // namespace
