// KESplitView: the editor's split view, whose dividers are drawn in a colour of its own (the theme's light
// divider colour unless set). Its owner sets its direction and divider thickness. Main thread only.

#pragma once

#include <QColor>
#include <QSplitter>

class KESplitView : public QSplitter {
  public:
    explicit KESplitView(QWidget* parent = nullptr);
    ~KESplitView() override;

    QColor keDividerColor() const { return keDividerColor_; }
    void setKeDividerColor(const QColor& color);
    // The colour the dividers are drawn in: keDividerColor.
    QColor dividerColor() const { return keDividerColor_; }

    static bool isCompatibleWithResponsiveScrolling() { return true; }

  protected:
    QSplitterHandle* createHandle() override;

  private:
    QColor keDividerColor_;
};
