// KESpinnerView: the indeterminate progress spinner of the editor's windows: a ring of twelve ticks, the
// newest darkest, turning while it animates and is shown. It scales to its size and takes the text colour of
// its palette.

#pragma once

#include <QWidget>

class QTimer;

class KESpinnerView final : public QWidget {
  public:
    explicit KESpinnerView(QWidget* parent = nullptr);

    bool isAnimating() const { return wantsAnimation_; }
    void startAnimation();
    void stopAnimation();
    int step() const { return step_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    QTimer* timer_;
    int step_ = 0;
    bool wantsAnimation_ = false;
};
