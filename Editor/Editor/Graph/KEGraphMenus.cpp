#include "Graph/KEGraphMenus.h"

#include "Graph/KEGraphInfoPopover.h"
#include "Graph/KEGraphLoopValuesPopover.h"
#include "Graph/KEPatchComponent.h"
#include "Graph/KEPatchEditorViewController.h"

#include "EditorCommands/KEPasteRules.h"
#include "Model/KEPatchAndValuesModel.h"
#include "Model/KEPatchEditorData.h"
#include "Operations/KEInsertionModel.h"
#include "PatchLibrary/KEPatchLibrary.h"
#include "Resources/KEMIDIController.h"

#include "Quiltwork/component_layout.h"

#include <QMenu>
#include <QMouseEvent>

#include <algorithm>
#include <map>
#include <utility>

using namespace kelvo::quiltwork;

namespace {

constexpr KEGraphMenuCommand kAlignCommands[] = {
    KEGraphMenuCommand::AlignLeft,   KEGraphMenuCommand::AlignRight,
    KEGraphMenuCommand::AlignTop,    KEGraphMenuCommand::AlignBottom,
    KEGraphMenuCommand::AlignHorizontalCentres, KEGraphMenuCommand::AlignVerticalCentres,
};

// How near a dot a right press must come to open the port's menu, in dot diameters (as for wires).
constexpr double kDotReach = 1.0;

// The node of a patch in the graph's layout, with its layout, or none when it is not laid out.
const QWComponentLayout* nodeLayout(const QWComponentLayout& root, std::uint64_t patch) {
    if (const auto* node = dynamic_cast<const KEPatchComponent*>(root.component().get())) {
        return node->identifier() == patch ? &root : nullptr;
    }
    for (const QWComponentLayoutChild& child : root.children()) {
        if (const QWComponentLayout* found = nodeLayout(child.layout, patch)) {
            return found;
        }
    }
    return nullptr;
}

} // namespace

std::vector<KEGraphMenuEntry> KEGraphNodeMenuEntries(const KEGraphNodeMenuContext& context) {
    const bool one = context.selectedCount == 1;
    const bool some = context.selectedCount > 0;
    std::vector<KEGraphMenuEntry> entries{
        {KEGraphMenuCommand::Info, "Info...", one, false},
    };
    if (context.isLoop) {
        entries.push_back({KEGraphMenuCommand::LoopValues, "Loop Values...", one, false});
    }
    entries.push_back({KEGraphMenuCommand::Rename, "Rename", one && context.canRename, true});
    entries.push_back({KEGraphMenuCommand::Duplicate, "Duplicate", some, false});
    entries.push_back({KEGraphMenuCommand::Group, "Group", some && context.canGroup, false});
    entries.push_back({KEGraphMenuCommand::Ungroup, "Ungroup", some && context.canUngroup, false});
    entries.push_back({KEGraphMenuCommand::Delete, "Delete", some, false});

    // The clicked patch's own shape: its type and its number of ports.
    bool firstOfPatch = true;
    // A type without a name (a plain four-component vector) is not offered: the entry could not say what it is.
    const auto named = static_cast<std::size_t>(
        std::ranges::count_if(context.types, [](const std::string& title) { return !title.empty(); }));
    if (one && named > 1) {
        for (std::size_t i = 0; i < context.types.size(); ++i) {
            if (context.types[i].empty()) {
                continue;
            }
            const bool current = i == context.currentType;
            entries.push_back({KEGraphMenuCommand::ChangeType, context.types[i], !current,
                               std::exchange(firstOfPatch, false), "Type", i, current});
        }
    }
    const auto addCounts = [&](const KEGraphPortCountRange& range, KEGraphMenuCommand add, const char* addTitle,
                               KEGraphMenuCommand remove, const char* removeTitle) {
        if (!one || !range.variable) {
            return;
        }
        const bool canAdd = range.maximum == 0 || range.count < range.maximum;
        entries.push_back({add, addTitle, canAdd, std::exchange(firstOfPatch, false)});
        entries.push_back({remove, removeTitle, range.count > range.minimum, false});
    };
    addCounts(context.inputs, KEGraphMenuCommand::AddInput, "Add Input", KEGraphMenuCommand::RemoveInput,
              "Remove Input");
    addCounts(context.outputs, KEGraphMenuCommand::AddOutput, "Add Output", KEGraphMenuCommand::RemoveOutput,
              "Remove Output");

    bool first = true;
    for (const KEGraphMenuCommand command : kAlignCommands) {
        entries.push_back({command, KEGraphAlignmentTitle(*KEGraphAlignmentForCommand(command)),
                           context.selectedCount >= 2, std::exchange(first, false)});
    }
    return entries;
}

KEGraphPortCountRange KEGraphPortCountRangeOf(const KEPatchModel& patch, bool inputs) {
    const KEPatchEditorDataRef& data = patch.editorData();
    if (!data || !(inputs ? patch.hasInputCountVariance() : patch.hasOutputCountVariance())) {
        return {};
    }
    const std::int64_t minimum = inputs ? data->inputCountMin() : data->outputCountMin();
    const std::int64_t maximum = inputs ? data->inputCountMax() : data->outputCountMax();
    return {true, inputs ? patch.inputCountVariant() : patch.outputCountVariant(),
            static_cast<std::size_t>(std::max<std::int64_t>(minimum, 0)),
            static_cast<std::size_t>(std::max<std::int64_t>(maximum, 0))};
}

KEGraphTypeChoices KEGraphTypeChoicesOf(const KEPatchModel& patch, const KEPatchLibraryEntries& variants) {
    KEGraphTypeChoices choices;
    const auto same = [](const KETypeInfo& type, KEValueType value, KEValueSubtype subtype) {
        return type.type() == value && type.subtype() == subtype;
    };
    for (const KEPatchAndValuesModelRef& entry : variants) {
        if (!entry || !entry->patch()) {
            continue;
        }
        const KEValueType type = entry->patch()->typeVariant();
        const KEValueSubtype subtype = entry->patch()->subtypeVariant();
        if (std::ranges::none_of(choices.types, [&](const KETypeInfoRef& known) { return same(*known, type, subtype); })) {
            choices.types.push_back(KETypeInfo::typeInfoWithType(type, subtype));
        }
    }
    choices.current = static_cast<std::size_t>(
        std::ranges::find_if(choices.types, [&](const KETypeInfoRef& type) {
            return same(*type, patch.typeVariant(), patch.subtypeVariant());
        }) - choices.types.begin());
    return choices;
}

std::vector<KEGraphMenuEntry> KEGraphPortMenuEntries(const KEGraphPortMenuContext& context) {
    std::vector<KEGraphMenuEntry> entries;
    if (context.isInput) {
        // A controller writes into an input; an output's value is the patch's own.
        entries.push_back({KEGraphMenuCommand::LearnMIDI, "Learn MIDI", true, false});
        entries.push_back({KEGraphMenuCommand::ForgetMIDI, "Forget MIDI", context.midiMapped, false});
    }
    entries.push_back({KEGraphMenuCommand::Disconnect, "Disconnect", context.connected, context.isInput});
    entries.push_back({KEGraphMenuCommand::Publish, "Publish", context.canPublish, false});
    return entries;
}

std::optional<KEGraphAlignment> KEGraphAlignmentForCommand(KEGraphMenuCommand command) {
    switch (command) {
    case KEGraphMenuCommand::AlignLeft: return KEGraphAlignment::Left;
    case KEGraphMenuCommand::AlignRight: return KEGraphAlignment::Right;
    case KEGraphMenuCommand::AlignTop: return KEGraphAlignment::Top;
    case KEGraphMenuCommand::AlignBottom: return KEGraphAlignment::Bottom;
    case KEGraphMenuCommand::AlignHorizontalCentres: return KEGraphAlignment::HorizontalCentres;
    case KEGraphMenuCommand::AlignVerticalCentres: return KEGraphAlignment::VerticalCentres;
    default: return std::nullopt;
    }
}

// ======== The menus over the graph

KEGraphContextMenus::KEGraphContextMenus(KEPatchEditorViewController& surface)
    : surface_(surface), info_(std::make_unique<KEGraphInfoPopover>(surface)),
      loops_(std::make_unique<KEGraphLoopValuesPopover>(surface)) {
    surface_.editorView()->canvas()->installEventFilter(this);
}

KEGraphContextMenus::~KEGraphContextMenus() {
    surface_.editorView()->canvas()->removeEventFilter(this);
    delete menu_.data();
}

void KEGraphContextMenus::currentPatchWillChange(const KEPatchModelRef& patch) {
    loops_->currentPatchWillChange(patch);
}

void KEGraphContextMenus::closeAll() {
    if (menu_) {
        menu_->close();
    }
    loops_->close();
}

bool KEGraphContextMenus::eventFilter(QObject* watched, QEvent* event) {
    if (watched != surface_.editorView()->canvas() || event->type() != QEvent::MouseButtonPress ||
        surface_.editorView()->isSpacePanning()) {
        return false;
    }
    auto* mouse = static_cast<QMouseEvent*>(event);
    const KEPoint point{mouse->position().x(), mouse->position().y()};
    const KEGraphLayoutSnapshot& snapshot = *surface_.editorView()->hostView()->snapshot();
    const std::optional<std::uint64_t> node = KEHitTestNode(point, snapshot.frames());
    if (mouse->button() == Qt::RightButton) {
        surface_.cancelGesture();
        if (const KEGraphPortDot* dot =
                KEHitTestDot(point, snapshot.dots(), KEPatchPortDotComponent::diameter() * kDotReach)) {
            showPortMenu(*dot, mouse->globalPosition().toPoint());
        } else if (node) {
            showNodeMenu(*node, mouse->globalPosition().toPoint());
        }
        return true;
    }
    if (mouse->button() != Qt::LeftButton || !node || loopCountOf(*node) <= 1) {
        return false;
    }
    // A press on the loop-count badge shows the loop's values.
    const std::optional<KERect> badge = loopBadgeFrame(*node);
    if (!badge || point.x < badge->origin.x || point.y < badge->origin.y ||
        point.x >= badge->origin.x + badge->size.width || point.y >= badge->origin.y + badge->size.height) {
        return false;
    }
    surface_.cancelGesture();
    loops_->showForPatch(*node);
    return true;
}

std::optional<KERect> KEGraphContextMenus::loopBadgeFrame(std::uint64_t patch) const {
    const QWComponentLayout* layout = nodeLayout(surface_.editorView()->hostView()->currentLayout(), patch);
    const auto frame = surface_.editorView()->hostView()->snapshot()->frameOfPatch(patch);
    const auto* component = layout ? dynamic_cast<const KEPatchComponent*>(layout->component().get()) : nullptr;
    const std::optional<KERect> badge = component ? component->loopBadgeFrame(*layout) : std::nullopt;
    if (!badge || !frame) {
        return std::nullopt;
    }
    return KERect{{frame->origin.x + badge->origin.x, frame->origin.y + badge->origin.y}, badge->size};
}

std::int64_t KEGraphContextMenus::loopCountOf(std::uint64_t patch) const {
    const KEGraphPropsRef& props = surface_.props();
    if (!props || !props->loopCounts()) {
        return 0;
    }
    const auto found = props->loopCounts()->find(patch);
    return found == props->loopCounts()->end() ? 0 : found->second;
}

bool KEGraphContextMenus::canGroup() const {
    // What groupSelectedPatches needs besides a selection.
    return surface_.patchLibrary() != nullptr;
}

namespace {

// What the editor renames (see focusPatchTitleIfPatchCanBeRenamed): patches and layers, but not the
// patches that bind or combine layer values.
bool canBeRenamed(const KEPatchModel& patch) {
    return (patch.type() == KEPatchType::Patch || patch.type() == KEPatchType::Layer) &&
           !patch.isLayerBindingOrCombiner() && patch.prototype() != "builtin.layer.outputBinding";
}

} // namespace

QMenu* KEGraphContextMenus::popUp(const std::vector<KEGraphMenuEntry>& entries, QPoint global,
                                  const std::function<void(const KEGraphMenuEntry&)>& perform) {
    delete menu_.data();
    menu_ = new QMenu(&surface_);
    menu_->setAttribute(Qt::WA_DeleteOnClose);
    std::map<std::string, QMenu*, std::less<>> submenus;
    for (const KEGraphMenuEntry& entry : entries) {
        if (entry.separatorBefore) {
            menu_->addSeparator();
        }
        QMenu* into = menu_;
        if (!entry.submenu.empty()) {
            QMenu*& submenu = submenus[entry.submenu];
            if (!submenu) {
                submenu = menu_->addMenu(QString::fromStdString(entry.submenu));
            }
            into = submenu;
        }
        QAction* action = into->addAction(QString::fromStdString(entry.title));
        action->setEnabled(entry.enabled);
        if (entry.checked) {
            action->setCheckable(true);
            action->setChecked(true);
        }
        // Queued: the menu closes before the command opens anything of its own.
        QObject::connect(action, &QAction::triggered, this, [perform, entry] { perform(entry); },
                         Qt::QueuedConnection);
    }
    menu_->popup(global);
    return menu_;
}

QMenu* KEGraphContextMenus::showNodeMenu(std::uint64_t patch, QPoint global) {
    KEEditorControllerInterface* editor = surface_.editor();
    if (!editor || !surface_.currentPatch() || !surface_.currentPatch()->findPatchWithIdentifier(patch)) {
        return nullptr;
    }
    KEIdentifierList selection = surface_.focus() ? surface_.focus()->selectedPatches() : KEIdentifierList{};
    if (std::ranges::find(selection, patch) == selection.end()) {
        selection = {patch};
        editor->focusGraphPatch(patch);
    }
    KEGraphNodeMenuContext context{selection.size(), loopCountOf(patch) > 1, canGroup()};
    const KEPatchModelRef& current = surface_.currentPatch();
    const KEPatchModelRef clicked = current->findPatchWithIdentifier(patch);
    context.canRename = canBeRenamed(*clicked);
    context.canUngroup = std::ranges::any_of(selection, [&](std::uint64_t identifier) {
        const KEPatchModelRef group = current->findPatchWithIdentifier(identifier);
        return group && surface_.canUngroupPatch(*group);
    });
    types_.clear();
    if (const KEPatchLibrary* library = surface_.patchLibrary(); library && selection.size() == 1) {
        KEGraphTypeChoices choices = KEGraphTypeChoicesOf(*clicked, library->prototypesWithKey(clicked->prototype()));
        for (const KETypeInfoRef& type : choices.types) {
            context.types.emplace_back(NSStringFromKEValueType(type->type(), type->subtype()).value_or(""));
        }
        context.currentType = choices.current;
        types_ = std::move(choices.types);
    }
    context.inputs = KEGraphPortCountRangeOf(*clicked, true);
    context.outputs = KEGraphPortCountRangeOf(*clicked, false);
    return popUp(KEGraphNodeMenuEntries(context), global, [this, patch](const KEGraphMenuEntry& entry) {
        performNodeCommand(entry.command, patch, entry.index);
    });
}

QMenu* KEGraphContextMenus::showPortMenu(const KEGraphPortDot& dot, QPoint global) {
    const KEPatchModelRef& patch = surface_.currentPatch();
    if (!patch || !surface_.editor()) {
        return nullptr;
    }
    KEGraphPortMenuContext context;
    context.isInput = dot.isInput;
    context.connected = std::ranges::any_of(patch->connections(), [&](const KEConnectionModel& connection) {
        return dot.isInput ? connection.toPort() == dot.port : connection.fromPort() == dot.port;
    });
    const auto& midi = surface_.midiController();
    context.midiMapped = midi && midi->midiMappings().contains(dot.port);
    context.canPublish = !(dot.isInput && context.connected) && surface_.props() && surface_.props()->bindingsState() &&
                         surface_.prototypeNameLookup();
    return popUp(KEGraphPortMenuEntries(context), global,
                 [this, dot](const KEGraphMenuEntry& entry) { performPortCommand(entry.command, dot); });
}

void KEGraphContextMenus::performNodeCommand(KEGraphMenuCommand command, std::uint64_t patch, std::size_t index) {
    KEEditorControllerInterface* editor = surface_.editor();
    if (!editor) {
        return;
    }
    const KEIdentifierList selection = surface_.focus() ? surface_.focus()->selectedPatches() : KEIdentifierList{};
    if (const auto alignment = KEGraphAlignmentForCommand(command)) {
        align(*alignment);
        return;
    }
    switch (command) {
    case KEGraphMenuCommand::Info: info_->showForPatch(patch); break;
    case KEGraphMenuCommand::LoopValues: loops_->showForPatch(patch); break;
    case KEGraphMenuCommand::Rename: surface_.renamePatch(patch); break;
    case KEGraphMenuCommand::Duplicate: editor->duplicatePatches(selection, kKEDuplicateOffset); break;
    case KEGraphMenuCommand::Group: surface_.groupSelectedPatches(); break;
    case KEGraphMenuCommand::Ungroup: surface_.ungroupSelectedPatches(); break;
    case KEGraphMenuCommand::Delete: editor->deleteSelection(); break;
    case KEGraphMenuCommand::ChangeType: changeType(patch, index); break;
    case KEGraphMenuCommand::AddInput:
    case KEGraphMenuCommand::RemoveInput:
    case KEGraphMenuCommand::AddOutput:
    case KEGraphMenuCommand::RemoveOutput: {
        const bool inputs = command == KEGraphMenuCommand::AddInput || command == KEGraphMenuCommand::RemoveInput;
        const bool add = command == KEGraphMenuCommand::AddInput || command == KEGraphMenuCommand::AddOutput;
        replacePatch(patch, [inputs, add](const KEPatchModel& subpatch) -> KEPatchModelRef {
            // Within the patch's range, whatever the menu showed.
            const KEGraphPortCountRange range = KEGraphPortCountRangeOf(subpatch, inputs);
            if (!range.variable || (add && range.maximum != 0 && range.count >= range.maximum) ||
                (!add && range.count <= range.minimum)) {
                return nullptr;
            }
            const std::size_t count = add ? range.count + 1 : range.count - 1;
            return inputs ? subpatch.modelByChangingInputPortCountTo(count)
                          : subpatch.modelByChangingOutputPortCountTo(count);
        });
        break;
    }
    default: break;
    }
}

void KEGraphContextMenus::performPortCommand(KEGraphMenuCommand command, const KEGraphPortDot& dot) {
    KEEditorControllerInterface* editor = surface_.editor();
    if (!editor) {
        return;
    }
    switch (command) {
    case KEGraphMenuCommand::LearnMIDI:
        // The next unmapped controller that moves drives the focused port.
        editor->focusGraphPort(dot.port, dot.isInput);
        surface_.setMIDILearning(true);
        break;
    case KEGraphMenuCommand::ForgetMIDI:
        if (const auto& midi = surface_.midiController()) {
            midi->forgetPorts({dot.port});
        }
        break;
    case KEGraphMenuCommand::Disconnect: disconnect(dot); break;
    case KEGraphMenuCommand::Publish: publish(dot); break;
    default: break;
    }
}

void KEGraphContextMenus::align(KEGraphAlignment alignment) {
    KEEditorControllerInterface* editor = surface_.editor();
    const KEInsertionModelRef model = editor ? editor->currentPatchInsertionModel() : nullptr;
    if (!model || !model->patch() || !surface_.focus()) {
        return;
    }
    const KEGraphLayoutSnapshot& snapshot = *surface_.editorView()->hostView()->snapshot();
    const KESize grid = surface_.editorView()->hostView()->geometry().grid;
    std::vector<KEAlignedNode> nodes;
    for (const std::uint64_t identifier : surface_.focus()->selectedPatches()) {
        const KEPatchModelRef patch = model->patch()->findPatchWithIdentifier(identifier);
        const auto frame = snapshot.frameOfPatch(identifier);
        if (patch && frame) {
            nodes.push_back({identifier, patch->position(),
                             {frame->size.width / grid.width, frame->size.height / grid.height}});
        }
    }
    const KEPatchModelRef aligned = KEPatchByPositioningSubpatches(model->patch(), KEAlignedPositions(nodes, alignment));
    if (aligned != model->patch()) {
        editor->insertInsertionModel(model->insertionModelWithPatch(aligned));
    }
}

void KEGraphContextMenus::replacePatch(std::uint64_t patch,
                                       const std::function<KEPatchModelRef(const KEPatchModel&)>& change) {
    KEEditorControllerInterface* editor = surface_.editor();
    const KEInsertionModelRef model = editor ? editor->currentPatchInsertionModel() : nullptr;
    const KEPatchModelRef subpatch = model && model->patch() ? model->patch()->findPatchWithIdentifier(patch) : nullptr;
    const KEPatchModelRef changed = subpatch ? change(*subpatch) : nullptr;
    if (!changed || changed == subpatch) {
        return;
    }
    // Connections to ports the patch no longer has go with it.
    editor->insertInsertionModel(model->insertionModelWithPatch(model->patch()->modelByReplacingPatch(*subpatch, changed)));
}

void KEGraphContextMenus::changeType(std::uint64_t patch, std::size_t index) {
    KEEditorControllerInterface* editor = surface_.editor();
    const KEInsertionModelRef model = editor ? editor->currentPatchInsertionModel() : nullptr;
    if (!model || !surface_.patchLibrary() || index >= types_.size()) {
        return;
    }
    const KEInsertionModelRef changed = model->changeTypeInfoForPatch(*types_[index], patch, *surface_.patchLibrary());
    if (changed != model) {
        editor->insertInsertionModel(changed);
    }
}

void KEGraphContextMenus::disconnect(const KEGraphPortDot& dot) {
    KEEditorControllerInterface* editor = surface_.editor();
    const KEInsertionModelRef model = editor ? editor->currentPatchInsertionModel() : nullptr;
    if (!model || !model->patch()) {
        return;
    }
    // Every wire of the port goes in one step.
    KEPatchModelRef patch = model->patch();
    for (const KEConnectionModel& connection : model->patch()->connections()) {
        if (dot.isInput ? connection.toPort() == dot.port : connection.fromPort() == dot.port) {
            patch = patch->modelByDeletingConnection(connection);
        }
    }
    if (patch != model->patch()) {
        editor->insertInsertionModel(model->insertionModelWithPatch(patch));
    }
}

void KEGraphContextMenus::publish(const KEGraphPortDot& dot) {
    KEEditorControllerInterface* editor = surface_.editor();
    const KEInsertionModelRef model = editor ? editor->currentPatchInsertionModel() : nullptr;
    if (!model || !surface_.props() || !surface_.props()->bindingsState() || !surface_.prototypeNameLookup()) {
        return;
    }
    const KEPoint at = dot.isInput ? surface_.insertionPointForInputPort(dot.port)
                                   : surface_.insertionPointForOutputPort(dot.port);
    if (const KEInsertionModelRef published = model->publishPort(dot.port, *surface_.prototypeNameLookup(),
                                                                 roundPatchPosition(at),
                                                                 *surface_.props()->bindingsState())) {
        editor->insertInsertionModel(published);
    }
}
