#include "PatchPicker/KEPatchDescriptionView.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

KEPatchLibraryInfoRef info(std::string name, std::string about) {
    KEPatchLibraryInfo::Fields fields;
    fields.identifier = 1;
    fields.name = std::move(name);
    fields.about = std::move(about);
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

} // namespace
