// KESystemMakerToolbarController: the system-maker window's toolbar, "KEDocumentToolbar": a flexible space
// and the "Publish System" button at the right end, whose click asks the maker controller to build
// (buildClicked). The toolbar is made on first use and kept; its items are made by identifier, the way a
// toolbar delegate makes them, and an unknown identifier gives no item.
//
// The maker controller is held weakly: one that is a QObject is forgotten when it is destroyed, any other
// clears itself (setMakerController(nullptr)) before it goes. A click without one does nothing.
//
// Main thread only.

#pragma once

#include "Toolbin/weak_delegate.h"

#include <QObject>
#include <QPointer>

#include <string>
#include <vector>

class QToolBar;
class QWidget;

// What the toolbar asks of the maker controller.
class KESystemMakerToolbarTarget {
  public:
    // "Publish System": ask for a destination and export the system there.
    virtual void buildClicked(QObject* sender) = 0;

  protected:
    ~KESystemMakerToolbarTarget() = default;
};

class KESystemMakerToolbarController final : public QObject {
  public:
    static constexpr const char* kToolbarIdentifier = "KEDocumentToolbar";
    static constexpr const char* kFlexibleSpace = "NSToolbarFlexibleSpaceItem";
    static constexpr const char* kBuildMaker = "KEToolbarItemBuildMaker";
    static constexpr int kButtonWidth = 120;
    static constexpr int kButtonHeight = 27;

    explicit KESystemMakerToolbarController(QObject* parent = nullptr);
    ~KESystemMakerToolbarController() override;

    // Made on the first call, with the default items; owned by the window it is put on, else by this
    // controller.
    QToolBar* toolbar();

    std::vector<std::string> toolbarDefaultItemIdentifiers() const;
    std::vector<std::string> toolbarAllowedItemIdentifiers() const;
    // A new view for the item, or null for an identifier the toolbar does not know.
    QWidget* itemForItemIdentifier(const std::string& identifier);

    KESystemMakerToolbarTarget* makerController() const { return makerController_.get(); }
    void setMakerController(KESystemMakerToolbarTarget* controller) { makerController_.set(controller); }

  private:
    QPointer<QToolBar> toolbar_;
    kelvo::toolbin::WeakDelegate<KESystemMakerToolbarTarget> makerController_;
};
