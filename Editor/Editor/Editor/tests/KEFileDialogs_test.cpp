#include "Editor/KEFileDialogs.h"

#include "Document/tests/KEDocumentTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QTimer>

#include <fstream>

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

TEST(KEFileDialogs, OpeningAPackageInTheOpenDialogChoosesIt) {
    kedocumenttest::TemporaryFolder folder;
    const fs::path package = folder.path() / "Proto.kelvo";
    fs::create_directories(package);
    QTimer::singleShot(0, [&folder] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            dialog->setDirectory(QString::fromStdString(folder.path().string()));
            dialog->selectFile(QStringLiteral("Proto.kelvo"));
            QMetaObject::invokeMethod(dialog, "accept");
        }
    });
    // Whatever happens, the dialog does not stay open.
    QTimer::singleShot(2000, [] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            dialog->reject();
        }
    });
    EXPECT_EQ(KEChooseDocumentsToOpen(nullptr), std::vector<fs::path>{package});
}

} // namespace
