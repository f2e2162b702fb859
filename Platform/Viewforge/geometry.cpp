#include "Viewforge/geometry.h"

#include "Wire/renderer_records.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace kelvo::viewforge {

namespace {

// Column-vector 4×4 matrices: p' = M·p, translation in the last column.
using Matrix4 = std::array<std::array<double, 4>, 4>;

constexpr Matrix4 kIdentity4 = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

Matrix4 multiply(const Matrix4& a, const Matrix4& b) {
    Matrix4 result{};
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) {
                sum += a[row][k] * b[k][column];
            }
            result[row][column] = sum;
        }
    }
    return result;
}

Matrix4 translation(double x, double y, double z) {
    Matrix4 m = kIdentity4;
    m[0][3] = x;
    m[1][3] = y;
    m[2][3] = z;
    return m;
}

double radians(double degrees) {
    return degrees * (std::numbers::pi / 180.0);
}

// A turn about one axis: `a` and `b` are the two other axes, turned from a towards b.
Matrix4 rotation(int a, int b, double degrees) {
    Matrix4 m = kIdentity4;
    if (degrees == 0.0) {
        return m;
    }
    const double c = std::cos(radians(degrees));
    const double s = std::sin(radians(degrees));
    m[a][a] = c;
    m[a][b] = -s;
    m[b][a] = s;
    m[b][b] = c;
    return m;
}

} // namespace

std::optional<KRRect> KRRectUnion(const std::optional<KRRect>& a, const KRRect& b) {
    if (!a) {
        return b;
    }
    const double left = std::min(a->x, b.x);
    const double top = std::min(a->y, b.y);
    const double right = std::max(a->x + a->width, b.x + b.width);
    const double bottom = std::max(a->y + a->height, b.y + b.height);
    return KRRect{left, top, right - left, bottom - top};
}

KRAffine KRAffine::after(const KRAffine& inner) const {
    return {xx * inner.xx + xy * inner.yx,
            yx * inner.xx + yy * inner.yx,
            xx * inner.xy + xy * inner.yy,
            yx * inner.xy + yy * inner.yy,
            xx * inner.x0 + xy * inner.y0 + x0,
            yx * inner.x0 + yy * inner.y0 + y0};
}

std::optional<KRAffine> KRAffine::inverted() const {
    const double determinant = xx * yy - xy * yx;
    if (!std::isfinite(determinant) || std::abs(determinant) < 1e-12) {
        return std::nullopt;
    }
    const double inverse = 1.0 / determinant;
    const KRAffine result{yy * inverse, -yx * inverse, -xy * inverse, xx * inverse,
                          (xy * y0 - yy * x0) * inverse, (yx * x0 - xx * y0) * inverse};
    return result;
}

KRRect KRAffine::mapRect(const KRRect& rect) const {
    const KRPoint corners[4] = {apply({rect.x, rect.y}), apply({rect.x + rect.width, rect.y}),
                                apply({rect.x, rect.y + rect.height}),
                                apply({rect.x + rect.width, rect.y + rect.height})};
    double left = corners[0].x;
    double right = corners[0].x;
    double top = corners[0].y;
    double bottom = corners[0].y;
    for (const KRPoint& corner : corners) {
        left = std::min(left, corner.x);
        right = std::max(right, corner.x);
        top = std::min(top, corner.y);
        bottom = std::max(bottom, corner.y);
    }
    return {left, top, right - left, bottom - top};
}

KRPlacement KRPlaceLayer(const engine::RenderLayer& layer, KRSize parentSize) {
    const KRSize size{layer.size.x, layer.size.y};
    const double originX = layer.position.x + layer.anchor.x * (parentSize.width - size.width);
    const double originY = layer.position.y + layer.anchor.y * (parentSize.height - size.height);
    const double pivotX = layer.pivot.x * size.width;
    const double pivotY = layer.pivot.y * size.height;
    const double pivotZ = layer.pivot.z;

    // Most layers are neither turned nor given a matrix: their placement is worked out without the
    // matrices, to the same bits. With every value finite, multiplying by the identity gives each entry
    // again, save that a zero comes out positive (the sums start from +0), and the terms multiplied by a
    // zero entry add nothing else (whatever the zero's sign, so the matrix need only equal the identity).
    const auto positiveZero = [](double value) { return value == 0.0 ? 0.0 : value; };
    bool identity = true;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            identity = identity && layer.transform.m[row][column] == (row == column ? 1.0 : 0.0);
        }
    }
    if (layer.rotation.x == 0.0 && layer.rotation.y == 0.0 && layer.rotation.z == 0.0 && identity) {
        const double scale = positiveZero(layer.scale);
        const double towardsX = scale * -pivotX;
        const double towardsY = scale * -pivotY;
        const double towardsZ = scale * -pivotZ;
        const double aboutX = originX + pivotX;
        const double aboutY = originY + pivotY;
        if (std::isfinite(scale) && std::isfinite(towardsX) && std::isfinite(towardsY) && std::isfinite(towardsZ) &&
            std::isfinite(aboutX) && std::isfinite(aboutY)) {
            return {KRAffine{scale, 0.0, 0.0, scale, positiveZero(towardsX) + aboutX, positiveZero(towardsY) + aboutY},
                    size};
        }
    }

    // The record's matrix takes row vectors; as a column-vector matrix it is its transpose.
    Matrix4 custom{};
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            custom[row][column] = layer.transform.m[column][row];
        }
    }
    Matrix4 scale = kIdentity4;
    scale[0][0] = layer.scale;
    scale[1][1] = layer.scale;
    scale[2][2] = layer.scale;

    // About the pivot: scale, turn about x, y and z, then the record's matrix.
    Matrix4 about = multiply(rotation(1, 2, layer.rotation.x), scale);
    about = multiply(rotation(2, 0, layer.rotation.y), about);
    about = multiply(rotation(0, 1, layer.rotation.z), about);
    about = multiply(custom, about);
    const Matrix4 whole = multiply(translation(originX + pivotX, originY + pivotY, layer.position.z + pivotZ),
                                   multiply(about, translation(-pivotX, -pivotY, -pivotZ)));

    // Content lies in the plane z = 0 and is projected flat.
    const KRAffine toParent{whole[0][0], whole[1][0], whole[0][1], whole[1][1], whole[0][3], whole[1][3]};
    return {toParent, size};
}

KRPoint KRConvertPositionFromCA(KRPoint framePoint, KRPoint anchor, KRSize size, KRSize parentSize,
                                KRPoint pivot) {
    return {framePoint.x - pivot.x * size.width - anchor.x * (parentSize.width - size.width),
            framePoint.y - pivot.y * size.height - anchor.y * (parentSize.height - size.height)};
}

} // namespace kelvo::viewforge
