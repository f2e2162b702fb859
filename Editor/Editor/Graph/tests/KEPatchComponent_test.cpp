#include "Graph/KEPatchComponent.h"

#include "Graph/KEGraphComponent.h"
#include "GraphCore/KEPortValuesManager.h"
#include "Values/KEPortValueHostComponent.h"

#include "SharedViews/KEPlainBackdrop.h"

#include "KEGraphViewTestSupport.h"
#include "KEStandInValueEditors.h"

#include "Quiltwork/build_component.h"
#include "Quiltwork/component_context.h"
#include "Quiltwork/mount.h"
#include "Quiltwork/text_label_component.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QWidget>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>

using namespace kelvo::quiltwork;
using namespace kegraphtest;

namespace {

class PatchComponentTest : public testing::Test {
  protected:
    PatchComponentTest() { KEInstallStandInValueEditors(); }
    ~PatchComponentTest() override {
        KEPatchComponent::setLayerPreviewFactory({});
        KEUninstallValueEditors();
    }

    // Built in full, or for its sizes only through `sizes`.
    std::shared_ptr<const KEPatchComponent> build(const KEPatchModelRef& patch, const KEGraphPropsRef& props,
                                                  KEValueHostSizes* sizes = nullptr) {
        const QWBuildComponentResult built = QWBuildComponent(nullptr, {}, [&]() -> QWComponentRef {
            QWComponentContext<KEPortValuesManager> manager(manager_);
            QWComponentContext<const KEGraphProps> context(props);
            return KEPatchComponent::newWithPatch(patch, props, nullptr, false, false, false, false, sizes);
        });
        return std::dynamic_pointer_cast<const KEPatchComponent>(built.component);
    }

    static QWComponentLayout layout(const QWComponent& component) {
        return component.layoutThatFits(QWSizeRange::unconstrained(), kQWComponentParentSizeUndefined);
    }

    // The components of the node's layout that pass `test`.
    static std::vector<const QWComponent*> partsOf(const QWComponentLayout& layout,
                                                   const std::function<bool(const QWComponent&)>& test) {
        std::vector<const QWComponent*> parts;
        for (const QWComponentLayoutChild& child : layout.children()) {
            if (child.layout.component() && test(*child.layout.component())) {
                parts.push_back(child.layout.component().get());
            }
        }
        return parts;
    }
    static std::vector<std::string> textsOf(const QWComponentLayout& layout) {
        std::vector<std::string> texts;
        std::function<void(const QWComponentLayout&)> walk = [&](const QWComponentLayout& at) {
            if (const auto* label = dynamic_cast<const QWMTextLabelComponent*>(at.component().get())) {
                texts.push_back(label->attrs().text.value_or(""));
            }
            for (const QWComponentLayoutChild& child : at.children()) {
                walk(child.layout);
            }
        };
        walk(layout);
        return texts;
    }

    KEGraphPropsRef props(std::function<void(KEGraphProps::Fields&)> edit = {}) {
        KEGraphProps::Fields fields;
        fields.portValues = std::make_shared<const KEPortValues>();
        if (edit) {
            edit(fields);
        }
        return KEGraphProps::make(std::move(fields));
    }

    std::shared_ptr<KEPortValuesManager> manager_ = std::make_shared<KEPortValuesManager>();
};

TEST_F(PatchComponentTest, ShowsEachVisiblePortWithItsDotOnItsSide) {
    KEPortList inputs{floatPort(11, "First"), floatPort(12, "Hidden", true), floatPort(13, "Third")};
    const KEPatchModelRef patch = KEPatchModel::modelWithIdentifier(
        1, 1000, "builtin.math.add", KEPatchType::Patch, std::string("Add"), inputs, {floatPort(15, "Sum")}, {},
        nullptr, {}, KEPatchEditorData::editorDataWithPosition({0, 0}));

    const auto node = build(patch, props());
    ASSERT_TRUE(node);
    EXPECT_EQ(node->identifier(), 1u);
    EXPECT_EQ(node->title(), "Add");
    const KEGraphLayoutSnapshot snapshot(layout(*node));
    ASSERT_EQ(snapshot.nodes().size(), 1u);
    const KERect frame = snapshot.nodes()[0].frame.frame;
    EXPECT_EQ(snapshot.nodes()[0].visiblePorts, (KEIdentifierList{11, 13, 15}));
    ASSERT_EQ(snapshot.dots().size(), 3u);
    const KEGraphPortDot* first = snapshot.dotForPort(11, true);
    const KEGraphPortDot* third = snapshot.dotForPort(13, true);
    const KEGraphPortDot* sum = snapshot.dotForPort(15, false);
    ASSERT_TRUE(first && third && sum);
    EXPECT_EQ(snapshot.dotForPort(12, true), nullptr);
    EXPECT_EQ(snapshot.dotForPort(15, true), nullptr); // an output has no input dot
    // Inputs at the left edge, top to bottom, then the output at the right edge below them.
    EXPECT_LT(first->centre.x, frame.size.width / 4);
    EXPECT_EQ(first->centre.x, third->centre.x);
    EXPECT_LT(first->centre.y, third->centre.y);
    EXPECT_GT(sum->centre.x, frame.size.width * 3 / 4);
    EXPECT_GT(sum->centre.y, third->centre.y);
    // One value host per shown port.
    EXPECT_EQ(partsOf(layout(*node), [](const QWComponent& c) {
                  return dynamic_cast<const KEPortValueHostComponent*>(&c) != nullptr;
              }).size(),
              3u);

    // The debug switch shows hidden ports too.
    const auto debug = build(patch, props([](auto& f) { f.debugShowHiddenPatchesAndPorts = true; }));
    EXPECT_EQ(KEGraphLayoutSnapshot(layout(*debug)).dots().size(), 4u);
}

TEST_F(PatchComponentTest, ANodeBuiltForItsSizesOnlyIsLaidOutAsTheNodeBuiltInFull) {
    const auto port = [](std::uint64_t identifier, KEValueType type, KEValueRef value,
                         std::string name = "Port", KEPortEditorDataRef editorData = nullptr) {
        return KEPortModel::modelWithName(std::move(name), identifier, 0, KETypeInfo::typeInfoWithType(type),
                                          std::move(value), std::move(editorData));
    };
    const auto node = [](std::uint64_t identifier, KEPortList inputs, KEPortList outputs) {
        return KEPatchModel::modelWithIdentifier(
            identifier, 1000, "builtin.math.add", KEPatchType::Patch, std::string("Node"), std::move(inputs),
            std::move(outputs), {}, nullptr, {}, KEPatchEditorData::editorDataWithPosition({0, 0}));
    };
    struct Case {
        const char* what;
        KEPatchModelRef patch;
    };
    // Ports alike but for their values, their names or their sides: one measure must never stand for another.
    const Case cases[] = {
        {"floats", node(1,
                        {port(11, KEValueType::Float, KEValue::valueWithFloat(1)),
                         port(12, KEValueType::Float, KEValue::valueWithFloat(1))},
                        {port(15, KEValueType::Float, KEValue::valueWithFloat(1))})},
        {"a wider value", node(2,
                               {port(21, KEValueType::Float, KEValue::valueWithFloat(123456.75)),
                                port(22, KEValueType::Float, KEValue::valueWithFloat(1))},
                               {port(25, KEValueType::Float, KEValue::valueWithFloat(-98765.5))})},
        {"text", node(3, {port(31, KEValueType::String, KEValue::valueWithString("a long line of text"))},
                      {port(35, KEValueType::String, KEValue::valueWithString("x"))})},
        {"other types",
         node(4,
              {port(41, KEValueType::Bool, KEValue::valueWithBool(true), "Enabled"),
               port(42, KEValueType::Integer, KEValue::valueWithInteger(42), "Count"),
               port(43, KEValueType::Vec2, KEValue::valueWithFloatVec2({1, 2}), "Size")},
              {port(45, KEValueType::Vec4, KEValue::valueWithFloatVec4({1, 0, 0, 1}), "Color")})},
        {"a hidden value", node(5,
                                {port(51, KEValueType::Float, KEValue::valueWithFloat(1), "Port",
                                      KEPortEditorData::hideValue())},
                                {})},
        {"a live value", node(6, {port(61, KEValueType::Float, KEValue::valueWithFloat(1))},
                              {port(65, KEValueType::Float, KEValue::valueWithFloat(1))})},
    };
    const KEGraphPropsRef live = props([](auto& f) {
        f.portValues =
            std::make_shared<const KEPortValues>(KEValuesMap{{65, KEValue::valueWithFloat(2024.125)}});
    });
    KEValueHostSizes sizes; // shared by every case, as by the nodes of one build
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto full = build(c.patch, live);
        const auto sized = build(c.patch, live, &sizes);
        ASSERT_TRUE(full && sized);
        EXPECT_FALSE(full->sizesOnly());
        EXPECT_TRUE(sized->sizesOnly());
        const QWComponentLayout fullLayout = layout(*full);
        const QWComponentLayout sizedLayout = layout(*sized);
        EXPECT_EQ(sizedLayout.size(), fullLayout.size());
        ASSERT_EQ(sizedLayout.children().size(), fullLayout.children().size());
        for (std::size_t i = 0; i < fullLayout.children().size(); ++i) {
            EXPECT_EQ(sizedLayout.children()[i].position, fullLayout.children()[i].position) << i;
            EXPECT_EQ(sizedLayout.children()[i].layout.size(), fullLayout.children()[i].layout.size()) << i;
        }
        const auto isHost = [](const QWComponent& part) {
            return dynamic_cast<const KEPortValueHostComponent*>(&part) != nullptr;
        };
        EXPECT_TRUE(partsOf(sizedLayout, isHost).empty());
    }
    // The two equal inputs of the first case are measured once, the output on its own side.
    KEValueHostSizes fresh;
    build(cases[0].patch, live, &fresh);
    EXPECT_EQ(fresh.measured(), 2u);
}

TEST(GraphContentOrigin, KeepsTheNodesOutOfTheDockedViewersCorner) {
    const QSizeF cell = KEGraphGrid();
    const KESize grid{cell.width(), cell.height()};
    const double margin = KEGraphComponent::margin();
    const KESize corner = KEGraphComponent::viewerCorner();
    const double belowCorner = std::ceil((corner.height - margin) / grid.height);
    const double besideCorner = std::ceil((corner.width - margin) / grid.width);
    struct Case {
        const char* what;
        std::vector<KEPoint> positions; // grid cells
        bool shifted;                   // the graph moves right of the corner
    };
    const Case cases[] = {
        {"one node", {{5, 3}}, true},
        {"a column below the corner, the rest beside it", {{0, belowCorner}, {besideCorner, 0}}, false},
        {"one node in the corner among others", {{0, belowCorner}, {3, 0}, {besideCorner + 10, 0}}, true},
        {"far apart", {{-400, -300}, {400, 300}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KEPatchList nodes;
        for (std::size_t i = 0; i < c.positions.size(); ++i) {
            nodes.push_back(makeNode(10 + i, c.positions[i]));
        }
        const KEPatchModelRef patch = group(nodes);
        const KEPoint origin = KEGraphComponent::contentOriginForPatch(*patch, grid);
        double left = std::numeric_limits<double>::infinity();
        double top = std::numeric_limits<double>::infinity();
        double besideViewer = std::numeric_limits<double>::infinity(); // the leftmost node level with it
        for (const KEPoint& position : c.positions) {
            const KEPoint at{position.x * grid.width - origin.x, position.y * grid.height - origin.y};
            left = std::min(left, at.x);
            top = std::min(top, at.y);
            if (at.y < corner.height) {
                besideViewer = std::min(besideViewer, at.x);
            }
            // No node's corner is under the viewer.
            EXPECT_FALSE(at.x < corner.width && at.y < corner.height) << at.x << ", " << at.y;
            // Whole cells from the origin.
            EXPECT_EQ(std::fmod(origin.x, grid.width), 0.0);
            EXPECT_EQ(std::fmod(origin.y, grid.height), 0.0);
        }
        EXPECT_GE(top, margin);
        EXPECT_LT(top, margin + grid.height);
        if (c.shifted) {
            // Right of the viewer by less than a cell, the rest of the graph moved along.
            EXPECT_GT(left, margin);
            EXPECT_LT(besideViewer, corner.width + grid.width);
        } else {
            EXPECT_GE(left, margin);
            EXPECT_LT(left, margin + grid.width);
        }
    }
    // Without positions the nodes lie at the margin.
    EXPECT_EQ(KEGraphComponent::contentOriginForPatch(*group({}), grid), (KEPoint{-margin, -margin}));
}

TEST_F(PatchComponentTest, WithoutPropsANodeShowsNoValues) {
    const auto node = build(makeNode(1, {0, 0}), nullptr);
    ASSERT_TRUE(node);
    EXPECT_TRUE(partsOf(layout(*node), [](const QWComponent& c) {
                    return dynamic_cast<const KEPortValueHostComponent*>(&c) != nullptr;
                }).empty());
    EXPECT_EQ(KEGraphLayoutSnapshot(layout(*node)).dots().size(), 3u);
}

TEST_F(PatchComponentTest, TheNodeGrowsToTheSizeItIsGiven) {
    const auto node = build(makeNode(1, {0, 0}), props());
    const QWSize natural = layout(*node).size();
    const QWSize larger{natural.width + 21, natural.height + 14};
    const QWComponentLayout grown = node->layoutThatFits(QWSizeRange::exact(larger), larger);
    EXPECT_EQ(grown.size(), larger);
    // The output dot follows the right edge.
    const KEGraphLayoutSnapshot snapshot(grown);
    ASSERT_NE(snapshot.dotForPort(15, false), nullptr);
    EXPECT_GT(snapshot.dotForPort(15, false)->centre.x, natural.width);
}

TEST_F(PatchComponentTest, InputsIgnoreTheNodesPositionOnly) {
    const KEPatchModelRef patch = makeNode(1, {0, 0});
    const KEGraphPropsRef none = props();
    const KEPatchComponent::Inputs base = KEPatchComponent::inputsFor(patch, none, false, false, false, false);
    struct Case {
        const char* name;
        KEPatchModelRef patch;
        KEGraphPropsRef props;
        bool equal;
    };
    const Case cases[] = {
        {"the same patch", patch, none, true},
        {"moved", patch->modelWithPosition({12, 7}), none, true},
        {"renamed", patch->modelByChangingName("Other"), none, false},
        {"another port", patch->modelWithInputs({floatPort(11, "In 0")}), none, false},
        {"selected", patch, props([](auto& f) { f.focus = KEEditorFocus::graphPatch(1); }), false},
        {"another patch selected", patch, props([](auto& f) { f.focus = KEEditorFocus::graphPatch(2); }), true},
        {"looping",
         patch, props([](auto& f) { f.loopCounts = std::make_shared<const std::map<std::uint64_t, std::int64_t>>(
                                        std::map<std::uint64_t, std::int64_t>{{1, 4}}); }),
         false},
        {"a live value", patch,
         props([](auto& f) {
             f.portValues = std::make_shared<const KEPortValues>(KEValuesMap{{11, KEValue::valueWithFloat(3)}});
         }),
         true},
        {"its port connected", patch,
         props([](auto& f) { f.connectedPorts = std::make_shared<const KEIdentifierSet>(KEIdentifierSet{15}); }), false},
        {"another port connected", patch,
         props([](auto& f) { f.connectedPorts = std::make_shared<const KEIdentifierSet>(KEIdentifierSet{99}); }), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KEPatchComponent::inputsFor(c.patch, c.props, false, false, false, false) == base, c.equal)
            << c.name;
    }
    EXPECT_FALSE(KEPatchComponent::inputsFor(patch, none, true, false, false, false) == base) << "dimmed";
}

TEST_F(PatchComponentTest, ChoosesTheColourClassFromTheClassification) {
    struct Case {
        const char* prototype;
        bool searchResult;
        KEPatchColor color;
    };
    const Case cases[] = {
        {"builtin.math.add", false, KEPatchColorDefault},
        {"builtin.math.add", true, KEPatchColorSearchResult},
        {"builtin.network.request", false, KEPatchColorExperimental},
        {"builtin.layer.interaction", false, KEPatchColorInput},
    };
    for (const Case& c : cases) {
        const KEPatchModelRef patch = makeNode(1, {0, 0}, 1, 1, "", c.prototype);
        EXPECT_EQ(KEPatchColorForPatch(*patch, c.searchResult), c.color) << c.prototype;
    }
}

TEST_F(PatchComponentTest, ShowsTheLoopCountAndTheExecutionOrderAsBadges) {
    const KEPatchModelRef patch = makeNode(3, {0, 0});
    const auto plain = build(patch, props());
    const auto counted = build(patch, props([](auto& f) {
        f.loopCounts = std::make_shared<const std::map<std::uint64_t, std::int64_t>>(
            std::map<std::uint64_t, std::int64_t>{{3, 12}});
        f.executionOrder = std::make_shared<const KEIdentifierList>(KEIdentifierList{7, 3});
        f.debugShowExecutionOrder = true;
    }));
    const auto texts = textsOf(layout(*counted));
    EXPECT_NE(std::find(texts.begin(), texts.end(), "12"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "2"), texts.end()); // second in order
    const auto plainTexts = textsOf(layout(*plain));
    EXPECT_EQ(std::find(plainTexts.begin(), plainTexts.end(), "12"), plainTexts.end());
}

// A live value repaints only the small rectangle behind it: the node's body paints any part of itself as
// the whole node paints it there, whatever the part (inside the body, at an edge, a corner, the title bar,
// several at once) and the look (plain, selected, dimmed).
TEST_F(PatchComponentTest, APartOfTheNodePaintsAsTheWholeNodeDoesThere) {
    const KEPatchModelRef patch = makeNode(4, {0, 0}, 3, 2);
    const QColor background(30, 32, 36);
    for (const bool dimmed : {false, true}) {
        for (const bool selected : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << (dimmed ? "dimmed" : "plain") << (selected ? " selected" : ""));
            const QWBuildComponentResult built = QWBuildComponent(nullptr, {}, [&]() -> QWComponentRef {
                QWComponentContext<KEPortValuesManager> manager(manager_);
                const KEGraphPropsRef none = props();
                QWComponentContext<const KEGraphProps> context(none);
                return KEPatchComponent::newWithPatch(patch, none, nullptr, dimmed, false, false, false);
            });
            const auto node = std::dynamic_pointer_cast<const KEPatchComponent>(built.component);
            ASSERT_TRUE(node);
            QWidget root;
            const QWComponentLayout laidOut = layout(*node);
            root.resize(static_cast<int>(laidOut.size().width), static_cast<int>(laidOut.size().height));
            const QWMountedComponents mounted = QWMountComponentLayout(laidOut, &root, {}, nullptr);
            ASSERT_TRUE(node->showSelectedInPlace(selected));
            QWidget* body = node->viewContext().view;
            ASSERT_NE(body, nullptr);
            const int width = body->width();
            const int height = body->height();
            ASSERT_GE(height, 80);

            const auto painted = [&](const QRegion& region) {
                QImage image(body->size(), QImage::Format_ARGB32_Premultiplied);
                image.fill(background);
                // The region is painted where it lies in the body.
                body->render(&image, region.boundingRect().topLeft(), region, QWidget::RenderFlags());
                return image;
            };
            const QImage whole = painted(QRegion(body->rect()));
            const auto* backdrop = dynamic_cast<const KEPlainBackdrop*>(body);
            ASSERT_NE(backdrop, nullptr);
            const QRect inside(20, 40, 27, 10);
            const struct {
                const char* name;
                QRegion region;
            } parts[] = {
                {"inside", inside},
                {"two values", QRegion(QRect(20, 34, 27, 10)) + QRect(width - 50, height - 24, 27, 10)},
                {"left edge", QRect(1, 40, 10, 10)},
                {"right edge", QRect(width - 11, 40, 10, 10)},
                {"across the left side", QRect(0, 40, 12, 10)},
                {"bottom left corner", QRect(2, height - 6, 4, 4)},
                {"bottom edge", QRect(30, height - 4, 20, 3)},
                {"title bar", QRect(20, 5, 30, 10)},
                {"across the title's edge", QRect(20, 20, 30, 10)},
                {"just below the title", QRect(20, 25, 30, 4)},
                {"inside and a corner", QRegion(inside) + QRect(width - 10, height - 10, 10, 10)},
            };
            for (const auto& part : parts) {
                SCOPED_TRACE(part.name);
                QImage expected(body->size(), QImage::Format_ARGB32_Premultiplied);
                expected.fill(background);
                {
                    QPainter painter(&expected);
                    painter.setClipRegion(part.region);
                    painter.drawImage(0, 0, whole);
                }
                EXPECT_EQ(painted(part.region), expected);
                // Where the body offers a plain colour to the views on it, it paints that colour.
                if (part.region.rectCount() != 1) {
                    continue;
                }
                const std::optional<QColor> plain = backdrop->plainColorCovering(part.region.boundingRect());
                if (part.region == QRegion(inside)) {
                    EXPECT_EQ(plain.has_value(), !dimmed) << "a dimmed body is translucent";
                }
                if (plain) {
                    const QRect r = part.region.boundingRect();
                    for (int y = r.top(); y <= r.bottom(); ++y) {
                        for (int x = r.left(); x <= r.right(); ++x) {
                            ASSERT_EQ(whole.pixelColor(x, y), *plain) << x << "," << y;
                        }
                    }
                }
            }
            QWUnmountComponents(mounted);
        }
    }
}

TEST_F(PatchComponentTest, ACommentShowsItsTextWithoutPorts) {
    const KEPortModelRef text = KEPortModel::modelWithName("Text", 11, 0, KETypeInfo::typeInfoWithType(KEValueType::String),
                                                           KEValue::valueWithString("Read me first"), nullptr);
    const KEPatchModelRef comment = KEPatchModel::modelWithIdentifier(
        4, 1000, "builtin.comment", KEPatchType::Patch, std::string("Comment"), {text}, {}, {}, nullptr, {},
        KEPatchEditorData::editorDataWithPosition({0, 0}));
    const auto node = build(comment, props());
    const QWComponentLayout laidOut = layout(*node);
    EXPECT_EQ(textsOf(laidOut), std::vector<std::string>{"Read me first"});
    const KEGraphLayoutSnapshot snapshot(laidOut);
    EXPECT_TRUE(snapshot.dots().empty());
    ASSERT_EQ(snapshot.frames().size(), 1u);
    EXPECT_TRUE(snapshot.frames()[0].isComment);
}

TEST_F(PatchComponentTest, ALayerPreviewNodeTakesItsBodyFromTheInstalledFactory) {
    const KEPatchModelRef interaction = makeNode(5, {0, 0}, 1, 1, "Tap", "builtin.layer.interaction");
    std::uint64_t askedPort = 0;
    const QWComponentRef marker =
        QWComponent::newWithView({}, {QWRelativeDimension::points(30), QWRelativeDimension::points(30)});
    KEPatchComponent::setLayerPreviewFactory([&](const KEPatchModelRef&, std::uint64_t port, bool) {
        askedPort = port;
        return marker;
    });
    const auto node = build(interaction, props());
    const auto bodies = partsOf(layout(*node), [&](const QWComponent& c) { return &c == marker.get(); });
    EXPECT_EQ(bodies.size(), 1u);
    EXPECT_EQ(askedPort, 51u);

    // Without a factory the node draws a stand-in of the preview's size.
    KEPatchComponent::setLayerPreviewFactory({});
    const auto standIn = build(interaction, props());
    EXPECT_GT(layout(*standIn).size().height, layout(*build(makeNode(5, {0, 0}, 1, 1), props())).size().height);
}

// A layer's binding carries the layer's name from when it was made; its node shows the layer's name as
// the layer rows have it now, and a renaming builds the node again.
TEST_F(PatchComponentTest, ALayerBindingIsTitledWithItsLayersNameNow) {
    KEPatchEditorData::Fields fields;
    fields.layerId = 30;
    const KEPatchModelRef binding = KEPatchModel::modelWithIdentifier(
        7, 4001, "builtin.layer.binding", KEPatchType::Patch, std::string("Rectangle"),
        {floatPort(71, "Opacity")}, {floatPort(75, "Out")}, {}, nullptr, {},
        KEPatchEditorData::editorDataWithFields(fields));
    const auto rowsNamed = [this](const std::string& name) {
        const KEPatchModelRef layer = makeNode(30, {0, 0}, 1, 0, name, "builtin.layer.rectangle");
        return props([layer](KEGraphProps::Fields& f) {
            f.layerRowModels = std::make_shared<const KELayerRowList>(
                KELayerRowList{KELayerRowModel::modelWithPatch(layer, false, false, 0, 0)});
        });
    };
    const struct {
        const char* name;
        KEGraphPropsRef props;
        std::string title;
    } cases[] = {
        {"its layer renamed", rowsNamed("Card"), "Card"},
        {"its layer as it was", rowsNamed("Rectangle"), "Rectangle"},
        {"no rows", props(), "Rectangle"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(build(binding, c.props)->title(), c.title);
    }
    EXPECT_FALSE(KEPatchComponent::inputsFor(binding, rowsNamed("Card"), false, false, false, false) ==
                 KEPatchComponent::inputsFor(binding, rowsNamed("Rectangle"), false, false, false, false));
    // Another patch of the same layer keeps its own name.
    const KEPatchModelRef plain = makeNode(8, {0, 0}, 1, 1, "Mine");
    EXPECT_EQ(build(plain, rowsNamed("Card"))->title(), "Mine");
}

} // namespace
