// KECanvasGuideModel: one snapping guide of the canvas: an edge or the centre line of a layer, of the
// container the selection sits in, or of the moving selection, on one axis, with the distance within which
// it catches another guide. An immutable value, small enough to be held and copied by value: a drag step
// makes six per layer.

#pragma once

#include <cstdint>
#include <string>

enum class KECanvasGuideAxis : std::uint64_t {
    Horizontal = 0, // marks an x coordinate; drawn as a vertical line
    Vertical = 1,   // marks a y coordinate; drawn as a horizontal line
};

class KECanvasGuideModel final {
  public:
    // The only type the canvas makes and draws.
    static constexpr std::uint64_t kDrawnType = 0;

    static KECanvasGuideModel guideWithLayer(std::uint64_t layer, KECanvasGuideAxis axis, std::uint64_t type,
                                             double tolerance, double coordinate) {
        return KECanvasGuideModel(layer, axis, type, tolerance, coordinate);
    }

    // The layer whose edge or centre the guide marks; 0 for a guide of the moving selection.
    std::uint64_t layer() const { return layer_; }
    KECanvasGuideAxis axis() const { return axis_; }
    std::uint64_t type() const { return type_; }
    // Points on the guide's axis.
    double tolerance() const { return tolerance_; }
    // Points of the simulated screen of the canvas state.
    double coordinate() const { return coordinate_; }

    // Same type and axis, and the closed intervals coordinate ± tolerance share a point (touching counts):
    // the coordinates differ by at most the sum of the tolerances.
    bool overlapsModel(const KECanvasGuideModel& other) const {
        if (type_ != other.type_ || axis_ != other.axis_) {
            return false;
        }
        return coordinate_ - tolerance_ <= other.coordinate_ + other.tolerance_ &&
               other.coordinate_ - other.tolerance_ <= coordinate_ + tolerance_;
    }

    // "<KECanvasGuideModel 0x... #layer axis:horiz|vertical coord:12.3>".
    std::string description() const;

    bool operator==(const KECanvasGuideModel&) const = default;

  private:
    KECanvasGuideModel(std::uint64_t layer, KECanvasGuideAxis axis, std::uint64_t type, double tolerance,
                       double coordinate)
        : layer_(layer), axis_(axis), type_(type), tolerance_(tolerance), coordinate_(coordinate) {}

    std::uint64_t layer_;
    KECanvasGuideAxis axis_;
    std::uint64_t type_;
    double tolerance_;
    double coordinate_;
};
