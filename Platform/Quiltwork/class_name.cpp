#include "Quiltwork/class_name.h"

#include <cxxabi.h>

#include <cstdlib>

namespace kelvo::quiltwork::detail {

std::string demangledName(const std::type_info& type) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled != nullptr ? demangled : type.name();
    std::free(demangled);
    return name;
}

std::string shortClassName(const std::type_info& type) {
    std::string name = demangledName(type);
    if (const std::size_t colons = name.rfind("::"); colons != std::string::npos) {
        name.erase(0, colons + 2);
    }
    return name;
}

} // namespace kelvo::quiltwork::detail
