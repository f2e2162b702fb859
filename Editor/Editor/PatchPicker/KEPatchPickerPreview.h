// KEPatchPickerPreview: the patch the picker would insert, drawn where it would go while the picker is open
// and its selection moves: a translucent node with the patch's name and the names of its visible inputs and
// outputs, in the graph's node colours. It takes no mouse events and is gone when the picker ends.
//
// Main thread only.

#pragma once

#include "Model/KEPatchModel.h"

#include <QWidget>

class KEPatchPickerPreview final : public QWidget {
  public:
    explicit KEPatchPickerPreview(QWidget* parent);

    // Shows `patch` with its top-left corner at `origin` (the parent's coordinates); none hides it.
    void showPatch(const KEPatchModelRef& patch, QPoint origin);
    const KEPatchModelRef& patch() const { return patch_; }

    // The node's size for `patch`: the title's width or the widest pair of port names, and one row per
    // port pair under the title.
    static QSize sizeForPatch(const KEPatchModel& patch, const QFont& titleFont, const QFont& portFont);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    KEPatchModelRef patch_;
};
