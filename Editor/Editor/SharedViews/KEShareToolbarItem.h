// KEShareToolbarItem: the editor toolbar's export item, a holder of one view whose minimum and maximum
// sizes are set together, so that the share controller's spinner can take the place of the item's button
// while a share runs and give it back afterwards.
//
// Main thread only.

#pragma once

#include <QPointer>
#include <QSize>
#include <QWidget>

class KEShareToolbarItem final : public QWidget {
  public:
    explicit KEShareToolbarItem(QWidget* parent = nullptr);
    // The view shown; the previous one is taken out (not deleted) and returned.
    QWidget* setView(QWidget* view);
    QWidget* view() const { return view_; }
    // Minimum and maximum size at once.
    void setItemSize(QSize size);
    QSize itemSize() const { return maximumSize(); }

  private:
    QPointer<QWidget> view_;
};
