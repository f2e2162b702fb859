#include "PatchPicker/KEPatchDescriptionView.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <vector>

namespace {

KEPatchLibraryInfoRef info(std::string name, std::string about, std::string prototype = {}) {
    KEPatchLibraryInfo::Fields fields;
    fields.identifier = 1;
    fields.name = std::move(name);
    fields.about = std::move(about);
    fields.prototype = std::move(prototype);
    return KEPatchLibraryInfo::infoWithFields(std::move(fields));
}

TEST(KEPatchDescriptionView, WithoutAboutTextTheNameHeadsNoDescription) {
    const QString html = KEPatchDescriptionView::htmlForInfo(info("Counter", "").get());
    EXPECT_TRUE(html.contains("<h1>Counter</h1>"));
    EXPECT_TRUE(html.contains("No description available."));
}

TEST(KEPatchDescriptionView, MarkdownIsRenderedAndRawHtmlLeftOut) {
    const QString html = KEPatchDescriptionView::htmlForInfo(
        info("<b>Add</b>", "Adds **two** numbers.\n\n<script>alert(1)</script>\n\n[x](javascript:alert(1))").get());
    EXPECT_TRUE(html.contains("<strong>two</strong>"));
    EXPECT_FALSE(html.contains("<script>"));
    EXPECT_FALSE(html.contains("javascript:"));
    EXPECT_TRUE(html.contains("&lt;b&gt;Add&lt;/b&gt;"));
}

TEST(KEPatchDescriptionView, OnlyWebAndDocumentationLinksAreFollowed) {
    struct Row {
        const char* link;
        std::optional<const char*> target;
    };
    const Row rows[] = {
        {"https://example.org/a", "https://example.org/a"},
        {"http://example.org/b", "http://example.org/b"},
        {"https://docs.lattix.app/documentation/patches/add.html",
         "lattix-docs:///documentation/patches/add.html"},
        {"other.html", "lattix-docs:///documentation/patches/other.html"},
        {"lattix-docs:///documentation/index.html", "lattix-docs:///documentation/index.html"},
        {"file:///etc/passwd", std::nullopt},
        {"javascript:alert(1)", std::nullopt},
        {"ftp://example.org/x", std::nullopt},
    };
    for (const Row& row : rows) {
        const std::optional<QUrl> target = KEPatchDescriptionView::linkTarget(QUrl(QString::fromUtf8(row.link)));
        ASSERT_EQ(target.has_value(), row.target.has_value()) << row.link;
        if (target) {
            EXPECT_EQ(target->toString().toStdString(), *row.target) << row.link;
        }
    }
}

TEST(KEPatchDescriptionView, AClickedLinkOpensItsTargetAndThePageStays) {
    KEPatchDescriptionView view;
    view.setInfo(info("Counter", "Counts."));
    std::vector<QUrl> opened;
    view.setOpenURL([&](const QUrl& url) { opened.push_back(url); });
    emit view.anchorClicked(QUrl("https://docs.lattix.app/documentation/patches/x.html"));
    emit view.anchorClicked(QUrl("file:///etc/passwd"));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].scheme(), "lattix-docs");
    EXPECT_TRUE(view.toPlainText().contains("Counts."));
}

// A folder of patch pages as the program installs them, used in place of the program's own while it lives.
class DocumentationPages {
  public:
    explicit DocumentationPages(const std::vector<std::string>& files) {
        std::string pattern = (std::filesystem::temp_directory_path() / "patch-pages-XXXXXX").string();
        EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        for (const std::string& file : files) {
            std::ofstream(folder_ / file) << "<html></html>";
        }
        KEPatchDescriptionView::setDocumentationFolder(folder_);
    }
    ~DocumentationPages() {
        std::filesystem::remove_all(folder_);
        KEPatchDescriptionView::setDocumentationFolder(folder_ / "none");
    }
    const std::filesystem::path& folder() const { return folder_; }

  private:
    std::filesystem::path folder_;
};

TEST(KEPatchDescriptionView, TheDocumentedPrototypesAreThePagesNamesExactly) {
    DocumentationPages pages({"builtin.math.add.html", "builtin.layer.image.html", "index.html", "notes.txt"});
    std::filesystem::create_directory(pages.folder() / "folder.html");
    EXPECT_EQ(KEPatchDescriptionView::documentedPrototypesInFolder(pages.folder()),
              (std::set<std::string>{"builtin.math.add", "builtin.layer.image"}));
    struct Row {
        const char* prototype;
        bool documented;
    };
    for (const Row& row : {Row{"builtin.math.add", true}, Row{"builtin.layer.image", true},
                           Row{"Builtin.math.add", false}, Row{"builtin.math", false}, Row{"index", false},
                           Row{"notes", false}, Row{"folder", false}, Row{"", false}}) {
        EXPECT_EQ(KEPatchDescriptionView::documentationExistsForPrototype(row.prototype), row.documented)
            << row.prototype;
    }
    EXPECT_EQ(KEPatchDescriptionView::documentationURLForPrototype("builtin.math.add").toString().toStdString(),
              "lattix-docs:///documentation/patches/builtin.math.add.html");
    EXPECT_TRUE(KEPatchDescriptionView::documentedPrototypesInFolder(pages.folder() / "missing").empty());
}

// A documented patch gets the bar under its text; a click on it opens the patch's page. Any other patch's
// text takes the whole view.
TEST(KEPatchDescriptionView, TheDocumentationBarOpensThePatchsPage) {
    DocumentationPages pages({"builtin.math.add.html"});
    KEPatchDescriptionView view;
    view.resize(300, 400);
    view.show();
    std::vector<QUrl> opened;
    view.setOpenURL([&](const QUrl& url) { opened.push_back(url); });
    KEPatchDescriptionOpenInDocsBar* bar = view.documentationBar();
    ASSERT_NE(bar, nullptr);

    view.setInfo(info("Add", "Adds.", "builtin.math.add"));
    QApplication::processEvents();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->geometry(), QRect(0, 400 - KEPatchDescriptionOpenInDocsBar::kHeight, 300,
                                     KEPatchDescriptionOpenInDocsBar::kHeight));
    EXPECT_EQ(bar->label()->text(), "View documentation");
    EXPECT_LE(view.viewport()->geometry().bottom(), bar->geometry().top());
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(150, 19));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl("lattix-docs:///documentation/patches/builtin.math.add.html"));
    // The bar follows the view's size.
    view.resize(320, 500);
    QApplication::processEvents();
    EXPECT_EQ(bar->geometry().bottom(), 499);
    EXPECT_EQ(bar->width(), 320);

    for (const char* undocumented : {"builtin.math.sub", "Builtin.math.add", ""}) {
        view.setInfo(info("Other", "Other.", undocumented));
        QApplication::processEvents();
        EXPECT_FALSE(bar->isVisible()) << undocumented;
        EXPECT_EQ(view.viewport()->geometry().bottom(), view.height() - 1) << undocumented;
    }
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(150, 19));
    EXPECT_EQ(opened.size(), 1u);
}

} // namespace
