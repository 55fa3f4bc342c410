#include "ZipWriter.h"

#include <gtest/gtest.h>
#include <zip.h>
#include <zlib.h>

#include <fstream>
#include <sstream>

#include "TempFolder.h"

namespace testsupport {

namespace {

// libzip marks entries made on Unix unless told otherwise.
void WriteZipMadeOn(const std::filesystem::path& file, const std::vector<std::pair<std::string, std::string>>& entries,
                    bool windows) {
    int error = 0;
    zip_t* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    for (const auto& [name, content] : entries) {
        zip_int64_t index = 0;
        if (name.back() == '/') {
            index = zip_dir_add(archive, name.c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
            index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
        }
        ASSERT_GE(index, 0);
        constexpr zip_uint32_t Archive = 0x20, Directory = 0x10;  // MS-DOS attributes
        if (windows) {
            ASSERT_EQ(zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_DOS,
                                                       name.back() == '/' ? Directory : Archive),
                      0);
        }
    }
    ASSERT_EQ(zip_close(archive), 0);
}

} // namespace

void WriteZip(const std::filesystem::path& file, const std::vector<std::pair<std::string, std::string>>& entries) {
    WriteZipMadeOn(file, entries, false);
}

void WriteZipMadeOnWindows(const std::filesystem::path& file,
                           const std::vector<std::pair<std::string, std::string>>& entries) {
    WriteZipMadeOn(file, entries, true);
}

namespace {

const std::string kLocalHeader("PK\x03\x04", 4), kDirectoryHeader("PK\x01\x02", 4);

// Where the header of entry number `entry` starts; npos (with a test failure) when the
// zip has no such entry.
std::size_t Header(const std::string& zipBytes, const std::string& signature, std::size_t entry) {
    std::size_t header = zipBytes.find(signature);
    for (std::size_t i = 0; i < entry && header != std::string::npos; ++i) header = zipBytes.find(signature, header + 4);
    if (header == std::string::npos) ADD_FAILURE() << "the zip has no entry " << entry;
    return header;
}

// The zip's bytes with a 4-byte field of entry number `entry` set to `value` in both of
// its headers, at `local` in its local header and `central` in its directory header.
std::string WithField(std::string zipBytes, std::size_t entry, std::size_t local, std::size_t central,
                      std::uint32_t value) {
    for (const std::string& signature : {kLocalHeader, kDirectoryHeader}) {
        const std::size_t header = Header(zipBytes, signature, entry);
        if (header == std::string::npos) return zipBytes;
        const std::size_t field = header + (signature == kLocalHeader ? local : central);
        for (int byte = 0; byte < 4; ++byte) zipBytes[field + byte] = static_cast<char>((value >> (8 * byte)) & 0xFF);
    }
    return zipBytes;
}

} // namespace

std::string WithDeclaredSize(std::string zipBytes, std::size_t entry, std::uint32_t size) {
    return WithField(std::move(zipBytes), entry, 22, 24, size);
}

std::string WithFlippedCrc(std::string zipBytes, std::size_t entry) {
    // The CRC lies at offset 14 of the local header and 16 of the directory header.
    const std::size_t local = Header(zipBytes, kLocalHeader, entry);
    if (local == std::string::npos) return zipBytes;
    std::uint32_t crc = 0;
    for (int byte = 3; byte >= 0; --byte) crc = (crc << 8) | static_cast<unsigned char>(zipBytes[local + 14 + byte]);
    return WithField(std::move(zipBytes), entry, 14, 16, crc ^ 1u);
}

namespace {

void Put(std::string& out, std::uint64_t value, int bytes) {
    for (int byte = 0; byte < bytes; ++byte) out += static_cast<char>((value >> (8 * byte)) & 0xFF);
}

std::string Deflated(const std::string& content) {
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&stream, content.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
    stream.avail_in = static_cast<uInt>(content.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

} // namespace

void WriteZipDeclaring(const std::filesystem::path& file, const std::vector<EntryDeclaring>& entries) {
    std::string zip, directory;
    for (const auto& entry : entries) {
        const std::string data = Deflated(entry.content);
        const auto crc = crc32(0, reinterpret_cast<const Bytef*>(entry.content.data()),
                               static_cast<uInt>(entry.content.size()));
        // Sizes in the Zip64 extra field: uncompressed, then compressed.
        std::string zip64;
        Put(zip64, 0x0001, 2);
        Put(zip64, 16, 2);
        Put(zip64, entry.declaredSize, 8);
        Put(zip64, data.size(), 8);
        const std::uint64_t offset = zip.size();
        // version 4.5, no flags, deflate, a fixed time, sizes in the extra field
        const auto common = [&](std::string& out) {
            Put(out, 45, 2);
            Put(out, 0, 2);
            Put(out, 8, 2);
            Put(out, 0x0000, 2);
            Put(out, 0x5821, 2);
            Put(out, crc, 4);
            Put(out, 0xFFFFFFFF, 4);
            Put(out, 0xFFFFFFFF, 4);
            Put(out, entry.name.size(), 2);
            Put(out, zip64.size(), 2);
        };
        zip += std::string("PK\x03\x04", 4);
        common(zip);
        zip += entry.name + zip64 + data;

        directory += std::string("PK\x01\x02", 4);
        Put(directory, 45, 2);  // made by
        common(directory);
        Put(directory, 0, 2);   // comment
        Put(directory, 0, 2);   // disk
        Put(directory, 0, 2);   // internal attributes
        Put(directory, 0, 4);   // external attributes
        Put(directory, offset, 4);
        directory += entry.name + zip64;
    }
    const std::uint64_t start = zip.size();
    zip += directory;
    zip += std::string("PK\x05\x06", 4);
    Put(zip, 0, 2);
    Put(zip, 0, 2);
    Put(zip, entries.size(), 2);
    Put(zip, entries.size(), 2);
    Put(zip, directory.size(), 4);
    Put(zip, start, 4);
    Put(zip, 0, 2);
    std::ofstream(file, std::ios::binary) << zip;
}

std::vector<std::pair<std::string, std::string>> ReadZip(const std::filesystem::path& file) {
    std::vector<std::pair<std::string, std::string>> entries;
    int error = 0;
    zip_t* archive = zip_open(file.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    EXPECT_NE(archive, nullptr) << file << ": libzip error " << error;
    if (!archive) return entries;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        zip_file_t* entry = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat) != 0 || !entry) {
            ADD_FAILURE() << file << ": entry " << i << " unreadable";
            if (entry) zip_fclose(entry);
            break;
        }
        std::string bytes(stat.size, '\0');
        const zip_int64_t read = zip_fread(entry, bytes.data(), bytes.size());
        zip_fclose(entry);
        EXPECT_EQ(read, static_cast<zip_int64_t>(stat.size)) << stat.name;
        entries.emplace_back(stat.name, std::move(bytes));
    }
    zip_discard(archive);
    return entries;
}

void WriteVolumeRecord(const std::filesystem::path& record, const std::vector<std::filesystem::path>& volumes) {
    std::ostringstream lines;
    for (const auto& volume : volumes) {
        const std::string bytes = ReadFile(volume);
        lines << volume.filename().string() << '\t' << bytes.size() << '\t' << std::hex
              << crc32_z(0, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()) << std::dec << '\n';
    }
    WriteFile(record, lines.str());
}

} // namespace testsupport
