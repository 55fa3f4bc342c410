// Linked as an object into every executable of ours, so that the file-version reader
// finds the project's version in the executable itself.
#include "platform/FileVersion.h"

#ifndef BRELIX_VERSION_MAJOR
#error "The build passes the project version (BRELIX_VERSION_MAJOR ... BRELIX_VERSION_BUILD)."
#endif

#include <string_view>

static_assert(std::string_view(platform::OwnVersionSection) == ".brelix_version");

namespace {

struct OwnVersionBlock {
    std::uint32_t signature;
    std::uint32_t structureVersion;
    std::uint32_t versionMostSignificant;
    std::uint32_t versionLeastSignificant;
};

[[gnu::used, gnu::section(".brelix_version")]] const OwnVersionBlock ownVersion = {
    platform::FixedFileInfoSignature,
    0x00010000,
    (BRELIX_VERSION_MAJOR << 16) | BRELIX_VERSION_MINOR,
    (BRELIX_VERSION_RELEASE << 16) | BRELIX_VERSION_BUILD,
};

} // namespace
