#include "Engine/builtins/wireless.h"

#include "Engine/builtins/splitter.h"
#include "Engine/editor_data.h"

namespace kelvo::engine {
namespace {

SplitterFrame wirelessFrame(const char* prototype, const char* name, const char* hotkey) {
    SplitterFrame frame;
    frame.prototype = prototype;
    frame.name = name;
    frame.patchEditorData.libraryInfo.hotkeys = {hotkey};
    frame.patchEditorData.libraryInfo.tags = {kEditorDataLibraryInfoTagImportant};
    return frame;
}

} // namespace

Patch WirelessBroadcasterPatch::prototypeForPair(Type type, std::uint8_t subtype) {
    SplitterFrame frame = wirelessFrame("builtin.wirelessBroadcaster", "Wireless Broadcaster", "w");
    frame.output.hidden = true;
    return splitterFramePrototype(type, subtype, frame);
}

Patch WirelessReceiverPatch::prototypeForPair(Type type, std::uint8_t subtype) {
    SplitterFrame frame = wirelessFrame("builtin.wirelessReceiver", "Wireless Receiver", "W");
    frame.input.hidden = true;
    return splitterFramePrototype(type, subtype, frame);
}

} // namespace kelvo::engine
