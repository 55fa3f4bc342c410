#include "db/Services.h"

#include <cctype>
#include <filesystem>

#include "db/Connection.h"
#include "db/FbSession.h"
#include "platform/FileIO.h"
#include "platform/OwnFolders.h"
#include "platform/Paths.h"

namespace db {
namespace {

namespace fs = std::filesystem;

bool Exists(const std::string& file) {
    std::error_code error;
    return fs::exists(file, error);
}

void Remove(const std::string& file) {
    std::error_code error;
    fs::remove(file, error);
}

} // namespace

DatabaseLocation LocateDatabase(const std::string& database, const std::string& port) {
    const auto first = database.find_first_not_of(' ');
    const std::string text = first == std::string::npos ? std::string() : database.substr(first);
    const auto colon = text.find(':');
    const bool driveLetter = colon == 1 && std::isalpha(static_cast<unsigned char>(text[0]));
    if (colon == std::string::npos || driveLetter) return {{}, platform::NativePath(text)};
    std::string host = text.substr(0, colon);
    if (!port.empty() && host.find('/') == std::string::npos) host += "/" + port;
    return {host, text.substr(colon + 1)};
}

void BackupDatabase(const std::string& database, const std::string& backupFile, const std::string& user,
                    const std::string& password) {
    const DatabaseLocation location = LocateDatabase(database);
    // An older file left there would pass for this backup should it fail; a cut one is no backup.
    Remove(backupFile);
    try {
        // Every customer's data: the logs' mode before the engine writes a byte into it.
        platform::WriteWholeFile(backupFile, {}, platform::FileAccess::OwnerAndGroup);
        detail::ServiceBackup(location.server, location.path, backupFile, user, password);
    } catch (...) {
        Remove(backupFile);
        throw;
    }
}

void RestoreDatabase(const std::string& backupFile, const std::string& database, const std::string& user,
                     const std::string& password) {
    const DatabaseLocation location = LocateDatabase(database);
    if (!location.server.empty())
        return detail::ServiceRestore(location.server, location.path, backupFile, user, password);
    if (Exists(location.path)) throw DatabaseError("The database " + location.path + " exists already");
    // The engine makes the database with the mode the umask leaves and closes it to
    // others only later: it writes in a folder of its own that no other account may enter,
    // and the database takes its name whole. A restore that fails leaves it there, to go
    // with the folder: half a database would block every later restore to the same place.
    platform::PrivateFolder folder(location.path);
    detail::ServiceRestore({}, folder.File(), backupFile, user, password);
    folder.MoveIntoPlace(false);
}

} // namespace db
