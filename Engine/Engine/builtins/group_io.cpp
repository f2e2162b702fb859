#include "Engine/builtins/group_io.h"

#include "Engine/builtins/splitter.h"
#include "Engine/editor_data.h"

namespace kelvo::engine {
namespace {

SplitterFrame groupFrame(const char* prototype, const char* name) {
    SplitterFrame frame;
    frame.prototype = prototype;
    frame.name = name;
    frame.patchEditorData.libraryInfo.tags = {kEditorDataLibraryInfoTagHidden};
    return frame;
}

} // namespace

Patch GroupInputPatch::prototypeForPair(Type type, std::uint8_t subtype) {
    SplitterFrame frame = groupFrame("builtin.group.input", "Input");
    frame.input.hidden = true;
    return splitterFramePrototype(type, subtype, frame);
}

Patch GroupOutputPatch::prototypeForPair(Type type, std::uint8_t subtype) {
    SplitterFrame frame = groupFrame("builtin.group.output", "Output");
    frame.output.hidden = true;
    return splitterFramePrototype(type, subtype, frame);
}

} // namespace kelvo::engine
