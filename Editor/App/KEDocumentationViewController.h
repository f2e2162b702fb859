// The documentation window's content. KEDocumentationViewController turns "lattix-docs" URLs into pages of
// the in-process scheme and decides where links go: pages of the scheme load in the window; a link that
// asks for a new window opens in the desktop's browser when its host is on the allowed list, and otherwise
// nothing happens; a link to any other place opens in the desktop's browser instead of in this window, which
// shows only the program's own pages; a link to an example opens it in the editor. KEWebDocumentationViewController shows the pages in a web view (Qt
// WebEngine) whose scheme is answered by KEDocumentationURLProtocol. Main thread only.

#pragma once

#include "KEDocumentationURLProtocol.h"

#include <QUrl>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

class KEWebDocumentationPage;

class KEDocumentationViewController : public QWidget {
  public:
    static constexpr int kWidth = 1028;
    static constexpr int kHeight = 800;

    enum class NavigationDecision { Load, OpenInBrowser, OpenExample, Ignore };

    explicit KEDocumentationViewController(QWidget* parent = nullptr);
    ~KEDocumentationViewController() override;

    // Loads the page of a "lattix-docs" URL; a URL of any other scheme is ignored.
    void loadURL(const QUrl& url);
    // The internal URL last asked for.
    const QUrl& currentInternalURL() const { return currentInternalURL_; }

    // Opens a URL in the desktop's browser; the default is the desktop's own handler.
    void setOpenURLInBrowser(std::function<void(const QUrl&)> open) { openInBrowser_ = std::move(open); }

    static bool URLHostIsWhitelisted(const QUrl& url);
    // A request for a new window: opened in the browser when its host is allowed; never a new window.
    void decidePolicyForNewWindowAction(const QUrl& url);
    // A navigation of a frame of the window.
    static NavigationDecision decidePolicyForNavigation(const QUrl& url, bool linkClicked);
    void openInBrowser(const QUrl& url);

    // The example a page's link names: "lattix-docs-internal:///documentation/examples/NAME", NAME one plain
    // folder name (letters, digits, "_" and "-"); none for any other address.
    static std::optional<QString> exampleNameOfURL(const QUrl& url);
    // Opens an example in the editor; the default does nothing.
    void setOpenExample(std::function<void(const QString& name)> open) { openExample_ = std::move(open); }
    void openExample(const QUrl& url);

    // Whether the last page asked for has finished loading (successfully or not).
    virtual bool pageLoaded() const { return true; }

  protected:
    // Shows the internal page; the base only remembers it.
    virtual void loadInternalURL(const QUrl& url);

  private:
    QUrl currentInternalURL_;
    std::function<void(const QUrl&)> openInBrowser_;
    std::function<void(const QString&)> openExample_;
};

// The web view comes from a module loaded with the first window (KEWebDocumentationPage.h): the program
// starts without the web engine.
class KEWebDocumentationViewController final : public KEDocumentationViewController {
  public:
    KEWebDocumentationViewController(std::filesystem::path htmlFolder, QWidget* parent = nullptr);
    ~KEWebDocumentationViewController() override;

    bool pageLoaded() const override { return pageLoaded_; }

  protected:
    void loadInternalURL(const QUrl& url) override;

  private:
    std::unique_ptr<KEWebDocumentationPage> page_;
    bool pageLoaded_ = false;
};
