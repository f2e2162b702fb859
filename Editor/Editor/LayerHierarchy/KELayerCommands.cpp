// The Layer menu's commands in the layers panel: each reads the focus and the current patch, makes one
// insertion model with an editing operation and hands it to the editor, which commits it as one undo
// step. Validation gathers the facts the pure rule (KELayerMenuValidation) decides on.

#include "LayerHierarchy/KELayerHierarchyController.h"

#include "EditorSurface/KEEditorUsageEvents.h"
#include "Model/KEEditorFocus.h"
#include "Model/KELayerHierarchyModel.h"
#include "Model/KEPortBindingsState.h"
#include "Operations/KEInsertionModel.h"
#include "PatchLibrary/KEPatchLibrary.h"

#include "Outcome/KELog.h"

#include <nlohmann/json.hpp>

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QPointer>

#include <algorithm>

namespace {

constexpr const char* kGroupLayerPrototype = "builtin.layer.layer";

// The device's screen size as its description gives it; zero when it gives none.
KESize screenSizeOf(const KEDeviceDescriptionRef& device) {
    if (!device) {
        return {};
    }
    const nlohmann::json description = device->serialized();
    const auto size = description.find("screenSize");
    if (size == description.end() || !size->is_array() || size->size() != 2 || !(*size)[0].is_number() ||
        !(*size)[1].is_number()) {
        return {};
    }
    return {(*size)[0].get<double>(), (*size)[1].get<double>()};
}

std::string joined(const KEIdentifierList& identifiers) {
    std::string text = "(";
    for (std::size_t index = 0; index < identifiers.size(); ++index) {
        text += (index == 0 ? "" : ", ") + std::to_string(identifiers[index]);
    }
    return text + ")";
}

} // namespace

// ======== Facts and validation

KESelectionType KELayerHierarchyController::currentSelectionType() const {
    if (!focus() || !currentPatch()) {
        return KESelectionType::Nothing;
    }
    return static_cast<KESelectionType>(focus()->selectionTypeInCurrentPatch(*currentPatch()));
}

bool KELayerHierarchyController::layerIsMask(std::uint64_t layer) const {
    const KELayerHierarchyModelRef& tree = currentPatch() ? currentPatch()->layerHierarchy() : nullptr;
    const KELayerHierarchyModelRef node = tree ? tree->find(layer) : nullptr;
    return node && !node->maskedLayers().empty();
}

bool KELayerHierarchyController::layerIsMasked(std::uint64_t layer) const {
    if (!props() || !props()->layerRowModels()) {
        return false;
    }
    for (const KELayerRowModelRef& row : *props()->layerRowModels()) {
        if (row->identifier() == layer) {
            return row->hasMask();
        }
    }
    return false;
}

KELayerMenuFacts KELayerHierarchyController::layerMenuFacts() const {
    KELayerMenuFacts facts;
    facts.selectionType = currentSelectionType();
    const KEPatchModelRef& patch = currentPatch();
    if (!focus() || !patch) {
        return facts;
    }
    const KEIdentifierList& selection = focus()->selectedPatches();
    facts.selectedCount = selection.size();
    facts.selectedPatch = focus()->selectedPatch();
    facts.selectionGroupable = focus()->selectionCanBeGroupedInCurrentPatch(*patch);
    facts.selectionIsGroupLayers =
        !selection.empty() && std::all_of(selection.begin(), selection.end(), [&](std::uint64_t identifier) {
            const KEPatchModelRef subpatch = patch->findPatchWithIdentifier(identifier);
            return subpatch && subpatch->prototype() == kGroupLayerPrototype;
        });
    facts.selectedIsMask = layerIsMask(facts.selectedPatch);
    facts.selectedIsMasked = layerIsMasked(facts.selectedPatch);
    if (props() && props()->layerRowModels()) {
        facts.someLayerHasEnable = KEInsertionModel::canToggleLayersEnabled(selection, *props()->layerRowModels());
    }
    facts.toggleWouldShow = KEInsertionModel::expectedResultForToggleLayerEnabled(
        selection, *patch, props() && props()->portValues() ? props()->portValues()->toMap() : KEValuesMap{});
    return facts;
}

namespace {

std::optional<KELayerCommand> layerCommandOf(const KEUserInterfaceItem& item) {
    using A = KELayerMenuActions;
    static const std::pair<const kelvo::quiltwork::QWSelector*, KELayerCommand> commands[] = {
        {&kelvo::quiltwork::QWSelector::of<&A::createPatchGroup>(), KELayerCommand::CreatePatchGroup},
        {&kelvo::quiltwork::QWSelector::of<&A::ungroupPatches>(), KELayerCommand::UngroupPatches},
        {&kelvo::quiltwork::QWSelector::of<&A::createComponent>(), KELayerCommand::CreateComponent},
        {&kelvo::quiltwork::QWSelector::of<&A::toggleLayerEnabled>(), KELayerCommand::ToggleLayerEnabled},
        {&kelvo::quiltwork::QWSelector::of<&A::createLayerMask>(), KELayerCommand::CreateLayerMask},
        {&kelvo::quiltwork::QWSelector::of<&A::addToLayerMask>(), KELayerCommand::AddToLayerMask},
        {&kelvo::quiltwork::QWSelector::of<&A::bringToFront>(), KELayerCommand::BringToFront},
        {&kelvo::quiltwork::QWSelector::of<&A::bringForward>(), KELayerCommand::BringForward},
        {&kelvo::quiltwork::QWSelector::of<&A::sendBackward>(), KELayerCommand::SendBackward},
        {&kelvo::quiltwork::QWSelector::of<&A::sendToBack>(), KELayerCommand::SendToBack},
        {&kelvo::quiltwork::QWSelector::of<&A::showPatchInfo>(), KELayerCommand::ShowPatchInfo},
    };
    for (const auto& [selector, command] : commands) {
        if (item.action() == *selector) {
            return command;
        }
    }
    return std::nullopt;
}

} // namespace

bool KELayerHierarchyController::validateUserInterfaceItem(KEUserInterfaceItem& item) {
    const std::optional<KELayerCommand> command = layerCommandOf(item);
    if (!command) {
        return true;
    }
    const KELayerMenuValidation validation = KEValidateLayerCommand(*command, layerMenuFacts());
    if (validation.title) {
        item.setTitle(QCoreApplication::translate("KELayerCommands", validation.title->c_str()));
    }
    if (validation.checked) {
        item.setChecked(*validation.checked);
    }
    return validation.enabled;
}

// ======== The row's menu

void KELayerHierarchyController::layerRowRightClicked(const kelvo::quiltwork::QWComponent*, std::uint64_t layer,
                                                      QPoint globalPoint) {
    if (editor() == nullptr) {
        return;
    }
    // The menu acts on the clicked row: it joins nothing, it becomes the selection unless already in it.
    if (!focus() || !focus()->patchSelected(layer)) {
        editor()->focusLayers({layer});
    }
    using Command = void (KELayerHierarchyController::*)(QAction*);
    struct Item {
        KELayerCommand command;
        const char* title;
        Command perform;
        bool separatorBefore;
    };
    static const Item items[] = {
        {KELayerCommand::CreatePatchGroup, "Group Layers", &KELayerHierarchyController::createPatchGroup, false},
        {KELayerCommand::UngroupPatches, "Ungroup Layers", &KELayerHierarchyController::ungroupPatches, false},
        {KELayerCommand::CreateComponent, "Create Component", &KELayerHierarchyController::createComponent, false},
        {KELayerCommand::ToggleLayerEnabled, "Hide Layers", &KELayerHierarchyController::toggleLayerEnabled, true},
        {KELayerCommand::CreateLayerMask, "Use as Mask", &KELayerHierarchyController::createLayerMask, false},
        {KELayerCommand::AddToLayerMask, "Add to Mask", &KELayerHierarchyController::addToLayerMask, false},
        {KELayerCommand::BringToFront, "Bring to Front", &KELayerHierarchyController::bringToFront, true},
        {KELayerCommand::BringForward, "Bring Forward", &KELayerHierarchyController::bringForward, false},
        {KELayerCommand::SendBackward, "Send Backward", &KELayerHierarchyController::sendBackward, false},
        {KELayerCommand::SendToBack, "Send to Back", &KELayerHierarchyController::sendToBack, false},
        {KELayerCommand::ShowPatchInfo, "Patch Info...", &KELayerHierarchyController::showPatchInfo, true},
    };
    QMenu menu(this);
    const KELayerMenuFacts facts = layerMenuFacts();
    const QPointer<KELayerHierarchyController> guard(this);
    for (const Item& item : items) {
        if (item.separatorBefore) {
            menu.addSeparator();
        }
        const KELayerMenuValidation validation = KEValidateLayerCommand(item.command, facts);
        QAction* action =
            menu.addAction(QCoreApplication::translate("KELayerCommands", validation.title.value_or(item.title).c_str()));
        action->setEnabled(validation.enabled);
        if (validation.checked) {
            action->setCheckable(true);
            action->setChecked(*validation.checked);
        }
        QObject::connect(action, &QAction::triggered, action, [guard, perform = item.perform, action] {
            if (guard) {
                (guard.data()->*perform)(action);
            }
        });
    }
    menu.exec(globalPoint);
}

// ======== Commands

KEInsertionModelRef KELayerHierarchyController::layerCommandStart() const {
    if (editor() == nullptr || !focus() || !currentPatch()) {
        return nullptr;
    }
    return editor()->currentPatchInsertionModel();
}

void KELayerHierarchyController::createPatchGroup(QAction*) {
    const KEInsertionModelRef start = layerCommandStart();
    if (!start || patchLibrary() == nullptr || !props() || !props()->bindingsState()) {
        return;
    }
    const KEInsertionModelRef grouped = start->groupLayers(
        focus()->selectedPatches(), screenSizeOf(device()), *patchLibrary(),
        props()->portValues() ? props()->portValues()->toMap() : KEValuesMap{}, *props()->bindingsState(),
        editor()->editorRendererBridge());
    // Grouping answers its starting model when it cannot group: nothing to insert then.
    if (!grouped || grouped == start) {
        return;
    }
    // A "Grouping Offset" patch stands beside the patch it is fed by, clear of the others.
    editor()->insertInsertionModelPlacingNewPatchesApart(grouped);
    if (KEEditorUsageEvents* events = editor()->usageEvents(); events && focus() && currentPatch()) {
        events->trackGroupingOfLayers(focus()->selectedPatches(), *currentPatch());
    }
}

void KELayerHierarchyController::ungroupPatches(QAction*) {
    const KEInsertionModelRef start = layerCommandStart();
    if (!start || patchLibrary() == nullptr || !props() || !props()->bindingsState()) {
        return;
    }
    const KEIdentifierList selection = focus()->selectedPatches();
    const KEInsertionModelRef ungrouped = start->ungroupLayers(
        selection, screenSizeOf(device()), *patchLibrary(),
        props()->portValues() ? props()->portValues()->toMap() : KEValuesMap{}, *props()->bindingsState(),
        editor()->editorRendererBridge());
    if (!ungrouped) {
        KELog("Cannot ungroup layers with selection: " + joined(selection));
        return;
    }
    if (KEEditorUsageEvents* events = editor()->usageEvents()) {
        events->trackUngroupingOfPatches(selection, *currentPatch());
    }
    editor()->insertInsertionModel(ungrouped);
    editor()->focusGraph();
}

void KELayerHierarchyController::createComponent(QAction*) {
    const KEInsertionModelRef start = layerCommandStart();
    const KESelectionType type = currentSelectionType();
    if (type != KESelectionType::Layers && type != KESelectionType::Mixed) {
        KELog("Can't yet? create a component layer with no layers");
        return;
    }
    if (!start || patchLibrary() == nullptr || !props() || !props()->bindingsState()) {
        return;
    }
    const KEIdentifierList selection = focus()->selectedPatches();
    const KEIdentifierSet moved =
        currentPatch()->patchesToCopyForSelectedPatches(selection, *props()->bindingsState()).identifiers;
    // In the current patch's order, so that the same selection always makes the same component.
    KEIdentifierList patches;
    for (const KEPatchModelRef& subpatch : currentPatch()->subpatches()) {
        if (moved.contains(subpatch->identifier())) {
            patches.push_back(subpatch->identifier());
        }
    }
    const KEInsertionModelRef component = start->createComponentWithPatches(
        patches, screenSizeOf(device()), props()->portValues() ? props()->portValues()->toMap() : KEValuesMap{},
        *patchLibrary(), *props()->bindingsState(), editor()->editorRendererBridge());
    if (!component) {
        KELog("Cannot create a component with selection: " + joined(selection));
        return;
    }
    if (KEEditorUsageEvents* events = editor()->usageEvents()) {
        events->trackGroupingOfLayersIntoComponent(selection);
    }
    editor()->insertInsertionModelPlacingNewPatchesApart(component);
}

void KELayerHierarchyController::toggleLayerEnabled(QAction*) {
    if (const KEInsertionModelRef start = layerCommandStart()) {
        insertIfAny(start->toggleLayersEnabled(focus()->selectedPatches(), props() && props()->portValues()
                                                                               ? props()->portValues()->toMap()
                                                                               : KEValuesMap{}));
    }
}

void KELayerHierarchyController::createLayerMask(QAction*) {
    const std::uint64_t layer = focus() ? focus()->selectedPatch() : 0;
    editLayerMask(layerIsMask(layer), &KEInsertionModel::unsetAsMaskWithLayerId,
                  &KEInsertionModel::createLayerMaskWithLayerId, "layerUsedAsMask",
                  "Cannot create layer mask with selection: ");
}

void KELayerHierarchyController::addToLayerMask(QAction*) {
    const std::uint64_t layer = focus() ? focus()->selectedPatch() : 0;
    editLayerMask(layerIsMasked(layer), &KEInsertionModel::removeFromMaskedLayers,
                  &KEInsertionModel::addToAdjacentMaskWithLayerId, "layerAddedToMask",
                  "Cannot add to layer mask with selection: ");
}

void KELayerHierarchyController::editLayerMask(bool undoing, MaskEdit undo, MaskEdit make, const char* event,
                                               const char* failure) {
    const KEInsertionModelRef start = layerCommandStart();
    if (!start) {
        return;
    }
    const std::uint64_t layer = focus()->selectedPatch();
    const KEInsertionModelRef result = ((*start).*(undoing ? undo : make))(layer);
    if (!result) {
        KELog(failure + joined(focus()->selectedPatches()));
        return;
    }
    editor()->insertInsertionModel(result);
    // The event counts masks made, so it follows only an edit that made one.
    if (!undoing) {
        trackLayerEvent(event, layer);
    }
}

void KELayerHierarchyController::bringToFront(QAction*) {
    arrangeSelectedLayers(KELayerArrangeOperation::BringToFront);
}

void KELayerHierarchyController::bringForward(QAction*) {
    arrangeSelectedLayers(KELayerArrangeOperation::BringForward);
}

void KELayerHierarchyController::sendBackward(QAction*) {
    arrangeSelectedLayers(KELayerArrangeOperation::SendBackward);
}

void KELayerHierarchyController::sendToBack(QAction*) {
    arrangeSelectedLayers(KELayerArrangeOperation::SendToBack);
}

void KELayerHierarchyController::arrangeSelectedLayers(KELayerArrangeOperation operation) {
    if (const KEInsertionModelRef start = layerCommandStart()) {
        insertIfAny(start->arrangeLayers(focus()->selectedPatches(), operation));
    }
}

void KELayerHierarchyController::insertIfAny(const KEInsertionModelRef& model) {
    if (model && editor() != nullptr) {
        editor()->insertInsertionModel(model);
    }
}

void KELayerHierarchyController::trackLayerEvent(const char* name, std::uint64_t layer) const {
    KEEditorUsageEvents* events = editor() ? editor()->usageEvents() : nullptr;
    // The patch as it was before the edit: the mask edits change only the layer tree.
    const KEPatchModelRef patch = currentPatch() ? currentPatch()->findPatchWithIdentifier(layer) : nullptr;
    if (events && patch) {
        events->track(name, nlohmann::json(patch->analyticsInfo()));
    }
}
