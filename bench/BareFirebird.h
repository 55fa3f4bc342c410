#pragma once
// The Firebird OO API used bare, with nothing of the service's own data-access layer:
// what the database floors are built from.
#include <firebird/Interface.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bare {

// A status for the API calls (failures throw Firebird::FbException).
class Status {
public:
    Status();
    ~Status();
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;
    Firebird::ThrowStatusWrapper* operator&() { return &wrapper_; }

private:
    Firebird::IStatus* raw_;
    Firebird::ThrowStatusWrapper wrapper_;
};

// Text of a failure, to report why a floor could not run.
std::string Describe(const Firebird::FbException& failure);

// An attachment with the parameters the service's connections use (UTF-8 file name,
// connect time-out, user, password, WIN1252 texts), through a provider held for the whole
// run; detached at the end of its scope.
class Attachment {
public:
    Attachment(const std::string& file, const std::string& user, const std::string& password);
    ~Attachment();
    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;
    Firebird::IAttachment* operator->() const { return attachment_; }
    Firebird::IAttachment* get() const { return attachment_; }

private:
    Firebird::IAttachment* attachment_;
};

// The transaction the service's statements run in: read committed, newest version, a lock
// waited for at most ten seconds.
Firebird::ITransaction* Begin(Firebird::IAttachment* attachment);

Firebird::IStatement* Prepare(Firebird::IAttachment* attachment, Firebird::ITransaction* transaction,
                              const std::string& sql);

// A message of the types given (SQL_LONG, SQL_VARYING with its length ...), laid out
// once by the engine.
class Message {
public:
    struct Field {
        unsigned type;
        unsigned length;
    };
    explicit Message(const std::vector<Field>& fields);
    ~Message();
    Message(const Message&) = delete;
    Message& operator=(const Message&) = delete;

    Firebird::IMessageMetadata* Metadata() const { return metadata_; }
    unsigned char* Data() { return buffer_.data(); }

    void SetLong(unsigned field, std::int32_t value);
    void SetText(unsigned field, std::string_view text);
    std::int32_t Long(unsigned field) const;
    std::string_view Text(unsigned field) const;
    ISC_QUAD Blob(unsigned field) const;  // a SQL_BLOB field's identifier

private:
    Firebird::IMessageMetadata* metadata_;
    std::vector<std::pair<unsigned, unsigned>> offsets_;  // data, null flag
    std::vector<unsigned char> buffer_;
};

// The whole contents of the blob `id`, read in the transaction it was fetched in.
std::string ReadBlob(Firebird::IAttachment* attachment, Firebird::ITransaction* transaction, ISC_QUAD id);

} // namespace bare
