// KESystemWindowController: the window of a system bundle or of a system maker. The window is made the
// first time it is asked for (at the latest when the document's content view is installed), centred on
// the primary screen's visible area at the minimum size, which is also the smallest size it can be made;
// the maximum size bounds it from above. The content view is installed once and fills the window.
//
// KESystemWindow keeps alive the objects that belong to it (the document and its controllers) until it is
// destroyed; the window deletes itself when it closes. Main thread only.

#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QSizeF>

#include <memory>
#include <vector>

class KESystemWindow final : public QMainWindow {
  public:
    explicit KESystemWindow(QWidget* parent = nullptr);
    // Lets go of the kept objects while the window and its children still exist.
    ~KESystemWindow() override;

    void keepAlive(std::shared_ptr<void> object);

  private:
    std::vector<std::shared_ptr<void>> kept_;
};

class KESystemWindowController final {
  public:
    // Sizes in points; a maximum beyond what a window can be means none.
    KESystemWindowController(QSizeF minSize, QSizeF maxSize);
    ~KESystemWindowController();
    KESystemWindowController(const KESystemWindowController&) = delete;
    KESystemWindowController& operator=(const KESystemWindowController&) = delete;

    QSizeF minSize() const { return minSize_; }
    QSizeF maxSize() const { return maxSize_; }

    bool isWindowLoaded() const { return loaded_; }
    // Makes the window on the first request; null once the window is gone.
    KESystemWindow* window();

    // Where a new window of `size` goes on the primary screen.
    static QRect suggestRectForNewWindowWithMaxSize(QSizeF size);
    // The centre of `visibleFrame`'s size (its own origin not added), expanded outward to whole points.
    static QRect rectForNewWindow(const QRectF& visibleFrame, QSizeF size);

    // Installs the document's content view, filling the window; only the first call counts (a second is a
    // programming error, logged).
    void setContentView(QWidget* view);
    QWidget* contentView() const { return contentView_; }

  private:
    void loadWindow();

    QSizeF minSize_;
    QSizeF maxSize_;
    bool loaded_ = false;
    QPointer<KESystemWindow> window_;
    QPointer<QWidget> contentView_;
};
