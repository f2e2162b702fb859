// KECanvasReadoutView: the text beside the pointer while a layer is moved, resized or rotated, drawn on a
// dark rounded plate at a point of its own (the readout's place). It covers the window it is shown over
// and never takes the mouse. Main thread only.

#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTextLayout>
#include <QWidget>

#include <string>

class KECanvasReadoutView final : public QWidget {
  public:
    explicit KECanvasReadoutView(QWidget* parent = nullptr);

    const std::string& text() const { return text_; }
    void setText(const std::string& text);
    // Where the text's plate starts, in this view's coordinates.
    QPointF mouseLocation() const { return mouseLocation_; }
    void setMouseLocation(QPointF location);

    // The plate in this view's coordinates: the text inset by 2 points above and below and 7 on either
    // side; empty without text.
    QRectF plateRect() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    // Repaints the plate where it stands now.
    void updatePlate();

    std::string text_;
    QPointF mouseLocation_;
    // The text shaped once per text: the view repaints with every frame of a drag below it.
    QTextLayout layout_;
    QSizeF plateSize_;
    // The plate drawn for a size and colour.
    QImage plateImage_;
    QSizeF plateImageSize_;
    QColor plateImageColor_;
};
