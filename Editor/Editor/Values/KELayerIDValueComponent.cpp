#include "Values/KELayerIDValueComponent.h"

#include "Values/KEPortValueComponentResponder.h"
#include "Values/KEPortValueDropdown.h"
#include "Values/KEPortValueEditorClass.h"

#include "Model/KEPatchModel.h"
#include "SharedViews/KEActionProxy.h"
#include "SharedViews/KELayerIcons.h"
#include "SystemModels/KESystemIconLookupAdapter.h"

#include "Preferences/size_multiplier.h"

#include "Base/unstructured.h"
#include "Quiltwork/component_context.h"

using namespace kelvo::quiltwork;

namespace {

QImage layerIcon(const KEPatchModel& patch, const KESystemIconLookup* systems) {
    return KELayerIcons::ke_imageForPatch(patch, systems, KEPreviewContextMenuItem);
}

KEDropdownComponentItem separator() {
    return {};
}

} // namespace

bool KELayerIDValueComponent::canDisplayPort(const KEPortModel& port) {
    return KEPortValueEditorClassOfKind(KEPortValueEditorKind::LayerID).canDisplayPort(port);
}

KELayerIDValueComponent::Menu
KELayerIDValueComponent::menuForValue(const KEValueRef& value, const std::vector<KELayerRowModelRef>& rows,
                                      const KESystemIconLookup* systems) {
    const std::uint64_t reference = value ? value->identifierValue() : 0;
    Menu menu;
    menu.items.push_back({std::string("None"), {}, false, {}, 1});
    bool found = false;
    for (const KELayerRowModelRef& row : rows) {
        if (!row) {
            continue;
        }
        if (row->identifier() == 0) {
            if (!menu.items.back().isSeparator()) {
                menu.items.push_back(separator());
            }
            continue;
        }
        KEDropdownComponentItem item;
        item.title = row->patch() ? row->patch()->name() : std::string();
        if (row->patch()) {
            item.image = layerIcon(*row->patch(), systems);
            item.imageIsTemplate = true;
        }
        item.representedObject = row->identifier();
        item.indentationLevel = row->indentLevel();
        if (row->identifier() == reference) {
            menu.selectionIndex = menu.items.size();
            found = true;
        }
        menu.items.push_back(std::move(item));
    }
    if (menu.items.back().isSeparator()) {
        menu.items.pop_back();
    }
    if (reference != 0 && !found) {
        menu.items.push_back(separator());
        menu.selectionIndex = menu.items.size();
        menu.items.push_back({std::string("Invalid Layer"), {}, false, reference, 1});
    }
    return menu;
}

std::shared_ptr<KEPortValueDynamicComponent>
KELayerIDValueComponent::make(const KEPortValueEditorArguments& arguments) {
    if (!arguments.port) {
        return nullptr;
    }
    const bool enabled = KEPortValueEditorIsEnabled(arguments);
    const KESystemIconLookupAdapter systems(QWComponentContext<const KESystemLookup>::get());
    Menu menu = menuForValue(arguments.value, arguments.layerRowModels, &systems);
    const KEPortValueDropdownLook look =
        KEPortValueDropdownLookFor(KEPortValueEditorStyling(arguments), arguments.isInput);
    // It takes the whole width it is given: in a patch node no more than a limit, elsewhere all there is.
    QWComponentSize size;
    if (arguments.location == KEPortValueLocation::PatchNode) {
        size.maxWidth = QWRelativeDimension::points(40 * kelvo::preferences::KESizeMultiplier());
    }
    auto dropdown = KEDropdownComponent::newWithView(
        {}, look.textAttributes, look.style, std::move(menu.items), menu.selectionIndex,
        KEDropdownAction::of<&KEDropdownMenuResponder::menuPickedObject>(), enabled, false,
        KEDropdownViewSizing::Fill, size);
    return newWithComponent<KELayerIDValueComponent>(std::move(dropdown));
}

KELayerIDValueComponent::KELayerIDValueComponent(QWComponentViewConfiguration view, QWComponentRef component)
    : KEPortValueDynamicComponent(std::move(view), std::move(component)) {}

std::shared_ptr<const KEDropdownComponent> KELayerIDValueComponent::dropdown() const {
    return std::dynamic_pointer_cast<const KEDropdownComponent>(component());
}

void KELayerIDValueComponent::menuPickedObject(const QWComponent&, const std::any& object) const {
    if (!path()) {
        return;
    }
    const auto* identifier = std::any_cast<std::uint64_t>(&object);
    const KEValueRef value =
        identifier != nullptr ? KEValue::valueWithUnstructured(
                                    kelvo::engine::Unstructured(static_cast<unsigned long long>(*identifier)))
                              : KEValue::emptyUnstructured();
    ke_sendAction<&KEPortValueComponentResponder::valueComponentChanged>(QWResponderRef(this), this, value,
                                                                         path()->patch(), path()->port());
}
