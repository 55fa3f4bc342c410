#include "db/ClientDataSet.h"

#include <algorithm>
#include <regex>

#include "db/FbSession.h"
#include "db/Names.h"

namespace db {
namespace {

using detail::SameName;

Param MakeParam(const FieldDef& def, const Variant& value) {
    Param param(def.name);
    if (def.type == FieldType::Blob && !value.IsNull())
        param.SetAsBlob(value.AsString());
    else
        param.SetValue(value);
    return param;
}

} // namespace

void ClientDataSet::SetProvider(Query* provider, std::vector<std::string> keyFields) {
    provider_ = provider;
    keyFields_ = std::move(keyFields);
}

void ClientDataSet::Open() {
    if (Active()) return;
    if (!provider_) throw DatabaseError(Name() + ": Missing data provider or data packet");
    provider_->Close();
    provider_->Open();
    auto defs = provider_->defs_;
    auto rows = std::move(provider_->rows_);
    provider_->Close();
    Load(std::move(defs), std::move(rows));
    rowChanges_.assign(Rows().size(), std::nullopt);
    deleted_.clear();
    state_ = DataSetState::Browse;
}

void ClientDataSet::Close() {
    DataSet::Close();
    state_ = DataSetState::Inactive;
    buffer_.clear();
    rowChanges_.clear();
    deleted_.clear();
}

void ClientDataSet::Edit() {
    if (state_ == DataSetState::Inactive) throw DatabaseError(Name() + ": Cannot perform this operation on a closed dataset");
    if (state_ != DataSetState::Browse) return;
    if (IsEmpty()) {
        Append();
        return;
    }
    buffer_ = Rows()[cursor_];
    state_ = DataSetState::Edit;
}

void ClientDataSet::Append() {
    if (state_ == DataSetState::Inactive) throw DatabaseError(Name() + ": Cannot perform this operation on a closed dataset");
    if (state_ != DataSetState::Browse) Post();
    buffer_.assign(FieldCount(), Variant());
    state_ = DataSetState::Insert;
}

void ClientDataSet::Post() {
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert) return;
    for (std::size_t i = 0; i < FieldCount(); ++i)
        if (FieldDefs()[i].required && buffer_[i].IsNull())
            throw DatabaseError("Field '" + FieldDefs()[i].name + "' must have a value");
    if (state_ == DataSetState::Insert) {
        Rows().push_back(std::move(buffer_));
        rowChanges_.push_back(Change{UpdateKind::Insert, {}});
        SetCursor(Rows().size() - 1);
    } else if (buffer_ != Rows()[cursor_]) {
        if (!rowChanges_[cursor_]) rowChanges_[cursor_] = Change{UpdateKind::Modify, Rows()[cursor_]};
        Rows()[cursor_] = std::move(buffer_);
    }
    buffer_.clear();
    state_ = DataSetState::Browse;
}

void ClientDataSet::Cancel() {
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert) return;
    buffer_.clear();
    state_ = DataSetState::Browse;
}

void ClientDataSet::Delete() {
    if (state_ == DataSetState::Inactive) throw DatabaseError(Name() + ": Cannot perform this operation on a closed dataset");
    Cancel();
    if (IsEmpty()) throw DatabaseError(Name() + ": Cannot perform this operation on an empty dataset");
    const auto& change = rowChanges_[cursor_];
    if (!change)
        deleted_.push_back(Rows()[cursor_]);
    else if (change->kind == UpdateKind::Modify)
        deleted_.push_back(change->original);
    Rows().erase(Rows().begin() + static_cast<std::ptrdiff_t>(cursor_));
    rowChanges_.erase(rowChanges_.begin() + static_cast<std::ptrdiff_t>(cursor_));
    SetCursor(cursor_);
}

int ClientDataSet::ChangeCount() const {
    return static_cast<int>(std::count_if(rowChanges_.begin(), rowChanges_.end(), [](const auto& c) { return c.has_value(); }) +
                            deleted_.size());
}

const DataSet::Row* ClientDataSet::CurrentRow() const {
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) return &buffer_;
    return DataSet::CurrentRow();
}

void ClientDataSet::WriteField(std::size_t index, Variant value) {
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert)
        throw DatabaseError(Name() + ": Dataset not in edit or insert mode");
    buffer_[index] = std::move(value);
}

std::string ClientDataSet::TableName() const {
    if (!UpdateTableName.empty()) return UpdateTableName;
    static const std::regex from(R"(\bFROM\s+("[^"]+"|[A-Za-z0-9_$]+))", std::regex::icase);
    std::smatch match;
    if (provider_ && std::regex_search(provider_->SQL(), match, from)) return match[1];
    throw DatabaseError(Name() + ": Unable to find the table to update");
}

std::vector<std::size_t> ClientDataSet::KeyIndexes() const {
    std::vector<std::size_t> indexes;
    for (const auto& key : keyFields_) {
        const auto& defs = FieldDefs();
        const auto it = std::find_if(defs.begin(), defs.end(), [&](const FieldDef& d) { return SameName(d.name, key); });
        if (it == defs.end()) throw DatabaseError(Name() + ": Key field '" + key + "' not found");
        indexes.push_back(static_cast<std::size_t>(it - defs.begin()));
    }
    if (indexes.empty()) throw DatabaseError(Name() + ": No key fields to locate the rows");
    return indexes;
}

namespace {

// One write-back statement with its parameters.
struct Statement {
    std::string sql;
    std::vector<Param> params;
    bool mustTouchRow;
};

void AddWhere(Statement& statement, const std::vector<FieldDef>& defs, const std::vector<std::size_t>& keys,
              const std::vector<Variant>& original) {
    std::string where;
    for (const auto index : keys) {
        if (!where.empty()) where += " AND ";
        if (original[index].IsNull()) {
            where += defs[index].name + " IS NULL";
        } else {
            where += defs[index].name + " = ?";
            statement.params.push_back(MakeParam(defs[index], original[index]));
        }
    }
    statement.sql += " WHERE " + where;
}

} // namespace

int ClientDataSet::ApplyUpdates(int maxErrors) {
    if (state_ == DataSetState::Inactive) throw DatabaseError(Name() + ": Cannot perform this operation on a closed dataset");
    Post();
    if (ChangeCount() == 0) return 0;
    if (!provider_ || !provider_->GetConnection()) throw DatabaseError(Name() + ": No connection to write back to");
    const std::string table = TableName();
    const auto keys = KeyIndexes();
    const auto& defs = FieldDefs();

    struct Pending {
        Statement statement;
        std::optional<std::size_t> row;  // index into Rows(), or none for a deletion
        std::optional<std::size_t> deleted;
    };
    std::vector<Pending> pending;
    for (std::size_t i = 0; i < deleted_.size(); ++i) {
        Statement statement{"DELETE FROM " + table, {}, true};
        AddWhere(statement, defs, keys, deleted_[i]);
        pending.push_back({std::move(statement), std::nullopt, i});
    }
    for (std::size_t r = 0; r < Rows().size(); ++r) {
        if (!rowChanges_[r]) continue;
        const auto& row = Rows()[r];
        Statement statement;
        if (rowChanges_[r]->kind == UpdateKind::Insert) {
            std::string columns, marks;
            for (std::size_t i = 0; i < defs.size(); ++i) {
                if (row[i].IsNull()) continue;
                columns += (columns.empty() ? "" : ", ") + defs[i].name;
                marks += marks.empty() ? "?" : ", ?";
                statement.params.push_back(MakeParam(defs[i], row[i]));
            }
            statement.sql = "INSERT INTO " + table + " (" + columns + ") VALUES (" + marks + ")";
            statement.mustTouchRow = false;
        } else {
            const auto& original = rowChanges_[r]->original;
            std::string sets;
            for (std::size_t i = 0; i < defs.size(); ++i) {
                if (row[i] == original[i]) continue;
                sets += (sets.empty() ? "" : ", ") + defs[i].name + " = ?";
                statement.params.push_back(MakeParam(defs[i], row[i]));
            }
            if (sets.empty()) continue;
            statement.sql = "UPDATE " + table + " SET " + sets;
            statement.mustTouchRow = true;
            AddWhere(statement, defs, keys, original);
        }
        pending.push_back({std::move(statement), r, std::nullopt});
    }

    Connection& connection = *provider_->GetConnection();
    detail::Session& session = connection.Session();
    const bool ownTransaction = !session.InTransaction();
    if (ownTransaction) session.StartTransaction();
    int errors = 0;
    std::vector<const Pending*> written;
    try {
        for (const auto& change : pending) {
            std::vector<const Param*> params;
            for (const auto& param : change.statement.params) params.push_back(&param);
            std::string failure;
            try {
                const auto result = session.Run(change.statement.sql, params, false);
                if (change.statement.mustTouchRow && result.rowsAffected == 0)
                    failure = "Record not found or changed by another user";
            } catch (const DatabaseError& error) {
                failure = error.what();
            }
            if (failure.empty()) {
                written.push_back(&change);
                continue;
            }
            ++errors;
            const UpdateKind kind = change.deleted ? UpdateKind::Delete : rowChanges_[*change.row]->kind;
            if (OnReconcileError) OnReconcileError(ReconcileError{failure, kind});
            if (maxErrors >= 0 && errors > maxErrors) break;
        }
    } catch (...) {
        if (ownTransaction) session.Rollback();
        throw;
    }
    if (maxErrors >= 0 && errors > maxErrors) {
        if (ownTransaction) session.Rollback();
        return errors;
    }
    if (ownTransaction) session.Commit();
    // What was written becomes the unmodified state; refused changes stay pending.
    std::vector<bool> deletedWritten(deleted_.size(), false);
    for (const auto* change : written) {
        if (change->row)
            rowChanges_[*change->row].reset();
        else
            deletedWritten[*change->deleted] = true;
    }
    std::vector<Row> stillDeleted;
    for (std::size_t i = 0; i < deleted_.size(); ++i)
        if (!deletedWritten[i]) stillDeleted.push_back(std::move(deleted_[i]));
    deleted_ = std::move(stillDeleted);
    return errors;
}

} // namespace db
