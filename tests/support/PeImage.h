#pragma once
// Small Windows executables written byte by byte: just the headers, one resource
// section and, when asked, a version resource; enough for a version reader.
#include <array>
#include <cstdint>
#include <string>

namespace testsupport {

struct PeImageOptions {
    bool wide = false;               // PE32+ instead of PE32
    bool versionResource = true;     // otherwise the resource section holds an icon only
    bool fixedBlock = true;          // the version resource carries its fixed block
    std::array<std::uint16_t, 4> version{1, 2, 3, 4};
};

std::string BuildPeImage(const PeImageOptions& options);

} // namespace testsupport
