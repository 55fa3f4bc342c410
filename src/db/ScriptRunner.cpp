#include "db/ScriptRunner.h"

#include <cctype>
#include <optional>

#include "db/FbSession.h"
#include "db/Names.h"

namespace db {
namespace {

using detail::Upper;

// Words of a statement, upper case, separated by blanks.
std::vector<std::string> Words(const std::string& statement) {
    std::vector<std::string> words;
    std::string word;
    for (const char c : statement) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!word.empty()) words.push_back(Upper(std::move(word)));
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(Upper(std::move(word)));
    return words;
}

enum class Kind { Sql, Commit, SetTerm, IsqlSet };

Kind KindOf(const std::vector<std::string>& words) {
    if (words.empty()) return Kind::IsqlSet;
    if (words[0] == "COMMIT") return Kind::Commit;
    if (words[0] == "SET" && words.size() >= 2) {
        if (words[1] == "TERM") return Kind::SetTerm;
        // SET GENERATOR and SET STATISTICS are statements of the engine; the rest
        // (SET NAMES, SET SQL DIALECT, SET AUTODDL ...) are isql's own commands.
        if (words[1] != "GENERATOR" && words[1] != "STATISTICS") return Kind::IsqlSet;
    }
    return Kind::Sql;
}

// The statements of a script, or nothing when it is malformed.
std::optional<std::vector<std::string>> Split(const std::string& script) {
    std::vector<std::string> statements;
    std::string terminator = ";";
    std::string current;
    std::size_t i = 0;
    while (i < script.size()) {
        const char c = script[i];
        if (c == '\'' || c == '"') {
            const auto close = script.find(c, i + 1);
            if (close == std::string::npos) return std::nullopt;
            current.append(script, i, close + 1 - i);
            i = close + 1;
        } else if (c == '-' && i + 1 < script.size() && script[i + 1] == '-') {
            i = std::min(script.find('\n', i), script.size());
        } else if (c == '/' && i + 1 < script.size() && script[i + 1] == '*') {
            const auto close = script.find("*/", i + 2);
            if (close == std::string::npos) return std::nullopt;
            current += ' ';
            i = close + 2;
        } else if (script.compare(i, terminator.size(), terminator) == 0) {
            i += terminator.size();
            const std::string statement(platform::Trim(current));
            current.clear();
            const auto words = Words(statement);
            if (statement.empty()) continue;
            if (KindOf(words) == Kind::SetTerm) {
                if (words.size() != 3) return std::nullopt;
                terminator = statement.substr(statement.size() - words[2].size());
                continue;
            }
            statements.push_back(statement);
        } else {
            current += c;
            ++i;
        }
    }
    if (!platform::Trim(current).empty()) return std::nullopt;
    return statements;
}

} // namespace

bool ScriptRunner::ValidateAll() {
    auto statements = Split(script_);
    statements_ = statements ? std::move(*statements) : std::vector<std::string>{};
    return statements.has_value();
}

bool ScriptRunner::ExecuteAll() {
    if (!ValidateAll()) return false;
    detail::Session& session = connection_.Session();
    for (const auto& statement : statements_) {
        const auto kind = KindOf(Words(statement));
        if (kind == Kind::IsqlSet) continue;
        try {
            if (kind == Kind::Commit) {
                if (session.InTransaction()) session.Commit();
            } else {
                session.Run(statement, {}, false);
            }
        } catch (const DatabaseError& error) {
            if (OnError) OnError(error.what());
            throw;
        }
    }
    return true;
}

} // namespace db
