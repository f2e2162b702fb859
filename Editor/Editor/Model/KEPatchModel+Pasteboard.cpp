// KEPatchModel on the pasteboard: the patch as one MessagePack document of the wire's Patch record.

#include "Model/KEPatchModel.h"

#include "Model/KEWireConversions.h"

#include "Outcome/KELog.h"

#include "Base/patch.h"
#include "Wire/codec.h"

#include <exception>

std::vector<std::uint8_t> KEPatchModel::serializedForPasteboard() const {
    std::vector<std::uint8_t> bytes;
    try {
        const kelvo::engine::Patch patch = kelvo::wirePatchFromPatchModel(*this);
        kelvo::wire::encodeMessage(
            [&patch](kelvo::wire::Writer& writer) { kelvo::engine::encodeWire(writer, patch); }, bytes);
    } catch (const std::exception& error) {
        KELog(std::string("Could not encode a patch for the pasteboard: ") + error.what());
        bytes.clear();
    }
    return bytes;
}

KEPatchModelRef KEPatchModel::modelFromPasteboardData(const std::uint8_t* bytes, std::size_t size) {
    kelvo::engine::Patch patch;
    try {
        kelvo::wire::decodeMessage(size, bytes, [&patch](const kelvo::wire::Object& object) {
            kelvo::engine::decodeWire(object, patch);
        });
    } catch (const std::exception& error) {
        KELog(std::string("Could not read a patch from the pasteboard: ") + error.what());
        return nullptr;
    }
    return kelvo::patchModelFromWirePatch(patch);
}
