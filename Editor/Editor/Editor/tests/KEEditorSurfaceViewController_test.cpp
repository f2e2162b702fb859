#include "EditorSurface/KEEditorSurfaceViewController.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QtTest/QTest>

#include <string>
#include <vector>

namespace {

class Editor final : public KEEditorControllerInterface {
  public:
    void deleteSelection() override { ++deletions; }
    int deletions = 0;
};

// Records each hook with what the getter returned at that moment.
class RecordingSurface final : public KEEditorSurfaceViewController {
  public:
    using KEEditorSurfaceViewController::KEEditorSurfaceViewController;
    std::vector<std::string> hooks;
    KEEditorFocusRef focusDuringHook;
    KEEditorFocusRef nextFocusInHook;

  protected:
    void propsWillChange(const KEGraphPropsRef&) override { hooks.push_back("props"); }
    void rootWillChange(const KEPatchModelRef&) override { hooks.push_back("root"); }
    void focusWillChange(const KEEditorFocusRef& next) override {
        hooks.push_back("focus");
        focusDuringHook = focus();
        nextFocusInHook = next;
    }
    void hoveredLayerWillChange(std::uint64_t) override { hooks.push_back("hoveredLayer"); }
    void prototypeNameLookupWillChange(const KEPatchPrototypeNameLookupRef&) override {
        hooks.push_back("lookup");
    }
};

TEST(KEEditorSurfaceViewController, ASetterActsOnlyOnADifferentObject) {
    RecordingSurface surface(KEEditorSurfaceContext{});
    const KEGraphPropsRef props = KEGraphProps::make({});
    surface.setProps(props);
    surface.setProps(props);
    EXPECT_EQ(surface.hooks, std::vector<std::string>{"props"});
    // An equal copy is another object: the hook runs again.
    surface.setProps(KEGraphProps::make({}));
    EXPECT_EQ(surface.hooks.size(), 2u);

    surface.setHoveredLayer(0);
    surface.setHoveredLayer(5);
    surface.setHoveredLayer(5);
    EXPECT_EQ(std::count(surface.hooks.begin(), surface.hooks.end(), "hoveredLayer"), 1);
    EXPECT_EQ(surface.hoveredLayer(), 5u);
}

TEST(KEEditorSurfaceViewController, DuringAHookTheGetterStillAnswersTheOldValue) {
    RecordingSurface surface(KEEditorSurfaceContext{});
    const KEEditorFocusRef first = KEEditorFocus::graph();
    const KEEditorFocusRef second = KEEditorFocus::viewer();
    surface.setFocus(first);
    surface.setFocus(second);
    EXPECT_EQ(surface.focusDuringHook, first);
    EXPECT_EQ(surface.nextFocusInHook, second);
    EXPECT_EQ(surface.focus(), second);
}

TEST(KEEditorSurfaceViewController, DeleteKeysDeleteTheSelectionThroughTheEditorAndNeutralAnswers) {
    Editor editor;
    KEEditorSurfaceContext context;
    context.editor = &editor;
    RecordingSurface surface(context);
    QTest::keyClick(&surface, Qt::Key_Backspace);
    QTest::keyClick(&surface, Qt::Key_Delete);
    QTest::keyClick(&surface, Qt::Key_A);
    EXPECT_EQ(editor.deletions, 2);

    EXPECT_TRUE(surface.visiblePorts().empty());
    EXPECT_EQ(surface.draggingTargetAtPoint({1, 1}), nullptr);
    EXPECT_EQ(surface.hoveredPatch(), nullptr);
    // Without an editor nothing happens.
    RecordingSurface alone(KEEditorSurfaceContext{});
    alone.deleteSelection();
}

} // namespace
