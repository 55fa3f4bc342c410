#pragma once
// A small ELF file of the running test program's own kind (its identification, type and
// machine copied from /proc/self/exe) that carries our version section: enough for the
// version reader and the native-program check, not for running.
#include <array>
#include <cstdint>
#include <string>

namespace testsupport {

std::string BuildElfImage(const std::array<std::uint16_t, 4>& version);

} // namespace testsupport
