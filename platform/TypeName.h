#pragma once
// Readable names of C++ types, for logs, profiles and default object names.
#include <string>

namespace kw {

/// The type's name as written in code ("kw::Rigidbody"); the mangled name if it cannot be read.
std::string demangledTypeName(const char* mangled);
/// The same without its namespaces ("Rigidbody").
std::string shortTypeName(const char* mangled);

}  // namespace kw
