// The engine reads and writes whole compositions only through these interfaces. A factory, made once when
// the engine starts, hands out a fresh serializer or deserializer for every save, open or library-patch
// request; the object is used for one call and destroyed. Neither keeps state between calls.
//
// Both directions exchange document files: a map from member name ("graph", "resources/...") to bytes,
// ordered by name. The "graph" member holds the document's YAML text; a resource member holds a text that
// names a file (from the writer, the file's name inside the engine's resource cache folder; for the
// reader, the path of the stored file to copy into that folder).

#pragma once

#include "Wire/editor_records.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kelvo::engine {

class Composition;
class IResourceManager;

using DocumentFiles = std::map<std::string, std::vector<std::uint8_t>>;

struct SerializerOptions {
    // Leave out the values stored for the inputs of the top patch being written (the values its parent
    // graph gives it); the values inside it are written as usual.
    bool skipOutsideValues = false;
};

// The outcome of writing a composition. A save fails only when a resource cannot be put into the document
// (its file is not in the resource cache folder, or its file name is not a plain name) or when the tree is
// nested deeper than the format can hold; the files are then empty and the message says which.
struct SerializeResult {
    DocumentFiles files;
    ErrorCode code = ErrorCode::None;
    std::string message;

    bool ok() const { return code == ErrorCode::None; }
};

class ISerializer {
  public:
    virtual ~ISerializer() = default;

    // The document files of the composition. Reads the composition and its resource store and changes
    // neither, except that every written resource gets its files into the resource cache folder.
    [[nodiscard]] virtual SerializeResult serialize(const Composition* composition,
                                                    SerializerOptions options) = 0;
};

class IDeserializer {
  public:
    virtual ~IDeserializer() = default;

    // Reads the document files into a new composition whose resource store is a child of `parent` (the
    // engine's store: same configuration and cache folder). `code` is set to None on entry. On success
    // returns true and sets `result`; on failure returns false, leaves `result` alone and sets `code` and
    // `message`. Never throws on malformed files.
    [[nodiscard]] virtual bool deserialize(DocumentFiles files, IResourceManager* parent,
                                           std::shared_ptr<Composition>& result, ErrorCode& code,
                                           std::string& message) = 0;
};

class ISerializerFactory {
  public:
    virtual ~ISerializerFactory() = default;

    // A new object owned by the caller; two calls give two independent objects.
    virtual std::unique_ptr<ISerializer> makeSerializer() = 0;
    virtual std::unique_ptr<IDeserializer> makeDeserializer() = 0;
};

} // namespace kelvo::engine
