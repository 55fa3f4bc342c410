#pragma once
// A small ELF file of the running test program's own kind (its identification and machine
// copied from /proc/self/exe) that carries our version section: enough for the version
// reader and the native-program check, not for running.
#include <array>
#include <cstdint>
#include <string>

namespace testsupport {

// What the file says it is.
enum class ElfKind {
    Program,         // position-independent, naming its interpreter, as programs are linked here
    FixedProgram,    // an executable loaded at a fixed address
    StaticProgram,   // position-independent without interpreter, marked a program in its dynamic section
    SharedLibrary,   // position-independent, with a dynamic section but no mark of a program
};

std::string BuildElfImage(const std::array<std::uint16_t, 4>& version, ElfKind kind = ElfKind::Program);

} // namespace testsupport
