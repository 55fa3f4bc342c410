/*
 * Reads the four version numbers from a file, either from a Windows PE version resource or from a
 * fixed block in a named ELF section. It also checks whether an executable's tables and parts all
 * lie within the file, and whether an ELF file is an executable for this build's class, byte order
 * and machine. FileBytes bounds every read against the file's size, and a read that fails makes
 * the whole answer empty or false. The public functions pick PE when the file starts with "MZ",
 * and otherwise ELF.
 */
#include "platform/FileVersion.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <fstream>
#include <string_view>
#include <vector>

namespace platform {
namespace {

// Random access to a file's bytes; every read is checked against the file's end.
class FileBytes {
public:
    // The size comes from seeking to the end. A file that cannot be opened keeps size 0 and a
    // failed stream, so every Read fails.
    explicit FileBytes(const std::string& path) : stream_(path, std::ios::binary) {
        if (stream_) {
            stream_.seekg(0, std::ios::end);
            size_ = static_cast<std::uint64_t>(stream_.tellg());
        }
    }

    bool Read(std::uint64_t offset, void* target, std::size_t count) {
        // The range is checked before seeking, so a read past the end is refused rather than cut
        // short.
        if (!stream_ || !Holds(offset, count)) return false;
        stream_.seekg(static_cast<std::streamoff>(offset));
        return static_cast<bool>(stream_.read(static_cast<char*>(target), static_cast<std::streamsize>(count)));
    }

    std::uint64_t Size() const { return size_; }
    // Whether the `count` bytes at `offset` lie within the file.
    bool Holds(std::uint64_t offset, std::uint64_t count) const { return offset <= size_ && count <= size_ - offset; }

    // Builds a value from `width` bytes. Little-endian takes the last byte as the most
    // significant: the bytes 0x34 0x12 with width 2 give 0x1234, or 0x3412 when big-endian. A
    // width above 8 gives nothing.
    std::optional<std::uint64_t> Unsigned(std::uint64_t offset, std::size_t width, bool bigEndian = false) {
        unsigned char bytes[8];
        if (width > sizeof bytes || !Read(offset, bytes, width)) return std::nullopt;
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i) {
            const unsigned char byte = bigEndian ? bytes[i] : bytes[width - 1 - i];
            value = (value << 8) | byte;
        }
        return value;
    }

private:
    std::ifstream stream_;
    std::uint64_t size_ = 0;
};

// Signature, structure version, file version MS, file version LS.
std::optional<FileVersionNumbers> FixedInfoAt(FileBytes& file, std::uint64_t offset, bool bigEndian) {
    const auto signature = file.Unsigned(offset, 4, bigEndian);
    const auto most = file.Unsigned(offset + 8, 4, bigEndian);
    const auto least = file.Unsigned(offset + 12, 4, bigEndian);
    // A signature that differs from FixedFileInfoSignature rejects the block.
    if (!signature || !most || !least || *signature != FixedFileInfoSignature) return std::nullopt;
    // Each 32-bit half splits high word first. Example: MS 0x00020001 and LS 0x00030004 give 2, 1,
    // 3, 4.
    return FileVersionNumbers{static_cast<std::uint16_t>(*most >> 16), static_cast<std::uint16_t>(*most & 0xFFFF),
                              static_cast<std::uint16_t>(*least >> 16), static_cast<std::uint16_t>(*least & 0xFFFF)};
}

// ---- Windows PE: the version resource ----

constexpr std::uint32_t ResourceTypeVersion = 16;
// The high bit of an entry's offset field marks a subdirectory; the remaining bits are an offset
// from the resource root.
constexpr std::uint32_t ResourceSubdirectory = 0x80000000;
// Caps the number of entries scanned per directory, whatever count the file declares.
constexpr std::size_t MaxDirectoryEntries = 4096;

struct PeSection {
    std::uint32_t virtualAddress, virtualSize, rawSize, rawOffset;
};

class PeImage {
public:
    explicit PeImage(FileBytes& file) : file_(file) {}

    std::optional<FileVersionNumbers> Version() {
        if (!LoadHeaders() || resourceRva_ == 0) return std::nullopt;
        const auto resourceRoot = RvaToOffset(resourceRva_);
        if (!resourceRoot) return std::nullopt;
        // Every directory and data-entry offset below is relative to this root.
        root_ = *resourceRoot;
        // type 16 -> first name -> first language -> data entry.
        auto byType = Entry(root_, ResourceTypeVersion);
        // The type entry must lead to a subdirectory of names, and the name entry to a
        // subdirectory of languages.
        if (!byType || (*byType & ResourceSubdirectory) == 0) return std::nullopt;
        auto byName = Entry(root_ + (*byType & ~ResourceSubdirectory), std::nullopt);
        if (!byName || (*byName & ResourceSubdirectory) == 0) return std::nullopt;
        auto byLanguage = Entry(root_ + (*byName & ~ResourceSubdirectory), std::nullopt);
        // The language level must be a leaf: its offset is that of a data entry.
        if (!byLanguage || (*byLanguage & ResourceSubdirectory) != 0) return std::nullopt;

        // A data entry starts with the data's RVA, which still needs mapping through the sections.
        const auto dataRva = file_.Unsigned(root_ + *byLanguage, 4);
        if (!dataRva) return std::nullopt;
        const auto data = RvaToOffset(static_cast<std::uint32_t>(*dataRva));
        return data ? VersionInfoBlock(*data) : std::nullopt;
    }

    // Whether the headers read and every section's bytes are in the file.
    bool Whole() {
        // With headers loaded, a file with no sections counts as whole.
        return LoadHeaders() && std::all_of(sections_.begin(), sections_.end(), [this](const PeSection& section) {
                   return file_.Holds(section.rawOffset, section.rawSize);
               });
    }

private:
    bool LoadHeaders() {
        unsigned char mz[2];
        if (!file_.Read(0, mz, 2) || mz[0] != 'M' || mz[1] != 'Z') return false;
        // The offset of the PE signature is kept at 0x3C of the MZ header.
        const auto peOffset = file_.Unsigned(0x3C, 4);
        char signature[4];
        if (!peOffset || !file_.Read(*peOffset, signature, 4) || std::memcmp(signature, "PE\0\0", 4) != 0)
            return false;
        // The COFF header follows the 4-byte signature: the section count at +2, the optional
        // header's size at +16, the optional header itself at +20.
        const std::uint64_t coff = *peOffset + 4;
        const auto sectionCount = file_.Unsigned(coff + 2, 2);
        const auto optionalSize = file_.Unsigned(coff + 16, 2);
        const std::uint64_t optional = coff + 20;
        const auto magic = file_.Unsigned(optional, 2);
        if (!sectionCount || !optionalSize || !magic) return false;

        std::uint64_t directoryCountAt = 0;
        // The magic decides where the data-directory count lies. The directories follow it as
        // 8-byte pairs of RVA and size.
        if (*magic == 0x10B) directoryCountAt = optional + 92;        // PE32
        else if (*magic == 0x20B) directoryCountAt = optional + 108;  // PE32+
        else return false;
        const auto directoryCount = file_.Unsigned(directoryCountAt, 4);
        if (!directoryCount) return false;
        if (*directoryCount >= 3) {  // the resource directory is the third
            // 4 skips the count and 2 * 8 skips two directories, which gives the RVA of the third.
            const auto rva = file_.Unsigned(directoryCountAt + 4 + 2 * 8, 4);
            if (!rva) return false;
            resourceRva_ = static_cast<std::uint32_t>(*rva);
        }

        // The section table starts after the optional header's declared size, in 40-byte entries.
        const std::uint64_t table = optional + *optionalSize;
        for (std::uint64_t i = 0; i < *sectionCount; ++i) {
            const std::uint64_t at = table + i * 40;
            const auto virtualSize = file_.Unsigned(at + 8, 4);
            const auto virtualAddress = file_.Unsigned(at + 12, 4);
            const auto rawSize = file_.Unsigned(at + 16, 4);
            const auto rawOffset = file_.Unsigned(at + 20, 4);
            if (!virtualSize || !virtualAddress || !rawSize || !rawOffset) return false;
            sections_.push_back({static_cast<std::uint32_t>(*virtualAddress), static_cast<std::uint32_t>(*virtualSize),
                                 static_cast<std::uint32_t>(*rawSize), static_cast<std::uint32_t>(*rawOffset)});
        }
        return true;
    }

    std::optional<std::uint64_t> RvaToOffset(std::uint32_t rva) const {
        for (const auto& section : sections_) {
            // The larger of the virtual and raw sizes bounds the section. Example: virtual address
            // 0x2000 and raw offset 0x400 map RVA 0x2010 to file offset 0x410.
            const std::uint64_t extent = std::max(section.virtualSize, section.rawSize);
            if (rva >= section.virtualAddress && rva - section.virtualAddress < extent)
                return std::uint64_t{section.rawOffset} + (rva - section.virtualAddress);
        }
        return std::nullopt;
    }

    // The offset field of the entry with that numeric id (or of the first entry), or nothing.
    std::optional<std::uint32_t> Entry(std::uint64_t directory, std::optional<std::uint32_t> id) {
        // A directory has a 16-byte header with its named and numbered counts at 12 and 14,
        // followed by 8-byte entries of id and offset.
        const auto named = file_.Unsigned(directory + 12, 2);
        const auto numbered = file_.Unsigned(directory + 14, 2);
        if (!named || !numbered) return std::nullopt;
        const std::uint64_t count = std::min<std::uint64_t>(*named + *numbered, MaxDirectoryEntries);
        for (std::uint64_t i = 0; i < count; ++i) {
            const auto name = file_.Unsigned(directory + 16 + i * 8, 4);
            const auto offset = file_.Unsigned(directory + 20 + i * 8, 4);
            if (!name || !offset) return std::nullopt;
            // With no id given, the first entry is taken.
            if (!id || *name == *id) return static_cast<std::uint32_t>(*offset);
        }
        return std::nullopt;
    }

    // VS_VERSIONINFO: length, value length, type, the key "VS_VERSION_INFO" in UTF-16
    // with its terminator, padding to 32 bits, then the fixed block.
    std::optional<FileVersionNumbers> VersionInfoBlock(std::uint64_t offset) {
        constexpr std::string_view key = "VS_VERSION_INFO";
        const auto valueLength = file_.Unsigned(offset + 2, 2);
        // A value shorter than 16 bytes cannot hold the signature and the two version words read
        // from it.
        if (!valueLength || *valueLength < 16) return std::nullopt;
        std::uint64_t at = offset + 6;
        for (char c : key) {
            const auto unit = file_.Unsigned(at, 2);
            // Each UTF-16 code unit must equal the key's ASCII character.
            if (!unit || *unit != static_cast<unsigned char>(c)) return std::nullopt;
            at += 2;
        }
        at += 2;  // terminator
        // Rounds up to a multiple of 4 from the block's start: 6 + 30 + 2 = 38 becomes 40.
        at = offset + ((at - offset + 3) & ~std::uint64_t{3});
        return FixedInfoAt(file_, at, false);
    }

    FileBytes& file_;
    std::uint32_t resourceRva_ = 0;
    std::uint64_t root_ = 0;
    std::vector<PeSection> sections_;
};

// ---- ELF: our own version section ----

std::optional<FileVersionNumbers> ElfOwnVersion(FileBytes& file) {
    unsigned char ident[16];
    if (!file.Read(0, ident, sizeof ident) || std::memcmp(ident, "\x7F" "ELF", 4) != 0) return std::nullopt;
    // Byte 4 of the ident is the class and byte 5 the byte order; every later field is read with
    // them.
    const bool wide = ident[4] == 2;       // ELFCLASS64
    const bool bigEndian = ident[5] == 2;  // ELFDATA2MSB
    const std::size_t word = wide ? 8 : 4;

    const auto sectionTable = file.Unsigned(wide ? 0x28 : 0x20, word, bigEndian);
    const auto entrySize = file.Unsigned(wide ? 0x3A : 0x2E, 2, bigEndian);
    const auto sectionCount = file.Unsigned(wide ? 0x3C : 0x30, 2, bigEndian);
    const auto namesIndex = file.Unsigned(wide ? 0x3E : 0x32, 2, bigEndian);
    // The index of the section-name table must lie within the section count.
    if (!sectionTable || !entrySize || !sectionCount || !namesIndex || *namesIndex >= *sectionCount)
        return std::nullopt;

    // Section header: name offset at 0, file offset at 0x18 (64-bit) or 0x10 (32-bit).
    const std::size_t offsetField = wide ? 0x18 : 0x10;
    // This reads the file offset of the section-name string table.
    const auto names = file.Unsigned(*sectionTable + *namesIndex * *entrySize + offsetField, word, bigEndian);
    if (!names) return std::nullopt;

    const std::string_view wanted = OwnVersionSection;
    for (std::uint64_t i = 0; i < *sectionCount; ++i) {
        const std::uint64_t header = *sectionTable + i * *entrySize;
        const auto nameOffset = file.Unsigned(header, 4, bigEndian);
        if (!nameOffset) return std::nullopt;
        // One byte more than the wanted name is read and must be NUL, so a longer name with the
        // same prefix is skipped.
        std::string name(wanted.size() + 1, '\0');
        if (!file.Read(*names + *nameOffset, name.data(), name.size()) || name.compare(0, wanted.size(), wanted) != 0 ||
            name.back() != '\0')
            continue;
        const auto contentOffset = file.Unsigned(header + offsetField, word, bigEndian);
        // The first matching section decides the result, and its block is read in the file's byte
        // order.
        return contentOffset ? FixedInfoAt(file, *contentOffset, bigEndian) : std::nullopt;
    }
    return std::nullopt;
}

// ---- ELF: every part in the file ----

// Whether the program and section header tables and every part they place in the file
// (sections other than SHT_NOBITS, segments) lie within it.
bool ElfWhole(FileBytes& file) {
    unsigned char ident[16];
    if (!file.Read(0, ident, sizeof ident) || std::memcmp(ident, "\x7F" "ELF", 4) != 0) return false;
    const bool wide = ident[4] == 2;
    const bool bigEndian = ident[5] == 2;
    const std::size_t word = wide ? 8 : 4;
    // Header fields: program table, section table, then their entry sizes and counts.
    const auto programTable = file.Unsigned(wide ? 0x20 : 0x1C, word, bigEndian);
    const auto sectionTable = file.Unsigned(wide ? 0x28 : 0x20, word, bigEndian);
    const auto programEntry = file.Unsigned(wide ? 0x36 : 0x2A, 2, bigEndian);
    const auto programCount = file.Unsigned(wide ? 0x38 : 0x2C, 2, bigEndian);
    const auto sectionEntry = file.Unsigned(wide ? 0x3A : 0x2E, 2, bigEndian);
    const auto sectionCount = file.Unsigned(wide ? 0x3C : 0x30, 2, bigEndian);
    if (!programTable || !sectionTable || !programEntry || !programCount || !sectionEntry || !sectionCount) return false;
    // Each table's entries and the part of the file each one places: its type, file
    // offset and size in the file at these offsets of the entry.
    constexpr std::uint64_t NoBits = 8;  // a section that takes no room in the file
    const auto partsWithin = [&](std::uint64_t table, std::uint64_t entry, std::uint64_t count, std::size_t typeAt,
                                 std::size_t offsetAt, std::size_t sizeAt) {
        // A table with no entries passes. Otherwise the entry size must be non-zero and the whole
        // table must lie in the file.
        if (count != 0 && (entry == 0 || !file.Holds(table, entry * count))) return false;
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::uint64_t header = table + i * entry;
            const auto type = file.Unsigned(header + typeAt, 4, bigEndian);
            const auto offset = file.Unsigned(header + offsetAt, word, bigEndian);
            const auto size = file.Unsigned(header + sizeAt, word, bigEndian);
            if (!type || !offset || !size) return false;
            // The type's position tells the two tables apart: 4 for sections, 0 for segments.
            const bool section = typeAt == 4;  // a segment's type is at 0
            // A NOBITS section has an offset but no bytes in the file, so it is exempt.
            if (!(section && *type == NoBits) && !file.Holds(*offset, *size)) return false;
        }
        return true;
    };
    // Segments are checked through their type, offset and file size, then sections through theirs,
    // each at its class's offsets.
    return partsWithin(*programTable, *programEntry, *programCount, 0, wide ? 0x08 : 0x04, wide ? 0x20 : 0x10) &&
           partsWithin(*sectionTable, *sectionEntry, *sectionCount, 4, wide ? 0x18 : 0x10, wide ? 0x20 : 0x14);
}

// ---- ELF: the kind of this build ----

constexpr unsigned char NativeElfClass = sizeof(void*) == 8 ? 2 : 1;
constexpr unsigned char NativeElfData = std::endian::native == std::endian::little ? 1 : 2;
#if defined(__x86_64__)
constexpr std::uint16_t NativeElfMachine = 62;   // EM_X86_64
#elif defined(__aarch64__)
constexpr std::uint16_t NativeElfMachine = 183;  // EM_AARCH64
#elif defined(__i386__)
constexpr std::uint16_t NativeElfMachine = 3;    // EM_386
#elif defined(__arm__)
constexpr std::uint16_t NativeElfMachine = 40;   // EM_ARM
#else
#error "Name this processor's ELF machine number."
#endif

// Whether a shared object of this build's kind is a position-independent program rather
// than a library: it names the interpreter that loads it (PT_INTERP), or, linked statically,
// its dynamic section marks it a program (DF_1_PIE in DT_FLAGS_1). A library has neither.
bool IsPositionIndependentProgram(FileBytes& file) {
    // Reads with this build's class and byte order, which IsNativeExecutable has already checked
    // the ident for.
    constexpr bool wide = NativeElfClass == 2, bigEndian = NativeElfData == 2;
    constexpr std::size_t word = wide ? 8 : 4;
    const auto table = file.Unsigned(wide ? 0x20 : 0x1C, word, bigEndian);
    const auto entry = file.Unsigned(wide ? 0x36 : 0x2A, 2, bigEndian);
    const auto count = file.Unsigned(wide ? 0x38 : 0x2C, 2, bigEndian);
    if (!table || !entry || !count) return false;
    constexpr std::uint64_t Dynamic = 2, Interpreter = 3;  // segment types
    constexpr std::uint64_t FlagsOne = 0x6FFFFFFB, PieFlag = 0x08000000, EndOfDynamic = 0;
    for (std::uint64_t i = 0; i < *count; ++i) {
        const std::uint64_t header = *table + i * *entry;
        const auto type = file.Unsigned(header, 4, bigEndian);
        if (!type) return false;
        // An interpreter segment alone makes it a program.
        if (*type == Interpreter) return true;
        if (*type != Dynamic) continue;
        const auto offset = file.Unsigned(header + (wide ? 0x08 : 0x04), word, bigEndian);
        const auto size = file.Unsigned(header + (wide ? 0x20 : 0x10), word, bigEndian);
        if (!offset || !size || !file.Holds(*offset, *size)) return false;
        // Entries of a tag and a value, a word each, up to the end tag.
        for (std::uint64_t at = *offset; at + 2 * word <= *offset + *size; at += 2 * word) {
            const auto tag = file.Unsigned(at, word, bigEndian);
            const auto value = file.Unsigned(at + word, word, bigEndian);
            // A zero tag ends the dynamic entries.
            if (!tag || !value || *tag == EndOfDynamic) break;
            // The first FLAGS_1 entry decides.
            if (*tag == FlagsOne) return (*value & PieFlag) != 0;
        }
    }
    // No interpreter and no PIE flag: a library.
    return false;
}

} // namespace

bool IsNativeExecutable(const std::string& path) {
    FileBytes file(path);
    unsigned char ident[16];
    if (!file.Read(0, ident, sizeof ident) || std::memcmp(ident, "\x7F" "ELF", 4) != 0) return false;
    if (ident[4] != NativeElfClass || ident[5] != NativeElfData) return false;
    const bool bigEndian = NativeElfData == 2;
    const auto type = file.Unsigned(0x10, 2, bigEndian);
    const auto machine = file.Unsigned(0x12, 2, bigEndian);
    constexpr std::uint64_t Executable = 2, SharedObject = 3;
    if (!type || !machine || *machine != NativeElfMachine) return false;
    // A plain executable passes outright; a shared object passes only as a position-independent
    // program.
    return *type == Executable || (*type == SharedObject && IsPositionIndependentProgram(file));
}

bool IsWholeExecutable(const std::string& path) {
    FileBytes file(path);
    unsigned char magic[2];
    if (!file.Read(0, magic, 2)) return false;
    if (magic[0] == 'M' && magic[1] == 'Z') return PeImage(file).Whole();
    // Anything not starting with "MZ" is judged as ELF, and a file without the ELF magic fails
    // there.
    return ElfWhole(file);
}

std::optional<FileVersionNumbers> ReadFileVersion(const std::string& path) {
    FileBytes file(path);
    unsigned char magic[2];
    if (!file.Read(0, magic, 2)) return std::nullopt;
    if (magic[0] == 'M' && magic[1] == 'Z') return PeImage(file).Version();
    // A file neither PE nor ELF gives no version.
    return ElfOwnVersion(file);
}

} // namespace platform
