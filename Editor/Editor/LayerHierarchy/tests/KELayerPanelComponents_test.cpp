// The layers panel's components and rules apart from an editor: indents, the rebuild rule, divider
// shares, the inspector's category order, expansion and row choice, the eye's cache, preview insets and the
// preview host's registrations, the disclosure arrow, the patch-group text, and the controller's value
// calls for vector components.

#include "LayerHierarchy/Components/KEDisclosureArrowComponent.h"
#include "LayerHierarchy/Components/KELayerPortComponent.h"
#include "LayerHierarchy/Components/KELayerPortInspectorComponent.h"
#include "LayerHierarchy/Components/KELayerRowButtons.h"
#include "LayerHierarchy/Components/KELayerRowComponent.h"
#include "LayerHierarchy/Components/Preview/KELayerPreviewHostComponent.h"
#include "LayerHierarchy/KELayerHierarchyComponentHostView.h"
#include "LayerHierarchy/KELayerHierarchyController.h"
#include "LayerHierarchy/KELayoutQuery.h"

#include "Model/KEEditorFocus.h"
#include "Model/KEPortEditorData.h"
#include "Values/KEPortValueEditors.h"

#include "Preferences/size_multiplier.h"
#include "Quiltwork/component_context.h"
#include "Quiltwork/mount.h"
#include "Quiltwork/text_label_component.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

using namespace kelvo::quiltwork;
using kelvo::preferences::KESetSizeMultiplier;

namespace {

KEPortModelRef port(std::uint64_t identifier, KEValueType type, std::optional<std::string> category = std::nullopt,
                    bool hidden = false, std::uint64_t tag = 100) {
    return KEPortModel::modelWithName("P" + std::to_string(identifier), identifier, tag,
                                      KETypeInfo::typeInfoWithType(type), KEValue::defaultValueWithType(type, 0),
                                      KEPortEditorData::editorDataWithHidden(hidden, false, std::nullopt,
                                                                             std::move(category), false, 0));
}

KEPatchModelRef layerWith(std::uint64_t identifier, KEPortList inputs) {
    return KEPatchModel::modelWithIdentifier(identifier, 0, "builtin.layer.rectangle", KEPatchType::Layer, "Layer",
                                             std::move(inputs), {}, {}, nullptr, {}, nullptr);
}

struct SizeMultiplier {
    explicit SizeMultiplier(double value) { KESetSizeMultiplier(value); }
    ~SizeMultiplier() { KESetSizeMultiplier(1); }
};

// ======== Indents

TEST(KELayerRowComponent, IndentLevelsStartAtTheLeftEdgeAndRoundUp) {
    EXPECT_DOUBLE_EQ(KELayerRowComponent::spacingPerIndentLevel(), 14);
    EXPECT_DOUBLE_EQ(KELayerRowComponent::spacingForIndentLevel(1), 0);
    EXPECT_DOUBLE_EQ(KELayerRowComponent::spacingForIndentLevel(2), 14);
    EXPECT_DOUBLE_EQ(KELayerRowComponent::spacingForIndentLevel(4), 42);
    SizeMultiplier larger(1.25);
    EXPECT_DOUBLE_EQ(KELayerRowComponent::spacingPerIndentLevel(), 17.5);
    EXPECT_DOUBLE_EQ(KELayerRowComponent::spacingForIndentLevel(2), 18);
    EXPECT_DOUBLE_EQ(KELayerRowComponent::spacingForIndentLevel(3), 35);
}

TEST(KELayerRowComponent, AMaskedLayerStartsAtItsMasksIndent) {
    const KEPatchModelRef patch = layerWith(5, {});
    struct Case {
        bool hasMask;
        std::int64_t level;
        std::int64_t masks;
        double indent;
    };
    for (const Case& c : {Case{false, 1, 0, 0}, Case{true, 2, 1, 0}, Case{false, 2, 0, 14}, Case{true, 3, 1, 14},
                          Case{false, 3, 1, 42}}) {
        KELayerRowInputs inputs;
        inputs.rowModel = KELayerRowModel::modelWithPatch(patch, c.hasMask, false, c.level, c.masks);
        const auto row = KELayerRowComponent::newWithInputs(inputs);
        ASSERT_TRUE(row);
        EXPECT_DOUBLE_EQ(row->indent(), c.indent) << c.level << " " << c.hasMask;
        inputs.dragging = true;
        EXPECT_DOUBLE_EQ(KELayerRowComponent::newWithInputs(inputs)->indent(), 0);
    }
}

TEST(KELayerRowComponent, TheEyeShowsForHiddenOrHoveredLayersWhoseEnableIsFree) {
    const KEPatchModelRef patch = layerWith(5, {port(51, KEValueType::Bool, std::nullopt, false, 1)});
    const KEPatchModelRef withoutEnable = layerWith(6, {port(61, KEValueType::Float)});
    const auto props = [](std::uint64_t hovered, bool enabled) {
        KEGraphProps::Fields fields;
        fields.hoveredLayer = hovered;
        fields.portValues = std::make_shared<const KEPortValues>(KEValuesMap{{51, KEValue::valueWithBool(enabled)}});
        return KEGraphProps::make(fields);
    };
    KELayerRowInputs inputs;
    inputs.rowModel = KELayerRowModel::modelWithPatch(patch, false, false, 1, 0);
    inputs.props = props(0, true);
    EXPECT_FALSE(KELayerRowComponent::newWithInputs(inputs)->showsEye());
    inputs.props = props(5, true);
    EXPECT_TRUE(KELayerRowComponent::newWithInputs(inputs)->showsEye());
    EXPECT_TRUE(KELayerRowComponent::newWithInputs(inputs)->showsTouchButton());
    inputs.props = props(0, false);
    EXPECT_TRUE(KELayerRowComponent::newWithInputs(inputs)->showsEye());
    EXPECT_FALSE(KELayerRowComponent::newWithInputs(inputs)->enabled());
    inputs.showingTouchMenu = true;
    inputs.props = props(0, true);
    EXPECT_TRUE(KELayerRowComponent::newWithInputs(inputs)->showsTouchButton());
    // No Enable input: no eye, counted as enabled.
    inputs.rowModel = KELayerRowModel::modelWithPatch(withoutEnable, false, false, 1, 0);
    inputs.props = props(6, false);
    EXPECT_FALSE(KELayerRowComponent::newWithInputs(inputs)->showsEye());
    EXPECT_TRUE(KELayerRowComponent::newWithInputs(inputs)->enabled());
}

// ======== Rebuild rule and divider

TEST(KELayerHierarchyComponentHostView, RebuildRule) {
    const auto make = [](KEEditorFocusRef focus, std::uint64_t hovered = 0) {
        KEGraphProps::Fields fields;
        fields.focus = std::move(focus);
        fields.hoveredLayer = hovered;
        return KEGraphProps::make(fields);
    };
    const KEGraphPropsRef graph = make(KEEditorFocus::graph());
    EXPECT_TRUE(KELayerHierarchyComponentHostView::shouldRebuildComponentsWithOldProps(nullptr, graph));
    EXPECT_FALSE(KELayerHierarchyComponentHostView::shouldRebuildComponentsWithOldProps(nullptr, nullptr));
    EXPECT_FALSE(KELayerHierarchyComponentHostView::shouldRebuildComponentsWithOldProps(graph, graph));
    EXPECT_FALSE(KELayerHierarchyComponentHostView::shouldRebuildComponentsWithOldProps(graph, make(graph->focus())));
    // Focus changes count only into or out of the panel.
    EXPECT_FALSE(KELayerHierarchyComponentHostView::shouldRebuildComponentsWithOldProps(
        graph, make(KEEditorFocus::graphPatch(4))));
    EXPECT_TRUE(KELayerHierarchyComponentHostView::shouldRebuildComponentsWithOldProps(graph,
                                                                                       make(KEEditorFocus::layerPatch(4))));
    EXPECT_TRUE(KELayerHierarchyComponentHostView::shouldRebuildComponentsWithOldProps(make(KEEditorFocus::layerPatch(4)),
                                                                                       graph));
    EXPECT_TRUE(KELayerHierarchyComponentHostView::shouldRebuildComponentsWithOldProps(graph, make(graph->focus(), 3)));
    // Live values alone rebuild nothing.
    KEGraphProps::Fields values;
    values.focus = graph->focus();
    values.portValues = std::make_shared<const KEPortValues>(KEValuesMap{{1, KEValue::valueWithFloat(2)}});
    EXPECT_FALSE(KELayerHierarchyComponentHostView::shouldRebuildComponentsWithOldProps(graph, KEGraphProps::make(values)));
}

TEST(KELayerHierarchyComponentHostView, DividerKeepsATenthForEachPane) {
    struct Case {
        double position, height, share;
    };
    for (const Case& c : {Case{300, 1000, 0.3}, Case{50, 1000, 0.1}, Case{0, 1000, 0.1}, Case{950, 1000, 0.9},
                          Case{500, 1000, 0.5}, Case{10, 0, 0}}) {
        EXPECT_NEAR(KELayerHierarchyComponentHostView::dividerPercentageForPosition(c.position, c.height), c.share, 1e-12)
            << c.position << "/" << c.height;
    }
}

TEST(KELayerHierarchyComponentHostView, APatchGroupShowsOnlyTheExplanation) {
    auto manager = std::make_shared<KEPortValuesManager>();
    KELayerHierarchyComponentHostView host(manager);
    host.resize(380, 600);
    host.setCanInsertLayers(false);
    host.forceComponentUpdateIfNeeded();
    std::vector<std::string> texts;
    KELayoutQuery(host.currentLayout(), KELayoutQueryDirection::Forward, [&](const QWComponentLayout& child, QWRect) {
        if (const auto* label = dynamic_cast<const QWMTextLabelComponent*>(child.component().get())) {
            texts.push_back(label->attrs().text.value_or(""));
            EXPECT_LE(child.size().width, 320);
        }
        return KELayoutQueryAnswer::Enter;
    });
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts.front(),
              "Patch groups cannot contain layers. Patches with layers are called Components.\n\nTo create a "
              "Component:\n\u2022 Select any Layer.\n\u2022 In the layer menu, select 'Group into Component'.");
    EXPECT_EQ(host.layerListEnclosingView(), nullptr);
}

// ======== List

TEST(KELayerListStackComponent, OnlyRowsNearTheVisibleRangeAreLaidOutButTheListKeepsItsHeight) {
    std::vector<KELayerListStackComponent::Child> children;
    std::vector<QWComponentRef> rows;
    for (int i = 0; i < 100; ++i) {
        QWComponentSize size;
        size.height = QWRelativeDimension::points(10);
        rows.push_back(QWComponent::newWithView({}, size));
        children.push_back({rows.back(), 0});
    }
    const auto range = std::pair<double, double>{500, 600};
    const auto list = std::make_shared<KELayerListStackComponent>(QWComponentViewConfiguration::none(), children, range);
    const QWComponentLayout layout = list->layoutThatFits({{300, 0}, {300, kQWInfinity}}, {300, 1000});
    EXPECT_DOUBLE_EQ(layout.size().height, 1000);
    ASSERT_FALSE(layout.children().empty());
    const double margin = KELayerListStackComponent::kMountMargin;
    for (const QWComponentLayoutChild& child : layout.children()) {
        EXPECT_GE(child.position.y + 10, range.first - margin);
        EXPECT_LE(child.position.y, range.second + margin);
    }
    // From the row that reaches down to the margin above the range (y = 290) to the one that starts at the
    // margin below it (y = 800).
    EXPECT_EQ(layout.children().size(), static_cast<std::size_t>((range.second + margin - (range.first - margin - 10)) / 10 + 1));
    // Without a range every row is there.
    const auto all = std::make_shared<KELayerListStackComponent>(QWComponentViewConfiguration::none(), children, std::nullopt);
    EXPECT_EQ(all->layoutThatFits({{300, 0}, {300, kQWInfinity}}, {300, 1000}).children().size(), 100u);
}

TEST(KELayerHierarchyComponentHostView, ScrollingBuildsTheRowsThatComeIntoSight) {
    KEInstallPortValueEditors();
    KELayerHierarchyList nodes;
    KEPatchList layers;
    for (std::uint64_t n = 1; n <= 300; ++n) {
        layers.push_back(layerWith(1000 + n, {}));
        nodes.push_back(KELayerHierarchyModel::modelWithIdentifier(1000 + n, std::nullopt, std::nullopt));
    }
    const KELayerRowList rows = KELayerRowModel::rowModelsFromLayerHierarchy(
        KELayerHierarchyModel::modelWithIdentifier(0, nodes, std::nullopt), KEPatchModel::patchModelArrayToDictionary(layers));
    KELayerHierarchyComponentHostView host(std::make_shared<KEPortValuesManager>());
    host.resize(380, 600);
    host.setProps(KEGraphProps::make({}));
    host.setRowModels(rows);
    host.show();
    host.forceComponentUpdateIfNeeded();
    const auto rowsInLayout = [&] {
        std::vector<std::uint64_t> found;
        KELayoutQuery(host.currentLayout(), KELayoutQueryDirection::Forward, [&](const QWComponentLayout& child, QWRect) {
            if (const auto* row = dynamic_cast<const KELayerRowComponent*>(child.component().get())) {
                found.push_back(row->identifier());
                return KELayoutQueryAnswer::Skip;
            }
            return KELayoutQueryAnswer::Enter;
        });
        return found;
    };
    const std::vector<std::uint64_t> first = rowsInLayout();
    ASSERT_FALSE(first.empty());
    // The tree lists layers bottom-most first; the list shows the topmost first.
    EXPECT_EQ(first.front(), 1300u);
    EXPECT_LT(first.size(), 100u);
    QScrollArea* area = host.layerListEnclosingView();
    ASSERT_NE(area, nullptr);
    // The list is as high as all its rows.
    EXPECT_GT(area->verticalScrollBar()->maximum(), 300 * 20);
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    host.forceComponentUpdateIfNeeded();
    const std::vector<std::uint64_t> last = rowsInLayout();
    ASSERT_FALSE(last.empty());
    EXPECT_EQ(last.back(), 1001u);
    EXPECT_LT(last.size(), 100u);
}

TEST(KELayerHierarchyComponent, TheDropsParentOrMaskIsHighlighted) {
    const KELayerDropInfo drop{3, 2, 5, 9, false};
    EXPECT_EQ(KELayerHierarchyComponent::dropTargetHighlightFor(5, drop), 1);
    EXPECT_EQ(KELayerHierarchyComponent::dropTargetHighlightFor(9, drop), 2);
    EXPECT_EQ(KELayerHierarchyComponent::dropTargetHighlightFor(7, drop), 0);
    // A row that is both is the parent; no row is 0.
    EXPECT_EQ(KELayerHierarchyComponent::dropTargetHighlightFor(5, KELayerDropInfo{3, 2, 5, 5, true}), 1);
    EXPECT_EQ(KELayerHierarchyComponent::dropTargetHighlightFor(0, KELayerDropInfo{3, 2, 0, 0, false}), 0);
}

// ======== Inspector

TEST(KELayerPortInspectorComponent, CategoriesInPlainNameOrderWithTheUnnamedFirst) {
    const KEPatchModelRef layer = layerWith(7, {port(1, KEValueType::Float, "shadow"), port(2, KEValueType::Float, "Shadow"),
                                                port(3, KEValueType::Float), port(4, KEValueType::Float, "  Typography "),
                                                port(5, KEValueType::Float, "Typography")});
    const auto categories = layer->categorizedInputPortsPassingTest(nullptr);
    EXPECT_EQ(KELayerPortInspectorComponent::orderedCategories(categories),
              (std::vector<std::string>{"", "Shadow", "Typography", "shadow"}));
    EXPECT_EQ(categories.at("Typography").size(), 2u);
}

TEST(KELayerPortInspectorComponent, ExpansionIgnoresSurroundingSpaceOnBothSides) {
    const KELayerPortCategoryMap map{{7, {" Shadow", "Typography"}}, {8, {}}};
    EXPECT_TRUE(KELayerPortInspectorComponent::categoryIsExpandedForLayer(7, "", nullptr));
    EXPECT_TRUE(KELayerPortInspectorComponent::categoryIsExpandedForLayer(9, "  ", &map));
    EXPECT_TRUE(KELayerPortInspectorComponent::categoryIsExpandedForLayer(7, "Shadow", &map));
    EXPECT_TRUE(KELayerPortInspectorComponent::categoryIsExpandedForLayer(7, "Typography  ", &map));
    EXPECT_FALSE(KELayerPortInspectorComponent::categoryIsExpandedForLayer(7, "shadow", &map));
    EXPECT_FALSE(KELayerPortInspectorComponent::categoryIsExpandedForLayer(8, "Shadow", &map));
    EXPECT_FALSE(KELayerPortInspectorComponent::categoryIsExpandedForLayer(9, "Shadow", nullptr));
}

TEST(KELayerPortStackComponent, RowChoiceByBindingAndValuesShown) {
    const KEPortModelRef input = port(11, KEValueType::Float);
    const KEPatchModelRef layer = layerWith(7, {input});
    const KEPortBindingModelRef perComponent = KEPortBindingModel::modelWithLayerPort(input, layer, {});
    const KEPortBindingModelRef whole = KEPortBindingModel::modelWithLayerPort(input, KECombinerStackRef());
    struct Case {
        const char* name;
        KEPortBindingModelRef binding;
        bool showAll, live, row;
    };
    for (const Case& c : {Case{"unbound, all", nullptr, true, false, true}, Case{"unbound, bound only", nullptr, false, false, false},
                          Case{"per component", perComponent, false, true, true},
                          Case{"whole, all", whole, true, true, true},
                          Case{"whole, state without combiner", whole, false, false, false},
                          Case{"whole, live", whole, false, true, false}}) {
        EXPECT_EQ(KELayerPortStackComponent::portGetsRow(c.binding, c.showAll, c.live, 0), c.row) << c.name;
    }
}

TEST(KELayerPortComponent, TheKindOfRowFollowsTheInput) {
    KEInstallPortValueEditors();
    const KEPortModelRef number = port(21, KEValueType::Float);
    const KEPortModelRef vector = port(22, KEValueType::Vec3);
    const KEPortModelRef hidden = port(23, KEValueType::Float, std::nullopt, true);
    const KEPortModelRef color = KEPortModel::modelWithName("Color", 24, 24, KETypeInfo::typeInfoWithType(KEValueType::Vec4, KEFloatSubtype::Color),
                                                          KEValue::valueWithColor({1, 0, 0, 1}), nullptr);
    const KEPatchModelRef layer = layerWith(7, {number, vector, hidden, color});
    QWComponentContext<const KEGraphProps> props(KEGraphProps::make({}));
    EXPECT_FALSE(KELayerPortComponent::newWithLayerPort(hidden, layer, false, nullptr, 0, false, 7));
    EXPECT_FALSE(KELayerPortComponent::newWithLayerPort(nullptr, layer, false, nullptr, 0, false, 7));
    const auto single = KELayerPortComponent::newWithLayerPort(number, layer, false, nullptr, 0, false, 7);
    ASSERT_TRUE(single);
    EXPECT_FALSE(single->isVectorRow());
    EXPECT_EQ(single->representedPort(), number);
    EXPECT_FALSE(single->driven());
    EXPECT_EQ(single->path()->port(), 21u);
    EXPECT_EQ(single->path()->subport(), KENotFound);
    const auto vectorRow = KELayerPortComponent::newWithLayerPort(vector, layer, false, nullptr, 0, false, 7);
    ASSERT_TRUE(vectorRow);
    EXPECT_TRUE(vectorRow->isVectorRow());
    // A colour is a vector of four numbers that its own editor shows whole.
    const auto colorRow = KELayerPortComponent::newWithLayerPort(color, layer, false, nullptr, 0, false, 7);
    ASSERT_TRUE(colorRow);
    EXPECT_FALSE(colorRow->isVectorRow());
    // Bound as a whole, a vector stands on its whole-port stack.
    const auto whole = KELayerPortComponent::newWithLayerPort(
        vector, layer, false, KEPortBindingModel::modelWithLayerPort(vector, KECombinerStackRef()), 0, false, 7);
    ASSERT_TRUE(whole);
    EXPECT_FALSE(whole->isVectorRow());
}

// ======== Eye and previews

TEST(KELayerRowEnabledButtonComponent, OneCachedEyePerPairAndScale) {
    EXPECT_EQ(KELayerRowEnabledButtonComponent::eyeIconCacheKeyWithEnabled(true, false), "1-0-1.000000");
    EXPECT_EQ(KELayerRowEnabledButtonComponent::eyeIconCacheKeyWithEnabled(false, true), "0-1-1.000000");
    const QImage first = KELayerRowEnabledButtonComponent::cachedEyeIconWithEnabled(true, false);
    EXPECT_FALSE(first.isNull());
    EXPECT_EQ(KELayerRowEnabledButtonComponent::cachedEyeIconWithEnabled(true, false).cacheKey(), first.cacheKey());
    EXPECT_NE(KELayerRowEnabledButtonComponent::cachedEyeIconWithEnabled(false, false).cacheKey(), first.cacheKey());
    SizeMultiplier larger(2);
    EXPECT_EQ(KELayerRowEnabledButtonComponent::eyeIconCacheKeyWithEnabled(true, false), "1-0-2.000000");
    const QImage big = KELayerRowEnabledButtonComponent::cachedEyeIconWithEnabled(true, false);
    EXPECT_EQ(big.width(), 2 * first.width());
}

TEST(KELayerPreviewHostComponent, ContentInsetsByPlace) {
    const KELayerPreviewContentBox patch = KELayerPreviewContent(KEPreviewContextPatch, 7, 7);
    EXPECT_EQ(patch.size, QSizeF(20, 20));
    EXPECT_EQ(patch.insets, (QWEdgeInsets{7, 7, 7, 7}));
    const KELayerPreviewContentBox media = KELayerPreviewContent(KEPreviewContextPatch, 0, 2.5);
    EXPECT_EQ(media.size, QSizeF(34, 29));
    EXPECT_EQ(media.insets, (QWEdgeInsets{2.5, 0, 2.5, 0}));
    const KELayerPreviewContentBox row = KELayerPreviewContent(KEPreviewContextLayer, 7, 7);
    EXPECT_EQ(row.size, KEStyle::previewSizeForContext(KEPreviewContextLayer));
    EXPECT_EQ(row.insets, QWEdgeInsets{});
}

TEST(KELayerPreviewHostComponent, ThePreviewKindFollowsThePrototype) {
    const auto kind = [](const char* prototype) {
        const KEPatchModelRef layer = KEPatchModel::modelWithIdentifier(3, 0, prototype, KEPatchType::Layer, "L", {},
                                                                       {}, {}, nullptr, {}, nullptr);
        return std::string(KELayerPreviewHostComponent::componentClassToRenderLayerPreview(layer.get())->name);
    };
    EXPECT_EQ(kind("builtin.layer.fill"), "KELayerPreviewColorValueComponent");
    EXPECT_EQ(kind("builtin.layer.gradient"), "KELayerPreviewColorValueComponent");
    EXPECT_EQ(kind("builtin.layer.image"), "KELayerPreviewMediaValueComponent");
    EXPECT_EQ(kind("builtin.layer.video"), "KELayerPreviewMediaValueComponent");
    EXPECT_EQ(kind("builtin.layer.text"), "KELayerPreviewIconValueComponent");
    EXPECT_STREQ(KELayerPreviewHostComponent::componentClassToRenderLayerPreview(nullptr)->name,
                 "KELayerPreviewIconValueComponent");
}

TEST(KELayerPreviewHostView, KeepsItsPreviewAndLeavesAReplacedManager) {
    const KEPortModelRef color = port(6, KEValueType::Vec4, std::nullopt, false, 6);
    const KEPatchModelRef fill = KEPatchModel::modelWithIdentifier(9, 0, "builtin.layer.fill", KEPatchType::Layer, "Fill",
                                                                   {color}, {}, {}, nullptr, {}, nullptr);
    auto first = std::make_shared<KEPortValuesManager>();
    auto second = std::make_shared<KEPortValuesManager>();
    auto view = std::make_unique<KELayerPreviewHostView>();
    view->resize(16, 16);
    view->setModel(fill);
    view->setProps(KEGraphProps::make({}));
    view->setPreviewComponentClass(KELayerPreviewHostComponent::componentClassToRenderLayerPreview(fill.get()));
    view->setPortValuesManager(first);
    view->setLayerPortIdentifier(44);
    view->forceComponentUpdateIfNeeded();
    EXPECT_EQ(first->observedPorts(), (std::set<std::uint64_t>{6, 44}));
    const KELayerPreviewRef preview = view->preview();
    ASSERT_TRUE(preview);
    // Unchanged inputs and values: the same preview, the same registrations.
    view->setNeedsComponentUpdate();
    view->forceComponentUpdateIfNeeded();
    EXPECT_EQ(view->preview(), preview);
    // A new value of the drawn port makes a new preview.
    first->updateWithPortValues({{6, KEValue::valueWithColor({1, 0, 0, 1})}});
    view->forceComponentUpdateIfNeeded();
    EXPECT_NE(view->preview(), preview);
    // Another manager: the first one no longer calls the view.
    view->setPortValuesManager(second);
    EXPECT_TRUE(first->observedPorts().empty());
    view->forceComponentUpdateIfNeeded();
    EXPECT_EQ(second->observedPorts(), (std::set<std::uint64_t>{6, 44}));
    view.reset();
    EXPECT_TRUE(second->observedPorts().empty());
}

// ======== Disclosure arrow

TEST(KEDisclosureArrowView, TurnsBetweenItsAnglesAndRedrawsOnlyOnChange) {
    KEDisclosureArrowView arrow;
    EXPECT_DOUBLE_EQ(arrow.angle(), 3 * M_PI / 2);
    arrow.setProgress(0.5);
    EXPECT_DOUBLE_EQ(arrow.angle(), 5 * M_PI / 4);
    arrow.setProgress(1);
    EXPECT_DOUBLE_EQ(arrow.angle(), M_PI);
    const int updates = arrow.updatesRequested();
    arrow.setProgress(1);
    arrow.setPath(QPainterPath());
    EXPECT_EQ(arrow.updatesRequested(), updates);
    arrow.setPath(KEStyle::trianglePath());
    arrow.setPath(KEStyle::trianglePath());
    EXPECT_EQ(arrow.updatesRequested(), updates + 1);
}

// Where a mounted arrow's triangle points, read from its pixels: the apex lies on the side away from the
// mass of dark pixels (a triangle's centroid sits a third of the way from its base).
std::string arrowDirectionOnScreen(const QPainterPath& path, double start, double end, double progress) {
    QWComponentSize size;
    size.width = QWRelativeDimension::points(30);
    size.height = QWRelativeDimension::points(30);
    const auto arrow = KEDisclosureArrowComponent::newWithPath(path, QWComponentAction(), start, end, progress,
                                                               Qt::black, size);
    QWidget root;
    root.resize(30, 30);
    const QWMountedComponents mounted =
        QWMountComponentLayout(arrow->layoutThatFits(QWSizeRange::exact({30, 30}), {30, 30}), &root, {}, nullptr);
    QImage image(30, 30, QImage::Format_ARGB32);
    image.fill(Qt::white);
    root.render(&image);
    QWUnmountComponents(mounted);
    double sumX = 0, sumY = 0, count = 0;
    int left = 30, right = -1, top = 30, bottom = -1;
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 30; ++x) {
            if (qGray(image.pixel(x, y)) < 128) {
                sumX += x, sumY += y, ++count;
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
        }
    }
    if (count == 0) {
        return "nothing";
    }
    const double dx = sumX / count - (left + right) / 2.0;
    const double dy = sumY / count - (top + bottom) / 2.0;
    if (std::abs(dx) > std::abs(dy)) {
        return dx < 0 ? "right" : "left";
    }
    return dy < 0 ? "down" : "up";
}

TEST(KEDisclosureArrowComponent, ClosedPointsRightAndOpenPointsDownOnScreen) {
    struct Case {
        const char* arrow;
        const QPainterPath& path;
        double start, end, progress;
        const char* direction;
    };
    const Case cases[] = {
        // The group arrows of layer rows, the port categories and the system maker's rows.
        {"closed group", KEStyle::disclosureTrianglePath(), 3 * M_PI / 2, M_PI, 0, "right"},
        {"open group", KEStyle::disclosureTrianglePath(), 3 * M_PI / 2, M_PI, 1, "down"},
        // Unturned the triangle points up; a row's ports arrow is at angle 0.
        {"ports", KEStyle::trianglePath(), M_PI, 0, 1, "up"},
        {"left", KEStyle::disclosureTrianglePath(), 0, M_PI / 2, 1, "left"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(arrowDirectionOnScreen(c.path, c.start, c.end, c.progress), c.direction) << c.arrow;
    }
}

// ======== Controller value calls

class RecordingEditor final : public KEEditorControllerInterface {
  public:
    std::vector<std::string> calls;
    void setValue(KEValueRef value, std::uint64_t port) override {
        calls.push_back("value " + std::to_string(port) + " " + (value ? value->stringValue() : "none"));
    }
    void setValue(double value, std::size_t component, std::uint64_t port) override {
        calls.push_back("component " + std::to_string(port) + " " + std::to_string(component) + " " +
                        std::to_string(static_cast<int>(value)));
    }
};

TEST(KELayerHierarchyController, AComponentOfAPartlyBoundVectorWritesOnlyThatComponent) {
    RecordingEditor editor;
    KEEditorSurfaceContext context;
    context.editor = &editor;
    KELayerHierarchyController panel(context);
    const KEPortModelRef vector = port(30, KEValueType::Vec3);
    const KEPortModelRef bindingInput = port(31, KEValueType::Float);
    const KEPatchModelRef bindingPatch = KEPatchModel::modelWithIdentifier(
        32, 0, "builtin.layer.binding", KEPatchType::Patch, "", {bindingInput}, {}, {}, nullptr, {}, nullptr);
    const KEPortBindingModelRef partly = KEPortBindingModel::modelWithLayerPort(vector, bindingPatch, {nullptr, nullptr});
    // Unbound: the component of the layer input.
    panel.layerPortChangedComponentValue(nullptr, nullptr, nullptr, 5, nullptr, 7, 30, 1);
    // Partly bound, a component shown from the layer input: still only that component.
    panel.layerPortChangedComponentValue(nullptr, nullptr, nullptr, 6, partly, 7, 30, 0);
    // A component driven through the binding patch's own input: that input takes the number.
    panel.layerPortChangedComponentValue(nullptr, nullptr, nullptr, 8, partly, 7, 31, 2);
    ASSERT_EQ(editor.calls.size(), 3u);
    EXPECT_EQ(editor.calls[0], "component 30 1 5");
    EXPECT_EQ(editor.calls[1], "component 30 0 6");
    EXPECT_EQ(editor.calls[2].rfind("value 31 ", 0), 0u);
}

class MediaEditor final : public KEEditorControllerInterface {
  public:
    std::vector<std::string> calls;
    void setValue(KEValueRef value, std::uint64_t port) override {
        calls.push_back("value " + std::to_string(port) + (value ? " set" : " none"));
    }
    void updateResource(const KEProspectiveResourceRef& resource, std::uint64_t port) override {
        calls.push_back("file " + std::to_string(port) + (resource ? " given" : " none"));
    }
    void updateResourceWithData(const KEDataRef&, const std::string& type, const std::string& fileName,
                                std::uint64_t port) override {
        calls.push_back("data " + std::to_string(port) + " " + type + " " + fileName);
    }
    void updateResourceBySelectingMediaOfType(std::uint64_t kind, std::uint64_t port) override {
        calls.push_back("pick " + std::to_string(port) + " " + std::to_string(kind));
    }
};

TEST(KELayerHierarchyController, TheInspectorsMediaWellsAreCarriedOutByTheEditor) {
    MediaEditor editor;
    KEEditorSurfaceContext context;
    context.editor = &editor;
    KELayerHierarchyController panel(context);
    KEMediaPreviewComponentResponder& wells = panel;
    wells.mediaPreviewWasUpdatedWithURL("/tmp/a.png", 9);
    wells.mediaPreviewWasUpdatedWithData(nullptr, "image/png", "Paste.png", 9);
    wells.mediaPreviewOfTypeWasDoubleClickedForPort(KEResourceType::Video, 9);
    wells.mediaPreviewRemovedMediaForPort(9);
    EXPECT_EQ(editor.calls, (std::vector<std::string>{"file 9 given", "data 9 image/png Paste.png",
                                                      "pick 9 " + std::to_string(static_cast<int>(KEResourceType::Video)),
                                                      "value 9 none"}));
    EXPECT_EQ(wells.validFileExtensionsForMediaPreviewOfType(KEResourceType::Video),
              (std::vector<std::string>{"mp4", "mov"}));
    EXPECT_FALSE(wells.validPastedDataContentTypesForMediaPreview().empty());
}

class AskingEditor final : public KEEditorControllerInterface {
  public:
    std::function<void()> asked;
    int invalidations = 0;
    void invalidateVisiblePorts() override {
        ++invalidations;
        if (asked) {
            asked();
        }
    }
    bool canInsertLayersInPatch(const KEPatchModel&) const override { return true; }
};

TEST(KELayerHierarchyController, VisiblePortsAreAskedForOnceTheNewStateIsStored) {
    AskingEditor editor;
    KEEditorSurfaceContext context;
    context.editor = &editor;
    KELayerHierarchyController panel(context);
    panel.resize(380, 600);
    panel.show();
    const KEPatchModelRef layer = layerWith(40, {port(41, KEValueType::Float), port(42, KEValueType::Vec2)});
    const KEPatchModelRef root = KEPatchModel::modelWithIdentifier(
        0, 0, "root", KEPatchType::Patch, "Root", {}, {}, {layer},
        KELayerHierarchyModel::modelWithIdentifier(0, KELayerHierarchyList{KELayerHierarchyModel::modelWithIdentifier(40, std::nullopt, std::nullopt)}, std::nullopt),
        {}, nullptr);
    KEGraphProps::Fields fields;
    fields.focus = KEEditorFocus::layerPatch(40);
    fields.layerRowModels = std::make_shared<const KELayerRowList>(
        KELayerRowModel::rowModelsFromLayerHierarchy(root->layerHierarchy(), KEPatchModel::patchModelArrayToDictionary(root->subpatches())));
    KEIdentifierSet seen;
    editor.asked = [&] { seen = panel.visiblePorts(); };
    // The editor hands over its state one piece after the other; each hook runs before its piece is stored.
    panel.setCurrentPatch(root);
    panel.setProps(KEGraphProps::make(fields));
    panel.setFocus(fields.focus);
    EXPECT_EQ(panel.selectedLayerId(), 40u);
    EXPECT_EQ(editor.invalidations, 0);
    QCoreApplication::processEvents();
    // One request, answered from the state as stored: the inspected layer's inputs.
    EXPECT_EQ(editor.invalidations, 1);
    EXPECT_TRUE(seen.contains(41));
    EXPECT_TRUE(seen.contains(42));
    // Collapsed, the panel shows no ports.
    panel.hide();
    QCoreApplication::processEvents();
    EXPECT_TRUE(seen.empty());
}

} // namespace
