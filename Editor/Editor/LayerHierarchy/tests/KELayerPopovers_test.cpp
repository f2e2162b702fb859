// The layers panel's popovers and state bar with a real editor and document: an interaction added from a
// row's menu is one undo step; the combiner badge of a layer input driven per state opens the popover of
// its chain; the state bar switches the editor's canvas state and the live values.

#include "LayerHierarchy/Components/KECombinerCount.h"
#include "LayerHierarchy/Components/KELiveValuesOrStatePickerComponent.h"
#include "LayerHierarchy/KELayerHierarchyController.h"
#include "LayerHierarchy/KELayerHitTesting.h"
#include "LayerHierarchy/KELayoutQuery.h"
#include "LayerHierarchy/tests/KELayerCombinerSetup.h"

#include "Editor/KEEditorViewController.h"
#include "Editor/tests/KEEditorTestSupport.h"
#include "Graph/KEPatchEditorViewController.h"
#include "Model/KEEditorFocus.h"
#include "ModelController/KEModelController.h"

#include "Quiltwork/gesture_recognizer.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace kelvo::quiltwork;

namespace {

class LayerPopoversTest : public keeditortest::EditorFixture {
  protected:
    void SetUp() override {
        EditorFixture::SetUp();
        KEInstallLayerHierarchySurface();
        // The graph surface builds the patches the interaction menu asks for, as in the program.
        KEEditorSurfaceFactory factory = KEEditorSurfaceFactory::installed();
        previous_ = factory;
        factory.graph = &KEPatchEditorViewController::createSurface;
        KEEditorSurfaceFactory::install(std::move(factory));
        open("layer_geometry");
        editor_->show();
        panel_ = dynamic_cast<KELayerHierarchyController*>(editor_->layerSurface());
        ASSERT_NE(panel_, nullptr);
        layout();
    }

    void TearDown() override {
        EditorFixture::TearDown();
        KEEditorSurfaceFactory::install(previous_);
    }

    void layout() {
        kedocumenttest::runUntil([] { return false; }, std::chrono::milliseconds(30));
        panel_->hostView()->forceComponentUpdateIfNeeded();
    }

    template <class Component> std::shared_ptr<const Component> find() {
        std::shared_ptr<const Component> found;
        KELayoutQuery(panel_->hostView()->currentLayout(), KELayoutQueryDirection::Forward,
                      [&](const QWComponentLayout& child, QWRect) {
                          if (!found) {
                              found = std::dynamic_pointer_cast<const Component>(child.component());
                          }
                          return found ? KELayoutQueryAnswer::Stop : KELayoutQueryAnswer::Enter;
                      });
        return found;
    }

    std::vector<KEPatchModelRef> patchesWithPrototype(const std::string& prototype) const {
        std::vector<KEPatchModelRef> found;
        for (const KEPatchModelRef& patch : editor_->currentPatch()->subpatches()) {
            if (patch->prototype() == prototype) {
                found.push_back(patch);
            }
        }
        return found;
    }

    std::vector<KECanvasStateModelRef> addStates(std::size_t count) {
        return kelayersetup::addCanvasStates(*editor_, count, [this] { settle(); });
    }

    KELayerHierarchyController* panel_ = nullptr;
    KEEditorSurfaceFactory previous_;
};

// ======== Interaction menu

TEST_F(LayerPopoversTest, ATapPickedFromTheMenuIsOneUndoStep) {
    const KEPatchModelRef title = subpatchNamed(editor_->currentPatch(), "Title");
    ASSERT_TRUE(title);
    const std::size_t before = editor_->currentPatch()->subpatches().size();
    QWidget* rowView = layerRowViewForLayer(title->identifier(), panel_->hostView()->currentLayout());
    ASSERT_NE(rowView, nullptr);
    panel_->layerRowPresentInteractionMenu(nullptr, title, {}, rowView);
    ASSERT_NE(panel_->addInteractionPopover(), nullptr);
    EXPECT_TRUE(panel_->addInteractionPopover()->isShown());
    EXPECT_EQ(panel_->hostView()->touchMenuLayerIdentifier(), title->identifier());
    KEPopoverMenuController* menu = panel_->addInteractionPopoverController();
    ASSERT_NE(menu, nullptr);
    ASSERT_FALSE(menu->items().empty());
    EXPECT_EQ(menu->items()[0].title, "Tap");

    menu->popoverMenuRowWasClickedAtIndex(0);
    settle();
    // The menu closed itself and the row no longer shows its touch menu.
    EXPECT_EQ(panel_->addInteractionPopover(), nullptr);
    EXPECT_EQ(panel_->hostView()->touchMenuLayerIdentifier(), 0u);
    const std::vector<KEPatchModelRef> added = patchesWithPrototype("builtin.layer.interaction");
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(editor_->currentPatch()->subpatches().size(), before + 1);
    EXPECT_EQ(editor_->focus()->selectedPatch(), added.front()->identifier());
    // The saved document keeps the reference from the new patch to its layer.
    const KEPatchModelRef saved = engineRoot();
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->findPatchWithIdentifier(added.front()->identifier()));

    editor_->undo();
    settle();
    EXPECT_EQ(editor_->currentPatch()->subpatches().size(), before);
    EXPECT_TRUE(patchesWithPrototype("builtin.layer.interaction").empty());
}

// The program's own library patches are in the library: Long Press adds the library's long press patch
// fed by a new interaction patch on the layer, both gone again with one undo.
TEST_F(LayerPopoversTest, LongPressAddsTheLibrarysPatchFedByAnInteractionAsOneStep) {
    const KEPatchModelRef title = subpatchNamed(editor_->currentPatch(), "Title");
    const std::size_t before = editor_->currentPatch()->subpatches().size();
    panel_->layerRowPresentInteractionMenu(nullptr, title, {}, panel_->hostView());
    KEPopoverMenuController* menu = panel_->addInteractionPopoverController();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->items()[6].title, "Long Press");
    menu->popoverMenuRowWasClickedAtIndex(6);
    settle();
    EXPECT_EQ(panel_->hostView()->touchMenuLayerIdentifier(), 0u);
    const std::vector<KEPatchModelRef> presses = patchesWithPrototype("lattix.longPress");
    const std::vector<KEPatchModelRef> touches = patchesWithPrototype("builtin.layer.interaction");
    ASSERT_EQ(presses.size(), 1u);
    ASSERT_EQ(touches.size(), 1u);
    EXPECT_EQ(editor_->currentPatch()->subpatches().size(), before + 2);
    EXPECT_EQ(editor_->focus()->selectedPatch(), presses.front()->identifier());
    const KEPortModelRef layerInput = touches.front()->findInputPortWithTag(100);
    ASSERT_TRUE(layerInput);
    const KEPortValuesRef values = document_->modelController()->portValues();
    ASSERT_TRUE(values);
    const auto reference = values->find(layerInput->identifier());
    ASSERT_NE(reference, values->end());
    ASSERT_TRUE(reference->second);
    EXPECT_EQ(reference->second->identifierValue(), title->identifier()) << "the interaction is on the layer";
    const KEPortModelRef down = touches.front()->findOutputPortWithTag(1001);
    ASSERT_TRUE(down);
    EXPECT_TRUE(std::ranges::any_of(editor_->currentPatch()->connections(), [&](const KEConnectionModel& c) {
        return c.fromPort() == down->identifier() && c.toPort() == presses.front()->inputs().front()->identifier();
    })) << "its Down feeds the long press";

    editor_->undo();
    settle();
    EXPECT_EQ(editor_->currentPatch()->subpatches().size(), before);
    EXPECT_FALSE(document_->undoManager()->canUndo());
}

TEST_F(LayerPopoversTest, DismissingTheMenuAddsNothingAndClearsTheRowsHighlight) {
    const KEPatchModelRef title = subpatchNamed(editor_->currentPatch(), "Title");
    const std::size_t before = editor_->currentPatch()->subpatches().size();
    panel_->layerRowPresentInteractionMenu(nullptr, title, {}, panel_->hostView());
    ASSERT_NE(panel_->addInteractionPopover(), nullptr);
    EXPECT_EQ(panel_->hostView()->touchMenuLayerIdentifier(), title->identifier());
    // Opening another row's menu closes the open one first.
    const KEPatchModelRef card = subpatchNamed(editor_->currentPatch(), "Card");
    const QPointer<KEPopover> first = panel_->addInteractionPopover();
    panel_->layerRowPresentInteractionMenu(nullptr, card, {}, panel_->hostView());
    EXPECT_NE(panel_->addInteractionPopover(), first.data());
    EXPECT_EQ(panel_->hostView()->touchMenuLayerIdentifier(), card->identifier());
    panel_->addInteractionPopover()->close();
    EXPECT_EQ(panel_->hostView()->touchMenuLayerIdentifier(), 0u);
    settle();
    EXPECT_EQ(editor_->currentPatch()->subpatches().size(), before);
}

TEST_F(LayerPopoversTest, AnOutputEntryAddsAnOutputBindingOfThatOutput) {
    KEPatchAndValuesModelRef entry;
    for (const KEPatchAndValuesModelRef& candidate : editor_->patchLibrary().libraryPatches()) {
        if (!entry && candidate->patch()->isLayer() && !candidate->patch()->outputs().empty()) {
            entry = candidate;
        }
    }
    ASSERT_TRUE(entry) << "no library layer with outputs";
    editor_->insertLibraryPatch(entry, nullptr, KEPatchInsertionSource::Popover);
    settle();
    KEPatchModelRef layer;
    for (const KEPatchModelRef& patch : editor_->currentPatch()->subpatches()) {
        if (patch->prototype() == entry->patch()->prototype() && !patch->outputs().empty()) {
            layer = patch;
        }
    }
    ASSERT_TRUE(layer);
    panel_->layerRowPresentInteractionMenu(nullptr, layer, {}, panel_->hostView());
    KEPopoverMenuController* menu = panel_->addInteractionPopoverController();
    ASSERT_NE(menu, nullptr);
    std::size_t index = 0;
    while (index < menu->items().size() && menu->items()[index].title != layer->outputs().front()->name()) {
        ++index;
    }
    ASSERT_LT(index, menu->items().size());
    menu->popoverMenuRowWasClickedAtIndex(index);
    settle();
    const std::vector<KEPatchModelRef> bindings = patchesWithPrototype("builtin.layer.outputBinding");
    ASSERT_EQ(bindings.size(), 1u);
    EXPECT_TRUE(editor_->currentPatch()->findConnectionToInputPort(bindings.front()->firstInputPortID()));
}

// ======== Combiners and the state bar

TEST_F(LayerPopoversTest, TheBadgeOfAnInputDrivenPerStateOpensThePopoverOfItsChain) {
    const std::vector<KECanvasStateModelRef> states = addStates(2);
    ASSERT_EQ(states.size(), 2u);
    KEPatchModelRef title = subpatchNamed(editor_->currentPatch(), "Title");
    const KEPortModelRef opacity = kelayersetup::firstNumberInput(*title);
    ASSERT_TRUE(opacity) << "no number input";
    const auto settled = [this] { settle(); };
    const KEPatchModelRef first =
        kelayersetup::addCombiner(*editor_, title, opacity, states[0]->identifier(), 0.5, settled);
    const KEPatchModelRef second = kelayersetup::addCombiner(*editor_, subpatchNamed(editor_->currentPatch(), "Title"),
                                                             opacity, states[1]->identifier(), 0.25, settled);
    ASSERT_TRUE(first && second);

    // The layer inspected with the second state selected.
    editor_->focusLayer(title->identifier(), states[1]->identifier());
    layout();
    layout();
    const auto badge = find<KECombinerCountComponent>();
    ASSERT_TRUE(badge);
    EXPECT_EQ(badge->combinerCount(), 2);
    QWidget* badgeView = badge->viewContext().view;
    ASSERT_NE(badgeView, nullptr);
    EXPECT_NE(dynamic_cast<KECombinerCountButton*>(badgeView), nullptr);

    // A click as the application hands it to the recognizers of the view under the pointer.
    QWidget* window = badgeView->window();
    const QPoint at = badgeView->mapTo(window, badgeView->rect().center());
    QWidget* under = window->childAt(at);
    ASSERT_EQ(under, badgeView);
    double time = 1;
    for (const QWGestureEvent::Type type : {QWGestureEvent::Type::LeftMouseDown, QWGestureEvent::Type::LeftMouseUp}) {
        QWGestureEvent event;
        event.type = type;
        event.locationInWindow = at;
        event.timestamp = time += 0.05;
        event.window = window;
        QWDispatchGestureEvent(under, event);
    }
    ASSERT_NE(panel_->combinerPopover(), nullptr);
    EXPECT_TRUE(panel_->combinerPopover()->isShown());
    KECombinerPopoverController* popover = panel_->combinerPopoverController();
    ASSERT_NE(popover, nullptr);
    ASSERT_TRUE(popover->stack());
    ASSERT_EQ(popover->stack()->orderedCombiners().size(), 2u);
    EXPECT_EQ(popover->stack()->orderedCombiners()[0]->identifier(), first->identifier());
    EXPECT_EQ(popover->layerModel()->identifier(), title->identifier());
    // The selected state has a combiner of its own: the graph shows it.
    settle();
    EXPECT_EQ(editor_->focus()->selectedPatch(), second->identifier());
}

TEST_F(LayerPopoversTest, TheStateBarSwitchesStatesAndLiveValues) {
    EXPECT_EQ(find<KELiveValuesOrStatePickerComponent>(), nullptr);
    const std::vector<KECanvasStateModelRef> states = addStates(2);
    ASSERT_EQ(states.size(), 2u);
    layout();
    auto picker = find<KELiveValuesOrStatePickerComponent>();
    ASSERT_TRUE(picker);
    panel_->setShowLiveValues(true);
    picker->stateDropdownPickedItem(*picker, std::any(states[1]->identifier()));
    EXPECT_EQ(editor_->focus()->selectedCanvasState().value_or(0), states[1]->identifier());
    EXPECT_FALSE(panel_->showLiveValues());
    layout();
    picker = find<KELiveValuesOrStatePickerComponent>();
    ASSERT_TRUE(picker);
    picker->stateDropdownPickedItem(*picker, std::any());
    EXPECT_TRUE(panel_->showLiveValues());
    EXPECT_EQ(editor_->focus()->selectedCanvasState().value_or(0), states[1]->identifier());
}

} // namespace
