#pragma once
// Server-event calls to the vendor's cloud, in the exact HTTP form its server expects:
// a multipart form of quoted-printable parts, one JSON object per parameter, strings in
// Base64, basic authentication; the answer carries the output parameters and the event
// result. See docs/cloud-events.md.
#include "platform/DateTime.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace cloud {

enum class Direction { odIN, odOUT, odINOUT };
enum class ValueType { ovString, ovInteger, ovBoolean, ovFloat, ovDateTime, ovBlob };

struct ParamDecl {
    std::string name;
    Direction direction = Direction::odIN;
    ValueType type = ValueType::ovString;
};

struct EventDecl {
    std::string name;
    std::vector<ParamDecl> params;  // in declaration order, the order they travel in
};

// A group of events published under one server event name ("TDataServerMethods.EventosOne").
struct EventGroup {
    std::string name;
    std::string serverEventName;
    std::vector<EventDecl> events;

    // Throws std::out_of_range for an event the group does not declare.
    const EventDecl& Event(std::string_view eventName) const;
};

// One typed parameter; null until a value is set. Blobs hold raw bytes, strings UTF-8.
class Param {
public:
    explicit Param(ParamDecl decl) : decl_(std::move(decl)) {}

    const std::string& Name() const { return decl_.name; }
    Direction Dir() const { return decl_.direction; }
    ValueType Type() const { return decl_.type; }
    bool IsNull() const { return !value_.has_value(); }

    void SetString(std::string value) { value_ = std::move(value); }
    void SetInteger(long long value) { value_ = value; }
    void SetBoolean(bool value) { value_ = value; }
    void SetFloat(double value) { value_ = value; }
    void SetDateTime(platform::TDateTime value) { value_ = value; }
    void SetBlob(std::string bytes) { value_ = std::move(bytes); }
    void Clear() { value_.reset(); }

    // Text form of any value: "True"/"False" for booleans, empty for null.
    std::string AsString() const;
    // The bytes of a string or blob value, without a copy; empty for any other value.
    std::string_view Bytes() const;
    long long AsInteger() const;
    bool AsBoolean() const;  // false for null
    double AsFloat() const;
    platform::TDateTime AsDateTime() const;

private:
    using Value = std::variant<std::string, long long, bool, double, platform::TDateTime>;
    ParamDecl decl_;
    std::optional<Value> value_;
};

// The parameters of one event call, created afresh from the event's declaration.
class EventParams {
public:
    explicit EventParams(const EventDecl& event);

    const std::string& EventName() const { return eventName_; }
    // By name, without regard to case; throws std::out_of_range for an undeclared name.
    Param& ByName(std::string_view name);
    const Param& ByName(std::string_view name) const;
    Param* Find(std::string_view name);  // nullptr for an undeclared name
    const std::vector<Param>& All() const { return params_; }

private:
    std::string eventName_;
    std::vector<Param> params_;
};

struct Endpoint {
    std::string host;
    int port = 0;
    std::string user;
    std::string password;
    long connectTimeoutMs = 3000;
    // A call fails when no byte moves either way for this long; a long list that keeps
    // flowing on a slow link is not cut off.
    long idleTimeoutMs = 60000;
    std::string userAgent;
};

// ---- Wire form ----

// Soft line breaks keep every line within 76 characters; "=" and every byte outside
// printable ASCII become "=XX"; a blank or tab before a line end is encoded too.
std::string QuotedPrintable(std::string_view bytes);

// {"ObjectType":"toParam", "Direction":..., "Encoded":..., "ValueType":..., "<NAME>":<value>}
std::string ParamJson(const Param& param);

// One piece of a request body: a text that goes as it is, or (blob not empty) the bytes
// of a blob parameter, which go as their Base64 (the parameter keeps them; nothing is
// copied).
struct BodyPiece {
    std::string text;
    std::string_view blob;
};

struct WireRequest {
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<BodyPiece> pieces;  // the body, in order

    std::uint64_t BodySize() const;
    // The whole body as one text.
    std::string Body() const;
};

// Hands a body out in the order it goes, a blob's Base64 made a step at a time, so a
// large file is never held twice.
class BodyReader {
public:
    explicit BodyReader(const std::vector<BodyPiece>& pieces) : pieces_(pieces) {}
    // Fills up to `size` bytes of `buffer`; 0 once the body is out.
    std::size_t Read(char* buffer, std::size_t size);

private:
    const std::vector<BodyPiece>& pieces_;
    std::size_t piece_ = 0;   // the piece being handed out
    std::size_t offset_ = 0;  // how far into it (bytes of the blob, not of its Base64)
    std::string encoded_;     // Base64 of the blob's current step, not yet handed out
    std::size_t encodedAt_ = 0;
};

WireRequest BuildEventRequest(const Endpoint& endpoint, const EventGroup& group,
                              const EventParams& params, std::string_view boundary);

// A fresh boundary in the form the server's own client uses.
std::string NewBoundary();

struct EventAnswer {
    bool success = false;
    std::string error;  // the event result's text when it is not the success result
};

// Reads the answer body: output parameters into `params`, and the event result.
// Throws std::runtime_error when the body is not the server's answer form.
EventAnswer ReadEventAnswer(std::string_view body, EventParams& params);

// ---- The call ----

struct CallOutcome {
    bool sent = false;   // false: refused connection, unknown host, time-out; nothing was answered
    std::string error;   // empty when the call succeeded; when not sent, the cause
};

// Sends the event synchronously, the body going out as it is made (params must outlive
// the call, which it does here). An answered call with a non-2xx status fails with the
// status line as its error text; a 2xx answer that is not the server's answer form, and
// an answer larger than the HTTP layer's limit, throw.
CallOutcome SendEvent(const Endpoint& endpoint, const EventGroup& group, EventParams& params);

} // namespace cloud
