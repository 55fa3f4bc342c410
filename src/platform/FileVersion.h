#pragma once
// File versions as the suite knows them: four 16-bit numbers (major, minor, release,
// build). The suite's programs are Windows executables and carry them in their version
// resource; our own Linux executables carry the same fixed block in an ELF section.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

using FileVersionNumbers = std::array<std::uint16_t, 4>;

// The section of our own executables that holds their version: the first 16 bytes of a
// Windows fixed file-information block (signature, structure version, then the file
// version's most and least significant words), in the executable's byte order.
inline constexpr const char* OwnVersionSection = ".brelix_version";
inline constexpr std::uint32_t FixedFileInfoSignature = 0xFEEF04BD;

// Nothing when the file cannot be read or carries no version information.
std::optional<FileVersionNumbers> ReadFileVersion(const std::string& path);

// Whether the file is a whole executable: a Windows PE image or an ELF file whose
// headers read and whose every section (and ELF segment) lies within the file, as a cut
// transfer's would not.
bool IsWholeExecutable(const std::string& path);

// Whether the file is a program of the kind this build runs as: an ELF executable for this
// processor, word size and byte order, either fixed in place or position-independent (a
// shared object that names its interpreter or is marked a program). A shared library is
// no program: started, it crashes at once.
bool IsNativeExecutable(const std::string& path);

} // namespace platform
