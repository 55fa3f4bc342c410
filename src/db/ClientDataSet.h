#pragma once
// An in-memory dataset fed by a query (the provider): all rows fetched, edited, inserted
// and deleted locally, then written back to the query's first table, each change found
// by its key fields alone.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "db/DataSet.h"
#include "db/Query.h"

namespace db {

enum class DataSetState { Inactive, Browse, Edit, Insert };
enum class UpdateKind { Modify, Insert, Delete };

// A change the database refused during a write-back.
struct ReconcileError {
    std::string message;
    UpdateKind kind;
};

class ClientDataSet : public DataSet {
public:
    ClientDataSet(DataModule* owner, std::string name) : DataSet(owner, std::move(name)) {}

    // The query that delivers the rows; write-back locates rows by keyFields only
    // (names of the query's columns).
    void SetProvider(Query* provider, std::vector<std::string> keyFields);
    Query* Provider() const { return provider_; }
    const std::vector<std::string>& KeyFields() const { return keyFields_; }
    // Table written back to: the first table after FROM in the provider's SQL unless set.
    std::string UpdateTableName;

    // Runs the provider's statement and keeps all of its rows; discards pending changes.
    void Open();
    void Close() override;
    DataSetState State() const { return state_; }

    void Edit();
    void Append();  // a new row at the end, in insert state
    void Post();    // raises DatabaseError for a required field left null
    void Cancel();
    void Delete();

    // Pending changes (rows modified, inserted or deleted since the last open or write-back).
    int ChangeCount() const;
    // Writes the pending changes in one transaction (or inside the connection's explicit
    // transaction). Each refused change counts one error and is reported to
    // OnReconcileError; when more than maxErrors errors occur the whole write-back is
    // rolled back. Returns the number of errors; with none, the changes become the
    // dataset's unmodified state.
    int ApplyUpdates(int maxErrors);
    std::function<void(const ReconcileError&)> OnReconcileError;

protected:
    const Row* CurrentRow() const override;
    void WriteField(std::size_t index, Variant value) override;

private:
    struct Change {
        UpdateKind kind;
        Row original;  // values as fetched (empty for an inserted row)
    };
    std::string TableName() const;
    std::vector<std::size_t> KeyIndexes() const;

    Query* provider_ = nullptr;
    std::vector<std::string> keyFields_;
    DataSetState state_ = DataSetState::Inactive;
    Row buffer_;  // the row being edited or inserted
    std::vector<std::optional<Change>> rowChanges_;  // per visible row
    std::vector<Row> deleted_;                        // originals of deleted rows
};

} // namespace db
