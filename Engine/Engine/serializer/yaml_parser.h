// Loading and emitting the YAML text of a graph file.
//
// yaml-cpp defines what a text means, but its node tree costs several seconds for the graph file of a large
// composition. Loading therefore has two roads to the same YamlDocument: a fast line reader that takes the
// block-style subset which the emitter below writes (and simple hand-written files), and yaml-cpp's event
// parser for everything else. The fast reader gives up, without a verdict, at the first line it is not sure
// of, and yaml-cpp then reads the whole text, so every text means what yaml-cpp makes of it.
//
// Outside input is bounded on both roads: a document holds at most kYamlMaxNodes nodes, nodes lie at most
// kYamlMaxWrittenDepth deep on the fast road (which reads every depth the emitter writes) and kYamlMaxDepth
// on yaml-cpp's (its parser refuses deeper nesting before it recurses further), an alias that
// refers to a node still being read (a cycle) is refused, and aliases may not expand the tree beyond a size
// proportional to the text.

#pragma once

#include "Engine/serializer/yaml_document.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::engine {

struct YamlLoadResult {
    YamlDocument document;
    // Empty on success; otherwise why the text could not be read. The document then has no root.
    std::string error;
    bool ok() const { return error.empty(); }
};

// Reads the first document of `text`, which the document keeps. A text without any document gives a
// document without a root; one of more than `nodeLimit` nodes (see kYamlMaxNodes) is refused as soon as it
// has that many.
[[nodiscard]] YamlLoadResult loadYaml(std::vector<std::uint8_t> text, std::size_t nodeLimit = kYamlMaxNodes);
[[nodiscard]] YamlLoadResult loadYaml(std::string_view text, std::size_t nodeLimit = kYamlMaxNodes);

// The same through yaml-cpp alone, and through the fast reader alone (false, and no error, when the fast
// reader gives up): for tests that compare the two roads.
[[nodiscard]] YamlLoadResult loadYamlWithYamlCpp(std::string_view text);
[[nodiscard]] bool loadYamlFast(std::string_view text, YamlDocument& document);

struct YamlText {
    std::vector<std::uint8_t> bytes;
    std::string text() const { return std::string(bytes.begin(), bytes.end()); }
    // The depth of the deepest node written (the root has depth 1); 0 for a document without a root.
    std::size_t depth = 0;
};

// Where a value goes in block-style text: after a key's ':' or an item's '-' in `column`, at `depth`;
// `beforeBlock` is what comes before a block collection (' ' for a map item, '\n' otherwise).
struct YamlValuePosition {
    std::size_t column = 0;
    std::size_t depth = 0;
    char beforeBlock = '\n';
};

// Writes the deferred values of a document (YamlDocument::addDeferred) when the emitter reaches them.
class YamlDeferredValues {
  public:
    virtual ~YamlDeferredValues() = default;
    // Appends the value's text to `out` exactly as the emitter would write a node in its place; returns the
    // depth of the deepest node written.
    virtual std::size_t write(const void* payload, YamlValuePosition position,
                              std::vector<std::uint8_t>& out) = 0;
};

// Block-style text of the document's root: two spaces per level, maps and sequences in block style, "{}" and
// "[]" for empty ones, "~" for null, tags in verbatim notation, strings plain where that is unambiguous and
// double-quoted otherwise, keys longer than the fast reader takes in explicit notation ("? key"). Empty
// text for a document without a root.
// Deferred values are written by `deferred` (nulls without it); `expectedBytes` reserves room up front.
[[nodiscard]] YamlText emitYaml(const YamlDocument& document, YamlDeferredValues* deferred = nullptr,
                                std::size_t expectedBytes = 0);
// The text of one value of the document at `position`, appended to `out`; returns the depth of the deepest
// node written.
std::size_t emitYamlValue(const YamlDocument& document, std::uint32_t node, YamlValuePosition position,
                          std::vector<std::uint8_t>& out, YamlDeferredValues* deferred);

// The depth of the deepest node under (and including) `node`; the document's root has depth 1.
std::size_t yamlDepth(YamlNode node);

} // namespace kelvo::engine
