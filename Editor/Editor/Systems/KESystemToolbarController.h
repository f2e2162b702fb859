// KESystemToolbarController: the toolbar of a system bundle's window: a flexible space, then the install
// button, which reads "Install System" (120 points wide) or, disabled, "System Already Installed" (200
// points wide) as the system controller answers when the item is made. reloadData makes the toolbar again,
// so that the button shows the state after an install. Main thread only.

#pragma once

#include <QObject>
#include <QPointer>

#include <string>
#include <vector>

class KESystemController;
class QMainWindow;
class QPushButton;
class QToolBar;
class QWidget;

inline constexpr const char* KESystemToolbarIdentifier = "KEDocumentToolbar";
inline constexpr const char* KEToolbarItemInstallSystem = "KEToolbarItemInstallSystem";
inline constexpr const char* KEToolbarItemFlexibleSpace = "NSToolbarFlexibleSpaceItem";

class KESystemToolbarController final : public QObject {
  public:
    explicit KESystemToolbarController(QMainWindow* window, QObject* parent = nullptr);
    ~KESystemToolbarController() override;

    // Made on the first request.
    QToolBar* toolbar();
    // Forgets the toolbar and puts a new one on the window.
    void reloadData();

    KESystemController* systemController() const;
    void setSystemController(KESystemController* systemController);

    static std::vector<std::string> toolbarDefaultItemIdentifiers();
    static std::vector<std::string> toolbarAllowedItemIdentifiers();
    // The item's widget for the identifier, or null for an identifier without one.
    QWidget* itemForItemIdentifier(const std::string& identifier);
    // The install button of the current toolbar, or null.
    QPushButton* installButton() const;

  private:
    QPointer<QMainWindow> window_;
    QPointer<QToolBar> toolbar_;
    QPointer<KESystemController> systemController_;
};
