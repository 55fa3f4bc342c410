#include "db/Query.h"

#include <algorithm>
#include <cctype>

#include "db/FbSession.h"
#include "db/Names.h"

namespace db {
namespace {

using detail::SameName;

bool IdentifierChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || static_cast<unsigned char>(c) >= 0x80;
}

bool StartsWithWord(std::string_view sql, std::string_view word) {
    sql = platform::Trim(sql);
    return sql.size() >= word.size() && SameName(sql.substr(0, word.size()), word) &&
           (sql.size() == word.size() || !IdentifierChar(sql[word.size()]));
}

bool IsExecuteBlock(std::string_view sql) {
    if (!StartsWithWord(sql, "EXECUTE")) return false;
    return StartsWithWord(platform::Trim(sql).substr(7), "BLOCK");
}

// Statement text with "?" in place of each ":NAME" marker, and the names in order.
// Quoted texts, quoted identifiers and comments are left alone; PSQL bodies (DDL and
// EXECUTE BLOCK) refer to their own variables with ":" and take no parameters.
struct ParsedStatement {
    std::string text;
    std::vector<std::string> names;
};

ParsedStatement ParseMarkers(const std::string& sql) {
    ParsedStatement parsed;
    if (StartsWithWord(sql, "CREATE") || StartsWithWord(sql, "ALTER") || StartsWithWord(sql, "RECREATE") ||
        IsExecuteBlock(sql)) {
        parsed.text = sql;
        return parsed;
    }
    std::size_t i = 0;
    while (i < sql.size()) {
        const char c = sql[i];
        if (c == '\'' || c == '"') {
            const auto close = sql.find(c, i + 1);
            const auto end = close == std::string::npos ? sql.size() : close + 1;
            parsed.text.append(sql, i, end - i);
            i = end;
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            const auto end = std::min(sql.find('\n', i), sql.size());
            parsed.text.append(sql, i, end - i);
            i = end;
        } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            const auto close = sql.find("*/", i + 2);
            const auto end = close == std::string::npos ? sql.size() : close + 2;
            parsed.text.append(sql, i, end - i);
            i = end;
        } else if (c == ':' && i + 1 < sql.size() && (std::isalpha(static_cast<unsigned char>(sql[i + 1])) || sql[i + 1] == '_') &&
                   (i == 0 || !IdentifierChar(sql[i - 1]))) {
            std::size_t end = i + 1;
            while (end < sql.size() && IdentifierChar(sql[end])) ++end;
            parsed.names.push_back(sql.substr(i + 1, end - i - 1));
            parsed.text += '?';
            i = end;
        } else {
            parsed.text += c;
            ++i;
        }
    }
    return parsed;
}

} // namespace

Query::Query(DataModule* owner, std::string name, Layer kind) : DataSet(owner, std::move(name)), kind_(kind) {}

Query::~Query() = default;

void Query::SetConnectionAny(Connection* connection) {
    if (connection_ == connection) return;
    Close();
    prepared_.clear();
    connection_ = connection;
}

void Query::SetSQL(std::string sql) {
    Close();
    if (sql == sql_) return;
    sql_ = std::move(sql);
    auto parsed = ParseMarkers(sql_);
    engineText_ = std::move(parsed.text);
    marks_.clear();
    std::vector<Param> params;
    for (const auto& name : parsed.names) {
        const auto named = [&](const Param& p) { return SameName(p.Name(), name); };
        const auto seen = std::find_if(params.begin(), params.end(), named);
        marks_.push_back(static_cast<std::size_t>(seen - params.begin()));
        if (seen != params.end()) continue;
        const auto old = std::find_if(params_.begin(), params_.end(), named);
        params.push_back(old != params_.end() ? *old : Param(name));
    }
    params_ = std::move(params);
}

Param& Query::ParamByName(std::string_view name) {
    for (auto& param : params_)
        if (SameName(param.Name(), name)) return param;
    throw DatabaseError(Name() + ": Parameter '" + std::string(name) + "' not found");
}

detail::StatementResult Query::Run(bool fetchRows, bool countAffected) {
    if (!connection_) throw DatabaseError(Name() + ": No connection assigned");
    if (sql_.find_first_not_of(" \t\r\n;") == std::string::npos) throw DatabaseError(Name() + ": No SQL statement");
    std::vector<const Param*> positional;
    positional.reserve(marks_.size());
    for (const auto index : marks_) positional.push_back(&params_[index]);
    return connection_->Session().Run(KeptStatement(), engineText_, positional, fetchRows, countAffected);
}

std::unique_ptr<detail::PreparedStatement>& Query::KeptStatement() {
    auto kept = std::find_if(prepared_.begin(), prepared_.end(), [&](const Kept& k) { return k.text == engineText_; });
    if (kept == prepared_.end()) {
        if (prepared_.size() == kKeptTexts) prepared_.pop_back();
        prepared_.insert(prepared_.begin(), Kept{engineText_, nullptr});
    } else {
        std::rotate(prepared_.begin(), kept, kept + 1);
    }
    return prepared_.front().statement;
}

void Query::Open() {
    if (Active()) return;
    auto result = Run(true);
    if (result.defs.empty()) throw DatabaseError(Name() + ": The statement returns no result set");
    Load(std::move(result.defs), std::move(result.rows));
}

void Query::ExecSQL() {
    Close();
    affectedBy_ = nullptr;
    rowsAffected_ = 0;
    Run(false, false);
    affectedBy_ = prepared_.front().statement.get();
}

int Query::RowsAffected() const {
    const bool kept = std::any_of(prepared_.begin(), prepared_.end(),
                                  [&](const Kept& k) { return k.statement.get() == affectedBy_; });
    if (affectedBy_ && kept) rowsAffected_ = affectedBy_->AffectedRecords();
    affectedBy_ = nullptr;
    return rowsAffected_;
}

} // namespace db
