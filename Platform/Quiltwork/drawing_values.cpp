#include "Quiltwork/drawing_values.h"

namespace kelvo::quiltwork {

QWImage::~QWImage() = default;

} // namespace kelvo::quiltwork
