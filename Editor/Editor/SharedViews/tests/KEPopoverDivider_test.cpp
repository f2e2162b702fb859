// Popover dividers as layout data: a 1-point line across the stack that holds it, inset at its ends.

#include "SharedViews/KEPopoverDivider.h"

#include "SharedViews/KEColors.h"

#include "Quiltwork/inset_component.h"

#include <gtest/gtest.h>

using namespace kelvo::quiltwork;

namespace {

TEST(PopoverDivider, ALineAcrossTheStackInsetAtItsEnds) {
    struct Row {
        const char* name;
        QWComponentRef divider;
        QWSize parent;
        QWPoint position;
        QWSize size;
    };
    const Row rows[] = {
        {"horizontal stack: a vertical line", KEPopoverDivider(QWStackLayoutDirection::Horizontal), {300, 100},
         {0, 12}, {1, 76}},
        {"vertical stack: a horizontal line", KEPopoverDivider(QWStackLayoutDirection::Vertical), {300, 100},
         {12, 0}, {276, 1}},
        {"full height", KEFullContentPopoverDivider(QWStackLayoutDirection::Horizontal), {300, 100}, {0, 0}, {1, 100}},
        {"full width", KEFullContentPopoverDivider(QWStackLayoutDirection::Vertical), {300, 100}, {0, 0}, {300, 1}},
        {"own insets", KEPopoverDividerWithInsets(QWStackLayoutDirection::Vertical, {2, 3, 4, 5}), {100, 50}, {3, 2},
         {92, 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(std::dynamic_pointer_cast<const QWInsetComponent>(row.divider));
        EXPECT_FALSE(row.divider->viewConfiguration().hasView());
        const QWComponentLayout layout = row.divider->layoutThatFits(QWSizeRange::make({}, row.parent), row.parent);
        ASSERT_EQ(layout.children().size(), 1u);
        EXPECT_EQ(layout.children()[0].position, row.position);
        EXPECT_EQ(layout.children()[0].layout.size(), row.size);
        const QWComponentViewConfiguration& line = layout.children()[0].layout.component()->viewConfiguration();
        EXPECT_TRUE(line.hasView());
        const QWAttributeValue* colour = line.attributes.find("setBackgroundColor:");
        ASSERT_NE(colour, nullptr);
        EXPECT_EQ(std::get<QWColor>(*colour), KEColors::ovePatchPickerPopoverDivider().color);
    }
}

} // namespace
