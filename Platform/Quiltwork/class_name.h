// Inside the library: readable names of C++ types, for descriptions and messages.

#pragma once

#include <string>
#include <typeinfo>

namespace kelvo::quiltwork::detail {

// The type's full name ("ns::Class"), or its mangled name when it cannot be demangled.
std::string demangledName(const std::type_info& type);
// The name without its namespaces ("Class").
std::string shortClassName(const std::type_info& type);

} // namespace kelvo::quiltwork::detail
