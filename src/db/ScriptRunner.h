#pragma once
// Runs an isql-style script on a connection: statements end with the current terminator
// (";" until "SET TERM x ;" changes it), comments and quoted texts are respected, COMMIT
// commits, and other isql SET commands are skipped. Each statement is committed on its
// own unless the connection holds an explicit transaction.
#include <functional>
#include <string>
#include <vector>

#include "db/Connection.h"

namespace db {

class ScriptRunner {
public:
    explicit ScriptRunner(Connection& connection) : connection_(connection) {}

    void SetScript(std::string script) { script_ = std::move(script); statements_.clear(); }
    const std::string& Script() const { return script_; }

    // Splits the script into statements; false (and nothing run) when it is malformed:
    // an unterminated quote or comment, a bad SET TERM, text after the last terminator.
    bool ValidateAll();
    // Validates, then runs every statement in order. False when validation fails. A
    // failing statement is reported to OnError and raised as DatabaseError; the
    // statements before it stay committed.
    bool ExecuteAll();
    std::function<void(const std::string& message)> OnError;

    // Statements found by the last validation, without terminators.
    const std::vector<std::string>& Statements() const { return statements_; }

private:
    Connection& connection_;
    std::string script_;
    std::vector<std::string> statements_;
};

} // namespace db
