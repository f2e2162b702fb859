// The viewer window's two toolbars. KEViewerWindowToolbarController: Restart, Record and a Settings menu
// (frame, hand, mini viewer, full screen, one-to-one), pushed to the trailing edge; its actions go to a
// KEViewerWindowToolbarControllerResponder, and Record is off while a recording runs.
// KESafariToolbarController: the browser chrome a prototype may ask for, back and forward buttons around
// an address field showing the prototype's address text (nothing reads the field back).
//
// Main thread only.

#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QToolBar>

#include <functional>

class QAction;
class QLineEdit;
class QMenu;
class QToolButton;

// What the viewer's toolbar and its menu ask for; every call may be left unanswered.
class KEViewerWindowToolbarControllerResponder {
  public:
    virtual void viewerRestart() {}
    virtual void viewerRecordScreen() {}
    virtual void viewerToggleDeviceFrame() {}
    virtual void viewerToggleDeviceHand() {}
    virtual void viewerMinimizeViewer() {}
    virtual void viewerFullscreenViewer() {}
    virtual void viewerToggleOneToOneViewer() {}

  protected:
    ~KEViewerWindowToolbarControllerResponder() = default;
};

class KEViewerWindowToolbarController final : public QObject {
  public:
    explicit KEViewerWindowToolbarController(KEViewerWindowToolbarControllerResponder& responder,
                                             QObject* parent = nullptr);
    ~KEViewerWindowToolbarController() override;

    QToolBar* toolbar() const { return toolbar_; }
    QToolButton* restartButton() const { return restart_; }
    QToolButton* recordButton() const { return record_; }
    QToolButton* settingsButton() const { return settings_; }
    QMenu* settingsMenu() const { return menu_; }

    bool recordingMode() const { return recordingMode_; }
    // Record is enabled exactly when no recording runs; the same value does nothing.
    void setRecordingMode(bool recording);

  private:
    QToolButton* buttonWithImage(const char* image, const QString& tooltip, std::function<void()> action);
    QAction* menuItem(const QString& title, const QKeySequence& keys, std::function<void()> action);

    KEViewerWindowToolbarControllerResponder& responder_;
    QPointer<QToolBar> toolbar_;
    QToolButton* restart_ = nullptr;
    QToolButton* record_ = nullptr;
    QToolButton* settings_ = nullptr;
    QMenu* menu_ = nullptr;
    bool recordingMode_ = false;
};

class KESafariToolbarController final : public QObject {
  public:
    static constexpr const char* kDefaultAddress = "https://lattix.example/prototype";

    explicit KESafariToolbarController(QObject* parent = nullptr);
    ~KESafariToolbarController() override;

    QToolBar* toolbar() const { return toolbar_; }
    QLineEdit* addressTextField() const { return address_; }
    QToolButton* backButton() const { return back_; }
    QToolButton* forwardButton() const { return forward_; }

    // Receives 0 for back and 1 for forward.
    void setBackForwardAction(std::function<void(int)> action) { backForward_ = std::move(action); }
    const QString& addressBarText() const { return addressBarText_; }
    void setAddressBarText(const QString& text);
    bool enableBackButton() const { return enableBack_; }
    bool enableForwardButton() const { return enableForward_; }
    void setEnableBackButton(bool enable);
    void setEnableForwardButton(bool enable);

  private:
    QPointer<QToolBar> toolbar_;
    QToolButton* back_ = nullptr;
    QToolButton* forward_ = nullptr;
    QLineEdit* address_ = nullptr;
    QString addressBarText_;
    bool enableBack_ = true;
    bool enableForward_ = true;
    std::function<void(int)> backForward_;
};
