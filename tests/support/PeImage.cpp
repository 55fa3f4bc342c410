/*
 * Builds a small Windows PE image in memory, with headers, one resource section and a chain of
 * resource directories ending in a VS_VERSIONINFO block. Bytes is a zero-filled buffer written at
 * fixed offsets in little-endian order, so every field left unwritten stays zero. PeImageOptions
 * chooses PE32 or PE32+ layout, the resource type and whether the fixed version block is present.
 */
#include "PeImage.h"

#include <string_view>

namespace testsupport {
namespace {

class Bytes {
public:
    // The zero fill also supplies the string terminators and the fixed-block fields that are left
    // unwritten.
    explicit Bytes(std::size_t size) : data_(size, '\0') {}
    void U16(std::size_t at, std::uint16_t value) { Put(at, value, 2); }
    void U32(std::size_t at, std::uint32_t value) { Put(at, value, 4); }
    void Text(std::size_t at, std::string_view text) { data_.replace(at, text.size(), text); }
    void Utf16(std::size_t at, std::string_view text) {
        // Each byte becomes one 16-bit unit, so only single-byte characters come out as their
        // UTF-16 form.
        for (std::size_t i = 0; i < text.size(); ++i) U16(at + 2 * i, static_cast<unsigned char>(text[i]));
    }
    std::string Take() { return std::move(data_); }

private:
    void Put(std::size_t at, std::uint32_t value, int width) {
        // Writes the lowest byte first: U32(at, 0x11223344) stores 44 33 22 11.
        for (int i = 0; i < width; ++i) data_[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    std::string data_;
};

constexpr std::uint32_t kSectionRva = 0x1000;
constexpr std::uint32_t kSectionFileOffset = 0x200;
constexpr std::uint32_t kSubdirectory = 0x80000000;

// A resource directory with one numbered entry.
void Directory(Bytes& bytes, std::size_t at, std::uint32_t id, std::uint32_t offset) {
    bytes.U16(at + 14, 1);
    bytes.U32(at + 16, id);
    bytes.U32(at + 20, offset);
}

} // namespace

std::string BuildPeImage(const PeImageOptions& options) {
    const std::size_t sectionSize = 0x100;
    Bytes bytes(kSectionFileOffset + sectionSize);

    bytes.Text(0, "MZ");
    // The offset at 0x3C points to the "PE\0\0" signature at 0x40; the COFF header follows it at
    // 0x44, and the optional header follows the 20-byte COFF header.
    bytes.U32(0x3C, 0x40);
    bytes.Text(0x40, std::string_view("PE\0\0", 4));
    const std::size_t coff = 0x44;
    bytes.U16(coff, options.wide ? 0x8664 : 0x14C);
    bytes.U16(coff + 2, 1);  // one section
    const std::uint16_t optionalSize = options.wide ? 240 : 224;
    bytes.U16(coff + 16, optionalSize);
    const std::size_t optional = coff + 20;
    bytes.U16(optional, options.wide ? 0x20B : 0x10B);
    const std::size_t directories = optional + (options.wide ? 112 : 96);
    // The data directories start 96 or 112 bytes into the optional header; the four bytes just
    // before them give their count, 16. Entry 2 of 8 bytes each is the resource directory.
    bytes.U32(directories - 4, 16);
    bytes.U32(directories + 2 * 8, kSectionRva);  // resource directory
    bytes.U32(directories + 2 * 8 + 4, sectionSize);

    // The section table directly follows the optional header, whose size is stated in the COFF
    // header above.
    const std::size_t section = optional + optionalSize;
    bytes.Text(section, ".rsrc");
    bytes.U32(section + 8, sectionSize);
    bytes.U32(section + 12, kSectionRva);
    bytes.U32(section + 16, sectionSize);
    bytes.U32(section + 20, kSectionFileOffset);
    bytes.U32(section + 36, 0x40000040);

    // type -> name 1 -> language 0x0416 -> data entry -> VS_VERSIONINFO
    const std::size_t root = kSectionFileOffset;
    // Each directory takes 16 bytes of header and one 8-byte entry, which is why the next one sits
    // at 0x18. The high bit of an entry's offset marks a subdirectory.
    Directory(bytes, root, options.versionResource ? 16 : 3, kSubdirectory | 0x18);
    Directory(bytes, root + 0x18, 1, kSubdirectory | 0x30);
    Directory(bytes, root + 0x30, 0x0416, 0x48);
    const std::uint16_t valueLength = options.fixedBlock ? 52 : 0;
    // The header is 6 bytes plus "VS_VERSION_INFO" in UTF-16 with its terminator (32 bytes), which
    // comes to 38, padded to 40. With the 52-byte fixed block, length is 92.
    const std::uint16_t length = 40 + valueLength;
    // The data entry gives an RVA, not a file offset: 0x1000 + 0x58 maps to file offset 0x200 +
    // 0x58, which is where info starts.
    bytes.U32(root + 0x48, kSectionRva + 0x58);
    bytes.U32(root + 0x4C, length);

    const std::size_t info = root + 0x58;
    bytes.U16(info, length);
    bytes.U16(info + 2, valueLength);
    bytes.Utf16(info + 6, "VS_VERSION_INFO");
    if (options.fixedBlock) {
        const auto& v = options.version;
        bytes.U32(info + 40, 0xFEEF04BD);
        bytes.U32(info + 44, 0x00010000);
        // Each version is split into two 32-bit words of high and low halves: {1, 2, 3, 4} gives
        // 0x00010002 and 0x00030004.
        bytes.U32(info + 48, (std::uint32_t{v[0]} << 16) | v[1]);
        bytes.U32(info + 52, (std::uint32_t{v[2]} << 16) | v[3]);
        bytes.U32(info + 56, (std::uint32_t{v[0]} << 16) | v[1]);  // product version
        bytes.U32(info + 60, (std::uint32_t{v[2]} << 16) | v[3]);
    }
    return bytes.Take();
}

} // namespace testsupport
