// The layer interaction menu's items.

#include "LayerHierarchy/KELayerInteractionMenu.h"

#include "Model/KELocalization.h"

#include <QString>

#include <algorithm>

namespace {

constexpr std::uint64_t kPositionTag = 2;

struct InteractionEntry {
    const char* title;
    const char* prototype;
    std::int64_t component;
    enum class Enabled { Always, WithPosition, WithMouse } enabled;
};

constexpr InteractionEntry kInteractions[] = {
    {"Tap", kKETapInteractionPrototype, -1, InteractionEntry::Enabled::Always},
    {"Scroll X", kKEScrollInteractionPrototype, 0, InteractionEntry::Enabled::WithPosition},
    {"Scroll Y", kKEScrollInteractionPrototype, 1, InteractionEntry::Enabled::WithPosition},
    {"Swipe X", kKESwipeInteractionPrototype, 0, InteractionEntry::Enabled::WithPosition},
    {"Swipe Y", kKESwipeInteractionPrototype, 1, InteractionEntry::Enabled::WithPosition},
    {"Double Tap", kKEDoubleTapInteractionPrototype, -1, InteractionEntry::Enabled::Always},
    {"Long Press", kKELongPressInteractionPrototype, -1, InteractionEntry::Enabled::Always},
    {"Hover", kKEHoverInteractionPrototype, -1, InteractionEntry::Enabled::WithMouse},
};

KEMenuItem separator() {
    return KEMenuItem{{}, false, nullptr, KEMenuItemTypeSeparator};
}

KEMenuItem categoryTitle(std::string title) {
    return KEMenuItem{std::move(title), true, nullptr, KEMenuItemTypeCategoryTitle};
}

} // namespace

std::vector<KEMenuItem> KEInteractionInsertionMenuItemsForPatch(const KEPatchModelRef& layerPatch,
                                                                bool deviceTakesMouseInput,
                                                                KELayerInteractionMenuTarget& target) {
    std::vector<KEMenuItem> items;
    if (!layerPatch) {
        return items;
    }
    const std::uint64_t layer = layerPatch->identifier();
    const bool hasPosition = layerPatch->findInputPortWithTag(kPositionTag) != nullptr;
    KELayerInteractionMenuTarget* to = &target;
    for (const InteractionEntry& entry : kInteractions) {
        bool enabled = true;
        if (entry.enabled == InteractionEntry::Enabled::WithPosition) {
            enabled = hasPosition;
        } else if (entry.enabled == InteractionEntry::Enabled::WithMouse) {
            enabled = deviceTakesMouseInput;
        }
        items.push_back(KEMenuItem{KELocalizedString(entry.title), enabled,
                                   [to, layer, prototype = std::string(entry.prototype),
                                    component = entry.component] {
                                       to->addLayerInteraction(layer, prototype, component);
                                   },
                                   KEMenuItemTypeItem});
    }

    const KEPatchModel::PortsByCategory byCategory = layerPatch->categorizedOutputPorts();
    std::vector<std::string> categories;
    for (const auto& [name, ports] : byCategory) {
        categories.push_back(name);
    }
    // Not the process locale: the same menu on every machine.
    std::stable_sort(categories.begin(), categories.end(), [](const std::string& a, const std::string& b) {
        return QString::compare(QString::fromStdString(a), QString::fromStdString(b), Qt::CaseInsensitive) < 0;
    });
    for (const std::string& category : categories) {
        if (category.empty()) {
            items.push_back(separator());
            items.push_back(categoryTitle(KELocalizedString("Outputs")));
        } else {
            items.push_back(separator());
            items.push_back(categoryTitle(category));
        }
        for (const KEPortModelRef& port : byCategory.at(category)) {
            items.push_back(KEMenuItem{port->name(), true,
                                       [to, port, layerPatch] { to->addOutputBindingForPort(port, layerPatch); },
                                       KEMenuItemTypeItem});
        }
    }
    return items;
}
