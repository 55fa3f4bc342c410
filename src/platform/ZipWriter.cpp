#include "platform/ZipWriter.h"

#include <zip.h>

#include <stdexcept>

namespace platform {
namespace {

// Archives about as tight as Info-ZIP's default level (2 % larger on backups) in as much
// time; zlib's level 6 takes 7 % longer for that 2 %, and libzip's own default is level 9.
constexpr zip_uint32_t kDeflateLevel = 5;

[[noreturn]] void Fail(const std::string& what, zip_t* archive) {
    throw std::runtime_error(what + ": " + zip_strerror(archive));
}

} // namespace

ZipWriter::ZipWriter(const std::string& archive, FileAccess access)
    : archive_(archive), folder_(archive), access_(access) {
    // libzip writes the archive beside its target under a temporary name, with the mode
    // the umask leaves (or that of the file it replaces): it writes inside a folder of its
    // own that no other account may enter, and the archive takes its place whole.
    int error = 0;
    zip_ = zip_open(folder_.File().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip_) {
        zip_error_t detail;
        zip_error_init_with_code(&detail, error);
        const std::string message = "Cannot create the zip file " + archive + ": " + zip_error_strerror(&detail);
        zip_error_fini(&detail);
        throw std::runtime_error(message);
    }
}

ZipWriter::~ZipWriter() {
    if (zip_) zip_discard(zip_);
}

void ZipWriter::AddFile(const std::string& entryName, const std::string& file) {
    zip_source_t* source = zip_source_file(zip_, file.c_str(), 0, -1);
    if (!source) Fail("Cannot read " + file, zip_);
    const zip_int64_t index = zip_file_add(zip_, entryName.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0) {
        zip_source_free(source);
        Fail("Cannot add " + file + " to " + archive_, zip_);
    }
    if (zip_set_file_compression(zip_, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, kDeflateLevel) < 0)
        Fail("Cannot compress " + file, zip_);
}

void ZipWriter::Close() {
    if (zip_close(zip_) < 0) Fail("Cannot write the zip file " + archive_, zip_);
    zip_ = nullptr;
    SetFileAccess(folder_.File(), access_);
    folder_.MoveIntoPlace(true);
}

} // namespace platform
