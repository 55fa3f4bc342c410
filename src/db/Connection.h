#pragma once
// A connection to one Firebird database through the Firebird 3 client library.
//
// The suite reaches every database through two access layers at once (kinds FireDAC
// and dbExpress). Both kinds share this one core; they differ only in their parameter
// names (FireDAC "CharacterSet", dbExpress "ServerCharSet") and in which queries a
// module wires to them. A Database text without a host ("C:\Base\DADOS.FDB",
// "/srv/base/DADOS.FDB") opens the file in-process through the embedded engine, with no
// server running; "host:path" or "host/port:path" (or a Port parameter) goes to a server.
//
// Commit rule: outside an explicit transaction every statement runs in a transaction of
// its own that is committed as soon as the statement (and, for a query, the fetch of all
// its rows) has finished, and rolled back when it fails. Between StartTransaction and
// Commit/Rollback, statements of every query on this connection join that transaction.
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace db {

// Failures of the database layer; the message is the server's text (UTF-8).
class DatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An ordered list of "Name=Value" entries; names match without regard to case.
class ParamList {
public:
    // Value of the first entry with that name, empty when there is none.
    std::string Value(std::string_view name) const;
    bool Has(std::string_view name) const;
    // Replaces the value of an existing entry or appends one; an empty value removes
    // the entry (as the framework's name-value lists do).
    void SetValue(std::string_view name, std::string_view value);
    // Appends a "Name=Value" line as it stands.
    void Add(std::string line);
    void Clear() { lines_.clear(); }
    const std::vector<std::string>& Lines() const { return lines_; }
    std::size_t Count() const { return lines_.size(); }

private:
    std::vector<std::string> lines_;
};

enum class Layer { FireDAC, DbExpress };

namespace detail { class Session; }

class Connection {
public:
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    virtual ~Connection();

    Layer Kind() const { return kind_; }
    // Component name, as the log shows it ("FConDados").
    const std::string& Name() const { return name_; }

    // dbExpress connection and driver names (kept as set; FireDAC leaves them empty).
    std::string ConnectionName;
    std::string DriverName;
    // Database, User_Name, Password, Port and the character-set entry of the kind.
    ParamList Params;

    // Attaches with the current parameters; does nothing when already connected.
    void Connect();
    // Rolls back an open explicit transaction and detaches; never raises.
    void Disconnect() noexcept;
    bool Connected() const;

    void StartTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const;

    // Character set used at the boundary: the kind's entry, "WIN1252" when it is empty
    // or NONE (the suite's databases are WIN1252). Only WIN1252 and UTF8 are known.
    std::string CharacterSet() const;

protected:
    Connection(Layer kind, std::string name);

private:
    friend class Query;
    friend class ClientDataSet;
    friend class ScriptRunner;
    detail::Session& Session();  // connects first when needed

    Layer kind_;
    std::string name_;
    std::unique_ptr<detail::Session> session_;
};

// The FireDAC kind.
class FDConnection final : public Connection {
public:
    explicit FDConnection(std::string name = "FDConnection") : Connection(Layer::FireDAC, std::move(name)) {}
};

// The dbExpress kind.
class SQLConnection final : public Connection {
public:
    explicit SQLConnection(std::string name = "SQLConnection") : Connection(Layer::DbExpress, std::move(name)) {}
};

// Creates an empty database file (dialect 3) with the given default character set.
// The path follows the same rules as a connection's Database text.
void CreateDatabase(const std::string& database, const std::string& user, const std::string& password,
                    const std::string& characterSet = "WIN1252");

} // namespace db
