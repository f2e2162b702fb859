// KEPatchDescriptionView: what a library patch does, for the picker's right-hand pane and the read-only
// information popover: the patch's name as a heading over its "about" Markdown rendered to HTML.
//
// Descriptions come from library files that anyone may write, so the page carries no raw HTML (cmark's
// safe rendering drops it, and dangerous link schemes with it), the name is escaped, nothing is loaded
// (images and style sheets included), and a clicked link is followed only when it is http, https or the
// program's documentation scheme: links into the documentation site open the documentation window.
//
// Main thread only.

#pragma once

#include "PatchLibrary/KEPatchLibraryInfo.h"

#include <QString>
#include <QTextBrowser>
#include <QUrl>

#include <functional>
#include <optional>
#include <string_view>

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

  protected:
    QVariant loadResource(int type, const QUrl& name) override;

  private:
    void linkClicked(const QUrl& link);

    KEPatchLibraryInfoRef info_;
    std::function<void(const QUrl&)> openURL_;
};
