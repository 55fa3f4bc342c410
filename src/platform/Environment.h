#pragma once
#include <cstdlib>
#include <string>

namespace platform {

// An environment variable's value; `fallback` when it is unset or empty.
inline std::string EnvironmentVariable(const char* name, const char* fallback = "") {
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}

} // namespace platform
