// Resource names as file names. A document names each resource file after its resource ("resources/" and
// the name), and the reader names the cached copy after the name's extension, so a name read from a file
// is outside input that ends up in paths: it must be a plain file name with a short alphanumeric
// extension. The writer turns every resource's name into one the reader accepts, distinct from the names
// of the other resources written with it.

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

namespace kelvo::engine {

inline constexpr std::size_t kMaxResourceNameLength = 255;
inline constexpr std::size_t kMaxResourceExtensionLength = 10;

// Why the name cannot be used in a file name ("holds a path separator" and the like), or the empty text
// when it can: no "/", "\\", "..", control characters or NUL, not ".", at most kMaxResourceNameLength
// bytes, and an extension (the text after the last ".") of at most kMaxResourceExtensionLength ASCII
// letters and digits that is not "bookmark" (whose cached copy would take the place of the bookmark's).
std::string resourceNameProblem(std::string_view name);

// The text with control characters replaced and cut to a readable length, for messages.
std::string textForMessage(std::string_view text);

// Names for the resources of one document being written.
class ResourceNamer {
  public:
    // A name the reader accepts, made from `wanted` (or, when that is empty, from "Resource", the id and
    // `extension`), whose document files ("resources/" + name, + ".bookmark", + ".preview.png") differ,
    // without regard to the case of ASCII letters, from those of every name given before.
    std::string nameFor(std::string_view wanted, std::uint64_t id, std::string_view extension);

  private:
    bool isFree(const std::string& name) const;
    void take(const std::string& name);

    std::unordered_set<std::string> takenFiles_;
};

} // namespace kelvo::engine
