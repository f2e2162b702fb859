// OVProgressView: the content of the progress sheet, 386 × 100 points: a progress bar across the top, the
// message below it on the left and a Cancel button on the right.
//
// Main thread only.

#pragma once

#include "Toolbin/weak_delegate.h"

#include <QWidget>

class OVProgressView;
class QLabel;
class QProgressBar;
class QPushButton;

// Held weakly (see Toolbin/weak_delegate.h).
class OVProgressViewDelegate {
  public:
    virtual ~OVProgressViewDelegate();
    // The Cancel button was pressed.
    virtual void progressViewShouldCancel(OVProgressView& view) = 0;
};

class OVProgressView : public QWidget {
  public:
    // The bar's range in steps: the value's fraction of 1 is shown in this many.
    static constexpr int kBarSteps = 10000;

    explicit OVProgressView(QWidget* parent = nullptr);
    ~OVProgressView() override;

    // Origin 0, 0; 386 × 100.
    static QRect preferredFrame();

    OVProgressViewDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(OVProgressViewDelegate* delegate) { delegate_.set(delegate); }

    void setMessage(const QString& message);
    // Exactly 1 makes the bar indeterminate (animated); any other value shows that fraction of the bar.
    void setProgress(double progress);

    // Tells the delegate; the Cancel button's action.
    void cancel();

    QProgressBar* progressBar() const { return progressBar_; }
    QLabel* messageLabel() const { return messageLabel_; }
    QPushButton* cancelButton() const { return cancelButton_; }

  private:
    kelvo::toolbin::WeakDelegate<OVProgressViewDelegate> delegate_;
    QProgressBar* progressBar_;
    QLabel* messageLabel_;
    QPushButton* cancelButton_;
};
