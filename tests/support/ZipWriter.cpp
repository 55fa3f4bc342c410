#include "ZipWriter.h"

#include <gtest/gtest.h>
#include <zip.h>

namespace testsupport {

void WriteZip(const std::filesystem::path& file, const std::vector<std::pair<std::string, std::string>>& entries) {
    int error = 0;
    zip_t* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    for (const auto& [name, content] : entries) {
        if (name.back() == '/') {
            ASSERT_GE(zip_dir_add(archive, name.c_str(), ZIP_FL_ENC_UTF_8), 0);
            continue;
        }
        zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
        ASSERT_GE(zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8), 0);
    }
    ASSERT_EQ(zip_close(archive), 0);
}

std::string WithDeclaredSize(std::string zipBytes, std::size_t entry, std::uint32_t size) {
    // Local header: size at offset 22; central directory header: at offset 24 (little-endian).
    for (const std::string& signature : {std::string("PK\x03\x04", 4), std::string("PK\x01\x02", 4)}) {
        std::size_t header = zipBytes.find(signature);
        for (std::size_t i = 0; i < entry && header != std::string::npos; ++i) header = zipBytes.find(signature, header + 4);
        if (header == std::string::npos) {
            ADD_FAILURE() << "the zip has no entry " << entry;
            return zipBytes;
        }
        const std::size_t field = header + (signature[2] == '\x03' ? 22 : 24);
        for (int byte = 0; byte < 4; ++byte) zipBytes[field + byte] = static_cast<char>((size >> (8 * byte)) & 0xFF);
    }
    return zipBytes;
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

} // namespace testsupport
