#include "Canvas/Components/KECanvasComponent.h"
#include "Canvas/Components/KECanvasOverlayComponents.h"
#include "Canvas/KECanvasOverlayHostView.h"
#include "Canvas/KECanvasReadoutView.h"
#include "Canvas/KECanvasToolPalette.h"
#include "Canvas/Views/KEGuidesView.h"
#include "Canvas/Views/KELayerHandlesView.h"
#include "GraphCore/KEComponentIndexPath.h"
#include "LayerHierarchy/KELayoutQuery.h"
#include "SharedViews/KEColors.h"
#include "SharedViews/KEEditableTextComponent.h"
#include "SharedViews/KEFonts.h"

#include "Model/KECanvasStateModel.h"
#include "Model/KEEditorFocus.h"
#include "Model/KEPortBindingsState.h"
#include "Model/tests/KEModelTestSupport.h"

#include "Outcome/KELog.h"
#include "Preferences/size_multiplier.h"
#include "Quiltwork/inset_component.h"
#include "Quiltwork/qt_values.h"
#include "Quiltwork/text_label_component.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <string>
#include <typeinfo>

namespace {

using namespace kemodeltest;
using namespace kelvo::quiltwork;

// Layer 100 has a whole size input, 101 only a width number, 102 no size at all.
KECanvasLayerModelRef overlayLayer(std::uint64_t identifier, std::optional<PortFields> size) {
    KEPortList inputs;
    if (size) {
        size->identifier = identifier * 10;
        inputs.push_back(makePort(*size));
    }
    return KECanvasLayerModel::modelWithLayerPatch(
        makePatch({.identifier = identifier, .type = KEPatchType::Layer, .inputs = std::move(inputs), .builtin = 7000}),
        nullptr);
}

std::vector<KECanvasLayerModelRef> overlayLayers() {
    return {overlayLayer(100, PortFields{.type = KEValueType::Vec2, .tag = KECanvasLayerTag::Size}),
            overlayLayer(101, PortFields{.tag = KECanvasLayerTag::Size, .name = "width"}),
            overlayLayer(102, std::nullopt)};
}

KECanvasOverlayInputs overlayInputs(double scale) {
    KECanvasOverlayInputs in;
    in.root = makePatch({.identifier = 1});
    in.states = {KECanvasStateModel::startStateModel(), KECanvasStateModel::modelWithName("One", 1, 0, 0, {}),
                 KECanvasStateModel::modelWithName("Two", 2, 0, 0, {})};
    in.rootCanvasStateNode = KECanvasStateTreeNode::buildTreeFromStates(in.states);
    in.canvasStateFrames = {{0, {{50, 50}, {100, 200}}}, {1, {{250, 50}, {100, 200}}}, {2, {{250, 350}, {100, 200}}}};
    in.selectedLayerModels = overlayLayers();
    in.selectedLayerFrames = {{100, {{10, 10}, {40, 30}}}, {101, {{60, 10}, {20, 20}}}, {102, {{90, 10}, {5, 5}}}};
    in.style = KECanvasComponentStyle::initWithFocus(KEEditorFocus::canvasState(0), in.root, scale);
    in.scale = scale;
    in.viewSize = {800, 600};
    in.transformFromContent = QTransform::fromTranslate(50, 50);
    return in;
}

// What the overlay built, by kind.
struct OverlayCensus {
    int titles = 0;
    int connections = 0;
    int readouts = 0;
    int buttons = 0;
    int guides = 0;
    std::map<std::uint64_t, QWRect> handles;
    std::map<std::uint64_t, bool> hidden;
    bool setsHideHandles = false;
};

OverlayCensus overlayCensus(const KECanvasOverlayInputs& in) {
    const auto overlay = KECanvasOverlayComponent::newWithInputs(in);
    const QWComponentLayout layout =
        overlay->layoutThatFits(QWSizeRange::exact({in.viewSize.width, in.viewSize.height}),
                                {in.viewSize.width, in.viewSize.height});
    OverlayCensus census;
    KELayoutQuery(layout, KELayoutQueryDirection::Forward, [&](const QWComponentLayout& child, QWRect frame) {
        const QWComponent* component = child.component().get();
        if (dynamic_cast<const KECanvasStateOverlayTitleComponent*>(component)) {
            ++census.titles;
            return KELayoutQueryAnswer::Skip;
        }
        if (dynamic_cast<const KECanvasStateConnectionComponent*>(component)) {
            ++census.connections;
        } else if (dynamic_cast<const KECanvasInfoOverlayComponent*>(component)) {
            ++census.readouts;
            return KELayoutQueryAnswer::Skip;
        } else if (dynamic_cast<const KECanvasAddStateButtonComponent*>(component)) {
            ++census.buttons;
        } else if (const auto* handles = dynamic_cast<const KECanvasHandlesComponent*>(component)) {
            census.handles[handles->layerPatchId()] = frame;
            // Hidden handles are handles on no sizable axis.
            const auto& attributes = handles->viewConfiguration().attributes;
            census.hidden[handles->layerPatchId()] = !std::get<bool>(*attributes.find("setWidthSizable:")) &&
                                                     !std::get<bool>(*attributes.find("setHeightSizable:"));
            census.setsHideHandles = census.setsHideHandles || attributes.contains("setHideHandles:");
        } else if (component && component->viewConfiguration().viewClass.identifier() == "KEGuidesView") {
            ++census.guides;
        }
        return KELayoutQueryAnswer::Enter;
    });
    return census;
}

TEST(KECanvasOverlay, TitlesAndLinesOnlyWithEveryFrameAndTheCornerFurnitureAlways) {
    struct Row {
        const char* name;
        double scale;
        std::size_t frames; // how many of the three states have a frame
        int titles;
        int connections;
    };
    const Row rows[] = {
        {"every frame", 1.0, 3, 3, 2},
        {"a frame missing", 1.0, 2, 0, 0},
        {"too small for titles", 0.1, 3, 0, 2},
    };
    for (const Row& row : rows) {
        KECanvasOverlayInputs in = overlayInputs(row.scale);
        while (in.canvasStateFrames.size() > row.frames) {
            in.canvasStateFrames.erase(std::prev(in.canvasStateFrames.end()));
        }
        const OverlayCensus census = overlayCensus(in);
        EXPECT_EQ(census.titles, row.titles) << row.name;
        EXPECT_EQ(census.connections, row.connections) << row.name;
        EXPECT_EQ(census.readouts, 1) << row.name;
        EXPECT_EQ(census.buttons, 1) << row.name;
        EXPECT_EQ(census.guides, 1) << row.name;
    }
}

TEST(KECanvasOverlay, HandlesFollowTheManipulatedLayerTheDragAndTheSizeInput) {
    struct Row {
        const char* name;
        std::uint64_t manipulating;
        bool dragging;
        bool tool;
        bool hidden100;
        bool hidden101; // a lone width number: sizable on no axis, so never a handle to show
    };
    const Row rows[] = {
        {"none manipulated: every sized layer", 0, false, false, false, true},
        {"one manipulated", 101, false, false, true, true},
        {"a drag hides all", 0, true, false, true, true},
        // Picking a tool leaves the handles as they are.
        {"a tool hides none", 0, false, true, false, true},
    };
    for (const Row& row : rows) {
        KECanvasOverlayInputs in = overlayInputs(1.0);
        in.manipulatingLayerId = row.manipulating;
        in.draggingPatches = row.dragging;
        if (row.tool) {
            in.currentTool = KECanvasTool::allTools().front();
        }
        const OverlayCensus census = overlayCensus(in);
        // A layer without a size input has no handles; the others always have a component.
        ASSERT_EQ(census.handles.size(), 2u) << row.name;
        EXPECT_FALSE(census.handles.contains(102)) << row.name;
        // The frame mapped into the overlay, whole points.
        EXPECT_EQ(census.handles.at(100).origin, (QWPoint{60, 60})) << row.name;
        EXPECT_EQ(census.handles.at(100).size, (QWSize{40, 30})) << row.name;
        EXPECT_EQ(census.hidden.at(100), row.hidden100) << row.name;
        EXPECT_EQ(census.hidden.at(101), row.hidden101) << row.name;
        // Hiding only makes the view not sizable; its own hideHandles stays unset. The overlay's frame line
        // dims by itself while the handles are hidden (a move, another layer manipulated).
        EXPECT_FALSE(census.setsHideHandles) << row.name;
    }
    // Which handles show is the component's: a whole size is sizable both ways, a lone width neither.
    const auto shown = [](bool hide, bool width, bool height) {
        const auto component = KECanvasHandlesComponent::newWithHideHandles(hide, width, height, {10, 10}, 5);
        const auto& attributes = component->viewConfiguration().attributes;
        return std::make_pair(std::get<bool>(*attributes.find("setWidthSizable:")),
                              std::get<bool>(*attributes.find("setHeightSizable:")));
    };
    EXPECT_EQ(shown(false, true, true), std::make_pair(true, true));
    EXPECT_EQ(shown(false, true, false), std::make_pair(true, false));
    EXPECT_EQ(shown(true, true, true), std::make_pair(false, false));
}

// The view's own state decides its handles and its border: hideHandles hides every handle and dims the
// border, a drag shows only its handle and dims it too; the sizable axes pick the handles, never the border.
TEST(KELayerHandlesView, HideHandlesHidesEveryHandleAndDimsTheBorder) {
    constexpr std::uint64_t all = KELayerHandles::kAllHandles;
    const struct {
        const char* name;
        bool width;
        bool height;
        bool hide;
        std::uint64_t showOnly;
        std::vector<int> visible;
        bool dimmed;
    } cases[] = {
        {"both sizable", true, true, false, all, {0, 1, 2, 3, 4, 5, 6, 7}, false},
        {"width only", true, false, false, all, {3, 4}, false},
        {"height only", false, true, false, all, {1, 6}, false},
        {"neither sizable: no handle, the usual line", false, false, false, all, {}, false},
        {"hidden", true, true, true, all, {}, true},
        {"hidden, neither sizable", false, false, true, all, {}, true},
        {"a drag on the right handle", true, true, false, 4, {4}, true},
        {"hidden during a drag", true, true, true, 4, {}, true},
    };
    const QColor active = KEColors::oveCanvasLayerBorderColor().qColor();
    const QColor inactive = KEColors::oveCanvasLayerInactiveBorderColor().qColor();
    ASSERT_NE(active, inactive);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KELayerHandlesView view(7);
        view.setBounds({{20, 20}, {100, 60}});
        view.setWidthSizable(c.width);
        view.setHeightSizable(c.height);
        view.setHideHandles(c.hide);
        view.setShowOnlyHandle(c.showOnly);
        std::vector<int> visible;
        for (int i = 0; i < KELayerHandles::kHandleCount; ++i) {
            if (view.handleVisible(i)) {
                visible.push_back(i);
            }
            EXPECT_EQ(view.handle(i)->isEnabled(), view.handleVisible(i)) << i;
        }
        EXPECT_EQ(visible, c.visible);
        EXPECT_EQ(view.borderDimmed(), c.dimmed);
        EXPECT_EQ(view.borderColor(), c.dimmed ? inactive : active);
    }
    // Showing the handles again brightens the border again.
    KELayerHandlesView view(7);
    view.setWidthSizable(true);
    view.setHideHandles(true);
    view.setHideHandles(false);
    EXPECT_EQ(view.borderColor(), active);
    EXPECT_TRUE(view.handleVisible(3));
}

TEST(KECanvasOverlay, ReadoutTextAndWholePointImages) {
    const std::pair<double, const char*> percents[] = {
        {1.0, "100%"}, {0.75, "75%"}, {0.0625, "6.2%"}, {0.05, "5%"}, {16.0, "1600%"}, {0.3333, "33.3%"},
    };
    for (const auto& [scale, text] : percents) {
        EXPECT_EQ(KECanvasOverlay::percentText(scale), text) << scale;
    }
    const QTransform twiceShifted = QTransform::fromTranslate(0.5, 0).scale(2, 2);
    EXPECT_EQ(KECanvasOverlay::integralImage(twiceShifted, {{1, 1}, {2, 2}}), (KERect{{2, 2}, {5, 4}}));
}

TEST(KECanvasOverlayHostView, OnlyChangedInputsRebuild) {
    KECanvasOverlayHostView host;
    host.resize(800, 600);
    host.forceComponentUpdateIfNeeded();
    const std::size_t built = host.buildCount();
    // Equal values: nothing to do.
    host.setScale(1.0);
    host.setDragSelectionRect({});
    host.setCanvasStateFrames({});
    host.setTransformFromContent(QTransform());
    host.forceComponentUpdateIfNeeded();
    EXPECT_EQ(host.buildCount(), built);
    // An equal map of another object is no change either; a different one is.
    host.setCanvasStateFrames({{0, {{1, 2}, {3, 4}}}});
    host.forceComponentUpdateIfNeeded();
    EXPECT_EQ(host.buildCount(), built + 1);
    host.setCanvasStateFrames({{0, {{1, 2}, {3, 4}}}});
    host.forceComponentUpdateIfNeeded();
    EXPECT_EQ(host.buildCount(), built + 1);
    // The start state is one object, which the canvas hands at every layout: no change; a renamed state is.
    host.setStates({KECanvasStateModel::startStateModel()});
    host.forceComponentUpdateIfNeeded();
    EXPECT_EQ(host.buildCount(), built + 2);
    host.setStates({KECanvasStateModel::startStateModel()});
    host.forceComponentUpdateIfNeeded();
    EXPECT_EQ(host.buildCount(), built + 2);
    host.setStates({KECanvasStateModel::modelWithName("Pressed", 0, 0, 0, {})});
    host.forceComponentUpdateIfNeeded();
    EXPECT_EQ(host.buildCount(), built + 3);
    // A guide list of another identity reaches the guides' view even when equal, in place: the same list
    // again does nothing.
    auto guides = std::make_shared<const std::vector<KECanvasGuideModel>>();
    host.setVisibleGuides(guides);
    host.forceComponentUpdateIfNeeded();
    host.setVisibleGuides(guides);
    host.forceComponentUpdateIfNeeded();
    EXPECT_EQ(host.buildCount(), built + 3);
    const auto* guidesView = host.rootView()->findChild<KEGuidesView*>();
    ASSERT_NE(guidesView, nullptr);
    EXPECT_EQ(guidesView->guides(), guides);
    EXPECT_FALSE(host.needsComponentUpdate());
}

TEST(KEGuidesView, LinesThroughTheMappedGuidesRebuiltOnlyOnAChange) {
    KEGuidesView view;
    view.resize(400, 400);
    auto guides = std::make_shared<const std::vector<KECanvasGuideModel>>(std::vector<KECanvasGuideModel>{
        KECanvasGuideModel::guideWithLayer(0, KECanvasGuideAxis::Horizontal, 0, 1.0, 10.0),
        KECanvasGuideModel::guideWithLayer(0, KECanvasGuideAxis::Vertical, 0, 1.0, 20.0),
        KECanvasGuideModel::guideWithLayer(0, KECanvasGuideAxis::Vertical, 3, 1.0, 30.0),
    });
    view.setGuides(guides);
    view.setCoordinateTransform(QTransform::fromTranslate(100, 50).scale(2, 2));
    view.layoutIfNeeded();
    // An x guide is a vertical line, a y guide a horizontal one; another type is not drawn.
    ASSERT_EQ(view.guideLines().size(), 2u);
    EXPECT_EQ(view.guideLines()[0], QLineF(120, 50 - 25000, 120, 50 + 25000));
    EXPECT_EQ(view.guideLines()[1], QLineF(100 - 25000, 90, 100 + 25000, 90));
    const std::size_t rebuilt = view.rebuildCount();
    view.setGuides(guides);
    view.setCoordinateTransform(QTransform::fromTranslate(100, 50).scale(2, 2));
    view.layoutIfNeeded();
    EXPECT_EQ(view.rebuildCount(), rebuilt);
    view.setGuides(std::make_shared<const std::vector<KECanvasGuideModel>>(*guides));
    view.layoutIfNeeded();
    EXPECT_EQ(view.rebuildCount(), rebuilt + 1);
}

// A repaint of part of the view draws there what a full paint draws: the lines cut to what is repainted
// keep their pixels, on a screen scaled by 1 and by 2, mapped level or turned.
TEST(KEGuidesView, ARepaintedPartShowsWhatTheWholeViewShows) {
    struct Row {
        const char* name;
        QTransform transform;
        double ratio;
    };
    const Row rows[] = {
        {"scaled by a fraction, at 1", QTransform::fromTranslate(40.25, 30.5).scale(1.5, 1.5), 1.0},
        {"scaled by a fraction, at 2", QTransform::fromTranslate(40.25, 30.5).scale(1.5, 1.5), 2.0},
        {"turned", QTransform::fromTranslate(150, 100).rotate(30), 1.0},
    };
    const QRegion parts[] = {
        QRegion(100, 60, 30, 20),                                 // across both lines
        QRegion(0, 0, 12, 12),                                    // a corner the lines miss
        QRegion(QRect(2, 95, 20, 30)) + QRect(250, 5, 40, 8),     // two pieces far apart
        QRegion(299, 0, 1, 200),                                  // the last column
        QRegion(QRect(105, 70, 12, 10)) + QRect(117, 74, 12, 10), // side by side, both lines across
    };
    for (const Row& row : rows) {
        KEGuidesView view;
        view.resize(300, 200);
        view.setGuides(
            std::make_shared<const std::vector<KECanvasGuideModel>>(std::vector<KECanvasGuideModel>{
                KECanvasGuideModel::guideWithLayer(0, KECanvasGuideAxis::Horizontal, 0, 1.0, 50.3),
                KECanvasGuideModel::guideWithLayer(0, KECanvasGuideAxis::Vertical, 0, 1.0, 30.7),
            }));
        view.setCoordinateTransform(row.transform);
        view.layoutIfNeeded();
        const auto painted = [&](const QRegion& region) {
            QImage image(QSize(300, 200) * row.ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(row.ratio);
            image.fill(Qt::transparent);
            // What is rendered starts at the region's corner.
            view.render(&image, region.boundingRect().topLeft(), region, QWidget::DrawChildren);
            return image;
        };
        const QImage whole = painted(QRegion(0, 0, 300, 200));
        int inked = 0;
        for (const QRegion& part : parts) {
            const QImage drawn = painted(part);
            for (const QRect& rect : part) {
                const QRect pixels(rect.topLeft() * row.ratio, rect.size() * row.ratio);
                for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
                    for (int x = pixels.left(); x <= pixels.right(); ++x) {
                        ASSERT_EQ(drawn.pixel(x, y), whole.pixel(x, y))
                            << row.name << " at " << x << "," << y;
                        inked += qAlpha(whole.pixel(x, y)) != 0 ? 1 : 0;
                    }
                }
            }
        }
        // The parts hold some of the lines.
        EXPECT_GT(inked, 0) << row.name;
    }
}

} // namespace

namespace {

// Stands where the canvas view stands: the parent of the overlay, answering its actions.
class OverlayActionsRecorder final : public QWidget, public KECanvasStateActions, public KECanvasToolActions {
  public:
    void shouldSwitchToTool(KECanvasToolRef tool) override {
        calls.push_back("tool " + (tool ? tool->localizedName() : std::string("none")));
    }
    void canvasAddState() override { calls.push_back("add"); }
    void selectCanvasState(std::uint64_t state) override { calls.push_back("select " + std::to_string(state)); }
    void beginRenamingState(std::uint64_t state) override { calls.push_back("begin " + std::to_string(state)); }
    void changedNameForState(const std::string& name, std::uint64_t state, const KEPatchModelRef& switchModel) override {
        calls.push_back("name " + name + " " + std::to_string(state) + (switchModel ? " switch" : ""));
    }
    void shouldEndRenamingState() override { calls.push_back("end"); }
    std::vector<std::string> calls;
};

template <class Component> std::vector<const Component*> overlayComponents(const QWComponentLayout& layout) {
    std::vector<const Component*> found;
    KELayoutQuery(layout, KELayoutQueryDirection::Forward, [&](const QWComponentLayout& child, QWRect) {
        if (const auto* component = dynamic_cast<const Component*>(child.component().get())) {
            found.push_back(component);
            return KELayoutQueryAnswer::Skip;
        }
        return KELayoutQueryAnswer::Enter;
    });
    return found;
}

// The overlay host as the canvas view places it: the overlay and the controls sheet over a parent that
// answers the actions.
struct OverlayHostOnParent {
    OverlayActionsRecorder parent;
    KECanvasOverlayHostView* host = nullptr;
    KECanvasOverlayControlsSheet* controls = nullptr;

    explicit OverlayHostOnParent(const KECanvasOverlayInputs& in) {
        parent.resize(800, 600);
        host = new KECanvasOverlayHostView(&parent);
        controls = new KECanvasOverlayControlsSheet(&parent);
        host->setControlsSheet(controls);
        host->setGeometry(0, 0, 800, 600);
        controls->setGeometry(0, 0, 800, 600);
        host->setStates(in.states);
        host->setRootCanvasStateNode(in.rootCanvasStateNode);
        host->setCanvasStateFrames(in.canvasStateFrames);
        host->setRoot(in.root);
        host->setStyle(in.style);
        host->forceComponentUpdateIfNeeded();
    }
};

TEST(KECanvasOverlayHostView, TitlesAndTheAddButtonReportUpTheChainAndATitleEditsInPlace) {
    KECanvasOverlayInputs in = overlayInputs(1.0);
    // State 1 is the selected one and the focus has no target: its title may be edited.
    in.style = KECanvasComponentStyle::initWithFocus(KEEditorFocus::canvasState(1), in.root, 1.0);
    OverlayHostOnParent surface(in);
    KECanvasOverlayHostView* host = surface.host;
    KECanvasOverlayControlsSheet* controls = surface.controls;

    const auto titles = overlayComponents<KECanvasStateOverlayTitleComponent>(host->currentLayout());
    ASSERT_EQ(titles.size(), 3u);
    EXPECT_FALSE(titles[0]->hasDoubleClick());
    EXPECT_TRUE(titles[1]->hasDoubleClick());
    EXPECT_EQ(titles[1]->text(), "One");
    // The controls sheet takes presses only on its elements: the titles and the add-state button.
    EXPECT_FALSE(controls->mask().isEmpty());
    EXPECT_FALSE(controls->mask().contains(QPoint(400, 300)));

    auto* title = const_cast<KECanvasStateOverlayTitleComponent*>(titles[1]);
    title->titleBeganEditing();
    host->forceComponentUpdateIfNeeded();
    const auto editing = overlayComponents<KECanvasStateOverlayTitleComponent>(host->currentLayout());
    ASSERT_EQ(editing.size(), 3u);
    EXPECT_TRUE(editing[1]->editing());
    EXPECT_FALSE(editing[2]->editing());
    auto* edited = const_cast<KECanvasStateOverlayTitleComponent*>(editing[1]);
    edited->titleChangedText(*edited, "Renamed");
    // Return ends the editing; another command is left to the field.
    EXPECT_FALSE(edited->titleCommand(*edited, KETextCommand::moveUp));
    EXPECT_TRUE(edited->titleCommand(*edited, KETextCommand::insertNewline));
    host->forceComponentUpdateIfNeeded();
    EXPECT_FALSE(overlayComponents<KECanvasStateOverlayTitleComponent>(host->currentLayout())[1]->editing());

    const auto buttons = overlayComponents<KECanvasAddStateButtonComponent>(host->currentLayout());
    ASSERT_EQ(buttons.size(), 1u);
    auto* button = dynamic_cast<QPushButton*>(buttons[0]->viewContext().view);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->parentWidget(), controls);
    button->click();
    EXPECT_EQ(surface.parent.calls,
              (std::vector<std::string>{"begin 1", "name Renamed 1", "end", "add"}));
}

TEST(KECanvasOverlayHostView, ThePaletteStandsAlongTheLeftEdgeSwitchesToolsAndShowsTheActiveOne) {
    KELogCapture log;
    OverlayHostOnParent on(overlayInputs(1.0));
    const auto find = [&] {
        const auto palettes = overlayComponents<KECanvasToolPaletteComponent>(on.host->currentLayout());
        return palettes.size() == 1 ? dynamic_cast<KECanvasToolPalette*>(palettes[0]->viewContext().view) : nullptr;
    };
    KECanvasToolPalette* palette = find();
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(palette->parentWidget(), on.controls);
    EXPECT_EQ(palette->geometry(), QRect(0, 0, KECanvasToolPalette::kItemSide, 600));
    EXPECT_TRUE(on.controls->mask().contains(QPoint(16, 300)));
    EXPECT_EQ(palette->selectedIndex(), 0);

    // Clicks travel up the chain; the palette shows whatever tool the canvas hands back, in the same view.
    QTest::mouseClick(palette, Qt::LeftButton, {}, QPoint(16, 3 * KECanvasToolPalette::kItemSide + 16));
    QTest::mouseClick(palette, Qt::LeftButton, {}, QPoint(16, 16));
    EXPECT_EQ(on.parent.calls, (std::vector<std::string>{"tool Ellipse", "tool none"}));
    const KECanvasToolRef ellipse = KECanvasTool::toolForShortcut("o");
    on.host->setCurrentTool(ellipse);
    on.host->forceComponentUpdateIfNeeded();
    EXPECT_EQ(find(), palette);
    EXPECT_EQ(palette->selectedIndex(), 3);
    on.host->setCurrentTool(nullptr);
    on.host->forceComponentUpdateIfNeeded();
    EXPECT_EQ(palette->selectedIndex(), 0);

    // Handles that come and go among the elements that take presses leave the palette's view in place.
    const KECanvasOverlayInputs selected = overlayInputs(1.0);
    on.host->setSelectedLayerModels(selected.selectedLayerModels);
    on.host->setSelectedLayerFrames(selected.selectedLayerFrames);
    on.host->forceComponentUpdateIfNeeded();
    ASSERT_FALSE(overlayComponents<KECanvasHandlesComponent>(on.host->currentLayout()).empty());
    EXPECT_EQ(find(), palette);
    on.host->setSelectedLayerModels({});
    on.host->forceComponentUpdateIfNeeded();
    EXPECT_EQ(find(), palette);
    EXPECT_EQ(log.count("no responder handles"), 0u);
}

// A guide line across the canvas repaints a band of the palette: the band shows what a whole repaint
// shows there, in every row, at its edges and through its middle, with a tool active or not.
TEST(KECanvasToolPalette, ARepaintOfABandShowsWhatAWholeRepaintShowsThere) {
    KECanvasToolPalette palette;
    const int rows = static_cast<int>(palette.tools().size());
    const int side = KECanvasToolPalette::kItemSide;
    palette.resize(side, side * rows);
    const auto paint = [&](const QRegion& region) {
        QImage image(palette.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(255, 0, 255));
        // The region is drawn from the offset given: where it lies in the palette.
        palette.render(&image, region.boundingRect().topLeft(), region, {});
        return image;
    };
    for (const KECanvasToolRef& active : {KECanvasToolRef{}, KECanvasTool::toolForShortcut("o")}) {
        palette.setSelectedTool(active);
        const QImage whole = paint(QRegion(palette.rect()));
        for (int row = 0; row < rows; ++row) {
            for (const int y : {0, 9, 16, side - 1}) {
                const QRect band(0, row * side + y, side, 1);
                const QImage part = paint(QRegion(band));
                for (int x = 0; x < side; ++x) {
                    ASSERT_EQ(part.pixel(x, band.y()), whole.pixel(x, band.y()))
                        << "row " << row << ", line " << y << ", x " << x << ", active "
                        << (active != nullptr);
                }
            }
        }
    }
}

const KEEditableTextComponent* titleField(const KECanvasStateOverlayTitleComponent& title) {
    return dynamic_cast<const KEEditableTextComponent*>(title.child().get());
}

TEST(KECanvasStateOverlayTitleComponent, TakesTheThemesColoursAndTitleFontForTheFocus) {
    const KEPatchModelRef root = makePatch({.identifier = 1});
    const KECanvasStateModelRef state = KECanvasStateModel::modelWithName("One", 1, 0, 0, {});
    struct Row {
        const char* name;
        KEEditorFocusRef focus;
        const KEThemeColor* foreground;
        const KEThemeColor* background; // none: clear
    };
    const Row rows[] = {
        {"selected, nothing else focused", KEEditorFocus::canvasState(1), &KEColors::oveCanvasStateNameSelectedActive(),
         &KEColors::oveCanvasStateNameBackgroundActive()},
        {"selected while a value is edited", KEEditorFocus::canvasPortValue(5, 6, 1),
         &KEColors::oveCanvasStateNameSelectedInactive(), &KEColors::oveCanvasStateNameBackgroundInactive()},
        {"another state selected", KEEditorFocus::canvasState(2), &KEColors::oveCanvasStateName(), nullptr},
    };
    for (const Row& row : rows) {
        const auto style = KECanvasComponentStyle::initWithFocus(row.focus, root, 1.0);
        const auto title = KECanvasStateOverlayTitleComponent::newWithState(state, nullptr, *style);
        const KEEditableTextComponent* field = titleField(*title);
        ASSERT_NE(field, nullptr) << row.name;
        EXPECT_EQ(field->attrs().color, row.foreground->color) << row.name;
        const QWColor clear{0, 0, 0, 0};
        EXPECT_EQ(field->attrs().backgroundColor.value_or(QWColor{}), row.background ? row.background->color : clear)
            << row.name;
        EXPECT_EQ(field->attrs().font, KEFonts::oveLayerTitleFont()) << row.name;
    }
}

// A title is made again only when something it shows changed; when reused it takes the new state model.
TEST(KECanvasStateOverlayTitleComponent, ARebuildReusesTheTitleOnlyForEqualInputs) {
    KECanvasOverlayInputs in = overlayInputs(1.0);
    in.style = KECanvasComponentStyle::initWithFocus(KEEditorFocus::canvasState(2), in.root, 1.0);
    OverlayHostOnParent on(in);
    const auto titles = [&] { return overlayComponents<KECanvasStateOverlayTitleComponent>(on.host->currentLayout()); };
    const auto before = titles();
    ASSERT_EQ(before.size(), 3u);

    // The same inputs in new objects: every title is reused, with the new state models.
    std::vector<KECanvasStateModelRef> states;
    for (const KECanvasStateModelRef& state : in.states) {
        states.push_back(KECanvasStateModel::modelWithName(state->name(), state->identifier(), 0, 0, {}));
    }
    on.host->setStates(states);
    on.host->setStyle(KECanvasComponentStyle::initWithFocus(KEEditorFocus::canvasState(2), in.root, 1.0));
    on.host->forceComponentUpdateIfNeeded();
    const auto same = titles();
    ASSERT_EQ(same.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(same[i], before[i]) << i;
        EXPECT_EQ(same[i]->state(), states[i]) << i;
    }

    // State 1 goes from not selected to selected while a value is edited: unfocused both times, but on
    // another background; a renamed state shows its new name.
    states[2] = KECanvasStateModel::modelWithName("Renamed", 2, 0, 0, {});
    on.host->setStates(states);
    on.host->setStyle(KECanvasComponentStyle::initWithFocus(KEEditorFocus::canvasPortValue(5, 6, 1), in.root, 1.0));
    on.host->forceComponentUpdateIfNeeded();
    const auto after = titles();
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0], before[0]);
    EXPECT_NE(after[1], before[1]);
    EXPECT_EQ(titleField(*after[1])->attrs().backgroundColor.value_or(QWColor{}),
              KEColors::oveCanvasStateNameBackgroundInactive().color);
    EXPECT_NE(after[2], before[2]);
    EXPECT_EQ(after[2]->text(), "Renamed");
}

TEST(KECanvasOverlay, TheCanvasColoursAndFontsAreTheThemes) {
    struct Row {
        KECanvasThemeColor name;
        const KEThemeColor* theme;
    };
    const Row rows[] = {
        {KECanvasThemeColor::StateName, &KEColors::oveCanvasStateName()},
        {KECanvasThemeColor::StateNameSelectedActive, &KEColors::oveCanvasStateNameSelectedActive()},
        {KECanvasThemeColor::StateNameSelectedInactive, &KEColors::oveCanvasStateNameSelectedInactive()},
        {KECanvasThemeColor::StateNameBackgroundActive, &KEColors::oveCanvasStateNameBackgroundActive()},
        {KECanvasThemeColor::StateNameBackgroundInactive, &KEColors::oveCanvasStateNameBackgroundInactive()},
        {KECanvasThemeColor::OverlayStateConnectionLine, &KEColors::oveCanvasOverlayStateConnectionLineColor()},
        {KECanvasThemeColor::Clear, nullptr},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(KECanvasThemeColorValue(row.name), row.theme) << static_cast<int>(row.name);
    }

    // The guides are drawn in the theme's guide colour.
    KEGuidesView view;
    view.resize(40, 40);
    view.setGuides(std::make_shared<const std::vector<KECanvasGuideModel>>(
        std::vector<KECanvasGuideModel>{KECanvasGuideModel::guideWithLayer(0, KECanvasGuideAxis::Vertical, 0, 1.0, 20.0)}));
    view.layoutIfNeeded();
    const QImage drawn = view.grab().toImage();
    bool found = false;
    for (int y = 18; y <= 22; ++y) {
        found = found || drawn.pixelColor(10, y) == KEColors::oveCanvasGuideColor().qColor();
    }
    EXPECT_TRUE(found);

    // The readout: the overlay font in the overlay's text colour, 2 points above and below the text and 7
    // on either side; the magnification readout the same.
    KECanvasReadoutView readout;
    readout.setText("X: 1");
    const QFont font = kelvo::quiltwork::QWQtFont(KEFonts::oveCanvasOverlayFont());
    EXPECT_EQ(readout.font(), font);
    const QFontMetricsF metrics(font);
    EXPECT_EQ(readout.plateRect().size(),
              QSizeF(metrics.horizontalAdvance(QStringLiteral("X: 1")) + 14.0, metrics.height() + 4.0));
    // Held, a new text is measured for its plate but not drawn; shown, it is.
    readout.holdChanges(60'000);
    readout.setText("X: 100");
    readout.setMouseLocation({3, 4});
    EXPECT_EQ(readout.plateRect(),
              QRectF(QPointF(3, 4), QSizeF(metrics.horizontalAdvance(QStringLiteral("X: 100")) + 14.0,
                                           metrics.height() + 4.0)));
    EXPECT_EQ(readout.shownPlateRect().topLeft(), QPointF());
    EXPECT_EQ(readout.shownPlateRect().size(),
              QSizeF(metrics.horizontalAdvance(QStringLiteral("X: 1")) + 14.0, metrics.height() + 4.0));
    readout.showHeld();
    EXPECT_FALSE(readout.holdsChanges());
    EXPECT_EQ(readout.shownPlateRect(), readout.plateRect());
    // A hold asked for while one runs does not put its end off: changes without a frame still show.
    readout.holdChanges(50);
    readout.setText("X: 300");
    readout.holdChanges(60'000);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !readout.holdsChanges(); }, 5'000));
    EXPECT_EQ(readout.shownPlateRect(), readout.plateRect());
    // The same plate with another text is drawn again.
    readout.resize(200, 100);
    readout.setText("X: 200");
    EXPECT_EQ(readout.shownPlateRect(), readout.plateRect());
    const auto label = KECanvasInfoOverlayComponent::newWithText("100%", 1);
    const auto* inset = dynamic_cast<const QWInsetComponent*>(label->child().get());
    ASSERT_NE(inset, nullptr);
    EXPECT_EQ(inset->insets(), (QWEdgeInsets{2, 7, 2, 7}));
    const auto* text = dynamic_cast<const QWMTextLabelComponent*>(inset->child().get());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->attrs().font, KEFonts::oveCanvasOverlayFont());
    EXPECT_EQ(text->attrs().color, KEColors::oveCanvasOverlayTextColor().color);
}

// A combiner row is 17.5 points tall times the editor's size multiplier, its title in the port font.
TEST(KECanvasCombinerPortValuesRowComponent, FollowsTheSizeMultiplierAndTheTheme) {
    const KEPortModelRef port = makePort({.identifier = 30, .name = "Value"});
    const KECombinerValuePortData data{
        port, nullptr, KEComponentIndexPath::pathWithResponder(KEEditorResponder::Canvas, 3, 30, true), "Position"};
    for (const double multiplier : {1.0, 1.5}) {
        kelvo::preferences::KESetSizeMultiplier(multiplier);
        const auto row = KECanvasCombinerPortValuesRowComponent::newWithModel(data, true);
        const QWComponentLayout layout = row->layoutThatFits(QWSizeRange::unconstrained(), kQWComponentParentSizeUndefined);
        EXPECT_DOUBLE_EQ(layout.size().height, 17.5 * multiplier) << multiplier;
        const auto titles = overlayComponents<QWMTextLabelComponent>(layout);
        ASSERT_EQ(titles.size(), 1u);
        EXPECT_EQ(titles[0]->attrs().font, KEFonts::oveCanvasPortFont());
        EXPECT_EQ(titles[0]->attrs().color, KEColors::oveCanvasCombinerValueTextColor().color);
    }
    kelvo::preferences::KESetSizeMultiplier(1.0);
}

} // namespace

namespace {

// Shows one readout label built from its inputs.
class InfoOverlayHost final : public KEBasicComponentHostView {
  public:
    std::int64_t hideStyle = 0;
    std::string text = "100%";

  protected:
    QWComponentRef buildComponentFromInputs() override {
        return KECanvasInfoOverlayComponent::newWithText(text, hideStyle);
    }
};

QPropertyAnimation* infoOverlayFade(const KEBasicComponentHostView& host) {
    const auto labels = overlayComponents<KECanvasInfoOverlayComponent>(host.currentLayout());
    if (labels.empty()) {
        return nullptr;
    }
    // The label's view is the inset's, just below the label component.
    QWidget* view = labels[0]->child() ? labels[0]->child()->viewContext().view : nullptr;
    return view ? view->findChild<QPropertyAnimation*>() : nullptr;
}

TEST(KECanvasInfoOverlayComponent, AFadingLabelRestartsItsFadeAtEveryBuildAndAStayingOneNeverFades) {
    InfoOverlayHost host;
    host.resize(200, 100);
    host.forceComponentUpdateIfNeeded();
    QPropertyAnimation* fade = infoOverlayFade(host);
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->state(), QAbstractAnimation::Running);
    // Shown at full opacity while the fade waits its 0.2 seconds.
    EXPECT_DOUBLE_EQ(fade->keyValueAt(0.25).toDouble(), 1.0);
    EXPECT_DOUBLE_EQ(fade->endValue().toDouble(), 0.0);

    // Half faded, then built again: the fade starts over from full opacity.
    auto* opacity = qobject_cast<QGraphicsOpacityEffect*>(fade->targetObject());
    ASSERT_NE(opacity, nullptr);
    fade->setCurrentTime(600);
    ASSERT_LT(opacity->opacity(), 0.9);
    host.text = "200%";
    host.setNeedsComponentUpdate();
    host.forceComponentUpdateIfNeeded();
    QPropertyAnimation* again = infoOverlayFade(host);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->state(), QAbstractAnimation::Running);
    EXPECT_EQ(again->currentTime(), 0);
    EXPECT_DOUBLE_EQ(opacity->opacity(), 1.0);

    // Hide style 1 (a pinch under way): the fade is gone and the label stays.
    host.hideStyle = 1;
    host.setNeedsComponentUpdate();
    host.forceComponentUpdateIfNeeded();
    EXPECT_EQ(infoOverlayFade(host), nullptr);
}

// Every input of the overlay host, from `in`.
void setOverlayInputs(KECanvasOverlayHostView& host, const KECanvasOverlayInputs& in) {
    host.setRoot(in.root);
    host.setProps(in.props);
    host.setStates(in.states);
    host.setRootCanvasStateNode(in.rootCanvasStateNode);
    host.setSelectedLayerModels(in.selectedLayerModels);
    host.setManipulatingLayerId(in.manipulatingLayerId);
    host.setDragSelectionRect(in.dragSelectionRect);
    host.setScale(in.scale);
    host.setInScaleGesture(in.inScaleGesture);
    host.setDraggingPatches(in.draggingPatches);
    host.setVisibleGuides(in.visibleGuides);
    host.setSelectedLayerFrames(in.selectedLayerFrames);
    host.setFocusedParentLayerFrame(in.focusedParentLayerFrame);
    host.setCanvasStateFrames(in.canvasStateFrames);
    host.setStyle(in.style);
    host.setCurrentTool(in.currentTool);
    host.setHandleDragLayer(in.handleDragLayer);
    host.setTransformFromContent(in.transformFromContent);
}

// What the overlay and its controls sheet show: each widget's class, place and what it draws from.
std::vector<std::string> shownOverlay(const OverlayHostOnParent& on) {
    std::vector<std::string> shown;
    const std::function<void(const QWidget&)> walk = [&](const QWidget& widget) {
        for (const QObject* object : widget.children()) {
            const auto* child = qobject_cast<const QWidget*>(object);
            if (child == nullptr || !child->isVisibleTo(&on.parent)) {
                continue;
            }
            const QRect at(child->mapTo(&on.parent, QPoint(0, 0)), child->size());
            std::string line = std::string(typeid(*child).name()) + " " + std::to_string(at.x()) + "," +
                               std::to_string(at.y()) + " " + std::to_string(at.width()) + "x" +
                               std::to_string(at.height());
            if (const auto* guides = dynamic_cast<const KEGuidesView*>(child)) {
                line += " guides " + std::to_string(reinterpret_cast<std::uintptr_t>(guides->guides().get()));
            }
            if (const auto* handles = dynamic_cast<const KELayerHandlesView*>(child)) {
                const KERect b = handles->bounds();
                line += " bounds " + std::to_string(b.origin.x) + "," + std::to_string(b.origin.y) + " " +
                        std::to_string(b.size.width) + "x" + std::to_string(b.size.height) +
                        (handles->widthSizable() ? " w" : "") + (handles->heightSizable() ? " h" : "");
            }
            shown.push_back(std::move(line));
            walk(*child);
        }
    };
    walk(*on.host->rootView());
    walk(*on.controls);
    const QRect mask = on.controls->mask().boundingRect();
    shown.push_back("mask " + std::to_string(on.controls->mask().rectCount()) + " " +
                    std::to_string(mask.x()) + "," + std::to_string(mask.y()) + " " +
                    std::to_string(mask.width()) + "x" + std::to_string(mask.height()));
    return shown;
}

QImage overlayPicture(OverlayHostOnParent& on) {
    // The guides' lines are laid out at the next pass.
    QCoreApplication::sendPostedEvents();
    return on.parent.grab().toImage();
}

TEST(KECanvasOverlayHostView, ADragMovesTheMountedFramesAndGuidesInPlaceAsABuildWould) {
    KECanvasOverlayInputs in = overlayInputs(1.0);
    const auto guide = [](KECanvasGuideAxis axis, double at) {
        return KECanvasGuideModel::guideWithLayer(7, axis, KECanvasGuideModel::kDrawnType, 0.5, at);
    };
    in.visibleGuides = std::make_shared<const std::vector<KECanvasGuideModel>>();
    const auto bindings = KEPortBindingsState::stateWithBindings({}, {}, true, nullptr);
    const auto propsWith = [](KEEditorFocusRef focus, KEPortBindingsStateRef state) {
        KEGraphProps::Fields fields;
        fields.focus = std::move(focus);
        fields.bindingsState = std::move(state);
        return KEGraphProps::make(std::move(fields));
    };
    const KEEditorFocusRef focus = KEEditorFocus::canvasState(0);
    in.props = propsWith(focus, bindings);
    // A host with these inputs, at its size: a hidden widget hears of its resizes only when shown or grabbed.
    const auto showInputs = [](OverlayHostOnParent& on, const KECanvasOverlayInputs& inputs) {
        (void)on.parent.grab();
        setOverlayInputs(*on.host, inputs);
        on.host->forceComponentUpdateIfNeeded();
    };
    OverlayHostOnParent dragged(in);
    showInputs(dragged, in);
    QPropertyAnimation* fade = infoOverlayFade(*dragged.host);
    ASSERT_NE(fade, nullptr);

    struct Step {
        const char* what;
        std::function<void(KECanvasOverlayInputs&)> change;
        bool inPlace;
    };
    const Step steps[] = {
        {"the frames move by fractions of a point",
         [](KECanvasOverlayInputs& i) {
             i.selectedLayerFrames[100].origin = {17.5, 13.25};
             i.selectedLayerFrames[101].origin = {55.0, 10.0};
         },
         true},
        {"guides show",
         [&](KECanvasOverlayInputs& i) {
             i.visibleGuides = std::make_shared<const std::vector<KECanvasGuideModel>>(std::vector{
                 guide(KECanvasGuideAxis::Horizontal, 17.5), guide(KECanvasGuideAxis::Vertical, 40.0)});
         },
         true},
        {"new props with the same focus and bindings, a new root of the same switches, a move",
         [&](KECanvasOverlayInputs& i) {
             i.props = propsWith(focus, bindings);
             i.root = makePatch({.identifier = 1});
             i.selectedLayerFrames[100].origin = {-3.0, 200.75};
         },
         true},
        {"a layer resized",
         [](KECanvasOverlayInputs& i) {
             i.selectedLayerFrames[100].size = {41, 30.5};
         },
         true},
        {"another focus",
         [&](KECanvasOverlayInputs& i) { i.props = propsWith(KEEditorFocus::canvasState(1), bindings); },
         false},
        {"other bindings",
         [&](KECanvasOverlayInputs& i) {
             i.props =
                 propsWith(i.props->focus(), KEPortBindingsState::stateWithBindings({}, {}, true, nullptr));
         },
         false},
        {"a layer no longer has a frame, another moves",
         [](KECanvasOverlayInputs& i) {
             i.selectedLayerFrames.erase(102);
             i.selectedLayerFrames[101].origin = {0, 0};
         },
         false},
        {"a handle drag dims a frame", [](KECanvasOverlayInputs& i) { i.handleDragLayer = 100; }, false},
        {"moved while the handle is dragged",
         [](KECanvasOverlayInputs& i) {
             i.selectedLayerFrames[100].origin = {1, 2};
         },
         true},
        {"the guides go", [](KECanvasOverlayInputs& i) { i.visibleGuides = nullptr; }, true},
        {"a frame far beyond what a view can take",
         [](KECanvasOverlayInputs& i) {
             i.selectedLayerFrames[100].origin = {1e12, 0};
         },
         false},
        {"and back",
         [](KECanvasOverlayInputs& i) {
             i.selectedLayerFrames[100].origin = {5, 5};
         },
         false},
        {"another magnification", [](KECanvasOverlayInputs& i) { i.scale = 0.5; }, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change(in);
        fade->setCurrentTime(600);
        const std::size_t built = dragged.host->buildCount();
        setOverlayInputs(*dragged.host, in);
        dragged.host->forceComponentUpdateIfNeeded();
        EXPECT_EQ(dragged.host->buildCount(), built + (step.inPlace ? 0 : 1));
        EXPECT_FALSE(dragged.host->needsComponentUpdate());
        // Like every build, every update shows the magnification readout again.
        fade = infoOverlayFade(*dragged.host);
        ASSERT_NE(fade, nullptr);
        EXPECT_EQ(fade->currentTime(), 0);

        OverlayHostOnParent rebuilt(in);
        showInputs(rebuilt, in);
        EXPECT_EQ(shownOverlay(dragged), shownOverlay(rebuilt));
        // The magnification readout fades in real time from when each host showed it, and the events
        // delivered before a picture may move a fade on by all the time since its last tick (the new host
        // took a while to make): both fades are held at their start for the pictures.
        QPropertyAnimation* rebuiltFade = infoOverlayFade(*rebuilt.host);
        ASSERT_NE(rebuiltFade, nullptr);
        for (QPropertyAnimation* held : {fade, rebuiltFade}) {
            held->pause();
            held->setCurrentTime(0);
        }
        EXPECT_EQ(overlayPicture(dragged), overlayPicture(rebuilt));
        fade->resume();
    }
    // A layout of the last build's tree would move the frames back: the next pass, even one for a layout
    // only, builds.
    const std::size_t built = dragged.host->buildCount();
    in.selectedLayerFrames[100].origin = {30, 30};
    setOverlayInputs(*dragged.host, in);
    dragged.host->forceComponentUpdateIfNeeded();
    ASSERT_EQ(dragged.host->buildCount(), built);
    dragged.host->setNeedsComponentLayoutUpdate();
    dragged.host->forceComponentUpdateIfNeeded();
    EXPECT_EQ(dragged.host->buildCount(), built + 1);
    const auto* handles = dragged.controls->findChild<KELayerHandlesView*>();
    ASSERT_NE(handles, nullptr);
    EXPECT_EQ(handles->bounds().origin, (KEPoint{80, 80}));
}

} // namespace
