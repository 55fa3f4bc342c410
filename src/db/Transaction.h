#pragma once
// One unit of work on a connection: everything between the scope's start and Commit is
// written together or not at all.
#include "db/Connection.h"

namespace db {

// Starts a transaction on the connection, or joins the one already open there (whoever
// opened that one commits or rolls it back). A transaction started here and not
// committed is rolled back when the scope ends.
class TransactionScope {
public:
    explicit TransactionScope(Connection& connection) : connection_(connection), own_(!connection.InTransaction()) {
        if (own_) connection_.StartTransaction();
    }
    ~TransactionScope() {
        if (own_ && !committed_ && connection_.InTransaction()) {
            try {
                connection_.Rollback();
            } catch (...) {
                // A connection lost meanwhile has rolled the work back itself.
            }
        }
    }
    TransactionScope(const TransactionScope&) = delete;
    TransactionScope& operator=(const TransactionScope&) = delete;

    void Commit() {
        if (own_) connection_.Commit();
        committed_ = true;
    }

private:
    Connection& connection_;
    bool own_;
    bool committed_ = false;
};

} // namespace db
