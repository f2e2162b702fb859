// KESplitView: the editor's split view, whose dividers are drawn in a colour of its own (the theme's light
// divider colour unless set). Its owner sets its direction and divider thickness. Its dividers are views of
// their own; without a frame it draws nothing itself. Main thread only.

#pragma once

#include "KEPlainBackdrop.h"

#include <QColor>
#include <QSplitter>

class KESplitView : public QSplitter, public KEDrawsNothing {
  public:
    explicit KESplitView(QWidget* parent = nullptr);
    ~KESplitView() override;

    QColor keDividerColor() const { return keDividerColor_; }
    void setKeDividerColor(const QColor& color);
    // The colour the dividers are drawn in: keDividerColor.
    QColor dividerColor() const { return keDividerColor_; }

    static bool isCompatibleWithResponsiveScrolling() { return true; }
    bool drawsNothingNow() const override { return frameShape() == QFrame::NoFrame; }

  protected:
    QSplitterHandle* createHandle() override;

  private:
    QColor keDividerColor_;
};
