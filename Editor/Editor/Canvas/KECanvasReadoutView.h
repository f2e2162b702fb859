// KECanvasReadoutView: the text beside the pointer while a layer is moved, resized or rotated, drawn on a
// dark rounded plate at a point of its own (the readout's place). It covers the window it is shown over
// and never takes the mouse.
//
// A readout that follows a picture drawn later (the moved layer's new place) can hold what it draws: its
// new text and place go on screen when it is told to show them (the picture is out), at the latest after a
// short wait, so that both change in the same repaint. Main thread only.

#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <string>

class KEShapedLine;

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

    // Until showHeld, or for `longest` milliseconds at most, the view goes on drawing the text and place it
    // draws now. While it holds, a new hold keeps the end of the one running.
    void holdChanges(int longest);
    bool holdsChanges() const { return holding_; }
    // Draws the text and place of now, and holds nothing more.
    void showHeld();
    // The plate as drawn; plateRect while nothing is held.
    QRectF shownPlateRect() const { return shownPlate_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    // Draws the text and place of now unless they are held.
    void changed();
    // `text` laid out, and the size of its plate.
    std::shared_ptr<const KEShapedLine> shape(const std::string& text, QSizeF& plate) const;

    std::string text_;
    QPointF mouseLocation_;
    // What is drawn: the text laid out once per text (the view repaints with every frame of a drag below
    // it), and its plate.
    std::string shownText_;
    std::shared_ptr<const KEShapedLine> shownLine_;
    QRectF shownPlate_;
    // The size of the plate for text_ while it differs from the text drawn.
    mutable std::string measuredText_;
    mutable QSizeF measuredSize_;
    bool holding_ = false;
    QTimer holdTimer_;
    // The plate drawn for a size and colour.
    QImage plateImage_;
    QSizeF plateImageSize_;
    QColor plateImageColor_;
};
