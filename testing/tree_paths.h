// Where a test or benchmark program finds the trees it was built from. The build tree is the nearest folder
// above the running program that holds CMakeCache.txt; the source tree lies at the place, relative to it,
// that CMake was configured from. Found at run time rather than written into the compiler's flags, so that
// every clone of the repository compiles the same flags and the compiler cache shares their objects; and
// found from the program itself, so that a run by hand from any working folder finds them too.
#pragma once

#include <filesystem>
#include <string_view>

namespace kelvo::testing {

// The build tree the running program was built in.
const std::filesystem::path& buildTree();

// The source tree that build tree was configured from.
const std::filesystem::path& sourceTree();

// A path given relative to the source tree (fixtures, the examples) or to the build tree (a program or
// module the build made), as the build's compile definitions give them.
std::filesystem::path sourcePath(std::string_view relative);
std::filesystem::path builtPath(std::string_view relative);

} // namespace kelvo::testing
