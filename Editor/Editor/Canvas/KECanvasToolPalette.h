// KECanvasToolPalette: the column of tool buttons on the canvas: Select first, then the tool table, each a
// 32-point square with the tool's picture, in the accent colour when it is the active tool and dark grey
// otherwise, on a nearly opaque white strip, with the shortcut and name as its tooltip ("(r) Rectangle").
// A click asks to switch to that tool; Select asks for none, which leaves tool mode. It changes nothing
// itself: the canvas answers and hands the active tool back. The canvas overlay mounts it along its left
// edge (KECanvasToolPaletteComponent). Main thread only.

#pragma once

#include "Canvas/KECanvasTool.h"

#include <QWidget>

#include <functional>
#include <vector>

class KECanvasToolPalette final : public QWidget {
  public:
    using SwitchHandler = std::function<void(KECanvasToolRef tool)>;

    static constexpr int kItemSide = 32;

    explicit KECanvasToolPalette(QWidget* parent = nullptr);

    void setSwitchHandler(SwitchHandler handler) { switchHandler_ = std::move(handler); }
    // The active tool; none shows Select as active.
    void setSelectedTool(const KECanvasToolRef& tool);

    // Select, then the table, in order.
    const std::vector<KECanvasToolRef>& tools() const { return tools_; }
    // The row shown as active.
    int selectedIndex() const { return selectedIndex_; }
    // "(shortcut) name".
    static QString toolTipForTool(const KECanvasTool& tool);
    // The row at a point of the palette, or -1.
    int indexAt(QPointF point) const;

    QSize sizeHint() const override;

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    std::vector<KECanvasToolRef> tools_;
    int selectedIndex_ = 0;
    SwitchHandler switchHandler_;
};
