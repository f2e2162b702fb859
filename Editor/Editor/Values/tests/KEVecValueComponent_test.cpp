// The vector value editor (port form) through the real port value host: which components show with which
// labels, what typing, steps and scrubs of one component send in patch nodes and in the layer inspector,
// Tab and Shift-Tab between components and out, bound components, sizes and outputs; keys and mouse events
// synthesized on the mounted fields.

#include "Values/KETextAndVectorValueEditors.h"
#include "Values/KEValueScrubbingGestureRecognizer.h"
#include "Values/KEVecValueComponent.h"

#include "Model/tests/KEModelTestSupport.h"

#include "KEStandInValueEditors.h"
#include "KEValueEditorTestSurface.h"

#include "Quiltwork/component_context.h"
#include "letterset_test_fonts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <algorithm>
#include <string>
#include <vector>

using namespace kelvo::quiltwork;

namespace {

constexpr std::uint64_t kPatch = 7;
constexpr std::uint64_t kPort = 5;

KEPortModelRef vectorPort(KEValueType type, KEValueSubtype subtype = 0, KEValueRef minimum = nullptr,
                          KEValueRef maximum = nullptr, KEValueRef autoSentinel = nullptr) {
    return KEPortModel::modelWithName(
        "port", kPort, 0, KETypeInfo::typeInfoWithType(type, subtype, minimum, maximum, autoSentinel),
        KEValue::defaultValueWithType(type, subtype), nullptr);
}

// A binding patch with one input per component, and a binding model of `port` whose stacks drive the
// components listed.
KEPortBindingModelRef bindingOf(const KEPortModelRef& port, std::vector<std::size_t> driven) {
    using namespace kemodeltest;
    const KEPatchModelRef binding =
        makePatch({.identifier = 400,
                   .prototype = "builtin.layer.binding",
                   .inputs = {makePort({.identifier = 401}), makePort({.identifier = 402}),
                              makePort({.identifier = 403})}});
    std::vector<KECombinerStackRef> stacks(3);
    for (const std::size_t index : driven) {
        stacks[index] = KECombinerStack::emptyStackWithTargetPort(binding->inputs()[index], binding);
    }
    return KEPortBindingModel::modelWithLayerPort(port, binding, stacks);
}

bool hasScrubGesture(const QWidget* field) {
    for (QObject* child : field->children()) {
        if (dynamic_cast<KEValueScrubbingGestureRecognizer*>(child) != nullptr) {
            return true;
        }
    }
    return false;
}

class VecEditorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        kelvo::letterset::testing::useTestFonts();
        KEInstallTextAndVectorValueEditors();
        surface_.resize(600, 200);
        surface_.show();
    }
    void TearDown() override {
        surface_.unmount();
        KEUninstallValueEditors();
    }

    // One host of `port` at `location` (a patch node or, with its normal styling, the layer inspector).
    std::shared_ptr<const KEPortValueHostComponent>
    show(const KEPortModelRef& port, KEValueRef value, std::uint64_t editingSubport = KENotFound,
         bool editing = false, KEPortValueLocation location = KEPortValueLocation::PatchNode,
         KEPortBindingModelRef binding = nullptr, bool isInput = true) {
        const KEEditorResponder responder = location == KEPortValueLocation::LayerInspector
                                                ? KEEditorResponder::LayerHierarchy
                                                : KEEditorResponder::Graph;
        KEValuesMap values;
        if (value) {
            values[port->identifier()] = value;
        }
        surface_.props = KEValueHostProps(
            editing ? KEEditorFocus::focusWithResponder(responder, KEEditorFocusTarget::PortValue, {kPatch},
                                                        port->identifier(), editingSubport)
                    : nullptr,
            values, {}, nullptr);
        std::shared_ptr<const KEPortValueHostComponent> host;
        surface_.build(
            [&] {
                QWComponentContext<const KEComponentIndexPath> path(
                    KEComponentIndexPath::pathWithResponder(responder, kPatch, port->identifier(), isInput));
                if (location == KEPortValueLocation::LayerInspector) {
                    host = KEPortValueHostComponent::newForLayerValuePort(
                        port, port->identifier(), binding,
                        getStyling(false, true, location, KEPatchColorDefault).normal);
                } else {
                    host =
                        KEPortValueHostComponent::newForPatchWithPort(port, isInput, {}, KEPatchColorDefault);
                }
                return std::vector<QWComponentRef>{host};
            },
            {300, 20});
        surface_.mount();
        return host;
    }
    static std::shared_ptr<const KEVecValueComponent> editor(const KEPortValueHostComponent& host) {
        return std::dynamic_pointer_cast<const KEVecValueComponent>(KEValueEditorTestSurface::editorOf(host));
    }
    static std::vector<std::string> labels(const KEVecValueComponent& editor) {
        std::vector<std::string> shown;
        for (const KEVecSubPort& sub : editor.include()) {
            shown.push_back(sub.label);
        }
        return shown;
    }
    // The value fields, left to right (labels in the layer inspector are fields too, but never enabled
    // for typing: they come first in each pair).
    std::vector<KEEditableLabelButton*> values(const KEPortValueHostComponent& host) {
        std::vector<KEEditableLabelButton*> fields = KEValueEditorTestSurface::fieldsOf(host);
        std::erase_if(fields, [](KEEditableLabelButton* field) {
            return field->text().size() == 1 && field->text()[0].isLetter();
        });
        return fields;
    }
    void type(KEEditableLabelButton* field, const std::string& keys) {
        for (const char key : keys) {
            QTest::keyClicks(field, QString(QChar(key)));
            surface_.layoutHosts();
        }
    }

    KEValueEditorTestSurface surface_;
};

TEST(KEVecValueSpecialCaseType, ComponentsAndLabelsByTypeAndSubtype) {
    const struct {
        KEValueType type;
        KEValueSubtype subtype;
        std::vector<KEVecSubPort> shown;
    } cases[] = {
        {KEValueType::Vec2, 0, {{0, "X"}, {1, "Y"}}},
        {KEValueType::Vec2, 1, {{0, "X"}, {1, "Y"}}},
        {KEValueType::Vec2, 2, {{0, "W"}, {1, "H"}}},
        {KEValueType::Vec3, 0, {{0, "X"}, {1, "Y"}, {2, "Z"}}},
        {KEValueType::Vec3, 1, {{0, "X"}, {1, "Y"}}},
        {KEValueType::Vec3, 2, {{0, "W"}, {1, "H"}, {2, "D"}}},
        {KEValueType::Vec3, 3, {{2, "Z"}}},
        {KEValueType::Vec3, 8, {{0, "X"}, {1, "Y"}, {2, "Z"}}},
        {KEValueType::Vec4, 1, {{0, "X"}, {1, "Y"}}},
        {KEValueType::Vec4, 2, {{0, "W"}, {1, "H"}, {2, "D"}, {3, "T"}}},
        {KEValueType::Vec4, 3, {{2, "Z"}}},
        {KEValueType::Vec4, 4, {{0, "R"}, {1, "G"}, {2, "B"}, {3, "A"}}},
        {KEValueType::Float, 0, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(specialCaseType(*KETypeInfo::typeInfoWithType(c.type, c.subtype)), c.shown)
            << int(c.type) << "/" << int(c.subtype);
    }
    EXPECT_EQ(KEVecSubPortFromComponentIdentifier("value.2"), 2);
    EXPECT_EQ(KEVecSubPortFromComponentIdentifier("label.0"), 0);
    EXPECT_EQ(KEVecSubPortFromComponentIdentifier("value."), -1);
    EXPECT_EQ(KEVecValueComponent::initialState().scrubbingSubport, -1);
    EXPECT_NE(KEVecValueComponent::initialState().description().find("scrubbing:-1>"), std::string::npos);
}

TEST_F(VecEditorTest, FieldsShowTheNumbersWithAutoForZeroSizes) {
    auto host =
        show(vectorPort(KEValueType::Vec2, KEFloatSubtype::Size), KEValue::valueWithFloatVec2({0, 100}));
    ASSERT_NE(editor(*host), nullptr);
    EXPECT_EQ(labels(*editor(*host)), (std::vector<std::string>{"W", "H"}));
    auto fields = values(*host);
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0]->text(), "Auto");
    EXPECT_EQ(fields[1]->text(), "100");
    EXPECT_TRUE(host->canHaveFocus());

    // In a patch node exactly 8 times the font size wide; in the layer inspector at least that.
    const double fontSize =
        getStyling(false, true, KEPortValueLocation::PatchNode, KEPatchColorDefault).normal.font->pointSize;
    const auto naturalWidth = [](const KEPortValueHostComponent& shown) {
        return shown.initialValueComponent()
            ->layoutThatFits(QWSizeRange::unconstrained(), {600, 100})
            .size()
            .width;
    };
    EXPECT_EQ(naturalWidth(*host), 8 * fontSize);
    surface_.unmount();
    host = show(vectorPort(KEValueType::Vec3), KEValue::valueWithFloatVec3({1, 2, 3}), KENotFound, false,
                KEPortValueLocation::LayerInspector);
    const double inspectorFont =
        getStyling(false, true, KEPortValueLocation::LayerInspector, KEPatchColorDefault)
            .normal.font->pointSize;
    EXPECT_GE(naturalWidth(*host), 8 * inspectorFont);

    // An output's fields are disabled and right-aligned, its groups packed to the right.
    surface_.unmount();
    host = show(vectorPort(KEValueType::Vec2), KEValue::valueWithFloatVec2({1, 2}), KENotFound, false,
                KEPortValueLocation::PatchNode, nullptr, false);
    fields = values(*host);
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_FALSE(fields[0]->isEnabled());
    EXPECT_TRUE(fields[1]->alignment() & Qt::AlignRight);
    EXPECT_FALSE(host->canHaveFocus());
}

TEST_F(VecEditorTest, TypingIntoOneComponentSendsTheWholeVector) {
    const struct {
        const char* name;
        KEPortModelRef port;
        KEValueRef value;
        std::uint64_t subport;
        const char* typed;
        KEPortValueLocation location;
        std::string last; // the last line logged
        const char* shown;
    } cases[] = {
        {"patch node", vectorPort(KEValueType::Vec3), KEValue::valueWithFloatVec3({1, 2, 3}), 1, "10",
         KEPortValueLocation::PatchNode, "value 7/5 X:1 Y:10 Z:3", "10"},
        {"layer inspector", vectorPort(KEValueType::Vec3), KEValue::valueWithFloatVec3({1, 2, 3}), 1, "10",
         KEPortValueLocation::LayerInspector, "component 7/5 1 10 X:1 Y:10 Z:3", "10"},
        {"trailing operator", vectorPort(KEValueType::Vec2), KEValue::valueWithFloatVec2({1, 2}), 0, "2+",
         KEPortValueLocation::PatchNode, "value 7/5 X:2 Y:2", "2+"},
        {"no value", vectorPort(KEValueType::Vec2), nullptr, 1, "5", KEPortValueLocation::PatchNode,
         "value 7/5 X:0 Y:5", "5"},
        {"rotation: only z", vectorPort(KEValueType::Vec3, KEFloatSubtype::Rotation),
         KEValue::valueWithFloatVec3({1, 2, 3}), 2, "90", KEPortValueLocation::LayerInspector,
         "component 7/5 2 90 X:1 Y:2 Z:90", "90"},
        {"xy of a vec3 keeps z", vectorPort(KEValueType::Vec3, KEFloatSubtype::Position),
         KEValue::valueWithFloatVec3({1, 2, 3}), 0, "4", KEPortValueLocation::PatchNode,
         "value 7/5 X:4 Y:2 Z:3", "4"},
    };
    for (const auto& c : cases) {
        surface_.log.clear();
        auto host = show(c.port, c.value, c.subport, true, c.location);
        ASSERT_NE(editor(*host), nullptr) << c.name;
        const auto fields = values(*host);
        const auto& include = editor(*host)->include();
        const auto position = std::find_if(include.begin(), include.end(), [&](const KEVecSubPort& sub) {
            return sub.subport == static_cast<std::int64_t>(c.subport);
        });
        ASSERT_NE(position, include.end()) << c.name;
        KEEditableLabelButton* field = fields.at(static_cast<std::size_t>(position - include.begin()));
        EXPECT_TRUE(field->hasFocus() || !field->isReadOnly()) << c.name;
        field->setText("");
        type(field, c.typed);
        ASSERT_FALSE(surface_.log.empty()) << c.name;
        EXPECT_EQ(surface_.log.back(), c.last) << c.name;
        EXPECT_EQ(field->text().toStdString(), c.shown) << c.name;
        surface_.unmount();
    }

    // Text that reads as nothing sends nothing.
    surface_.log.clear();
    auto host = show(vectorPort(KEValueType::Vec2), KEValue::valueWithFloatVec2({1, 2}), 0, true);
    values(*host)[0]->setText("");
    type(values(*host)[0], "abc");
    EXPECT_TRUE(surface_.log.empty());
}

TEST_F(VecEditorTest, TabWalksTheComponentsThenLeavesTheEditor) {
    const KEPortModelRef port = vectorPort(KEValueType::Vec3);
    const struct {
        std::uint64_t from;
        Qt::Key key;
        KEPortBindingModelRef binding;
        std::string sent;
    } cases[] = {
        {0, Qt::Key_Tab, nullptr, "begin 7/5.1"},
        {1, Qt::Key_Tab, nullptr, "begin 7/5.2"},
        {2, Qt::Key_Tab, nullptr, "next 7/5"},
        {0, Qt::Key_Backtab, nullptr, "previous 7/5"},
        {2, Qt::Key_Backtab, nullptr, "begin 7/5.1"},
        // Components driven by a combiner are skipped.
        {0, Qt::Key_Tab, bindingOf(port, {1}), "begin 7/5.2"},
        {2, Qt::Key_Backtab, bindingOf(port, {1}), "begin 7/5.0"},
        {0, Qt::Key_Tab, bindingOf(port, {1, 2}), "next 7/5"},
    };
    for (const auto& c : cases) {
        surface_.log.clear();
        const KEPortValueLocation location =
            c.binding ? KEPortValueLocation::LayerInspector : KEPortValueLocation::PatchNode;
        auto host = show(port, KEValue::valueWithFloatVec3({1, 2, 3}), c.from, true, location, c.binding);
        const auto fields = values(*host);
        ASSERT_EQ(fields.size(), 3u);
        QTest::keyClick(fields[c.from], c.key, c.key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        EXPECT_EQ(surface_.log, (std::vector<std::string>{c.sent})) << c.from << " " << c.sent;
        surface_.unmount();
    }
}

TEST_F(VecEditorTest, AFocusOnTheWholePortEditsTheFirstEditableComponent) {
    const KEPortModelRef port = vectorPort(KEValueType::Vec3);
    auto host = show(port, KEValue::valueWithFloatVec3({1, 2, 3}), KENotFound, true,
                     KEPortValueLocation::LayerInspector, bindingOf(port, {0}));
    const auto fields = values(*host);
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_TRUE(fields[0]->isReadOnly());
    EXPECT_FALSE(fields[1]->isReadOnly()); // x is driven: y is the first that can be edited
    EXPECT_TRUE(fields[2]->isReadOnly());
}

TEST_F(VecEditorTest, BoundComponentsAskForTheirBindingInsteadOfEditing) {
    const KEPortModelRef port = vectorPort(KEValueType::Vec3);
    auto host = show(port, KEValue::valueWithFloatVec3({1, 2, 3}), KENotFound, false,
                     KEPortValueLocation::LayerInspector, bindingOf(port, {1}));
    auto fields = values(*host);
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_TRUE(hasScrubGesture(fields[0]));
    EXPECT_FALSE(hasScrubGesture(fields[1]));
    EXPECT_TRUE(host->canHaveFocus());
    KEValueEditorTestMouse(fields[1]).click();
    KEValueEditorTestMouse(fields[0]).click();
    EXPECT_EQ(surface_.log, (std::vector<std::string>{"label 7/5 1", "begin 7/5.0"}));

    // A label click asks for a binding of that component, driven or not.
    surface_.log.clear();
    const auto all = KEValueEditorTestSurface::fieldsOf(*host);
    ASSERT_EQ(all.size(), 6u); // label, value, label, value...
    EXPECT_EQ(all[4]->text(), "Z");
    KEValueEditorTestMouse(all[4]).click();
    EXPECT_EQ(surface_.log, (std::vector<std::string>{"label 7/5 2"}));

    // Bound as a whole: nothing scrubs, nothing takes focus, every click asks for the port's binding.
    surface_.unmount();
    surface_.log.clear();
    host = show(port, KEValue::valueWithFloatVec3({1, 2, 3}), KENotFound, false,
                KEPortValueLocation::LayerInspector, KEPortBindingModel::modelWithLayerPort(port, nullptr));
    fields = values(*host);
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_FALSE(hasScrubGesture(fields[0]));
    EXPECT_FALSE(host->canHaveFocus());
    KEValueEditorTestMouse(fields[2]).click();
    KEValueEditorTestMouse(KEValueEditorTestSurface::fieldsOf(*host)[0]).click();
    EXPECT_EQ(surface_.log, (std::vector<std::string>{"bind 7/5", "bind 7/5"}));
}

TEST_F(VecEditorTest, ArrowKeysStepOneComponentWithoutClamping) {
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        KEPortModelRef port;
        const char* sent; // nullptr: nothing
    } cases[] = {
        {Qt::Key_Up, Qt::NoModifier, vectorPort(KEValueType::Vec2), "X:1 Y:3"},
        {Qt::Key_Up, Qt::ShiftModifier, vectorPort(KEValueType::Vec2), "X:1 Y:12"},
        {Qt::Key_Up, Qt::AltModifier, vectorPort(KEValueType::Vec2), "X:1 Y:2.1"},
        {Qt::Key_Down, Qt::ControlModifier, vectorPort(KEValueType::Vec2), "X:1 Y:-98"},
        {Qt::Key_Left, Qt::NoModifier, vectorPort(KEValueType::Vec2), nullptr},
        {Qt::Key_Up, Qt::NoModifier,
         vectorPort(KEValueType::Vec2, 0, KEValue::valueWithFloat(0), KEValue::valueWithFloat(1)), "X:1 Y:3"},
    };
    for (const auto& c : cases) {
        surface_.log.clear();
        auto host = show(c.port, KEValue::valueWithFloatVec2({1, 2}), 1, true);
        QTest::keyClick(values(*host)[1], c.key, c.modifiers);
        if (c.sent == nullptr) {
            EXPECT_TRUE(surface_.log.empty());
        } else {
            EXPECT_EQ(surface_.log, (std::vector<std::string>{std::string("value 7/5 ") + c.sent})) << c.sent;
        }
        surface_.unmount();
    }
}

TEST_F(VecEditorTest, ReturnEndsEditingAndTheTypedTextGoesWithIt) {
    const KEPortModelRef port = vectorPort(KEValueType::Vec2);
    auto host = show(port, KEValue::valueWithFloatVec2({1, 2}), 0, true);
    KEEditableLabelButton* field = values(*host)[0];
    field->setText("");
    type(field, "3*");
    surface_.log.clear();
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(surface_.log, (std::vector<std::string>{"end 7/5"}));
    host = show(port, KEValue::valueWithFloatVec2({1, 2}), KENotFound, false);
    surface_.layoutHosts();
    EXPECT_EQ(values(*host)[0]->text(), "1");
}

TEST_F(VecEditorTest, ALiveVectorThatFitsTheFieldsIsShownInPlace) {
    auto host = show(vectorPort(KEValueType::Vec2), KEValue::valueWithFloatVec2({120.25, -2.5}));
    const auto first = editor(*host);
    const auto fields = values(*host);
    ASSERT_EQ(fields.size(), 2u);
    surface_.manager->updateWithPortValues({{kPort, KEValue::valueWithFloatVec2({120.5, -3.5})}});
    surface_.layoutHosts();
    EXPECT_EQ(editor(*host), first);
    EXPECT_EQ(values(*host), fields);
    EXPECT_EQ(fields[0]->text(), "120.5");
    EXPECT_EQ(fields[1]->text(), "-3.5");
    EXPECT_EQ(first->value()->floatVec2Value().x, 120.5);

    // A wider text needs a new layout: a new editor, in the same widgets.
    surface_.manager->updateWithPortValues({{kPort, KEValue::valueWithFloatVec2({120.5, -1234.5})}});
    surface_.layoutHosts();
    EXPECT_NE(editor(*host), first);
    EXPECT_EQ(values(*host)[1]->text(), "-1234.5");
}

TEST_F(VecEditorTest, EscapePutsBackTheVectorFromTheStartOfEditing) {
    const KEPortModelRef port = vectorPort(KEValueType::Vec2);
    auto host = show(port, KEValue::valueWithFloatVec2({1, 2}), 1, true);
    KEEditableLabelButton* field = values(*host)[1];
    field->setText("");
    type(field, "7");
    surface_.manager->updateWithPortValues({{kPort, KEValue::valueWithFloatVec2({1, 7})}});
    surface_.layoutHosts();
    QTest::keyClick(values(*host)[1], Qt::Key_Escape);
    EXPECT_EQ(surface_.log, (std::vector<std::string>{"value 7/5 X:1 Y:7", "value 7/5 X:1 Y:2", "end 7/5"}));
}

TEST_F(VecEditorTest, AScrubEndsEvenWhenItsComponentBecameBoundMeanwhile) {
    const KEPortModelRef port = vectorPort(KEValueType::Vec3);
    auto host = show(port, KEValue::valueWithFloatVec3({1, 2, 3}), KENotFound, false,
                     KEPortValueLocation::LayerInspector, bindingOf(port, {1}));
    KEEditableLabelButton* field = values(*host)[0];
    KEValueEditorTestMouse mouse(field);
    mouse.press(); // held until the scrub begins
    EXPECT_NE(QApplication::overrideCursor(), nullptr);

    // A combiner now drives x: its scrub moves nothing, but it still ends.
    host = show(port, KEValue::valueWithFloatVec3({1, 2, 3}), KENotFound, false,
                KEPortValueLocation::LayerInspector, bindingOf(port, {0, 1}));
    ASSERT_EQ(values(*host)[0], field);
    mouse.drag(15); // beyond a click's movement
    mouse.release(15);
    EXPECT_EQ(surface_.log, (std::vector<std::string>{"scrub 7/5", "unscrub 7/5"}));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(VecEditorTest, ScrubbingOneComponentAddsTheMovementTimesTheMultiplier) {
    const struct {
        const char* name;
        KEPortModelRef port;
        double dx;
        Qt::KeyboardModifiers modifiers;
        const char* sent;
    } cases[] = {
        {"plain", vectorPort(KEValueType::Vec2), 10, Qt::NoModifier, "X:11 Y:2"},
        {"shift", vectorPort(KEValueType::Vec2), 10, Qt::ShiftModifier, "X:101 Y:2"},
        {"option", vectorPort(KEValueType::Vec2), 10, Qt::AltModifier, "X:2 Y:2"},
        {"clamped", vectorPort(KEValueType::Vec2, 0, KEValue::valueWithFloat(0), KEValue::valueWithFloat(5)),
         10, Qt::NoModifier, "X:5 Y:2"},
        {"from the sentinel", vectorPort(KEValueType::Vec2, 0, nullptr, nullptr, KEValue::valueWithFloat(1)),
         10, Qt::NoModifier, "X:0 Y:2"},
    };
    for (const auto& c : cases) {
        surface_.log.clear();
        auto host = show(c.port, KEValue::valueWithFloatVec2({1, 2}));
        KEValueEditorTestMouse(values(*host)[0], c.modifiers).scrub(c.dx);
        ASSERT_GE(surface_.log.size(), 3u) << c.name;
        EXPECT_EQ(surface_.log[0], "scrub 7/5") << c.name;
        EXPECT_EQ(surface_.log[1], std::string("value 7/5 ") + c.sent) << c.name;
        EXPECT_NE(std::find(surface_.log.begin(), surface_.log.end(), "unscrub 7/5"), surface_.log.end())
            << c.name;
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << c.name;
        surface_.unmount();
    }
}

} // namespace
