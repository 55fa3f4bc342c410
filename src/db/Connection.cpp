/*
 * Keeps connection settings as ordered "Name=Value" lines and opens the database session only when
 * it is first needed. Value, Has and SetValue skip lines without "=" and stop at the first entry
 * whose name matches without regard to case. Connection owns at most one Session and passes
 * transaction calls to it.
 */
#include "db/Connection.h"

#include "db/FbSession.h"
#include "db/Names.h"

namespace db {
namespace {

using detail::SameName;

std::string_view NameOf(std::string_view line) { return line.substr(0, line.find('=')); }

} // namespace

std::string ParamList::Value(std::string_view name) const {
    for (const auto& line : lines_) {
        const auto equals = line.find('=');
        // Returns everything after the first "=", so "Port=3050" gives "3050" and "A=b=c" gives
        // "b=c".
        if (equals != std::string::npos && SameName(NameOf(line), name)) return line.substr(equals + 1);
    }
    return {};
}

bool ParamList::Has(std::string_view name) const {
    for (const auto& line : lines_)
        if (line.find('=') != std::string::npos && SameName(NameOf(line), name)) return true;
    return false;
}

void ParamList::SetValue(std::string_view name, std::string_view value) {
    for (auto it = lines_.begin(); it != lines_.end(); ++it) {
        if (it->find('=') == std::string::npos || !SameName(NameOf(*it), name)) continue;
        // Only the first matching entry is replaced or removed, and a missing name with an empty
        // value changes nothing.
        if (value.empty())
            lines_.erase(it);
        else
            *it = std::string(name) + "=" + std::string(value);
        return;
    }
    if (!value.empty()) lines_.push_back(std::string(name) + "=" + std::string(value));
}

void ParamList::Add(std::string line) { lines_.push_back(std::move(line)); }

Connection::Connection(Layer kind, std::string name) : kind_(kind), name_(std::move(name)) {}

Connection::~Connection() { Disconnect(); }

std::string Connection::CharacterSet() const {
    const std::string value = detail::Upper(Params.Value(kind_ == Layer::FireDAC ? "CharacterSet" : "ServerCharSet"));
    // For example, "none" becomes "NONE" and so falls back to WIN1252, just as an absent entry
    // does.
    return value.empty() || value == "NONE" ? "WIN1252" : value;
}

void Connection::Connect() {
    // A live session is kept as it is, so changed Params take effect only after Disconnect.
    if (session_) return;
    const std::string characterSet = CharacterSet();
    // The check runs before any attach, so an unknown set such as "ISO8859_1" fails without
    // touching the server.
    if (characterSet != "WIN1252" && characterSet != "UTF8")
        throw DatabaseError("Character set " + characterSet + " is not supported");
    session_ = std::make_unique<detail::Session>(detail::AttachString(Params.Value("Database"), Params.Value("Port")),
                                                 Params.Value("User_Name"), Params.Value("Password"), characterSet);
}

// Destroying the Session rolls back its open explicit transaction and detaches.
void Connection::Disconnect() noexcept { session_.reset(); }

bool Connection::Connected() const { return session_ != nullptr; }

detail::Session& Connection::Session() {
    // Any statement, and StartTransaction too, attaches on demand, whereas Commit and Rollback
    // refuse when no session exists.
    Connect();
    return *session_;
}

void Connection::StartTransaction() { Session().StartTransaction(); }

void Connection::Commit() {
    if (!session_) throw DatabaseError("No transaction is active");
    session_->Commit();
}

void Connection::Rollback() {
    if (!session_) throw DatabaseError("No transaction is active");
    session_->Rollback();
}

bool Connection::InTransaction() const { return session_ && session_->InTransaction(); }

void CreateDatabase(const std::string& database, const std::string& user, const std::string& password,
                    const std::string& characterSet) {
    detail::CreateDatabaseFile(detail::AttachString(database, {}), user, password, characterSet);
}

} // namespace db
