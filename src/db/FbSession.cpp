#include "db/FbSession.h"

#include <firebird/Interface.h>
#include <ibase.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <utility>

#include "db/Connection.h"
#include "db/Services.h"
#include "platform/Encoding.h"
#include "platform/Paths.h"

namespace db::detail {
namespace {

using Firebird::ThrowStatusWrapper;

Firebird::IMaster* Master() {
    static Firebird::IMaster* master = Firebird::fb_get_master_interface();
    return master;
}

// One status per call keeps the wrappers independent of each other.
class Status {
public:
    Status() : raw_(Master()->getStatus()), wrapper_(raw_) {}
    ~Status() { raw_->dispose(); }
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;
    ThrowStatusWrapper* operator&() { return &wrapper_; }

private:
    Firebird::IStatus* raw_;
    ThrowStatusWrapper wrapper_;
};

std::string FormatStatus(Firebird::IStatus* status) {
    char buffer[2048];
    Master()->getUtilInterface()->formatStatus(buffer, sizeof buffer, status);
    // Server texts may carry names and messages in WIN1252; plain ASCII passes unchanged.
    return platform::Cp1252ToUtf8(buffer);
}

// Runs client-library work, turning its failures into DatabaseError.
template <class Work>
auto Guarded(Work&& work) -> decltype(work()) {
    try {
        return work();
    } catch (const Firebird::FbException& failure) {
        throw DatabaseError(FormatStatus(failure.getStatus()));
    }
}

// Releases (or disposes of) an interface pointer on every path.
template <class T>
struct Released {
    T* ptr = nullptr;
    ~Released() {
        if (!ptr) return;
        if constexpr (requires { ptr->release(); })
            ptr->release();
        else
            ptr->dispose();
    }
};

// The client library's entry for attaching and creating databases, taken once for the
// life of the process. The embedded engine unloads itself a minute after the last of its
// provider instances is released, and an attach that meets that unload fails with
// "connection shutdown"; so one instance of every configured provider is held as well,
// which keeps the engine loaded between connections.
//
// The client library is shut down once, when the process ends. Its shutdown waits until
// no provider instance is left, and a plugin library may start it from its own exit
// handler before ours runs; so the held instances are given back from the library's
// shutdown callback, whoever starts it. Never destroyed: the callback may come after the
// program's static objects are gone.
class Providers {
public:
    static Firebird::IProvider* Dispatcher() {
        static Providers* providers = new Providers;
        return providers->dispatcher_;
    }

private:
    Providers() : dispatcher_(Master()->getDispatcher()) {
        // The client library reads a UTF-8 file name through the process's locale.
        platform::UseUtf8CharacterTypes();
        try {
            Status status;
            Released<Firebird::IFirebirdConf> config{Master()->getConfigManager()->getFirebirdConf()};
            const char* names = config.ptr->asString(config.ptr->getKey("Providers"));
            Released<Firebird::IPluginSet> plugins{Master()->getPluginManager()->getPlugins(
                &status, Firebird::IPluginManager::TYPE_PROVIDER, names, nullptr)};
            for (; plugins.ptr->getName(); plugins.ptr->next(&status))
                if (auto* provider = plugins.ptr->getPlugin(&status)) held_.push_back(provider);
        } catch (const Firebird::FbException&) {
            // A provider that cannot be loaded now fails the attach that needs it, with its reason.
        }
        ISC_STATUS_ARRAY status;
        fb_shutdown_callback(status, &Providers::BeforeShutdown, fb_shut_preproviders, this);
        std::atexit([] { fb_shutdown(0, fb_shutrsn_app_stopped); });
    }

    static int BeforeShutdown(int, int, void* self) {
        auto& providers = *static_cast<Providers*>(self);
        std::lock_guard lock(providers.mutex_);
        for (auto* provider : providers.held_) Master()->getPluginManager()->releasePlugin(provider);
        providers.held_.clear();
        return 0;
    }

    Firebird::IProvider* dispatcher_;
    std::mutex mutex_;
    std::vector<Firebird::IPluginBase*> held_;
};

std::vector<unsigned char> TransactionParameters() {
    // Read committed with the newest record version; a lock conflict waits at most ten
    // seconds, so a program can never hang for good on its own second connection.
    return {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_wait,
            isc_tpb_lock_timeout, 1, 10};
}

int BytesPerChar(unsigned charSet) {
    switch (charSet) {
    case 3: return 3;  // UNICODE_FSS
    case 4: return 4;  // UTF8
    default: return 1;
    }
}

constexpr double kSecondsPerDay = 86400.0;
constexpr int kFirebirdDayOfTDateTimeZero = 15018;  // 30 Dec 1899 as a Modified Julian Day
constexpr double kTimeUnitsPerDay = kSecondsPerDay * ISC_TIME_SECONDS_PRECISION;

platform::TDateTime FromFirebird(ISC_DATE date, ISC_TIME time) {
    return platform::TDateTime{static_cast<double>(date - kFirebirdDayOfTDateTimeZero) + time / kTimeUnitsPerDay};
}

void ToFirebird(platform::TDateTime moment, ISC_DATE& date, ISC_TIME& time) {
    // Round to the engine's tenth of a millisecond first, so 23:59:59.99995 moves to the next day.
    const double units = std::round(moment.value * kTimeUnitsPerDay);
    const double days = std::floor(units / kTimeUnitsPerDay);
    date = static_cast<ISC_DATE>(days) + kFirebirdDayOfTDateTimeZero;
    time = static_cast<ISC_TIME>(units - days * kTimeUnitsPerDay);
}

// The suite's statements end in ";" (often followed by a blank); DSQL takes one
// statement without a terminator.
std::string WithoutTerminator(const std::string& sql) {
    std::size_t end = sql.size();
    while (end > 0 && (std::isspace(static_cast<unsigned char>(sql[end - 1])) || sql[end - 1] == ';')) --end;
    return sql.substr(0, end);
}

// A server that takes the connection and never answers fails the connect after this long
// (the client's own default is three minutes), so that a tick, and a stop waiting for it,
// is not held there. A connection request the server's machine drops is left to the
// system's TCP retries.
constexpr int kConnectTimeoutSeconds = 15;

// What every attach and create passes first: the login, the connect time-out and the note
// that our texts are UTF-8; without it a file name with "ç" is read in the engine's default
// character set and fails to transliterate.
Firebird::IXpbBuilder* LoginParameters(ThrowStatusWrapper* status, const std::string& user,
                                       const std::string& password) {
    Released<Firebird::IXpbBuilder> dpb{
        Master()->getUtilInterface()->getXpbBuilder(status, Firebird::IXpbBuilder::DPB, nullptr, 0)};
    dpb.ptr->insertTag(status, isc_dpb_utf8_filename);
    dpb.ptr->insertInt(status, isc_dpb_connect_timeout, kConnectTimeoutSeconds);
    dpb.ptr->insertString(status, isc_dpb_user_name, user.c_str());
    dpb.ptr->insertString(status, isc_dpb_password, password.c_str());
    return std::exchange(dpb.ptr, nullptr);
}

} // namespace

std::string AttachString(const std::string& database, const std::string& port) {
    const DatabaseLocation location = LocateDatabase(database, port);
    return location.server.empty() ? location.path : location.server + ":" + location.path;
}

void CreateDatabaseFile(const std::string& attachString, const std::string& user, const std::string& password,
                        const std::string& characterSet) {
    Guarded([&] {
        Status status;
        Released<Firebird::IXpbBuilder> dpb{LoginParameters(&status, user, password)};
        dpb.ptr->insertString(&status, isc_dpb_set_db_charset, characterSet.c_str());
        dpb.ptr->insertInt(&status, isc_dpb_sql_dialect, 3);
        dpb.ptr->insertInt(&status, isc_dpb_page_size, 8192);
        Released<Firebird::IAttachment> attachment{Providers::Dispatcher()->createDatabase(
            &status, attachString.c_str(), dpb.ptr->getBufferLength(&status), dpb.ptr->getBuffer(&status))};
        attachment.ptr->detach(&status);
        attachment.ptr = nullptr;  // detach() released it
    });
}

Session::Session(const std::string& attachString, const std::string& user, const std::string& password,
                 const std::string& characterSet)
    : utf8_(characterSet == "UTF8" || characterSet == "UNICODE_FSS") {
    Guarded([&] {
        Status status;
        Released<Firebird::IXpbBuilder> dpb{LoginParameters(&status, user, password)};
        dpb.ptr->insertString(&status, isc_dpb_lc_ctype, utf8_ ? "UTF8" : "WIN1252");
        attachment_ = Providers::Dispatcher()->attachDatabase(&status, attachString.c_str(),
                                                              dpb.ptr->getBufferLength(&status),
                                                              dpb.ptr->getBuffer(&status));
    });
}

Session::~Session() {
    // Statements go before their attachment; their owners prepare them again on the next
    // session.
    for (auto* statement : prepared_) statement->Free();
    // A connection that is gone already cannot end its work cleanly; then the handles are
    // only dropped.
    if (explicit_) {
        try {
            Status status;
            explicit_->rollback(&status);
        } catch (const Firebird::FbException&) {
            explicit_->release();
        }
    }
    try {
        Status status;
        attachment_->detach(&status);
    } catch (const Firebird::FbException&) {
        attachment_->release();
    }
}

Firebird::ITransaction* Session::Begin() {
    return Guarded([&] {
        Status status;
        const auto tpb = TransactionParameters();
        return attachment_->startTransaction(&status, static_cast<unsigned>(tpb.size()), tpb.data());
    });
}

void Session::StartTransaction() {
    if (explicit_) throw DatabaseError("A transaction is already active");
    explicit_ = Begin();
}

void Session::Commit() { End(true); }

void Session::Rollback() { End(false); }

void Session::End(bool commit) {
    if (!explicit_) throw DatabaseError("No transaction is active");
    Guarded([&] {
        Status status;
        if (commit) explicit_->commit(&status);
        else explicit_->rollback(&status);
    });
    explicit_ = nullptr;
}

std::string Session::ToDatabase(const std::string& utf8) const {
    return utf8_ ? utf8 : platform::Utf8ToCp1252(utf8);
}

std::string Session::FromDatabase(const std::string& bytes) const {
    return utf8_ ? bytes : platform::Cp1252ToUtf8(bytes);
}

StatementResult Session::Run(std::unique_ptr<PreparedStatement>& kept, const std::string& sql,
                             const std::vector<const Param*>& params, bool fetchRows, bool countAffected) {
    const auto run = [&](Firebird::ITransaction* transaction) {
        if (!kept || !kept->PreparedOn(*this)) kept = Prepare(transaction, sql);
        return Execute(*kept, transaction, params, fetchRows, countAffected);
    };
    if (explicit_) return run(explicit_);
    auto* transaction = Begin();
    try {
        auto result = run(transaction);
        Guarded([&] {
            Status status;
            transaction->commit(&status);
        });
        return result;
    } catch (...) {
        try {
            Status status;
            transaction->rollback(&status);
        } catch (const Firebird::FbException&) {
            transaction->release();
        }
        throw;
    }
}

StatementResult Session::Run(const std::string& sql, const std::vector<const Param*>& params, bool fetchRows) {
    std::unique_ptr<PreparedStatement> once;
    return Run(once, sql, params, fetchRows);
}

namespace {

// Input message of a statement: the described types, re-typed to fit the values bound.
// The layout stays while the values of later runs fit it (the same kinds, texts no
// longer than its room), so a statement run again with new values builds it once.
class InputMessage {
public:
    explicit InputMessage(Firebird::IStatement* statement) {
        Status status;
        described_.ptr = statement->getInputMetadata(&status);
        const unsigned count = described_.ptr->getCount(&status);
        for (unsigned i = 0; i < count; ++i) describedTypes_.push_back(described_.ptr->getType(&status, i) & ~1u);
    }

    // Puts the values into the message; a BLOB value is written to a new blob of the
    // transaction first.
    void Bind(Firebird::IAttachment* attachment, Firebird::ITransaction* transaction,
              const std::vector<const Param*>& params, const Session& session) {
        const std::size_t count = describedTypes_.size();
        if (count != params.size())
            throw DatabaseError("The statement takes " + std::to_string(count) + " parameters, " +
                                std::to_string(params.size()) + " were given");
        if (count == 0) return;
        texts_.resize(count);
        wanted_.resize(count);
        for (std::size_t i = 0; i < count; ++i) wanted_[i] = SlotFor(describedTypes_[i], *params[i], session, texts_[i]);
        if (!Fits(wanted_)) Lay(wanted_, session);
        for (std::size_t i = 0; i < count; ++i) {
            const Param& param = *params[i];
            const Variant& value = param.Value();
            unsigned char* data = buffer_.data() + slots_[i].offset;
            auto* null = reinterpret_cast<short*>(buffer_.data() + slots_[i].nullOffset);
            *null = value.IsNull() ? -1 : 0;
            if (value.IsNull()) continue;
            switch (slots_[i].type) {
            case SQL_BLOB: {
                const std::string bytes = param.IsBlob() ? value.AsString() : session.ToDatabase(value.AsString());
                auto* id = reinterpret_cast<ISC_QUAD*>(data);
                Status status;
                Released<Firebird::IBlob> blob{attachment->createBlob(&status, transaction, id, 0, nullptr)};
                constexpr std::size_t kSegment = 32768;
                for (std::size_t at = 0; at < bytes.size(); at += kSegment) {
                    const auto length = static_cast<unsigned>(std::min(kSegment, bytes.size() - at));
                    blob.ptr->putSegment(&status, length, bytes.data() + at);
                }
                blob.ptr->close(&status);
                blob.ptr = nullptr;  // close() released it
                break;
            }
            case SQL_VARYING: {
                const auto length = static_cast<unsigned short>(texts_[i].size());
                std::memcpy(data, &length, sizeof length);
                std::memcpy(data + sizeof length, texts_[i].data(), texts_[i].size());
                break;
            }
            case SQL_INT64: {
                const ISC_INT64 number = value.AsLargeInt();
                std::memcpy(data, &number, sizeof number);
                break;
            }
            case SQL_BOOLEAN: *data = value.AsBoolean() ? 1 : 0; break;
            case SQL_DOUBLE: {
                const double number = value.AsFloat();
                std::memcpy(data, &number, sizeof number);
                break;
            }
            case SQL_TIMESTAMP: {
                ISC_TIMESTAMP stamp;
                ToFirebird(value.AsDateTime(), stamp.timestamp_date, stamp.timestamp_time);
                std::memcpy(data, &stamp, sizeof stamp);
                break;
            }
            case SQL_TYPE_DATE:
            case SQL_TYPE_TIME: {
                ISC_DATE date;
                ISC_TIME time;
                ToFirebird(value.AsDateTime(), date, time);
                if (slots_[i].type == SQL_TYPE_DATE) std::memcpy(data, &date, sizeof date);
                else std::memcpy(data, &time, sizeof time);
                break;
            }
            default: break;
            }
        }
    }

    Firebird::IMessageMetadata* Metadata() const { return metadata_.ptr; }
    void* Buffer() { return buffer_.empty() ? nullptr : buffer_.data(); }

private:
    // The type and length a value takes in the message; type 0 for a null value, which
    // any slot holds (only its null flag is read). A laid-out slot knows where it lies.
    struct Slot {
        unsigned type = 0;
        unsigned length = 0;
        unsigned offset = 0;
        unsigned nullOffset = 0;
    };

    static Slot SlotFor(unsigned described, const Param& param, const Session& session, std::string& text) {
        const Variant& value = param.Value();
        if (value.IsNull()) return {};
        if (described == SQL_BLOB || param.IsBlob()) return {SQL_BLOB, sizeof(ISC_QUAD)};
        if (value.IsText()) {
            text = session.ToDatabase(value.AsString());
            return {SQL_VARYING, static_cast<unsigned>(std::max<std::size_t>(text.size(), 1))};
        }
        if (value.IsBoolean() && described == SQL_BOOLEAN) return {SQL_BOOLEAN, 1};
        if (value.IsInteger() || value.IsBoolean()) return {SQL_INT64, sizeof(ISC_INT64)};
        if (value.IsFloat()) return {SQL_DOUBLE, sizeof(double)};
        if (value.IsDateTime()) {
            if (described == SQL_TYPE_DATE || described == SQL_TYPE_TIME) return {described, sizeof(ISC_DATE)};
            return {SQL_TIMESTAMP, sizeof(ISC_TIMESTAMP)};
        }
        return {};
    }

    bool Fits(const std::vector<Slot>& wanted) const {
        if (slots_.empty()) return false;
        for (std::size_t i = 0; i < wanted.size(); ++i) {
            if (wanted[i].type == 0) continue;
            if (wanted[i].type != slots_[i].type || wanted[i].length > slots_[i].length) return false;
        }
        return true;
    }

    // A new layout for the wanted slots; a slot that keeps its type keeps at least its
    // room, so texts that grow and shrink settle on one layout.
    void Lay(std::vector<Slot> wanted, const Session& session) {
        Status status;
        Released<Firebird::IMetadataBuilder> builder{described_.ptr->getBuilder(&status)};
        for (unsigned i = 0; i < wanted.size(); ++i) {
            Slot& slot = wanted[i];
            if (!slots_.empty() && (slot.type == 0 || slot.type == slots_[i].type))
                slot = {slots_[i].type, std::max(slot.length, slots_[i].length)};
            if (slot.type == 0) continue;  // as described
            builder.ptr->setType(&status, i, slot.type);
            builder.ptr->setLength(&status, i, slot.length);
            if (slot.type != SQL_BLOB) builder.ptr->setScale(&status, i, 0);
            if (slot.type == SQL_VARYING) builder.ptr->setCharSet(&status, i, session.CharSetId());
        }
        Released<Firebird::IMessageMetadata> metadata{builder.ptr->getMetadata(&status)};
        for (unsigned i = 0; i < wanted.size(); ++i) {
            wanted[i].offset = metadata.ptr->getOffset(&status, i);
            wanted[i].nullOffset = metadata.ptr->getNullOffset(&status, i);
        }
        buffer_.assign(metadata.ptr->getMessageLength(&status), 0);
        std::swap(metadata_.ptr, metadata.ptr);
        slots_ = std::move(wanted);
    }

    Released<Firebird::IMessageMetadata> described_;
    std::vector<unsigned> describedTypes_;
    Released<Firebird::IMessageMetadata> metadata_;
    std::vector<Slot> slots_;
    std::vector<unsigned char> buffer_;
    // Kept from one run to the next only to spare their allocations.
    std::vector<Slot> wanted_;
    std::vector<std::string> texts_;
};

// Output message of a statement and the conversion of its rows into variants.
class OutputMessage {
public:
    OutputMessage(Firebird::IStatement* statement, const Session& session) : session_(session) {
        Status status;
        metadata_.ptr = statement->getOutputMetadata(&status);
        const unsigned count = metadata_.ptr->getCount(&status);
        buffer_.assign(metadata_.ptr->getMessageLength(&status), 0);
        for (unsigned i = 0; i < count; ++i) {
            Column column;
            column.type = metadata_.ptr->getType(&status, i) & ~1u;
            column.subType = metadata_.ptr->getSubType(&status, i);
            column.scale = metadata_.ptr->getScale(&status, i);
            column.charSet = metadata_.ptr->getCharSet(&status, i);
            column.length = metadata_.ptr->getLength(&status, i);
            column.offset = metadata_.ptr->getOffset(&status, i);
            column.nullOffset = metadata_.ptr->getNullOffset(&status, i);
            FieldDef def;
            def.name = session.FromDatabase(metadata_.ptr->getAlias(&status, i));
            def.required = !metadata_.ptr->isNullable(&status, i);
            def.type = FieldTypeOf(column);
            if (def.type == FieldType::String) def.size = static_cast<int>(column.length) / BytesPerChar(column.charSet);
            if (column.scale < 0) def.scale = -column.scale;
            def.exact = IsExactNumeric(column);
            defs_.push_back(std::move(def));
            columns_.push_back(column);
        }
    }

    bool Empty() const { return columns_.empty(); }
    Firebird::IMessageMetadata* Metadata() const { return metadata_.ptr; }
    void* Buffer() { return buffer_.data(); }
    const std::vector<FieldDef>& Defs() const { return defs_; }

    std::vector<Variant> Row(Firebird::IAttachment* attachment, Firebird::ITransaction* transaction) const {
        std::vector<Variant> row;
        row.reserve(columns_.size());
        for (const auto& column : columns_) row.push_back(Decode(column, attachment, transaction));
        return row;
    }

private:
    struct Column {
        unsigned type = 0, length = 0, offset = 0, nullOffset = 0, charSet = 0;
        int subType = 0, scale = 0;
    };

    static FieldType FieldTypeOf(const Column& column) {
        switch (column.type) {
        case SQL_TEXT:
        case SQL_VARYING: return FieldType::String;
        case SQL_SHORT: return column.scale < 0 ? FieldType::Float : FieldType::SmallInt;
        case SQL_LONG: return column.scale < 0 ? FieldType::Float : FieldType::Integer;
        case SQL_INT64: return column.scale < 0 ? FieldType::Float : FieldType::LargeInt;
        case SQL_FLOAT:
        case SQL_DOUBLE:
        case SQL_D_FLOAT: return FieldType::Float;
        case SQL_TIMESTAMP: return FieldType::DateTime;
        case SQL_TYPE_DATE: return FieldType::Date;
        case SQL_TYPE_TIME: return FieldType::Time;
        case SQL_BOOLEAN: return FieldType::Boolean;
        case SQL_BLOB: return column.subType == 1 ? FieldType::Memo : FieldType::Blob;
        default: return FieldType::Unknown;
        }
    }

    // NUMERIC and DECIMAL are stored as scaled integers; the sub-type names them even
    // when they have no decimal places.
    static bool IsExactNumeric(const Column& column) {
        const bool integer = column.type == SQL_SHORT || column.type == SQL_LONG || column.type == SQL_INT64;
        return integer && (column.scale < 0 || column.subType == 1 || column.subType == 2);
    }

    template <class T>
    T Read(const Column& column) const {
        T value;
        std::memcpy(&value, buffer_.data() + column.offset, sizeof value);
        return value;
    }

    Variant Integer(const Column& column, std::int64_t number) const {
        if (column.scale >= 0) return Variant(static_cast<long long>(number));
        return Variant(static_cast<double>(number) / std::pow(10.0, -column.scale));
    }

    Variant Text(const Column& column, std::string bytes) const {
        if (column.charSet == 1) return Variant(std::move(bytes));  // OCTETS
        return Variant(session_.FromDatabase(bytes));
    }

    Variant Decode(const Column& column, Firebird::IAttachment* attachment, Firebird::ITransaction* transaction) const {
        short null;
        std::memcpy(&null, buffer_.data() + column.nullOffset, sizeof null);
        if (null) return Variant();
        const char* data = reinterpret_cast<const char*>(buffer_.data() + column.offset);
        switch (column.type) {
        case SQL_TEXT: {
            std::string bytes(data, column.length);
            if (column.charSet != 1) bytes.erase(bytes.find_last_not_of(' ') + 1);
            return Text(column, std::move(bytes));
        }
        case SQL_VARYING: {
            unsigned short length;
            std::memcpy(&length, data, sizeof length);
            return Text(column, std::string(data + sizeof length, length));
        }
        case SQL_SHORT: return Integer(column, Read<ISC_SHORT>(column));
        case SQL_LONG: return Integer(column, Read<ISC_LONG>(column));
        case SQL_INT64: return Integer(column, Read<ISC_INT64>(column));
        case SQL_FLOAT: return Variant(static_cast<double>(Read<float>(column)));
        case SQL_DOUBLE:
        case SQL_D_FLOAT: return Variant(Read<double>(column));
        case SQL_TIMESTAMP: {
            const auto stamp = Read<ISC_TIMESTAMP>(column);
            return Variant(FromFirebird(stamp.timestamp_date, stamp.timestamp_time));
        }
        case SQL_TYPE_DATE: return Variant(FromFirebird(Read<ISC_DATE>(column), 0));
        case SQL_TYPE_TIME: return Variant(platform::TDateTime{Read<ISC_TIME>(column) / kTimeUnitsPerDay});
        case SQL_BOOLEAN: return Variant(*data != 0);
        case SQL_BLOB: {
            auto id = Read<ISC_QUAD>(column);
            std::string bytes = ReadBlob(attachment, transaction, id);
            return column.subType == 1 ? Text(column, std::move(bytes)) : Variant(std::move(bytes));
        }
        default: return Variant();
        }
    }

    static std::string ReadBlob(Firebird::IAttachment* attachment, Firebird::ITransaction* transaction, ISC_QUAD id) {
        Status status;
        Released<Firebird::IBlob> blob{attachment->openBlob(&status, transaction, &id, 0, nullptr)};
        std::string bytes;
        char chunk[32768];
        for (;;) {
            unsigned got = 0;
            const int result = blob.ptr->getSegment(&status, sizeof chunk, chunk, &got);
            if (result == Firebird::IStatus::RESULT_OK || result == Firebird::IStatus::RESULT_SEGMENT)
                bytes.append(chunk, got);
            else
                break;
        }
        blob.ptr->close(&status);
        blob.ptr = nullptr;
        return bytes;
    }

    const Session& session_;
    Released<Firebird::IMessageMetadata> metadata_;
    std::vector<unsigned char> buffer_;
    std::vector<Column> columns_;
    std::vector<FieldDef> defs_;
};

} // namespace


struct PreparedStatement::Engine {
    Engine(Firebird::IStatement* prepared, const Session& session)
        : statement{prepared}, input(prepared), output(prepared, session) {
        Status status;
        const unsigned type = prepared->getType(&status);
        selects = type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd;
        changesMetadata = type == isc_info_sql_stmt_ddl;
    }
    ~Engine() {
        try {
            Status status;
            statement.ptr->free(&status);
            statement.ptr = nullptr;  // free() released it
        } catch (const Firebird::FbException&) {
            // A connection that is gone cannot free it; the handle is only dropped.
        }
    }
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    Released<Firebird::IStatement> statement;
    InputMessage input;
    OutputMessage output;
    bool selects = false;
    bool changesMetadata = false;
};

PreparedStatement::PreparedStatement(Session& session, std::unique_ptr<Engine> engine)
    : session_(&session), engine_(std::move(engine)) {
    session.prepared_.push_back(this);
}

PreparedStatement::~PreparedStatement() {
    if (!session_) return;
    auto& alive = session_->prepared_;
    alive.erase(std::find(alive.begin(), alive.end(), this));
    Free();
}

int PreparedStatement::AffectedRecords() const {
    if (!engine_) return 0;
    return Guarded([&] {
        Status status;
        return static_cast<int>(engine_->statement.ptr->getAffectedRecords(&status));
    });
}

void PreparedStatement::Free() noexcept {
    session_ = nullptr;
    engine_.reset();
}

void Session::ReleaseStatementsBut(const PreparedStatement& kept) {
    std::erase_if(prepared_, [&](PreparedStatement* statement) {
        if (statement == &kept) return false;
        statement->Free();
        return true;
    });
}

std::unique_ptr<PreparedStatement> Session::Prepare(Firebird::ITransaction* transaction, const std::string& sql) {
    return Guarded([&] {
        Status status;
        const std::string text = ToDatabase(WithoutTerminator(sql));
        Released<Firebird::IStatement> prepared{attachment_->prepare(
            &status, transaction, static_cast<unsigned>(text.size()), text.c_str(), SQL_DIALECT_V6,
            Firebird::IStatement::PREPARE_PREFETCH_METADATA)};
        auto engine = std::make_unique<PreparedStatement::Engine>(prepared.ptr, *this);
        prepared.ptr = nullptr;  // the engine holds it now
        return std::unique_ptr<PreparedStatement>(new PreparedStatement(*this, std::move(engine)));
    });
}

StatementResult Session::Execute(PreparedStatement& prepared, Firebird::ITransaction* transaction,
                                 const std::vector<const Param*>& params, bool fetchRows, bool countAffected) {
    return Guarded([&] {
        Status status;
        PreparedStatement::Engine& engine = *prepared.engine_;
        Firebird::IStatement* statement = engine.statement.ptr;
        InputMessage& input = engine.input;
        OutputMessage& output = engine.output;
        if (engine.changesMetadata) ReleaseStatementsBut(prepared);
        input.Bind(attachment_, transaction, params, *this);
        StatementResult result;
        if (engine.selects) {
            Released<Firebird::IResultSet> cursor{statement->openCursor(
                &status, transaction, input.Metadata(), input.Buffer(), output.Metadata(), 0)};
            while (fetchRows && cursor.ptr->fetchNext(&status, output.Buffer()) == Firebird::IStatus::RESULT_OK)
                result.rows.push_back(output.Row(attachment_, transaction));
            cursor.ptr->close(&status);
            cursor.ptr = nullptr;
        } else {
            statement->execute(&status, transaction, input.Metadata(), input.Buffer(),
                               output.Empty() ? nullptr : output.Metadata(),
                               output.Empty() ? nullptr : output.Buffer());
            if (fetchRows && !output.Empty()) result.rows.push_back(output.Row(attachment_, transaction));
            if (countAffected) result.rowsAffected = static_cast<int>(statement->getAffectedRecords(&status));
        }
        if (fetchRows) result.defs = output.Defs();
        return result;
    });
}

// ---- Services: backup and restore ----

namespace {

// What one exchange with a running service brought back.
struct ServiceAnswer {
    std::string output;       // text lines or backup bytes
    bool pending = false;     // the service has more to tell, or is not ready yet
    unsigned stdinWanted = 0; // bytes of the backup the service asks for next
};

// One attachment to a service manager, detached at the end.
class ServiceManager {
public:
    ServiceManager(const std::string& server, const std::string& user, const std::string& password) {
        Guarded([&] {
            Status status;
            auto* util = Master()->getUtilInterface();
            Released<Firebird::IXpbBuilder> spb{
                util->getXpbBuilder(&status, Firebird::IXpbBuilder::SPB_ATTACH, nullptr, 0)};
            spb.ptr->insertString(&status, isc_spb_user_name, user.c_str());
            spb.ptr->insertString(&status, isc_spb_password, password.c_str());
            spb.ptr->insertTag(&status, isc_spb_utf8_filename);
            const std::string name = server.empty() ? "service_mgr" : server + ":service_mgr";
            Released<Firebird::IProvider> provider{Master()->getDispatcher()};
            service_ = provider.ptr->attachServiceManager(&status, name.c_str(), spb.ptr->getBufferLength(&status),
                                                          spb.ptr->getBuffer(&status));
        });
    }
    ~ServiceManager() {
        try {
            Status status;
            service_->detach(&status);
        } catch (const Firebird::FbException&) {
            service_->release();
        }
    }
    ServiceManager(const ServiceManager&) = delete;
    ServiceManager& operator=(const ServiceManager&) = delete;

    // Starts the action that `fill` writes into a start block.
    template <class Fill>
    void Start(Fill&& fill) {
        Guarded([&] {
            Status status;
            Released<Firebird::IXpbBuilder> spb{
                Master()->getUtilInterface()->getXpbBuilder(&status, Firebird::IXpbBuilder::SPB_START, nullptr, 0)};
            fill(spb.ptr, &status);
            service_->start(&status, spb.ptr->getBufferLength(&status), spb.ptr->getBuffer(&status));
        });
    }

    // Sends `send` (items, may be empty) and asks for `receive`; waits for the answer. An
    // error of the action itself comes back here, once it has ended.
    ServiceAnswer Query(const std::vector<unsigned char>& send, const std::vector<unsigned char>& receive) {
        return Guarded([&] {
            Status status;
            service_->query(&status, static_cast<unsigned>(send.size()), send.data(),
                            static_cast<unsigned>(receive.size()), receive.data(),
                            static_cast<unsigned>(buffer_.size()), buffer_.data());
            return Parse();
        });
    }

    // Waits for the action's end, its output read and dropped.
    void WaitForEnd() {
        while (true) {
            const ServiceAnswer answer = Query({}, {isc_info_svc_line});
            if (answer.output.empty() && !answer.pending) return;
        }
    }

private:
    ServiceAnswer Parse() const {
        ServiceAnswer answer;
        const unsigned char* p = buffer_.data();
        const unsigned char* const end = p + buffer_.size();
        while (p < end && *p != isc_info_end) {
            const unsigned char item = *p++;
            switch (item) {
            case isc_info_truncated:
            case isc_info_data_not_ready:
            case isc_info_svc_timeout:
                answer.pending = true;
                continue;
            case isc_info_svc_stdin:
                if (end - p < 4) throw DatabaseError("Malformed service answer");
                answer.stdinWanted = static_cast<unsigned>(isc_portable_integer(p, 4));
                p += 4;
                continue;
            case isc_info_svc_line:
            case isc_info_svc_to_eof: {
                if (end - p < 2) throw DatabaseError("Malformed service answer");
                const std::size_t length = p[0] | (p[1] << 8);  // unsigned: a chunk may pass 32 KiB
                p += 2;
                if (static_cast<std::size_t>(end - p) < length) throw DatabaseError("Malformed service answer");
                answer.output.append(reinterpret_cast<const char*>(p), length);
                p += length;
                if (length > 0) answer.pending = true;
                continue;
            }
            default:
                throw DatabaseError("Unexpected service answer item " + std::to_string(item));
            }
        }
        return answer;
    }

    Firebird::IService* service_ = nullptr;
    // A clumplet's length has two bytes.
    std::vector<unsigned char> buffer_ = std::vector<unsigned char>(65000);
};

// Backup bytes are sent in chunks of at most this size.
constexpr std::size_t kStdinChunk = 32768;

} // namespace

void ServiceBackup(const std::string& server, const std::string& path, const std::string& backupFile,
                   const std::string& user, const std::string& password) {
    ServiceManager manager(server, user, password);
    const bool streamed = !server.empty();
    manager.Start([&](Firebird::IXpbBuilder* spb, ThrowStatusWrapper* status) {
        spb->insertTag(status, isc_action_svc_backup);
        spb->insertString(status, isc_spb_dbname, path.c_str());
        // The embedded engine writes the file itself; a server sends its bytes back.
        spb->insertString(status, isc_spb_bkp_file, streamed ? "stdout" : backupFile.c_str());
    });
    if (!streamed) return manager.WaitForEnd();

    std::ofstream out(backupFile, std::ios::binary | std::ios::trunc);
    if (!out) throw DatabaseError("Cannot create the backup file " + backupFile);
    while (true) {
        const ServiceAnswer answer = manager.Query({}, {isc_info_svc_to_eof});
        out.write(answer.output.data(), static_cast<std::streamsize>(answer.output.size()));
        if (!out) throw DatabaseError("Cannot write the backup file " + backupFile);
        if (answer.output.empty() && !answer.pending) break;
    }
    out.close();
    if (!out) throw DatabaseError("Cannot write the backup file " + backupFile);
}

void ServiceRestore(const std::string& server, const std::string& path, const std::string& backupFile,
                    const std::string& user, const std::string& password) {
    // Always fed by us: reading a file itself, the engine takes a backup that ends early for
    // one of several volumes and asks the process's terminal for the next.
    std::ifstream in(backupFile, std::ios::binary);
    if (!in) throw DatabaseError("Cannot open the backup file " + backupFile);
    ServiceManager manager(server, user, password);
    manager.Start([&](Firebird::IXpbBuilder* spb, ThrowStatusWrapper* status) {
        spb->insertTag(status, isc_action_svc_restore);
        spb->insertString(status, isc_spb_bkp_file, "stdin");
        spb->insertString(status, isc_spb_dbname, path.c_str());
        spb->insertInt(status, isc_spb_options, isc_spb_res_create);
    });

    // The engine asks for the backup piece by piece; an empty piece is its end.
    unsigned wanted = 0;
    while (true) {
        std::vector<unsigned char> send;
        if (wanted > 0) {
            std::vector<char> chunk(std::min<std::size_t>(wanted, kStdinChunk));
            in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
            if (in.bad()) throw DatabaseError("Cannot read the backup file " + backupFile);
            const auto length = static_cast<std::size_t>(in.gcount());
            send = {isc_info_svc_line, static_cast<unsigned char>(length & 0xFF),
                    static_cast<unsigned char>(length >> 8)};
            send.insert(send.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(length));
        }
        const ServiceAnswer answer = manager.Query(send, {isc_info_svc_stdin, isc_info_svc_line});
        wanted = answer.stdinWanted;
        if (wanted == 0 && answer.output.empty() && !answer.pending) break;
    }
}

} // namespace db::detail
