// The codecs of the editor protocol's records, one pair per record (Wire/codec.h tells how they work).
// Internal to Wireform and its tests; everyone else goes through kelvo::serialize and kelvo::deserialize.

#pragma once

#include "Wire/codec.h"
#include "Wire/editor_records.h"

namespace kelvo::engine {

void encodeWire(wire::Writer& writer, const WireSetConfigRequest& record);
void decodeWire(const wire::Object& object, WireSetConfigRequest& target);
void encodeWire(wire::Writer& writer, const WireUpdatePatchRequest& record);
void decodeWire(const wire::Object& object, WireUpdatePatchRequest& target);
void encodeWire(wire::Writer& writer, const WireUpdateLibraryPatchRequest& record);
void decodeWire(const wire::Object& object, WireUpdateLibraryPatchRequest& target);
void encodeWire(wire::Writer& writer, const WireSetValueRequest& record);
void decodeWire(const wire::Object& object, WireSetValueRequest& target);
void encodeWire(wire::Writer& writer, const WireSetValuesRequest& record);
void decodeWire(const wire::Object& object, WireSetValuesRequest& target);
void encodeWire(wire::Writer& writer, const WireSetOverrideValuesRequest& record);
void decodeWire(const wire::Object& object, WireSetOverrideValuesRequest& target);
void encodeWire(wire::Writer& writer, const WireClearValueRequest& record);
void decodeWire(const wire::Object& object, WireClearValueRequest& target);
void encodeWire(wire::Writer& writer, const WireGetBuiltinsRequest& record);
void decodeWire(const wire::Object& object, WireGetBuiltinsRequest& target);
void encodeWire(wire::Writer& writer, const WireUpdateResourceRequest& record);
void decodeWire(const wire::Object& object, WireUpdateResourceRequest& target);
void encodeWire(wire::Writer& writer, const WireEditorGetResourceRequest& record);
void decodeWire(const wire::Object& object, WireEditorGetResourceRequest& target);
void encodeWire(wire::Writer& writer, const WireSerializeRequest& record);
void decodeWire(const wire::Object& object, WireSerializeRequest& target);
void encodeWire(wire::Writer& writer, const WireDeserializeRequest& record);
void decodeWire(const wire::Object& object, WireDeserializeRequest& target);
void encodeWire(wire::Writer& writer, const WireGetSubGraphRequest& record);
void decodeWire(const wire::Object& object, WireGetSubGraphRequest& target);
void encodeWire(wire::Writer& writer, const WireObserveExecutionRequest& record);
void decodeWire(const wire::Object& object, WireObserveExecutionRequest& target);
void encodeWire(wire::Writer& writer, const WireEditorRequest& record);
void decodeWire(const wire::Object& object, WireEditorRequest& target);
void encodeWire(wire::Writer& writer, const WireTransactionRequest& record);
void decodeWire(const wire::Object& object, WireTransactionRequest& target);
void encodeWire(wire::Writer& writer, const WirePerformanceInfo& record);
void decodeWire(const wire::Object& object, WirePerformanceInfo& target);
void encodeWire(wire::Writer& writer, const ResourceReference& record);
void decodeWire(const wire::Object& object, ResourceReference& target);
void encodeWire(wire::Writer& writer, const WireSetConfigResponse& record);
void decodeWire(const wire::Object& object, WireSetConfigResponse& target);
void encodeWire(wire::Writer& writer, const WireSetValueResponse& record);
void decodeWire(const wire::Object& object, WireSetValueResponse& target);
void encodeWire(wire::Writer& writer, const WireSetValuesResponse& record);
void decodeWire(const wire::Object& object, WireSetValuesResponse& target);
void encodeWire(wire::Writer& writer, const WireSetOverrideValuesResponse& record);
void decodeWire(const wire::Object& object, WireSetOverrideValuesResponse& target);
void encodeWire(wire::Writer& writer, const WireClearValueResponse& record);
void decodeWire(const wire::Object& object, WireClearValueResponse& target);
void encodeWire(wire::Writer& writer, const WireUpdatePatchResponse& record);
void decodeWire(const wire::Object& object, WireUpdatePatchResponse& target);
void encodeWire(wire::Writer& writer, const WireUpdateLibraryPatchResponse& record);
void decodeWire(const wire::Object& object, WireUpdateLibraryPatchResponse& target);
void encodeWire(wire::Writer& writer, const WireGetBuiltinsResponse& record);
void decodeWire(const wire::Object& object, WireGetBuiltinsResponse& target);
void encodeWire(wire::Writer& writer, const WireUpdateResourceResponse& record);
void decodeWire(const wire::Object& object, WireUpdateResourceResponse& target);
void encodeWire(wire::Writer& writer, const WireEditorGetResourceResponse& record);
void decodeWire(const wire::Object& object, WireEditorGetResourceResponse& target);
void encodeWire(wire::Writer& writer, const WireSerializeResponse& record);
void decodeWire(const wire::Object& object, WireSerializeResponse& target);
void encodeWire(wire::Writer& writer, const WireDeserializeResponse& record);
void decodeWire(const wire::Object& object, WireDeserializeResponse& target);
void encodeWire(wire::Writer& writer, const WireGetSubGraphResponse& record);
void decodeWire(const wire::Object& object, WireGetSubGraphResponse& target);
void encodeWire(wire::Writer& writer, const WireObserveExecutionResponse& record);
void decodeWire(const wire::Object& object, WireObserveExecutionResponse& target);
void encodeWire(wire::Writer& writer, const WireEditorResponse& record);
void decodeWire(const wire::Object& object, WireEditorResponse& target);
void encodeWire(wire::Writer& writer, const WireTransactionResponse& record);
void decodeWire(const wire::Object& object, WireTransactionResponse& target);

} // namespace kelvo::engine
