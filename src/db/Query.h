#pragma once
// A statement on a connection: SQL text with named parameters (":NAME"), open (all rows
// are fetched into memory at once) or execute, rows affected.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/Connection.h"
#include "db/DataSet.h"

namespace db {

namespace detail {
class PreparedStatement;
struct StatementResult;
} // namespace detail

// A named parameter. Texts are UTF-8 and reach the database in the connection's
// character set; a blob's bytes go unchanged.
class Param {
public:
    explicit Param(std::string name) : name_(std::move(name)) {}

    const std::string& Name() const { return name_; }
    const Variant& Value() const { return value_; }
    bool IsNull() const { return value_.IsNull(); }
    bool IsBlob() const { return blob_; }

    void SetValue(Variant value) { value_ = std::move(value); blob_ = false; }
    void SetAsString(std::string text) { SetValue(Variant(std::move(text))); }
    void SetAsInteger(std::int64_t number) { SetValue(Variant(static_cast<long long>(number))); }
    void SetAsFloat(double number) { SetValue(Variant(number)); }
    void SetAsBoolean(bool flag) { SetValue(Variant(flag)); }
    void SetAsDateTime(platform::TDateTime moment) { SetValue(Variant(moment)); }
    // Binary content for a BLOB column (a text BLOB takes SetAsString instead).
    void SetAsBlob(std::string bytes) { value_ = Variant(std::move(bytes)); blob_ = true; }
    void Clear() { value_ = Variant(); blob_ = false; }

private:
    std::string name_;
    Variant value_;
    bool blob_ = false;
};

// The statements of its last few texts stay prepared on its connection from one Open or
// ExecSQL to the next, so a query that goes back and forth between a few texts prepares
// each once; a text beyond those releases the oldest, and another connection, a
// disconnect or the query's end releases them all.
class Query : public DataSet {
public:
    ~Query() override;

    Layer Kind() const { return kind_; }
    Connection* GetConnection() const { return connection_; }

    const std::string& SQL() const { return sql_; }
    // Replaces the statement (closing the query) and derives its parameters from the
    // ":NAME" markers outside quotes and comments; values of parameters that keep their
    // name are kept.
    void SetSQL(std::string sql);

    const std::vector<Param>& Params() const { return params_; }
    // Raises DatabaseError when the statement has no such parameter.
    Param& ParamByName(std::string_view name);

    // Runs a statement that returns rows (a SELECT, or a procedure with outputs) and
    // fetches them all. Connects the connection on first use.
    void Open();
    // Runs a statement; a result set, if any, is discarded.
    void ExecSQL();
    // Rows changed by the last ExecSQL (asked of the engine only here: a loop of updates
    // that never asks does not pay for it).
    int RowsAffected() const;

protected:
    Query(DataModule* owner, std::string name, Layer kind);
    void SetConnectionAny(Connection* connection);

private:
    // Runs the statement on the connection (connecting it first), preparing it when it
    // is not prepared there yet.
    detail::StatementResult Run(bool fetchRows, bool countAffected = true);
    // The kept statement of the current text (empty when it is new), made the latest.
    std::unique_ptr<detail::PreparedStatement>& KeptStatement();

    static constexpr std::size_t kKeptTexts = 8;

    Layer kind_;
    Connection* connection_ = nullptr;
    std::string sql_;
    std::string engineText_;          // sql_ with "?" in place of the markers
    std::vector<std::size_t> marks_;  // for each marker in order, its parameter in params_
    std::vector<Param> params_;
    struct Kept {
        std::string text;  // the engine's text
        std::unique_ptr<detail::PreparedStatement> statement;
    };
    std::vector<Kept> prepared_;  // the latest first, at most kKeptTexts
    // The kept statement the last ExecSQL ran, until RowsAffected asks it for its count.
    mutable const detail::PreparedStatement* affectedBy_ = nullptr;
    mutable int rowsAffected_ = 0;
};

// A query of the FireDAC kind; only FireDAC connections fit it.
class FDQuery final : public Query {
public:
    explicit FDQuery(DataModule* owner, std::string name = "FDQuery") : Query(owner, std::move(name), Layer::FireDAC) {}
    void SetConnection(FDConnection* connection) { SetConnectionAny(connection); }
    FDConnection* GetConnection() const { return static_cast<FDConnection*>(Query::GetConnection()); }
};

// A query of the dbExpress kind; only dbExpress connections fit it.
class SQLQuery final : public Query {
public:
    explicit SQLQuery(DataModule* owner, std::string name = "SQLQuery") : Query(owner, std::move(name), Layer::DbExpress) {}
    void SetConnection(SQLConnection* connection) { SetConnectionAny(connection); }
    SQLConnection* GetConnection() const { return static_cast<SQLConnection*>(Query::GetConnection()); }
};

} // namespace db
