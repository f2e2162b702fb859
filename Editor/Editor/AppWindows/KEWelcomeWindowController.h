// The welcome window: shown at launch (when the preference showWelcomeWindowOnAppLaunch is on) and on
// demand. On the left the application's icon, name and version, six destinations in two columns (three new
// documents by device platform; the examples, the documentation and the support group) and the checkbox
// "Show this window at launch"; in the top left corner a button with the application's items the delegate
// gives (with no document window open, the only way to them); on the right the recent documents list.
// The window carries out none of the choices: each becomes one message to its delegate, which may cover
// the window with a busy overlay while it opens a document (setPerformingAction) and closes it once the
// document is there. Main thread only.

#pragma once

#include "AppWindows/KERecentFileListComponent.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <filesystem>
#include <functional>

#include "Document/KEDocumentPlatform.h"

class KEWelcomeWindowController;
class QAction;
class QToolButton;


class KEWelcomeWindowDelegate {
  public:
    virtual void welcomeWindowDidCreateNewDocumentWithPlatform(KEWelcomeWindowController& sender,
                                                               KEDocumentPlatform platform) = 0;
    virtual void welcomeWindowDidOpenSamples(KEWelcomeWindowController& sender) = 0;
    virtual void welcomeWindowDidOpenDocumentation(KEWelcomeWindowController& sender) = 0;
    virtual void welcomeWindowDidOpenOrvantaCommunity(KEWelcomeWindowController& sender) = 0;
    virtual void welcomeWindowDidOpenOtherDocument(KEWelcomeWindowController& sender) = 0;
    virtual void welcomeWindowDidOpenRecentURL(KEWelcomeWindowController& sender,
                                               const std::filesystem::path& url) = 0;

  protected:
    ~KEWelcomeWindowDelegate() = default;
};

// What the window's parts ask of the controller.
class KEWelcomeWindowComponentResponder {
  public:
    virtual void welcomeWindowDidCreateNewAndroidDocument() = 0;
    virtual void welcomeWindowDidCreateNewiOSDocument() = 0;
    virtual void welcomeWindowDidCreateNewWebDocument() = 0;
    virtual void welcomeWindowDidOpenOtherDocument() = 0;
    virtual void welcomeWindowDidOpenSamples() = 0;
    virtual void welcomeWindowDidOpenDocumentation() = 0;
    virtual void welcomeWindowDidOpenOrvantaCommunity() = 0;
    virtual void welcomeWindowDidOpenRecentURL(const std::filesystem::path& url) = 0;

  protected:
    ~KEWelcomeWindowComponentResponder() = default;
};

// One destination: its icon (28 x 28) and title; a click anywhere on it runs its action.
class KEWelcomeWindowButtonComponent final : public QWidget {
  public:
    KEWelcomeWindowButtonComponent(const QString& title, const QString& iconName, std::function<void()> action);

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    std::function<void()> action_;
};

class KEWelcomeWindowHostView final : public QWidget, public KERecentFileListComponentResponder {
  public:
    static constexpr int kWidth = 723;
    static constexpr int kHeight = 452;

    KEWelcomeWindowHostView(KEWelcomeWindowComponentResponder& responder,
                            KERecentFileListComponent::RecentDocuments recentDocuments, QWidget* parent = nullptr);

    bool performingAction() const { return performingAction_; }
    // Shows or hides the busy overlay; setting the value it has does nothing.
    void setPerformingAction(bool performingAction);
    // How many times the tree was built (the overlay changes rebuild it).
    int buildCount() const { return buildCount_; }

    // The checkbox's action: stores whether the window shows at launch.
    void openOnLaunchToggled(bool checked);

    void recentFileListDidOpenFileURL(const std::filesystem::path& url) override;
    void recentFileListDidOpenOtherFile() override;

    KERecentFileListComponent* recentList() const { return recentList_; }

    // The application's items (Preferences, About, Quit) behind the button in the window's top left corner;
    // none: no button.
    void setApplicationItems(const QList<QAction*>& items);
    QToolButton* applicationMenuButton() const { return applicationMenuButton_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void buildComponentFromInputs();

    KEWelcomeWindowComponentResponder& responder_;
    KERecentFileListComponent::RecentDocuments recentDocuments_;
    KERecentFileListComponent* recentList_ = nullptr;
    QWidget* content_ = nullptr;
    QWidget* overlay_ = nullptr;
    QToolButton* applicationMenuButton_ = nullptr;
    bool performingAction_ = false;
    int buildCount_ = 0;
};

class KEWelcomeWindowController final : public QObject, public KEWelcomeWindowComponentResponder {
  public:
    // `recentDocuments` empty: the application's recent documents list.
    explicit KEWelcomeWindowController(KERecentFileListComponent::RecentDocuments recentDocuments = {});
    ~KEWelcomeWindowController() override;

    // Held weakly: the delegate outlives the controller or clears itself.
    KEWelcomeWindowDelegate* delegate() const { return delegate_; }
    void setDelegate(KEWelcomeWindowDelegate* delegate) { delegate_ = delegate; }

    // The window, made (and centred) on first use.
    QWidget* window();
    bool isWindowLoaded() const { return window_ != nullptr; }
    KEWelcomeWindowHostView* hostView();
    void showWindow();
    void close();
    void setPerformingAction(bool performingAction);
    // The application's items the window offers behind its menu button; their keys work in the window.
    void setApplicationItems(QList<QAction*> items);

    void welcomeWindowDidCreateNewAndroidDocument() override;
    void welcomeWindowDidCreateNewiOSDocument() override;
    void welcomeWindowDidCreateNewWebDocument() override;
    void welcomeWindowDidOpenOtherDocument() override;
    void welcomeWindowDidOpenSamples() override;
    void welcomeWindowDidOpenDocumentation() override;
    void welcomeWindowDidOpenOrvantaCommunity() override;
    void welcomeWindowDidOpenRecentURL(const std::filesystem::path& url) override;

  private:
    void loadWindow();

    KERecentFileListComponent::RecentDocuments recentDocuments_;
    KEWelcomeWindowDelegate* delegate_ = nullptr;
    QPointer<QWidget> window_;
    KEWelcomeWindowHostView* hostView_ = nullptr;
    QList<QAction*> applicationItems_;
};
