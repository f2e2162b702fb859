// The records of the editor protocol: a transaction of requests from the editor to its engine, and the
// transaction of responses that answers it; plus the resource records that the renderer protocol shares.
//
// Every request and every response carries one payload slot per kind, always all of them on the wire,
// of which only the slot of its `type` means anything. That fixed shape keeps decoding a plain walk over
// positions. The numbers of the enumerations travel on the wire and never change. Where a record's wire
// order differs from the order of its fields here, the codec (editor_records.cpp) writes it out.
//
// Index: resource records; requests; responses.

#pragma once

#include "Base/patch.h"
#include "Base/type_names.h"
#include "Base/unstructured.h"
#include "Base/value.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace kelvo::engine {

// ---- Resource records

enum class WireResourceType : std::uint8_t {
    Image = 0,
    Video = 1,
    Sound = 2,
    Model = 3, // a 3D model
    DataFile = 4,
};

enum class ResourceFileType : std::uint8_t {
    None = 0,     // no file
    File = 1,     // the resource's own file
    Bookmark = 2, // the saved bookmark of the file the resource was made from
    Preview = 3,  // the preview image of a video
};

enum class DataFileFormat : std::uint8_t {
    None = 0,
    Json = 1, // the only format the engine parses into a tree
};

// One file of a resource, named inside the engine's cache folder and/or by full path, possibly with (part
// of) its contents. Wire order: type, cacheFileName, path, data, offset, length.
struct ResourceFile {
    ResourceFileType type = ResourceFileType::None;
    std::vector<std::uint8_t>
        data;                  // the file's bytes from `offset` on, `length` of them; empty when only named
    std::string cacheFileName; // empty for none
    std::string path;          // empty when not known
    std::uint64_t offset = 0;
    std::uint64_t length = 0;

    // A copy holding the bytes of `data` from `from` on, at most `count` of them, cut at the end of `data`
    // (none when `from` lies beyond it); `offset` is `from` and `length` the number of bytes taken.
    ResourceFile withDataInRange(std::uint64_t from, std::uint64_t count) const;

    bool operator==(const ResourceFile&) const = default;
};

// Wire order: width, height, scale, file, format, bookmark.
struct ImageResourceData {
    double width = 0.0;
    double height = 0.0;
    double scale = 0.0;
    ImageFormat format = ImageFormatNone;
    ResourceFile file;
    ResourceFile bookmark;

    bool operator==(const ImageResourceData&) const = default;
};

struct VideoResourceData {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    MediaContainer container = MediaContainerNone;
    double duration = 0.0; // seconds
    ResourceFile file;
    ResourceFile bookmark;
    ResourceFile preview;

    bool operator==(const VideoResourceData&) const = default;
};

struct SoundResourceData {
    MediaContainer container = MediaContainerNone;
    double duration = 0.0; // seconds
    ResourceFile file;
    ResourceFile bookmark;

    bool operator==(const SoundResourceData&) const = default;
};

struct ModelResourceData {
    ResourceFile file;

    bool operator==(const ModelResourceData&) const = default;
};

struct DataFileResourceData {
    ResourceFile file;
    ResourceFile bookmark;
    DataFileFormat format = DataFileFormat::None;

    bool operator==(const DataFileResourceData&) const = default;
};

// ---- Requests

enum class WireEditorRequestType : std::uint8_t {
    Invalid = 0, // refused by the engine
    SetConfig = 1,
    UpdatePatch = 2,
    UpdateLibraryPatch = 3,
    SetValue = 4,
    SetValues = 5,
    SetOverrideValues = 6,
    ClearValue = 7,
    GetBuiltins = 8,
    UpdateResource = 9,
    GetResource = 10,
    Serialize = 11,
    Deserialize = 12,
    GetSubGraph = 13,
    ObserveExecution = 14, // answered after the next frame, not within the transaction
    Reset = 15,
    // Numbers above 15 name no kind; they still travel and are echoed.
};

// A request of the kind in words, for lines a user may read: "the load request", or "a request of kind N"
// for a number that names no kind. Requests are named by kind, never by their identifiers.
std::string editorRequestName(WireEditorRequestType type);

struct WireSetConfigRequest {
    std::string key; // "paused", "resourceCachePath", "deviceInfo"
    Unstructured value;

    bool operator==(const WireSetConfigRequest&) const = default;
};

struct WireUpdatePatchRequest {
    Patch patch; // the whole new root
    // Carry the values that flowed through connections the update deletes over to the ports they fed.
    bool copyDeletedConnectionValues = false;

    bool operator==(const WireUpdatePatchRequest&) const = default;
};

struct WireUpdateLibraryPatchRequest {
    std::string key;                                        // the name the library patch is registered under
    std::int64_t reserved = 0;                              // written 0, not read
    std::map<std::string, std::vector<std::uint8_t>> files; // member name to contents

    bool operator==(const WireUpdateLibraryPatchRequest&) const = default;
};

struct WireSetValueRequest {
    std::uint64_t reserved = 0; // written 0, not read
    std::uint64_t portId = 0;
    Value value;

    bool operator==(const WireSetValueRequest&) const = default;
};

struct WireSetValuesRequest {
    std::uint64_t reserved = 0;            // written 0, not read
    std::map<std::uint64_t, Value> values; // by port id

    bool operator==(const WireSetValuesRequest&) const = default;
};

struct WireSetOverrideValuesRequest {
    std::uint64_t universeId = 0;
    std::map<std::uint64_t, Value> values; // by port id

    bool operator==(const WireSetOverrideValuesRequest&) const = default;
};

struct WireClearValueRequest {
    std::uint64_t reserved = 0; // written 0, not read
    std::uint64_t portId = 0;

    bool operator==(const WireClearValueRequest&) const = default;
};

struct WireGetBuiltinsRequest {
    std::int32_t reserved = 0; // written 0, not read

    bool operator==(const WireGetBuiltinsRequest&) const = default;
};

struct WireUpdateResourceRequest {
    WireResourceType type = WireResourceType::Image; // the engine adds nothing for another number
    std::string name;                                // display name
    std::uint64_t id = 0;                            // the id the resource is stored under
    std::uint64_t replacingId = 0;                   // the resource this one replaces; 0 for a new one
    ImageResourceData image;
    VideoResourceData video;
    SoundResourceData sound;
    ModelResourceData model;
    DataFileResourceData dataFile;

    bool operator==(const WireUpdateResourceRequest&) const = default;
};

struct WireEditorGetResourceRequest {
    std::uint64_t id = 0;
    bool includeData = false; // each file of the answer carries its bytes, else only its names

    bool operator==(const WireEditorGetResourceRequest&) const = default;
};

struct WireSerializeRequest {
    std::uint64_t patchId = 0; // 0: the root patch
    bool skipOutsideValues = false;

    bool operator==(const WireSerializeRequest&) const = default;
};

struct WireDeserializeRequest {
    std::map<std::string, std::vector<std::uint8_t>> files; // the members of a saved composition

    bool operator==(const WireDeserializeRequest&) const = default;
};

struct WireGetSubGraphRequest {
    std::set<std::uint64_t> patchIds;

    bool operator==(const WireGetSubGraphRequest&) const = default;
};

struct WireObserveExecutionRequest {
    std::set<std::uint64_t> visiblePorts;  // ports whose current value is wanted
    std::set<std::uint64_t> fullLoopPorts; // ports whose whole loop is wanted
    std::uint64_t loopIndex = 0;           // the loop slice the editor shows

    bool operator==(const WireObserveExecutionRequest&) const = default;
};

// One request: all sixteen fields always travel; the engine reads only the payload of `type`.
struct WireEditorRequest {
    std::uint64_t id = 0; // fresh per request; its response carries it back
    WireEditorRequestType type = WireEditorRequestType::Invalid;
    WireSetConfigRequest setConfig;
    WireUpdatePatchRequest updatePatch;
    WireUpdateLibraryPatchRequest updateLibraryPatch;
    WireSetValueRequest setValue;
    WireSetValuesRequest setValues;
    WireSetOverrideValuesRequest setOverrideValues;
    WireClearValueRequest clearValue;
    WireGetBuiltinsRequest getBuiltins;
    WireUpdateResourceRequest updateResource;
    WireEditorGetResourceRequest getResource;
    WireSerializeRequest serialize;
    WireDeserializeRequest deserialize;
    WireGetSubGraphRequest getSubGraph;
    WireObserveExecutionRequest observeExecution;

    bool operator==(const WireEditorRequest&) const = default;
};

// One message from the editor to the engine.
struct WireTransactionRequest {
    std::uint64_t id = 0;                    // fresh per commit; the response carries it back
    std::vector<WireEditorRequest> requests; // carried out in this order

    bool operator==(const WireTransactionRequest&) const = default;
};

// ---- Responses

// Set when files are read as a composition (deserialize and update-library-patch requests).
enum class ErrorCode : std::int32_t {
    None = 0,
    VersionTooOld = 101,   // older than the oldest format that can be read
    VersionTooNew = 102,   // newer than the newest format that can be read
    UnreadableGraph = 201, // the graph member is no YAML, or holds no version number
    MissingResource = 301, // a resource is missing, or of a type or format the reader does not know
};

// Seconds.
struct WirePerformanceInfo {
    double executionTime = 0.0;       // the evaluator's time on the frame
    double serializationTime = 0.0;   // encoding a message
    double deserializationTime = 0.0; // decoding a message
    double renderTime = 0.0;          // the frame render time the renderer reported

    bool operator==(const WirePerformanceInfo&) const = default;
};

// Describes one resource of a document or sub-graph to the editor. Fields that do not apply to the
// resource's kind are 0 or empty.
struct ResourceReference {
    std::uint64_t id = 0;
    Type type = 0; // 7 image, 8 video, 9 sound, 12 model, 13 data file; 0 for none of these
    ImageFormat imageFormat = ImageFormatNone;
    MediaContainer mediaContainer = MediaContainerNone;
    std::uint64_t width = 0;  // images (truncated) and videos
    std::uint64_t height = 0; // images (truncated) and videos
    double scale = 0.0;       // images
    double duration = 0.0;    // videos and sounds, seconds
    std::string name;
    std::string filePath;     // the file's path, else its cache file's, else empty
    std::string bookmarkPath; // the same for the bookmark file
    std::string previewPath;  // the same for the preview image (videos)

    bool operator==(const ResourceReference&) const = default;
};

struct WireSetConfigResponse {
    std::int32_t status = 0; // always 0

    bool operator==(const WireSetConfigResponse&) const = default;
};

struct WireUpdatePatchResponse {
    Patch patch; // left default by the engine

    bool operator==(const WireUpdatePatchResponse&) const = default;
};

struct WireUpdateLibraryPatchResponse {
    Patch patch;                           // the library patch read from the request's files
    std::map<std::uint64_t, Value> values; // its port values
    ErrorCode errorCode = ErrorCode::None;
    std::string message; // the reader's explanation when errorCode is not None

    bool operator==(const WireUpdateLibraryPatchResponse&) const = default;
};

struct WireSetValueResponse {
    std::int32_t status = 0; // always 0

    bool operator==(const WireSetValueResponse&) const = default;
};

struct WireSetValuesResponse {
    std::int32_t status = 0; // always 0

    bool operator==(const WireSetValuesResponse&) const = default;
};

struct WireSetOverrideValuesResponse {
    std::int32_t status = 0; // always 0

    bool operator==(const WireSetOverrideValuesResponse&) const = default;
};

struct WireClearValueResponse {
    std::int32_t status = 0; // always 0

    bool operator==(const WireClearValueResponse&) const = default;
};

struct WireGetBuiltinsResponse {
    std::vector<Patch> patches; // the prototype patch of every builtin kind offered

    bool operator==(const WireGetBuiltinsResponse&) const = default;
};

struct WireUpdateResourceResponse {
    std::string name; // the name the resource was stored under

    bool operator==(const WireUpdateResourceResponse&) const = default;
};

// There is no data-file payload: a data-file resource cannot be read back.
struct WireEditorGetResourceResponse {
    WireResourceType type = WireResourceType::Image;
    std::uint64_t id = 0;
    ImageResourceData image;
    VideoResourceData video;
    SoundResourceData sound;
    ModelResourceData model;

    bool operator==(const WireEditorGetResourceResponse&) const = default;
};

struct WireSerializeResponse {
    std::map<std::string, std::vector<std::uint8_t>> files; // the members of the saved patch

    bool operator==(const WireSerializeResponse&) const = default;
};

// Wire order: patch, values, resources, errorCode, message.
struct WireDeserializeResponse {
    Patch patch; // the root patch read
    std::map<std::uint64_t, Value> values;
    ErrorCode errorCode = ErrorCode::None;
    std::string message;
    std::vector<ResourceReference> resources;

    bool operator==(const WireDeserializeResponse&) const = default;
};

struct WireGetSubGraphResponse {
    Patch patch; // the part of the root that holds the requested patches
    std::map<std::uint64_t, Value> values;
    std::vector<ResourceReference> resources;

    bool operator==(const WireGetSubGraphResponse&) const = default;
};

// The results of one frame for the ports the editor watches. Wire order: values, loopCounts,
// fullLoopValues, backwardsEdges, executionOrder, performance.
struct WireObserveExecutionResponse {
    std::map<std::uint64_t, Value> values;
    std::map<std::uint64_t, std::int64_t> loopCounts;
    std::map<std::uint64_t, std::vector<Value>> fullLoopValues;
    std::vector<std::uint64_t> executionOrder; // patch ids in evaluation order
    std::vector<Connection> backwardsEdges;    // connections that close cycles
    WirePerformanceInfo performance;           // executionTime and renderTime

    bool operator==(const WireObserveExecutionResponse&) const = default;
};

// One response: all eighteen fields always travel; only the payload of `type` carries an answer.
struct WireEditorResponse {
    std::uint64_t id = 0;                                        // the request answered
    WireEditorRequestType type = WireEditorRequestType::Invalid; // its kind; 0 when observing execution
    WirePerformanceInfo requestPerformance;
    WirePerformanceInfo responsePerformance;
    WireSetConfigResponse setConfig;
    WireUpdatePatchResponse updatePatch;
    WireUpdateLibraryPatchResponse updateLibraryPatch;
    WireSetValueResponse setValue;
    WireSetValuesResponse setValues;
    WireSetOverrideValuesResponse setOverrideValues;
    WireClearValueResponse clearValue;
    WireGetBuiltinsResponse getBuiltins;
    WireUpdateResourceResponse updateResource;
    WireEditorGetResourceResponse getResource;
    WireSerializeResponse serialize;
    WireDeserializeResponse deserialize;
    WireGetSubGraphResponse getSubGraph;
    WireObserveExecutionResponse observeExecution;

    bool operator==(const WireEditorResponse&) const = default;
};

// One message from the engine to the editor.
struct WireTransactionResponse {
    std::uint64_t id = 0; // the transaction answered; 0 for the answer to an observe-execution request
    std::vector<WireEditorResponse> responses; // one per request in request order, none for ObserveExecution

    bool operator==(const WireTransactionResponse&) const = default;
};

} // namespace kelvo::engine
