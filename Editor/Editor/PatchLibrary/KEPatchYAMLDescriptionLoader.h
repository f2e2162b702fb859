// KEPatchYAMLDescriptionLoader: reads the patch description file, a YAML mapping of free group names to
// mappings from prototype key to entry, into one map from prototype key to entry. The registry takes an
// entry's "desc" (Markdown) as a patch's "about" text; other keys of an entry are carried along unread.
//
// Every scalar becomes a string as written (42 and true stay text), a null or missing value an undefined
// node, sequences arrays in file order, mappings maps. The file is outside input: a file that cannot be
// read, is not YAML, is too large, or whose root or groups are not mappings gives an empty or partial map
// and one logged line, never an exception. Stateless; any thread.

#pragma once

#include "Base/unstructured.h"

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

// Prototype key to entry (a map node).
using KEPatchDescriptions = std::map<std::string, kelvo::engine::Unstructured, std::less<>>;

class KEPatchYAMLDescriptionLoader {
  public:
    KEPatchYAMLDescriptionLoader() = delete;

    // The file at `fileURL`.
    static KEPatchDescriptions descriptionsFromFileURL(const std::filesystem::path& fileURL);
    // The same from the file's text; `origin` names it in logged lines.
    static KEPatchDescriptions descriptionsFromText(std::string_view text, std::string_view origin);
    // The description file the program ships, compiled into the library.
    static KEPatchDescriptions shippedDescriptions();
};

// The shipped description file's text (generated from patches.yaml at build time).
std::string_view KEShippedPatchDescriptionsText();
