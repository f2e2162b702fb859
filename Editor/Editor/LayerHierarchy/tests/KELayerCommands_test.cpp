// The Layer menu's commands in a real editor on a real document: each one insertion (one undo step) with
// the layer tree it should leave, the usage events only after an edit, validation through the menus, and
// ungrouping checked against the viewer's renderer: every child stays where it was drawn.

#include "LayerHierarchy/KELayerHierarchyController.h"
#include "PatchPicker/KEPatchInfoPopoverController.h"

#include "Editor/KEPatchInfoPopover.h"
#include "Values/PortConfiguration/KEPortConfigurationPage.h"
#include "Values/PortConfiguration/KEPortInspector.h"

#include "Editor/KEEditorMenus.h"
#include "Editor/tests/KEEditorTestSupport.h"
#include "Model/KEEditorFocus.h"
#include "Model/KELayerHierarchyModel.h"
#include "Operations/KEEditorRendererBridge.h"
#include "Viewer/KEDockedViewerSurface.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

namespace {

constexpr std::uint64_t kBackground = 10;
constexpr std::uint64_t kTopLeft = 12;
constexpr std::uint64_t kBottomRight = 13;
constexpr std::uint64_t kTurned = 14;
constexpr std::uint64_t kCard = 15;
constexpr std::uint64_t kCardFace = 16;
constexpr std::uint64_t kCardLabel = 17;
constexpr std::uint64_t kCircleMask = 18;
constexpr std::uint64_t kTitle = 21;

class LayerCommandsTest : public keeditortest::EditorFixture {
  protected:
    void SetUp() override {
        EditorFixture::SetUp();
        KEInstallLayerHierarchySurface();
    }
    void TearDown() override {
        if (viewer_) {
            editor_->setViewerSurface(nullptr);
            viewer_->documentWillClose();
            viewer_.reset();
        }
        EditorFixture::TearDown();
    }

    // The example's editor with its layers panel, and with the viewer when `withViewer` (grouping and
    // ungrouping need its geometry).
    void openPanel(bool withViewer) {
        open("layer_geometry");
        if (withViewer) {
            viewer_ = std::make_unique<KEDockedViewerSurface>(
                KEEditorSurfaceContext{editor_.get(), document_, {}, nullptr, nullptr});
            viewer_->resize(400, 720);
            editor_->setViewerSurface(viewer_.get());
            viewer_->show();
            ASSERT_TRUE(kedocumenttest::runUntil([this] { return rendered(kCardFace) != KERect{}; }));
        }
        editor_->show();
        panel_ = dynamic_cast<KELayerHierarchyController*>(editor_->layerSurface());
        ASSERT_NE(panel_, nullptr);
        layout();
    }

    void layout() {
        kedocumenttest::runUntil([] { return false; }, std::chrono::milliseconds(30));
        panel_->hostView()->forceComponentUpdateIfNeeded();
    }

    void select(const KEIdentifierList& layers) {
        editor_->focusLayers(layers);
        layout();
    }

    KERect rendered(std::uint64_t layer) const {
        const KEEditorRendererBridge* bridge = editor_->editorRendererBridge();
        return bridge ? bridge->boundingRectOfLayerPatch(layer) : KERect{};
    }

    static bool near(const KERect& a, const KERect& b) {
        constexpr double kTolerance = 0.5;
        return std::abs(a.origin.x - b.origin.x) < kTolerance && std::abs(a.origin.y - b.origin.y) < kTolerance &&
               std::abs(a.size.width - b.size.width) < kTolerance && std::abs(a.size.height - b.size.height) < kTolerance;
    }

    static std::string describe(const KERect& rect) {
        return std::to_string(rect.origin.x) + "," + std::to_string(rect.origin.y) + " " +
               std::to_string(rect.size.width) + "x" + std::to_string(rect.size.height);
    }

    // The rows front to back, groups closed.
    std::vector<std::uint64_t> order() const {
        std::vector<std::uint64_t> layers;
        for (const KELayerRowModelRef& row :
             KELayerHierarchyController::visibleRowModelsFromPatch(*editor_->currentPatch(), {})) {
            layers.push_back(row->identifier());
        }
        return layers;
    }

    KELayerHierarchyModelRef node(std::uint64_t layer) const {
        return editor_->currentPatch()->layerHierarchy()->find(layer);
    }

    std::vector<std::uint64_t> identifiers(const KELayerHierarchyList& list) const {
        std::vector<std::uint64_t> found;
        for (const KELayerHierarchyModelRef& child : list) {
            found.push_back(child->identifier());
        }
        return found;
    }

    // One undo step takes the document back to `before`, and there is no other.
    void expectOneUndoStepBackTo(const std::vector<std::uint64_t>& before) {
        ASSERT_TRUE(document_->undoManager()->canUndo());
        document_->undoManager()->undo();
        settle();
        EXPECT_EQ(order(), before);
        EXPECT_FALSE(document_->undoManager()->canUndo());
    }

    std::size_t eventsNamed(const std::string& name) const {
        return static_cast<std::size_t>(std::count_if(events_.begin(), events_.end(),
                                                      [&](const auto& event) { return event.name == name; }));
    }

    KEValueRef liveValue(std::uint64_t layer, std::uint64_t tag) const {
        const KEPatchModelRef patch = editor_->currentPatch()->findPatchWithIdentifier(layer);
        const KEPortModelRef port = patch ? patch->findInputPortWithTag(tag) : nullptr;
        if (!port) {
            return nullptr;
        }
        const KEValueRef value = editor_->valueForPort(port->identifier());
        return value ? value : port->defaultValue();
    }

    template <auto Method> bool validate(QAction& action) {
        KEUserInterfaceItem item(action, kelvo::quiltwork::QWSelector::of<Method>());
        return panel_->validateUserInterfaceItem(item);
    }

    std::unique_ptr<KEDockedViewerSurface> viewer_;
    KELayerHierarchyController* panel_ = nullptr;
};

// ======== Arrange

struct ArrangeCase {
    const char* name;
    void (KELayerHierarchyController::*command)(QAction*);
    // The row the moved layer lands on, from the rows before and its own.
    std::function<std::ptrdiff_t(const std::vector<std::uint64_t>&, std::ptrdiff_t)> target;
};

std::ptrdiff_t rowOf(const std::vector<std::uint64_t>& rows, std::uint64_t layer) {
    return std::find(rows.begin(), rows.end(), layer) - rows.begin();
}

TEST_F(LayerCommandsTest, EachArrangeCommandMovesTheLayerAmongItsSiblingsInOneStep) {
    openPanel(false);
    // Bring to front passes plain siblings and stops in front of the first mask group (the circle mask
    // with its masked rows above it); the others step over one plain sibling or go to the back.
    const ArrangeCase cases[] = {
        {"bring to front", &KELayerHierarchyController::bringToFront,
         [](const auto& rows, std::ptrdiff_t) { return rowOf(rows, kCircleMask) - 2; }},
        {"bring forward", &KELayerHierarchyController::bringForward,
         [](const auto&, std::ptrdiff_t from) { return from - 1; }},
        {"send backward", &KELayerHierarchyController::sendBackward,
         [](const auto&, std::ptrdiff_t from) { return from + 1; }},
        {"send to back", &KELayerHierarchyController::sendToBack,
         [](const auto& rows, std::ptrdiff_t) { return static_cast<std::ptrdiff_t>(rows.size()) - 1; }},
    };
    for (const ArrangeCase& row : cases) {
        SCOPED_TRACE(row.name);
        const std::vector<std::uint64_t> before = order();
        const std::ptrdiff_t from = rowOf(before, kBottomRight);
        const std::ptrdiff_t to = row.target(before, from);
        std::vector<std::uint64_t> expected = before;
        expected.erase(expected.begin() + from);
        expected.insert(expected.begin() + to, kBottomRight);

        select({kBottomRight});
        (panel_->*row.command)(nullptr);
        settle();
        EXPECT_EQ(order(), expected);
        ASSERT_TRUE(editor_->focus());
        EXPECT_EQ(editor_->focus()->selectedPatches(), KEIdentifierList{kBottomRight});
        expectOneUndoStepBackTo(before);
    }
}

// ======== Show and hide

TEST_F(LayerCommandsTest, HideLayersHidesAllAndShowLayersShowsAllWhenOneIsHidden) {
    openPanel(false);
    QAction action("Hide Layers");
    select({kTopLeft, kBottomRight});
    EXPECT_TRUE(validate<&KELayerMenuActions::toggleLayerEnabled>(action));
    EXPECT_EQ(action.text(), "Hide Layers");
    panel_->toggleLayerEnabled(nullptr);
    settle();
    layout();
    EXPECT_FALSE(liveValue(kTopLeft, 1)->boolValue());
    EXPECT_FALSE(liveValue(kBottomRight, 1)->boolValue());

    // One hidden of the two: the item shows both.
    editor_->setLayerEnabled(kBottomRight, true);
    settle();
    select({kTopLeft, kBottomRight});
    EXPECT_TRUE(validate<&KELayerMenuActions::toggleLayerEnabled>(action));
    EXPECT_EQ(action.text(), "Show Layers");
    panel_->toggleLayerEnabled(nullptr);
    settle();
    EXPECT_TRUE(liveValue(kTopLeft, 1)->boolValue());
    EXPECT_TRUE(liveValue(kBottomRight, 1)->boolValue());
}

// ======== Masks

TEST_F(LayerCommandsTest, UseAsMaskMasksTheLayerAboveAndRemoveAsMaskUndoesIt) {
    openPanel(false);
    const std::vector<std::uint64_t> before = order();
    QAction action("Use as Mask");
    select({kBottomRight});
    EXPECT_TRUE(validate<&KELayerMenuActions::createLayerMask>(action));
    EXPECT_EQ(action.text(), "Use as Mask");
    EXPECT_FALSE(action.isChecked());

    panel_->createLayerMask(nullptr);
    settle();
    layout();
    ASSERT_TRUE(node(kBottomRight));
    EXPECT_EQ(identifiers(node(kBottomRight)->maskedLayers()), std::vector<std::uint64_t>{kTurned});
    EXPECT_EQ(eventsNamed("layerUsedAsMask"), 1u);

    // Now a mask: the item removes it, checked.
    select({kBottomRight});
    EXPECT_TRUE(validate<&KELayerMenuActions::createLayerMask>(action));
    EXPECT_EQ(action.text(), "Remove as Mask");
    EXPECT_TRUE(action.isChecked());
    // The masked layer cannot be a mask itself.
    select({kTurned});
    EXPECT_FALSE(validate<&KELayerMenuActions::createLayerMask>(action));

    select({kBottomRight});
    panel_->createLayerMask(nullptr);
    settle();
    EXPECT_TRUE(node(kBottomRight)->maskedLayers().empty());
    EXPECT_EQ(order(), before);
    EXPECT_EQ(eventsNamed("layerUsedAsMask"), 1u);

    // Two selected: never a mask.
    select({kTopLeft, kBottomRight});
    EXPECT_FALSE(validate<&KELayerMenuActions::createLayerMask>(action));
    EXPECT_EQ(action.text(), "Use as Mask");
    EXPECT_FALSE(action.isChecked());
}

TEST_F(LayerCommandsTest, AFailedMaskEditInsertsNothingAndSendsNoEvent) {
    openPanel(false);
    // The front layer has nothing above it to mask.
    select({kTitle});
    panel_->createLayerMask(nullptr);
    settle();
    EXPECT_FALSE(document_->undoManager()->canUndo());
    EXPECT_EQ(eventsNamed("layerUsedAsMask"), 0u);
    // The back layer has no mask below it to join.
    select({kBackground});
    panel_->addToLayerMask(nullptr);
    settle();
    EXPECT_FALSE(document_->undoManager()->canUndo());
    EXPECT_EQ(eventsNamed("layerAddedToMask"), 0u);
}

TEST_F(LayerCommandsTest, AddToMaskJoinsTheMaskBelowAndRemoveFromMaskPutsItBack) {
    openPanel(false);
    const std::vector<std::uint64_t> before = order();
    QAction action("Add to Mask");
    select({kTitle});
    EXPECT_TRUE(validate<&KELayerMenuActions::addToLayerMask>(action));
    EXPECT_EQ(action.text(), "Add to Mask");
    panel_->addToLayerMask(nullptr);
    settle();
    layout();
    const std::vector<std::uint64_t> masked = identifiers(node(kCircleMask)->maskedLayers());
    ASSERT_FALSE(masked.empty());
    EXPECT_EQ(masked.back(), kTitle);
    EXPECT_EQ(eventsNamed("layerAddedToMask"), 1u);

    select({kTitle});
    EXPECT_TRUE(validate<&KELayerMenuActions::addToLayerMask>(action));
    EXPECT_EQ(action.text(), "Remove from Mask");
    panel_->addToLayerMask(nullptr);
    settle();
    EXPECT_EQ(order(), before);
    EXPECT_EQ(eventsNamed("layerAddedToMask"), 1u);
}

// ======== Group, ungroup, component

TEST_F(LayerCommandsTest, GroupLayersPutsThemIntoOneNewGroupInOneStep) {
    openPanel(true);
    const std::vector<std::uint64_t> before = order();
    const KERect topLeft = rendered(kTopLeft);
    select({kTopLeft, kBottomRight});
    QAction action("Group Layers");
    EXPECT_TRUE(validate<&KELayerMenuActions::createPatchGroup>(action));
    panel_->createPatchGroup(nullptr);
    settle();
    layout();
    ASSERT_TRUE(node(kTopLeft));
    const KELayerHierarchyModelRef group =
        editor_->currentPatch()->layerHierarchy()->findParentOf(*node(kTopLeft));
    ASSERT_TRUE(group);
    const KEPatchModelRef groupPatch = editor_->currentPatch()->findPatchWithIdentifier(group->identifier());
    ASSERT_TRUE(groupPatch);
    EXPECT_EQ(groupPatch->prototype(), "builtin.layer.layer");
    std::vector<std::uint64_t> grouped = identifiers(group->sublayers());
    std::sort(grouped.begin(), grouped.end());
    EXPECT_EQ(grouped, (std::vector<std::uint64_t>{kTopLeft, kBottomRight}));
    EXPECT_EQ(eventsNamed("layerGrouped"), 1u);
    // Drawn where it was.
    EXPECT_TRUE(kedocumenttest::runUntil(
        [&] {
            const KERect now = rendered(kTopLeft);
            return std::abs(now.origin.x - topLeft.origin.x) < 0.5 &&
                   std::abs(now.origin.y - topLeft.origin.y) < 0.5;
        },
        std::chrono::seconds(5)));
    expectOneUndoStepBackTo(before);
}

// The inspector shows the new group; undoing the grouping takes the group away and the inspector with it
// (a value typed there would reach no patch), and selecting the layer again shows it there.
TEST_F(LayerCommandsTest, TheInspectorFollowsAnUndoneGrouping) {
    openPanel(true);
    select({kTopLeft});
    ASSERT_TRUE(panel_->hostView()->selectedLayerPatch());
    panel_->createPatchGroup(nullptr);
    settle();
    layout();
    ASSERT_TRUE(node(kTopLeft));
    const KELayerHierarchyModelRef group = editor_->currentPatch()->layerHierarchy()->findParentOf(*node(kTopLeft));
    ASSERT_TRUE(group);
    ASSERT_TRUE(panel_->hostView()->selectedLayerPatch());
    EXPECT_EQ(panel_->hostView()->selectedLayerPatch()->identifier(), group->identifier());

    ASSERT_TRUE(document_->undoManager()->canUndo());
    document_->undoManager()->undo();
    settle();
    layout();
    ASSERT_FALSE(editor_->currentPatch()->findPatchWithIdentifier(group->identifier()));
    const KEPatchModelRef& inspected = panel_->hostView()->selectedLayerPatch();
    EXPECT_TRUE(!inspected || inspected->identifier() != group->identifier());
    EXPECT_NE(panel_->selectedLayerId(), group->identifier());

    select({kTopLeft});
    ASSERT_TRUE(panel_->hostView()->selectedLayerPatch());
    EXPECT_EQ(panel_->hostView()->selectedLayerPatch()->identifier(), kTopLeft);
}

TEST_F(LayerCommandsTest, UngroupKeepsEveryChildWhereTheRendererDrewIt) {
    openPanel(true);
    const std::vector<std::uint64_t> before = order();
    const KERect face = rendered(kCardFace);
    const KERect label = rendered(kCardLabel);
    ASSERT_NE(face, KERect{});
    ASSERT_NE(label, KERect{});
    const auto cardIndex = std::find(before.begin(), before.end(), kCard) - before.begin();

    select({kCard});
    QAction action("Ungroup Layers");
    EXPECT_TRUE(validate<&KELayerMenuActions::ungroupPatches>(action));
    panel_->ungroupPatches(nullptr);
    settle();
    layout();
    EXPECT_FALSE(editor_->currentPatch()->findPatchWithIdentifier(kCard));
    // The children take the group's place, in their order, at the top level.
    const std::vector<std::uint64_t> after = order();
    ASSERT_GT(after.size(), static_cast<std::size_t>(cardIndex + 1));
    EXPECT_EQ(after[cardIndex], kCardLabel);
    EXPECT_EQ(after[cardIndex + 1], kCardFace);
    EXPECT_EQ(editor_->currentPatch()->layerHierarchy()->findParentOf(*node(kCardFace))->identifier(),
              editor_->currentPatch()->layerHierarchy()->identifier());
    ASSERT_TRUE(editor_->focus());
    EXPECT_EQ(editor_->focus()->responder(), KEEditorResponder::Graph);
    EXPECT_EQ(eventsNamed("patchUngrouped"), 1u);
    // The card's turn now belongs to each child.
    EXPECT_NEAR(liveValue(kCardFace, 4)->floatVec3Value().z, -10.0, 1e-9);

    EXPECT_TRUE(kedocumenttest::runUntil([&] { return near(rendered(kCardFace), face) && near(rendered(kCardLabel), label); },
                                         std::chrono::seconds(5)));
    const KERect faceAfter = rendered(kCardFace);
    EXPECT_TRUE(near(faceAfter, face)) << faceAfter.origin.x << "," << faceAfter.origin.y << " "
                                       << faceAfter.size.width << "x" << faceAfter.size.height << " was "
                                       << face.origin.x << "," << face.origin.y << " " << face.size.width << "x"
                                       << face.size.height;
    const KERect labelAfter = rendered(kCardLabel);
    EXPECT_TRUE(near(labelAfter, label)) << labelAfter.origin.x << "," << labelAfter.origin.y << " was "
                                         << label.origin.x << "," << label.origin.y;
    expectOneUndoStepBackTo(before);
}

TEST_F(LayerCommandsTest, UngroupWithoutTheViewersGeometryChangesNothing) {
    openPanel(false);
    select({kCard});
    panel_->ungroupPatches(nullptr);
    settle();
    EXPECT_TRUE(editor_->currentPatch()->findPatchWithIdentifier(kCard));
    EXPECT_FALSE(document_->undoManager()->canUndo());
    EXPECT_EQ(eventsNamed("patchUngrouped"), 0u);
}

TEST_F(LayerCommandsTest, UngroupIsOfferedOnlyForOneGroupLayer) {
    openPanel(false);
    QAction action("Ungroup Layers");
    select({kCard});
    EXPECT_TRUE(validate<&KELayerMenuActions::ungroupPatches>(action));
    select({kTopLeft});
    EXPECT_FALSE(validate<&KELayerMenuActions::ungroupPatches>(action));
    select({kCard, kTopLeft});
    EXPECT_FALSE(validate<&KELayerMenuActions::ungroupPatches>(action));
}

TEST_F(LayerCommandsTest, CreateComponentMovesTheLayersIntoANewComponentInOneStep) {
    openPanel(true);
    const std::vector<std::uint64_t> before = order();
    const KERect topLeft = rendered(kTopLeft);
    const KERect bottomRight = rendered(kBottomRight);
    ASSERT_NE(topLeft, KERect{});
    ASSERT_NE(bottomRight, KERect{});
    select({kTopLeft, kBottomRight});
    QAction action("Create Component");
    EXPECT_TRUE(validate<&KELayerMenuActions::createComponent>(action));
    panel_->createComponent(nullptr);
    settle();
    EXPECT_FALSE(editor_->currentPatch()->findPatchWithIdentifier(kTopLeft));
    EXPECT_FALSE(editor_->currentPatch()->findPatchWithIdentifier(kBottomRight));
    KEPatchModelRef component;
    for (const KEPatchModelRef& patch : editor_->currentPatch()->subpatches()) {
        if (patch->name() == "New Component") {
            component = patch;
        }
    }
    ASSERT_TRUE(component);
    EXPECT_TRUE(component->findPatchWithIdentifier(kTopLeft));
    EXPECT_EQ(eventsNamed("componentCreated"), 1u);
    // The viewer draws each layer where it was: the group that sizes them is inside the component's tree.
    EXPECT_TRUE(kedocumenttest::runUntil(
        [&] { return near(rendered(kTopLeft), topLeft) && near(rendered(kBottomRight), bottomRight); },
        std::chrono::seconds(5)));
    EXPECT_TRUE(near(rendered(kTopLeft), topLeft))
        << describe(rendered(kTopLeft)) << " was " << describe(topLeft);
    EXPECT_TRUE(near(rendered(kBottomRight), bottomRight))
        << describe(rendered(kBottomRight)) << " was " << describe(bottomRight);
    expectOneUndoStepBackTo(before);
}

// Redone, the component is selected as it was when it was made, and the Layer menu offers its commands
// again; each redo after an undo does the same.
TEST_F(LayerCommandsTest, RedoOfCreateComponentSelectsTheComponentAsTheFirstTime) {
    openPanel(true);
    select({kTopLeft});
    panel_->createComponent(nullptr);
    settle();
    ASSERT_TRUE(editor_->focus());
    const KEEditorFocusRef first = editor_->focus();
    const KEIdentifierList made = first->selectedPatches();
    ASSERT_EQ(made.size(), 1u);
    const KEPatchModelRef component = editor_->currentPatch()->findPatchWithIdentifier(made.front());
    ASSERT_TRUE(component);
    EXPECT_EQ(component->name(), "New Component");
    QAction action("Create Component");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(document_->undoManager()->canUndo());
        document_->undoManager()->undo();
        settle();
        EXPECT_FALSE(editor_->currentPatch()->findPatchWithIdentifier(made.front()));
        ASSERT_TRUE(document_->undoManager()->canRedo());
        document_->undoManager()->redo();
        settle();
        ASSERT_TRUE(editor_->currentPatch()->findPatchWithIdentifier(made.front()));
        ASSERT_TRUE(editor_->focus());
        EXPECT_EQ(editor_->focus()->selectedPatches(), made);
        EXPECT_TRUE(KEEditorFocus::isEqual(editor_->focus(), first));
        EXPECT_TRUE(validate<&KELayerMenuActions::createComponent>(action));
    }
    // Still one step back to the layers as they were.
    document_->undoManager()->undo();
    settle();
    EXPECT_TRUE(editor_->currentPatch()->findPatchWithIdentifier(kTopLeft));
    EXPECT_FALSE(document_->undoManager()->canUndo());
}

// ======== Patch information

// Patch Info of the selected layer: the editor's information popover beside its row, whose edit (a new
// name) comes back merged into the current patch as one step; without a selected layer the command is off.
TEST_F(LayerCommandsTest, PatchInfoShowsThePopoverBesideTheRowAndItsEditIsOneStep) {
    openPanel(false);
    QAction action;
    select({});
    EXPECT_FALSE(validate<&KELayerMenuActions::showPatchInfo>(action));
    select({kTopLeft});
    EXPECT_TRUE(validate<&KELayerMenuActions::showPatchInfo>(action));
    const std::vector<std::uint64_t> before = order();
    panel_->showPatchInfo(nullptr);
    KEPatchInfoPopover& info = editor_->patchInfoPopover();
    KEPopover* popover = info.popover();
    ASSERT_NE(popover, nullptr);
    EXPECT_TRUE(popover->isVisible());
    EXPECT_EQ(info.shownPatch(), kTopLeft);
    KEPatchInfoPopoverController* content = info.controller();
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->popoverDelegate(), static_cast<KEPatchInfoPopoverDelegate*>(panel_));
    EXPECT_EQ(eventsNamed("patchInfoOpened"), 1u);

    const KEPatchModelRef layer = editor_->currentPatch()->findPatchWithIdentifier(kTopLeft);
    ASSERT_TRUE(layer);
    content->popoverDelegate()->patchInfoPopoverDidUpdatePatch(layer->modelByChangingName("Renamed in Info"));
    settle();
    EXPECT_EQ(editor_->currentPatch()->findPatchWithIdentifier(kTopLeft)->name(), "Renamed in Info");
    // The popover holds the merged patch.
    EXPECT_EQ(content->patchModel()->name(), "Renamed in Info");
    ASSERT_TRUE(document_->undoManager()->canUndo());
    document_->undoManager()->undo();
    settle();
    EXPECT_EQ(editor_->currentPatch()->findPatchWithIdentifier(kTopLeft)->name(), layer->name());
    EXPECT_EQ(content->patchModel()->name(), layer->name());
    EXPECT_EQ(order(), before);

    // A second Patch Info, of another layer, replaces the first one's content: one popover at a time.
    const QPointer<KEPatchInfoPopoverController> first(content);
    select({kBottomRight});
    panel_->showPatchInfo(nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first == nullptr);
    ASSERT_NE(info.popover(), nullptr);
    EXPECT_TRUE(info.popover()->isVisible());
    EXPECT_EQ(info.shownPatch(), kBottomRight);
    const QList<QWidget*> widgets = panel_->window()->findChildren<QWidget*>();
    EXPECT_EQ(std::count_if(widgets.begin(), widgets.end(),
                            [](QWidget* widget) { return dynamic_cast<KEPatchInfoPopoverController*>(widget); }),
              1);

    // The layer deleted, its popover closes.
    editor_->deleteSelection();
    settle();
    QApplication::processEvents();
    EXPECT_EQ(info.popover(), nullptr);
    EXPECT_EQ(info.shownPatch(), 0u);
}

// The Patch Info of a component opened from the layers panel: each edit starts from the patch the one
// before made, so two added inputs stay two and a rename survives the next edit, each one undo step; a
// typed default reads the previewed device's constants.
TEST_F(LayerCommandsTest, PatchInfoOfAComponentKeepsEveryEditForTheNext) {
    openPanel(true);
    select({kTopLeft});
    panel_->createComponent(nullptr);
    settle();
    std::uint64_t identifier = 0;
    for (const KEPatchModelRef& patch : editor_->currentPatch()->subpatches()) {
        if (patch->name() == "New Component") {
            identifier = patch->identifier();
        }
    }
    ASSERT_NE(identifier, 0u);
    const auto component = [&] { return editor_->currentPatch()->findPatchWithIdentifier(identifier); };
    const std::size_t inputs = component()->inputs().size();
    document_->undoManager()->removeAllActions();
    select({identifier});

    panel_->showPatchInfo(nullptr);
    KEPatchInfoPopover& info = editor_->patchInfoPopover();
    ASSERT_TRUE(kedocumenttest::runUntil([&] { return info.controller() != nullptr; }));
    KEPatchInfoPopoverController* content = info.controller();
    ASSERT_TRUE(content->editable());
    KEPortConfigurationPage* page = content->portPage();
    ASSERT_NE(page, nullptr);

    page->addInputClicked();
    settle();
    page->addInputClicked();
    settle();
    ASSERT_EQ(component()->inputs().size(), inputs + 2);
    const KEPortModelRef added = component()->inputs().back();
    EXPECT_EQ(component()->inputs()[inputs]->name(), "Input");
    EXPECT_EQ(added->name(), "Input");
    EXPECT_NE(component()->inputs()[inputs]->identifier(), added->identifier());
    // The table shows the input just added, selected.
    ASSERT_TRUE(page->state().selectedPort);
    EXPECT_EQ(page->state().selectedPort->identifier(), added->identifier());
    // A new port's default is the Integer 0, and the saved document keeps it so.
    ASSERT_TRUE(added->defaultValue());
    EXPECT_EQ(added->defaultValue()->type(), KEValueType::Integer);
    const KEPatchModelRef saved = engineRoot()->findPatchRecursivelyWithIdentifier(identifier);
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->inputs().size(), inputs + 2);
    ASSERT_TRUE(saved->inputs().back()->defaultValue());
    EXPECT_EQ(saved->inputs().back()->defaultValue()->type(), KEValueType::Integer);

    // The default typed as arithmetic of the device (375 points wide).
    KEPortConfigurationValueWidget* value = page->inspector()->valueWidget(KEPortInspectorValue::Default);
    ASSERT_TRUE(value && value->hasEditor());
    QLineEdit* field = value->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    QWindow* window = info.popover()->windowHandle();
    ASSERT_NE(window, nullptr);
    const QPoint point = field->mapTo(info.popover(), QPoint(4, field->height() / 2));
    QTest::mousePress(window, Qt::LeftButton, {}, point);
    QTest::mouseRelease(window, Qt::LeftButton, {}, point);
    QApplication::processEvents();
    field = value->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    field->selectAll();
    QTest::keyClicks(field, "w/2");
    QTest::keyClick(field, Qt::Key_Return);
    settle();
    const auto defaultOfAdded = [&] {
        const KEValueRef found = component()->inputs().back()->defaultValue();
        return found ? found->floatValue() : -1.0;
    };
    EXPECT_EQ(defaultOfAdded(), 187.5);

    // A rename, then another edit: both stay.
    content->selectTab(KEPatchInfoPopoverController::patchSetup);
    content->nameField()->setFocus();
    content->nameField()->selectAll();
    QTest::keyClicks(content->nameField(), "Kit");
    settle();
    EXPECT_EQ(component()->name(), "Kit");
    content->selectTab(KEPatchInfoPopoverController::portSetup);
    page->addOutputClicked();
    settle();
    EXPECT_EQ(component()->name(), "Kit");
    EXPECT_EQ(component()->inputs().size(), inputs + 2);
    EXPECT_EQ(defaultOfAdded(), 187.5);

    // Each edit is its own step, taken back one at a time.
    document_->undoManager()->undo();
    settle();
    EXPECT_EQ(component()->name(), "Kit");
    EXPECT_EQ(content->patchModel()->outputs().size(), component()->outputs().size());
    while (document_->undoManager()->canUndo()) {
        document_->undoManager()->undo();
        settle();
    }
    EXPECT_EQ(component()->inputs().size(), inputs);
    EXPECT_EQ(component()->name(), "New Component");
}

// ======== The Layer menu

TEST_F(LayerCommandsTest, TheLayerMenuReachesThePanelWhileItHasTheFocus) {
    openPanel(false);
    QMainWindow window;
    window.setCentralWidget(editor_.get());
    KEEditorMenus menus(window);
    window.show();
    QApplication::setActiveWindow(&window);
    const std::vector<std::uint64_t> before = order();

    select({kBottomRight});
    panel_->layerHierarchyView()->setFocus();
    ASSERT_TRUE(kedocumenttest::runUntil([&] { return panel_->isAncestorOf(QApplication::focusWidget()) ||
                                                      QApplication::focusWidget() == panel_; },
                                         std::chrono::seconds(5)));
    QAction* back = nullptr;
    QAction* mask = nullptr;
    for (QAction* item : menus.layerMenu()->actions()) {
        back = item->text() == "Send to Back" ? item : back;
        mask = item->text() == "Use as Mask" ? item : mask;
    }
    ASSERT_TRUE(back);
    ASSERT_TRUE(mask);
    EXPECT_EQ(menus.targetForItem(back).object(), static_cast<QObject*>(panel_));
    emit menus.layerMenu()->aboutToShow();
    EXPECT_TRUE(mask->isEnabled());
    EXPECT_TRUE(menus.performItem(back));
    settle();
    EXPECT_EQ(order().back(), kBottomRight);

    // Elsewhere the layer commands have no target.
    editor_->focusGraph();
    editor_->QWidget::setFocus();
    emit menus.layerMenu()->aboutToShow();
    EXPECT_FALSE(back->isEnabled());

    window.takeCentralWidget();
    EXPECT_NE(order(), before);
}

} // namespace
