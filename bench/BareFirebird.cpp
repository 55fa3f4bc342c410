#include "BareFirebird.h"

#include <ibase.h>

#include <cstring>

namespace bare {
namespace {

Firebird::IMaster* Master() {
    static Firebird::IMaster* master = Firebird::fb_get_master_interface();
    return master;
}

// Held for the whole run, so the engine stays loaded between attachments.
Firebird::IProvider* Provider() {
    static Firebird::IProvider* provider = Master()->getDispatcher();
    return provider;
}

} // namespace

Status::Status() : raw_(Master()->getStatus()), wrapper_(raw_) {}

Status::~Status() { raw_->dispose(); }

std::string Describe(const Firebird::FbException& failure) {
    char text[2048];
    Master()->getUtilInterface()->formatStatus(text, sizeof text, failure.getStatus());
    return text;
}

Attachment::Attachment(const std::string& file, const std::string& user, const std::string& password) {
    Status status;
    auto* dpb = Master()->getUtilInterface()->getXpbBuilder(&status, Firebird::IXpbBuilder::DPB, nullptr, 0);
    dpb->insertTag(&status, isc_dpb_utf8_filename);
    dpb->insertInt(&status, isc_dpb_connect_timeout, 15);
    dpb->insertString(&status, isc_dpb_user_name, user.c_str());
    dpb->insertString(&status, isc_dpb_password, password.c_str());
    dpb->insertString(&status, isc_dpb_lc_ctype, "WIN1252");
    attachment_ = Provider()->attachDatabase(&status, file.c_str(), dpb->getBufferLength(&status), dpb->getBuffer(&status));
    dpb->dispose();
}

Attachment::~Attachment() {
    try {
        Status status;
        attachment_->detach(&status);
    } catch (const Firebird::FbException&) {
        attachment_->release();
    }
}

Firebird::ITransaction* Begin(Firebird::IAttachment* attachment) {
    static const unsigned char tpb[] = {isc_tpb_version3, isc_tpb_write,        isc_tpb_read_committed, isc_tpb_rec_version,
                                        isc_tpb_wait,     isc_tpb_lock_timeout, 1,                      10};
    Status status;
    return attachment->startTransaction(&status, sizeof tpb, tpb);
}

Firebird::IStatement* Prepare(Firebird::IAttachment* attachment, Firebird::ITransaction* transaction,
                              const std::string& sql) {
    Status status;
    return attachment->prepare(&status, transaction, static_cast<unsigned>(sql.size()), sql.c_str(), SQL_DIALECT_V6,
                               Firebird::IStatement::PREPARE_PREFETCH_METADATA);
}

Message::Message(const std::vector<Field>& fields) {
    Status status;
    auto* builder = Master()->getMetadataBuilder(&status, static_cast<unsigned>(fields.size()));
    for (unsigned i = 0; i < fields.size(); ++i) {
        builder->setType(&status, i, fields[i].type);
        builder->setLength(&status, i, fields[i].length);
        if (fields[i].type == SQL_VARYING) builder->setCharSet(&status, i, 53);  // WIN1252
    }
    metadata_ = builder->getMetadata(&status);
    builder->release();
    for (unsigned i = 0; i < fields.size(); ++i)
        offsets_.emplace_back(metadata_->getOffset(&status, i), metadata_->getNullOffset(&status, i));
    buffer_.assign(metadata_->getMessageLength(&status), 0);
}

Message::~Message() { metadata_->release(); }

void Message::SetLong(unsigned field, std::int32_t value) {
    std::memcpy(buffer_.data() + offsets_[field].first, &value, sizeof value);
    std::memset(buffer_.data() + offsets_[field].second, 0, sizeof(short));
}

void Message::SetText(unsigned field, std::string_view text) {
    const auto length = static_cast<unsigned short>(text.size());
    unsigned char* data = buffer_.data() + offsets_[field].first;
    std::memcpy(data, &length, sizeof length);
    std::memcpy(data + sizeof length, text.data(), text.size());
    std::memset(buffer_.data() + offsets_[field].second, 0, sizeof(short));
}

std::int32_t Message::Long(unsigned field) const {
    std::int32_t value;
    std::memcpy(&value, buffer_.data() + offsets_[field].first, sizeof value);
    return value;
}

std::string_view Message::Text(unsigned field) const {
    const unsigned char* data = buffer_.data() + offsets_[field].first;
    unsigned short length;
    std::memcpy(&length, data, sizeof length);
    return {reinterpret_cast<const char*>(data + sizeof length), length};
}

ISC_QUAD Message::Blob(unsigned field) const {
    ISC_QUAD id;
    std::memcpy(&id, buffer_.data() + offsets_[field].first, sizeof id);
    return id;
}

std::string ReadBlob(Firebird::IAttachment* attachment, Firebird::ITransaction* transaction, ISC_QUAD id) {
    Status status;
    Firebird::IBlob* blob = attachment->openBlob(&status, transaction, &id, 0, nullptr);
    std::string contents;
    char segment[32768];
    unsigned length = 0;
    for (;;) {
        const int result = blob->getSegment(&status, sizeof segment, segment, &length);
        if (result != Firebird::IStatus::RESULT_OK && result != Firebird::IStatus::RESULT_SEGMENT) break;
        contents.append(segment, length);
    }
    blob->close(&status);
    return contents;
}

} // namespace bare
