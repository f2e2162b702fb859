// KEGuidesView: the snapping guides of a move, drawn over the canvas as thin lines. A guide marking an x
// coordinate is a vertical line through it, one marking a y coordinate a horizontal line; each line is 1
// point thick and 50000 long, centred on the guide's point mapped from the selected state's screen into
// the view with the coordinate transform. Only guides of type 0 are drawn. It never takes a press.
//
// The lines are rebuilt lazily: a change of the guides (another list, even an equal one) or of the
// transform marks them, and the next layout pass rebuilds them once. Main thread only.

#pragma once

#include "Canvas/KECanvasGuideModel.h"
#include "Model/KEGeometry.h"

#include "Paneware/KEView.h"

#include <QLineF>
#include <QTransform>

#include <memory>
#include <vector>

class KEGuidesView final : public KEView {
  public:
    static constexpr double kLineLength = 50000.0;

    explicit KEGuidesView(QWidget* parent = nullptr);

    using Guides = std::shared_ptr<const std::vector<KECanvasGuideModel>>;
    const Guides& guides() const { return guides_; }
    // The same list object again changes nothing.
    void setGuides(Guides guides);
    const QTransform& coordinateTransform() const { return transform_; }
    void setCoordinateTransform(const QTransform& transform);
    KEPoint convertPointFromSimulatedScreen(KEPoint point) const;

    // The drawn lines, in the view's coordinates (rebuilt at the layout pass after a change).
    const std::vector<QLineF>& guideLines() const { return lines_; }
    // How many times the lines were rebuilt.
    std::size_t rebuildCount() const { return rebuildCount_; }

  protected:
    void layoutPass() override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void recreateGuides();

    bool needsRecreateGuides_ = false;
    std::vector<QLineF> lines_;
    QTransform transform_;
    Guides guides_;
    std::size_t rebuildCount_ = 0;
};
