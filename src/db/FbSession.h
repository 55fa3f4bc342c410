#pragma once
// The Firebird attachment behind a Connection (private to the db layer).
#include <string>
#include <vector>

#include "db/DataSet.h"
#include "db/Query.h"

namespace Firebird {
class IAttachment;
class ITransaction;
} // namespace Firebird

namespace db::detail {

struct StatementResult {
    std::vector<FieldDef> defs;
    std::vector<std::vector<Variant>> rows;
    int rowsAffected = 0;
};

// Where a connection's Database text leads: a local file (embedded engine) or a server.
std::string AttachString(const std::string& database, const std::string& port);

// Creates an empty database (dialect 3) at an attach string.
void CreateDatabaseFile(const std::string& attachString, const std::string& user, const std::string& password,
                        const std::string& characterSet);

class Session {
public:
    Session(const std::string& attachString, const std::string& user, const std::string& password,
            const std::string& characterSet);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void StartTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const { return explicit_ != nullptr; }

    // Runs one statement with its positional parameters, in the explicit transaction or
    // in one of its own that is committed at the end (rolled back on failure).
    // fetchRows: keep the rows (and column descriptions) of a statement that gives any.
    StatementResult Run(const std::string& sql, const std::vector<const Param*>& params, bool fetchRows);

    // UTF-8 text to and from the connection's character set.
    std::string ToDatabase(const std::string& utf8) const;
    std::string FromDatabase(const std::string& bytes) const;
    // Firebird's number of the connection's character set (UTF8 or WIN1252).
    unsigned CharSetId() const { return utf8_ ? 4 : 53; }

private:
    Firebird::ITransaction* Begin();
    // Commits or rolls back the explicit transaction.
    void End(bool commit);
    StatementResult RunIn(Firebird::ITransaction* transaction, const std::string& sql,
                          const std::vector<const Param*>& params, bool fetchRows);

    Firebird::IAttachment* attachment_ = nullptr;
    Firebird::ITransaction* explicit_ = nullptr;
    bool utf8_ = false;
};

// The engine's backup and restore through the service manager of `server` (empty: the
// embedded engine of this process); `path` is the database as that engine names it. A
// server streams the backup to this machine; a restore is always fed from here. Failures
// raise DatabaseError and leave the files as the engine left them.
void ServiceBackup(const std::string& server, const std::string& path, const std::string& backupFile,
                   const std::string& user, const std::string& password);
void ServiceRestore(const std::string& server, const std::string& path, const std::string& backupFile,
                    const std::string& user, const std::string& password);

} // namespace db::detail
