// The document format of a composition: the YAML file "graph" (format versions, the root patch tree with its
// ports, connections, stored values and editor data, the layer hierarchy and the resource table) and the
// resource files under "resources/". One object does both directions and keeps nothing between calls;
// writing is in composition_writer.cpp, reading in composition_reader.cpp.
//
// Versions: a file says with which format version it was written ("_version") and which is the oldest
// reader that can open it ("_compatibilityVersion"). This reader opens files from version 104 on, upgrading
// the older ones while it reads, and refuses files that need a reader newer than 112.

#pragma once

#include "Engine/serializer/serializer.h"

#include <cstdint>

namespace kelvo::engine {

class YamlSerializer final : public IDeserializer, public ISerializer {
  public:
    // The format version this code writes and reads.
    static constexpr std::uint32_t currentFileFormatVersion = 112;
    // Written into every file: readers older than this cannot open it.
    static constexpr std::uint32_t oldestVersionThatCanOpenThisFile = 111;
    // Files of older versions are refused as too old.
    static constexpr std::uint32_t oldestReadableVersion = 104;

    [[nodiscard]] SerializeResult serialize(const Composition* composition,
                                            SerializerOptions options) override;

    [[nodiscard]] bool deserialize(DocumentFiles files, IResourceManager* parent,
                                   std::shared_ptr<Composition>& result, ErrorCode& code,
                                   std::string& message) override;
};

class YamlSerializerFactory final : public ISerializerFactory {
  public:
    std::unique_ptr<ISerializer> makeSerializer() override;
    std::unique_ptr<IDeserializer> makeDeserializer() override;
};

} // namespace kelvo::engine
