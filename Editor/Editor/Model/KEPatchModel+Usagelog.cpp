// KEPatchModel usage properties: the string dictionaries that usage events about a patch carry.

#include "Model/KEPatchModel.h"

#include "Outcome/KELog.h"
#include "Model/KEPortBindingsState.h"

KEAnalyticsProperties KEPatchModel::analyticsInfo() const {
    return {
        {"prototype", prototype_},
        {"name", name_},
        {"type", isLayer() ? "Layer" : "Patch"},
    };
}

KEAnalyticsProperties KEPatchModel::analyticsInfoWithInsertionSource(KEPatchInsertionSource source) const {
    KEAnalyticsProperties info = analyticsInfo();
    info["source"] = std::string(insertionSourceToString(source));
    return info;
}

KEAnalyticsProperties
KEPatchModel::analyticsInfoWithBindingsState(const KEPortBindingsState& bindingsState) const {
    // A caller's error for other patches; the answer is still defined (nothing is bound to a non-layer).
    (void)KEAssert(isLayer(), "Only makes sense for layer patches");
    const auto bindings = bindingsState.bindingsForLayerPatch(identifier_);
    KEAnalyticsProperties info = analyticsInfo();
    info["isConnected"] = bindings && !bindings->empty() ? "true" : "false";
    return info;
}

std::string_view KEPatchModel::insertionSourceToString(KEPatchInsertionSource source) {
    switch (source) {
    case KEPatchInsertionSource::Popover:
        return "Popover";
    case KEPatchInsertionSource::KeyboardShortcut:
        return "Keyboard Shortcut";
    case KEPatchInsertionSource::Paste:
        return "Paste";
    case KEPatchInsertionSource::Duplicate:
        return "Duplicate (Option-Drag)";
    }
    return "";
}
