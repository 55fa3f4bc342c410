#pragma once
// The engine's own backup and restore (the work of gbak -b and gbak -c), run through the
// services interface of the engine that holds the database: the embedded engine of this
// process for a file on this machine, so a database our connections hold open is backed
// up all the same; the server's engine for a database named by a server path. The result
// is a real backup file that gbak restores. Names are UTF-8 texts.
#include <string>

namespace db {

// Where a connection's Database text leads.
struct DatabaseLocation {
    std::string server;  // "host" or "host/port"; empty for a file on this machine
    std::string path;    // the path the server opens, or the native path of the local file
};

// "host:C:\Base\DADOS.FDB" and "host/3050:/srv/base/DADOS.FDB" name a server's database;
// a text without a colon, or whose only colon follows a drive letter ("C:\Base\..."),
// names a file on this machine. A Port given apart joins a host that names none.
DatabaseLocation LocateDatabase(const std::string& database, const std::string& port = {});

// Backs the database up into backupFile, a file on this machine, readable by its owner
// and group only (0640, from the start); an existing file there is replaced. A server's database is backed up by that server and streamed back. Raises
// DatabaseError with the engine's message; backupFile is then gone.
void BackupDatabase(const std::string& database, const std::string& backupFile, const std::string& user,
                    const std::string& password);

// Restores backupFile, a file on this machine, into a new database; an existing database
// is never replaced. A database on this machine is written where no other account can
// reach it and takes its name only whole; a server's is the server's to write. Raises
// DatabaseError with the engine's message (std::runtime_error when the database cannot
// take its place); nothing of a database on this machine is then left.
void RestoreDatabase(const std::string& backupFile, const std::string& database, const std::string& user,
                     const std::string& password);

} // namespace db
