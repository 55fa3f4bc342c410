#pragma once
// The Firebird attachment behind a Connection (private to the db layer).
#include <memory>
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

class Session;

// A statement prepared on a session, with its messages laid out, kept by its owner (a
// query) from one execution to the next. A session frees the statements it still has
// when it ends, so a kept statement never outlives its attachment; it then answers false
// to PreparedOn and is prepared again on the next session.
class PreparedStatement {
public:
    ~PreparedStatement();
    PreparedStatement(const PreparedStatement&) = delete;
    PreparedStatement& operator=(const PreparedStatement&) = delete;

    bool PreparedOn(const Session& session) const { return session_ == &session; }
    // Rows changed by the statement's last execution, asked of the engine (one more call
    // to it, so only when someone wants the figure); 0 once the statement was freed.
    int AffectedRecords() const;

private:
    friend class Session;
    struct Engine;  // the client library's handles and the message layouts

    PreparedStatement(Session& session, std::unique_ptr<Engine> engine);
    // Frees the engine's statement; the object stays, prepared on no session.
    void Free() noexcept;

    Session* session_;
    std::unique_ptr<Engine> engine_;
};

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
    // `kept` holds the statement prepared for `sql` between runs: it is prepared when
    // it holds none prepared on this session, and reused as it is otherwise (the caller
    // drops it when its text changes). countAffected: fill rowsAffected (else the kept
    // statement tells it later, see PreparedStatement::AffectedRecords).
    StatementResult Run(std::unique_ptr<PreparedStatement>& kept, const std::string& sql,
                        const std::vector<const Param*>& params, bool fetchRows, bool countAffected = true);
    // A statement that runs once: prepared, run and freed.
    StatementResult Run(const std::string& sql, const std::vector<const Param*>& params, bool fetchRows);

    // UTF-8 text to and from the connection's character set.
    std::string ToDatabase(const std::string& utf8) const;
    std::string FromDatabase(const std::string& bytes) const;
    // Firebird's number of the connection's character set (UTF8 or WIN1252).
    unsigned CharSetId() const { return utf8_ ? 4 : 53; }

private:
    friend class PreparedStatement;

    Firebird::ITransaction* Begin();
    // Commits or rolls back the explicit transaction.
    void End(bool commit);
    std::unique_ptr<PreparedStatement> Prepare(Firebird::ITransaction* transaction, const std::string& sql);
    StatementResult Execute(PreparedStatement& statement, Firebird::ITransaction* transaction,
                            const std::vector<const Param*>& params, bool fetchRows, bool countAffected = true);
    // The engine refuses to alter or drop an object that a prepared statement uses
    // ("object ... is in use"): before a statement changes metadata, the session lets go
    // of the others it keeps, and their queries prepare them again.
    void ReleaseStatementsBut(const PreparedStatement& kept);

    Firebird::IAttachment* attachment_ = nullptr;
    Firebird::ITransaction* explicit_ = nullptr;
    bool utf8_ = false;
    std::vector<PreparedStatement*> prepared_;  // alive statements prepared on this session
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
