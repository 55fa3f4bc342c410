#include "ElfImage.h"

#include <fstream>
#include <stdexcept>
#include <string_view>

namespace testsupport {
namespace {

void Put(std::string& bytes, std::size_t at, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

} // namespace

std::string BuildElfImage(const std::array<std::uint16_t, 4>& version, ElfKind kind) {
    std::ifstream self("/proc/self/exe", std::ios::binary);
    std::string header(64, '\0');
    if (!self.read(header.data(), static_cast<std::streamsize>(header.size())) || header[4] != 2 || header[5] != 1)
        throw std::runtime_error("the test program is not a 64-bit little-endian ELF file");

    // Layout: header (64), section names (0x40), version block (0x60), section table (0x80),
    // one program header (0x140), what it places (0x178).
    constexpr std::string_view names("\0.shstrtab\0.brelix_version\0", 27);
    std::string bytes(0x178 + 32, '\0');
    bytes.replace(0, 0x14, header.substr(0, 0x14));              // identification, type, machine
    Put(bytes, 0x10, kind == ElfKind::FixedProgram ? 2 : 3, 2);  // ET_EXEC or ET_DYN
    Put(bytes, 0x14, 1, 4);                                      // version
    Put(bytes, 0x28, 0x80, 8);                                   // section table
    Put(bytes, 0x34, 64, 2);                                     // header size
    Put(bytes, 0x3A, 64, 2);                                     // section header size
    Put(bytes, 0x3C, 3, 2);                                      // sections
    Put(bytes, 0x3E, 1, 2);                                      // the names' section
    bytes.replace(0x40, names.size(), names);
    Put(bytes, 0x60, 0xFEEF04BD, 4);
    Put(bytes, 0x64, 0x00010000, 4);
    Put(bytes, 0x68, (std::uint32_t{version[0]} << 16) | version[1], 4);
    Put(bytes, 0x6C, (std::uint32_t{version[2]} << 16) | version[3], 4);

    const auto section = [&](int index, std::uint32_t name, std::uint32_t type, std::uint64_t offset,
                             std::uint64_t size) {
        const std::size_t at = 0x80 + static_cast<std::size_t>(index) * 64;
        Put(bytes, at, name, 4);
        Put(bytes, at + 4, type, 4);
        Put(bytes, at + 0x18, offset, 8);
        Put(bytes, at + 0x20, size, 8);
    };
    section(1, 1, 3, 0x40, names.size());   // .shstrtab, SHT_STRTAB
    section(2, 11, 1, 0x60, 16);            // .brelix_version, SHT_PROGBITS

    if (kind == ElfKind::FixedProgram) return bytes.substr(0, 0x140);
    std::size_t placed = 0;  // the file ends with what the segment places
    const auto segment = [&](std::uint32_t type, std::uint64_t size) {
        placed = size;
        Put(bytes, 0x20, 0x140, 8);  // program header table
        Put(bytes, 0x36, 56, 2);     // its entry size
        Put(bytes, 0x38, 1, 2);      // entries
        Put(bytes, 0x140, type, 4);
        Put(bytes, 0x140 + 0x08, 0x178, 8);  // offset
        Put(bytes, 0x140 + 0x20, size, 8);   // size in the file
    };
    // The dynamic section's DT_FLAGS_1 entry, then its end (DT_NULL).
    const auto flags = [&](std::uint64_t value) {
        segment(2, 32);  // PT_DYNAMIC
        Put(bytes, 0x178, 0x6FFFFFFB, 8);
        Put(bytes, 0x180, value, 8);
    };
    constexpr std::uint64_t Now = 0x1, Pie = 0x08000000;
    switch (kind) {
    case ElfKind::Program: {
        constexpr std::string_view interpreter("/lib/ld-linux.so\0", 17);  // what it names is not looked at
        segment(3, interpreter.size());                                   // PT_INTERP
        bytes.replace(0x178, interpreter.size(), interpreter);
        break;
    }
    case ElfKind::StaticProgram: flags(Now | Pie); break;
    case ElfKind::SharedLibrary: flags(Now); break;
    case ElfKind::FixedProgram: break;
    }
    return bytes.substr(0, 0x178 + placed);
}

} // namespace testsupport
