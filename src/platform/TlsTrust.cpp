/*
 * One process-wide CA bundle path, kept in a function-local static and returned as a copy.
 */
#include "platform/TlsTrust.h"

#include <utility>

namespace platform {
namespace {
std::string& Bundle() {
    static std::string bundle;
    return bundle;
}
} // namespace

void SetCaBundleFile(std::string path) { Bundle() = std::move(path); }
std::string CaBundleFile() { return Bundle(); }

} // namespace platform
