// KEShareController: the share menu of an editor and the progress of a share.
//
// The menu's entries come from destination providers, one group per provider that offers any, with a
// separator between groups; with no entry at all the menu holds one explanatory item with a help button.
// While a share runs, the export toolbar item shows a small spinner in place of its button, for at least a
// second (so that a quick share does not flash).
//
// Main thread only.

#pragma once

#include "SharedViews/KEShareToolbarItem.h"

#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QUrl;
class KEShareController;

// One entry of the share menu. The target and the represented object are held weakly: an entry whose
// target has gone does nothing, and a represented object that has gone reads as none.
struct KEShareDestination {
    QPointer<KEShareController> shareController;
    std::string title;
    QPointer<QObject> target;
    std::function<void(const KEShareDestination& destination)> action;
    std::weak_ptr<const void> representedObject;
};
using KEShareDestinationRef = std::shared_ptr<KEShareDestination>;

class KEShareDestinationProvider {
  public:
    virtual std::vector<KEShareDestinationRef>
    provideShareDestinationsForShareController(KEShareController& controller) = 0;

  protected:
    ~KEShareDestinationProvider() = default;
};

class KEShareController final : public QObject {
  public:
    static constexpr const char* kDeviceHelpURL = "lattix-docs:///documentation/workflow/PreviewSharing.html";
    static constexpr int kSpinnerHeight = 16;

    explicit KEShareController(QObject* parent = nullptr);
    ~KEShareController() override;

    // Not owned; asked in the order added, as often as added.
    void addDestinationProvider(KEShareDestinationProvider* provider);
    // A new menu, kept until the next call replaces it.
    QMenu* shareMenu();
    QMenu* currentMenu() const { return menu_; }
    // The menu under `sender`, its first item at (0, sender's height + 5).
    void popUpShareMenu(QWidget* sender);

    void setExportToolbarItem(KEShareToolbarItem* item) { exportToolbarItem_ = item; }
    KEShareToolbarItem* exportToolbarItem() const { return exportToolbarItem_; }

    // The spinner takes the export item's place; the title is not shown.
    void startShareOperationWithTitle(const std::string& title);
    // The share ended: the button comes back once the spinner has shown a second.
    void completeShareOperation();
    bool isShowingShareOperation() const { return spinner_ != nullptr; }

    void showDeviceHelp();
    // Where the help's URL goes (the desktop's handler by default).
    void setOpenURL(std::function<void(const QUrl&)> openURL) { openURL_ = std::move(openURL); }

  private:
    QAction* noShareDestinationsMenuItem(QMenu* menu);
    void minimumTimeTicked();
    void hideShareOperationUI();

    std::vector<KEShareDestinationProvider*> providers_;
    QPointer<QMenu> menu_;
    QPointer<KEShareToolbarItem> exportToolbarItem_;
    QPointer<QWidget> oldExportButtonView_;
    QSize oldItemSize_;
    QPointer<QWidget> spinner_;
    QTimer minimumDisplayTimer_;
    bool minimumDisplayDurationHit_ = false;
    bool taskFinished_ = false;
    std::function<void(const QUrl&)> openURL_;
};
