#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// A zip written entry by entry, so that tests can give entries any name; a name ending
// in "/" is a folder entry.
void WriteZip(const std::filesystem::path& file, const std::vector<std::pair<std::string, std::string>>& entries);
// The same as Windows tools write it: each entry made on MS-DOS, with the archive attribute
// and no Unix mode.
void WriteZipMadeOnWindows(const std::filesystem::path& file,
                           const std::vector<std::pair<std::string, std::string>>& entries);

// The zip's bytes with the uncompressed size of its entry number `entry` (from 0) set to
// `size` in both of the entry's headers: an archive that lies about what it holds.
std::string WithDeclaredSize(std::string zipBytes, std::size_t entry, std::uint32_t size);

// The zip's bytes with the CRC of its entry number `entry` (from 0) flipped in its lowest
// bit in both of the entry's headers: the directory reads, the data does not match.
std::string WithFlippedCrc(std::string zipBytes, std::size_t entry);

// A zip whose entries, deflated, declare sizes of their own choosing in Zip64 fields: an
// archive that claims 2^62 bytes an entry, or nothing, whatever it inflates to.
struct EntryDeclaring {
    std::string name;
    std::string content;
    std::uint64_t declaredSize;
};
void WriteZipDeclaring(const std::filesystem::path& file, const std::vector<EntryDeclaring>& entries);

// The entries of a zip as libzip reads them, in the archive's order: name and bytes.
// Empty (with a test failure) when the file is no readable zip.
std::vector<std::pair<std::string, std::string>> ReadZip(const std::filesystem::path& file);

// Writes the record the cloud upload keeps of a volume set beside its volumes: a line a
// volume (its file name, size and CRC-32 in hexadecimal, by tabs), as the first call
// writes it for a set that it splits itself.
void WriteVolumeRecord(const std::filesystem::path& record, const std::vector<std::filesystem::path>& volumes);

} // namespace testsupport
