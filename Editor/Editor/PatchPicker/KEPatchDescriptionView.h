// KEPatchDescriptionView: what a library patch does, for the picker's right-hand pane and the read-only
// information popover: the patch's name as a heading over its "about" Markdown rendered to HTML.
//
// Descriptions come from library files that anyone may write, so the page carries no raw HTML (cmark's
// safe rendering drops it, and dangerous link schemes with it), the name is escaped, nothing is loaded
// (images and style sheets included), and a clicked link is followed only when it is http, https or the
// program's documentation scheme: links into the documentation site open the documentation window.
//
// When the program carries a documentation page for the patch's prototype, a "View documentation" bar
// under the text opens that page in the documentation window.
//
// Main thread only.

#pragma once

#include "PatchLibrary/KEPatchLibraryInfo.h"

#include <QString>
#include <QTextBrowser>
#include <QUrl>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

class QLabel;

// The bar under a description that opens the patch's page in the documentation window.
class KEPatchDescriptionOpenInDocsBar final : public QWidget {
  public:
    // 38 points high, whatever the interface scale.
    static constexpr int kHeight = 38;

    explicit KEPatchDescriptionOpenInDocsBar(QWidget* parent);
    const std::string& prototype() const { return prototype_; }
    void setPrototype(std::string prototype) { prototype_ = std::move(prototype); }
    QLabel* label() const { return label_; }
    // Called with the page's URL on a click.
    std::function<void(const QUrl&)> clicked;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    std::string prototype_;
    QLabel* label_;
    bool pressed_ = false;
};

class KEPatchDescriptionView final : public QTextBrowser {
  public:
    // Relative links in descriptions resolve against a page of the documentation site's patches folder.
    static constexpr const char* kDocumentationHost = "docs.lattix.app";
    static constexpr const char* kDocumentationScheme = "lattix-docs";

    explicit KEPatchDescriptionView(QWidget* parent = nullptr);

    const KEPatchLibraryInfoRef& info() const { return info_; }
    void setInfo(KEPatchLibraryInfoRef info);

    // The page for an info (none: the empty page): escaped name, safe HTML of the about text, or
    // "No description available." without one.
    static QString htmlForInfo(const KEPatchLibraryInfo* info);
    // Markdown to HTML without raw HTML or unsafe link schemes; empty for an empty text.
    static QString htmlForMarkdown(std::string_view markdown);
    // Where a clicked link goes: relative links against the patches folder of the documentation site;
    // documentation-site links become the documentation scheme; http and https stay; anything else is
    // refused (none).
    static std::optional<QUrl> linkTarget(const QUrl& link);

    // Opens followed links; by default the desktop's handler. Tests replace it.
    void setOpenURL(std::function<void(const QUrl&)> openURL) { openURL_ = std::move(openURL); }

    // The documentation bar, shown only for a documented prototype.
    KEPatchDescriptionOpenInDocsBar* documentationBar() const { return docsBar_; }

    // The prototypes with a documentation page: the names, without ".html", of the pages in the folder.
    static std::set<std::string> documentedPrototypesInFolder(const std::filesystem::path& folder);
    // The program's patch pages: "share/lattix-loft/html/documentation/patches" beside the program's folder,
    // as the program installs them, unless set otherwise.
    static std::filesystem::path documentationFolder();
    // Another folder of patch pages (tests); the set is read again from it.
    static void setDocumentationFolder(std::filesystem::path folder);
    // Whether the program's patch pages hold one named exactly (letter case included) after the prototype;
    // the folder is read once.
    static bool documentationExistsForPrototype(std::string_view prototype);
    // "lattix-docs:///documentation/patches/<prototype>.html".
    static QUrl documentationURLForPrototype(std::string_view prototype);

  protected:
    QVariant loadResource(int type, const QUrl& name) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void linkClicked(const QUrl& link);

    void placeDocumentationBar();

    KEPatchLibraryInfoRef info_;
    std::function<void(const QUrl&)> openURL_;
    KEPatchDescriptionOpenInDocsBar* docsBar_;
};
