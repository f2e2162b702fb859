// Dividers between the sections of popovers, inspectors and windows: a line 1 point thick across the stack
// that holds it, running the stack's full cross extent less the insets. In a horizontal stack the line is
// vertical; in any other, horizontal. The plain divider keeps 12 points clear at both of its ends; the
// full-content one none.

#pragma once

#include "Quiltwork/component.h"
#include "Quiltwork/stack_layout_component.h"

kelvo::quiltwork::QWComponentRef KEPopoverDivider(kelvo::quiltwork::QWStackLayoutDirection direction);
kelvo::quiltwork::QWComponentRef KEFullContentPopoverDivider(kelvo::quiltwork::QWStackLayoutDirection direction);
kelvo::quiltwork::QWComponentRef KEPopoverDividerWithInsets(kelvo::quiltwork::QWStackLayoutDirection direction,
                                                            kelvo::quiltwork::QWEdgeInsets insets);
