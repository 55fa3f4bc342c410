/*
 * Calls a named server event over HTTP. BuildEventRequest turns an event's declared parameters
 * into a multipart/form-data POST in which most parts hold one JSON object. SendEvent streams that
 * body through BodyReader, and ReadEventAnswer writes the returned values back into the same
 * EventParams. The body is kept as BodyPiece runs of text and raw blobs, so a blob's Base64 is
 * only made as the body goes out; BodySize must match exactly what Body and BodyReader emit.
 * Strings and blobs travel as Base64, date-times as Unix seconds, and names go upper-cased while
 * lookups by name ignore letter case.
 */
#include "maintenance/CloudEventCall.h"

#include "platform/Base64.h"
#include "platform/HttpClient.h"
#include "platform/Json.h"
#include "platform/TextCase.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <stdexcept>

namespace cloud {
namespace {

// Day 0 of TDateTime is 30 Dec 1899; the Unix epoch is day 25569.
constexpr double UnixEpochDay = 25569.0;
constexpr double SecondsPerDay = 86400.0;

using platform::AnsiUpperCase;

// Both sides go through AnsiUpperCase, so "Nome" and "NOME" match; this is used for parameter
// names and for "true".
bool SameText(std::string_view a, std::string_view b) { return AnsiUpperCase(a) == AnsiUpperCase(b); }

std::string_view DirectionName(Direction direction) {
    switch (direction) {
    case Direction::odIN: return "odIN";
    case Direction::odOUT: return "odOUT";
    case Direction::odINOUT: return "odINOUT";
    }
    // Reached only for a value outside the enumerators.
    return "odIN";
}

std::string_view ValueTypeName(ValueType type) {
    switch (type) {
    case ValueType::ovString: return "ovString";
    case ValueType::ovInteger: return "ovInteger";
    case ValueType::ovBoolean: return "ovBoolean";
    case ValueType::ovFloat: return "ovFloat";
    case ValueType::ovDateTime: return "ovDateTime";
    case ValueType::ovBlob: return "ovBlob";
    }
    return "ovString";
}

// Only these two types go as Base64 and carry "Encoded":"true".
bool TravelsEncoded(ValueType type) { return type == ValueType::ovString || type == ValueType::ovBlob; }

// Example: TDateTime 45000.5 gives (45000.5 - 25569) * 86400 = 1678881600. llround drops any
// fraction of a second.
long long UnixSeconds(platform::TDateTime dt) {
    return std::llround((dt.value - UnixEpochDay) * SecondsPerDay);
}

// The inverse of UnixSeconds. Example: 0 gives day 25569, which is 1 Jan 1970.
platform::TDateTime FromUnixSeconds(long long seconds) {
    return {static_cast<double>(seconds) / SecondsPerDay + UnixEpochDay};
}

// A quoted, escaped JSON string: ab becomes "ab", quotes included.
std::string JsonString(std::string_view text) { return nlohmann::json(std::string(text)).dump(); }

// The object's JSON up to its value: {"ObjectType":..., "Direction":..., "Encoded":...,
// "ValueType":..., "<name>":
std::string ObjectJsonHead(std::string_view objectType, std::string_view direction, bool encoded,
                           std::string_view valueType, std::string_view name) {
    // Encoded is written as the quoted text "true" or "false", not as a JSON boolean. Only the
    // name is escaped, because the other fields come from fixed texts. The value is appended raw
    // by callers, so it must already be JSON.
    std::string out = "{\"ObjectType\":\"";
    out.append(objectType).append("\", \"Direction\":\"").append(direction);
    out.append("\", \"Encoded\":\"").append(encoded ? "true" : "false");
    out.append("\", \"ValueType\":\"").append(valueType);
    out.append("\", ").append(JsonString(name)).append(":");
    return out;
}

std::string ObjectJson(std::string_view objectType, std::string_view direction, bool encoded,
                       std::string_view valueType, std::string_view name, std::string_view value) {
    return ObjectJsonHead(objectType, direction, encoded, valueType, name).append(value).append("}");
}

// A parameter's JSON up to its value.
std::string ParamJsonHead(const Param& param) {
    // Only strings and blobs carry an encoded value; a null keeps the parameter's own mark.
    const bool encoded = param.IsNull() || TravelsEncoded(param.Type());
    return ObjectJsonHead("toParam", DirectionName(param.Dir()), encoded, ValueTypeName(param.Type()),
                          AnsiUpperCase(param.Name()));
}

// A body built in pieces: texts run together, each blob a piece of its own.
class BodyBuilder {
public:
    void Append(std::string_view text) {
        // A new piece starts when there is none yet or the last one holds a blob. Body writes a
        // piece's text before its blob, so text that follows a blob must go into a later piece.
        if (pieces_.empty() || !pieces_.back().blob.empty()) pieces_.emplace_back();
        pieces_.back().text.append(text);
    }
    // A blob piece has no text of its own.
    void AppendBlob(std::string_view bytes) { pieces_.push_back({{}, bytes}); }
    std::vector<BodyPiece> Take() { return std::move(pieces_); }

private:
    std::vector<BodyPiece> pieces_;
};

void AppendPartHead(BodyBuilder& body, std::string_view boundary, std::string_view name, bool binary) {
    // Each part starts with "--" plus the boundary, and NewBoundary's own dashes come after those.
    std::string head = "--";
    head.append(boundary).append("\r\n");
    head.append("Content-Disposition: form-data; name=\"").append(name).append("\"\r\n");
    if (binary) {
        head.append("Content-Type: multipart/form-data; charset=\"utf-8\"\r\n");
        head.append("Content-Transfer-Encoding: binary\r\n\r\n");
    } else {
        head.append("Content-Type: text/plain\r\n");
        head.append("Content-Transfer-Encoding: quoted-printable\r\n\r\n");
    }
    body.Append(head);
}

// A text part, quoted-printable.
void AppendPart(BodyBuilder& body, std::string_view boundary, std::string_view name, std::string_view value) {
    AppendPartHead(body, boundary, name, false);
    // The trailing CR LF ends the part's value before the next boundary line.
    body.Append(QuotedPrintable(value));
    body.Append("\r\n");
}

// A blob parameter's part goes as it is, its Base64 taken from the parameter's bytes as
// the body goes out.
void AppendBlobPart(BodyBuilder& body, std::string_view boundary, const Param& param) {
    AppendPartHead(body, boundary, AnsiUpperCase(param.Name()), true);
    // A null blob sends the whole ParamJson with a null value. Otherwise the same JSON is split
    // around the bytes, which are streamed as Base64 between the quotes. Base64 needs no JSON
    // escaping, so the result equals what ParamJson would produce.
    if (param.IsNull()) {
        body.Append(ParamJson(param));
    } else {
        body.Append(ParamJsonHead(param) + "\"");
        body.AppendBlob(param.Bytes());
        body.Append("\"}");
    }
    body.Append("\r\n");
}


std::string Text(const nlohmann::json& value) {
    // A JSON string gives its text without quotes; anything else gives its dump, for example the
    // number 5 gives "5".
    return value.is_string() ? value.get<std::string>() : value.dump();
}

// "true" in any letter case or "1" counts as true; "yes" does not.
bool IsTrueText(std::string_view text) { return SameText(text, "true") || text == "1"; }

// Puts one answered parameter value into the declared parameter.
void ReadValue(Param& param, const nlohmann::json& value, bool encoded) {
    // A JSON null clears the parameter, whatever its type.
    if (value.is_null()) {
        param.Clear();
        return;
    }
    // Decoding runs only for strings and blobs, and it uses the Encoded flag of the item that
    // holds this value.
    const auto decoded = [&] {
        const std::string text = Text(value);
        return encoded ? platform::Base64Decode(text) : text;
    };
    switch (param.Type()) {
    case ValueType::ovString: param.SetString(decoded()); break;
    case ValueType::ovBlob: param.SetBlob(decoded()); break;
    case ValueType::ovInteger:
        // The value may be a JSON number or a digit text. Non-numeric text makes std::stoll raise,
        // and the exception leaves ReadEventAnswer.
        param.SetInteger(value.is_number() ? value.get<long long>() : std::stoll(Text(value)));
        break;
    case ValueType::ovBoolean:
        param.SetBoolean(value.is_boolean() ? value.get<bool>() : IsTrueText(Text(value)));
        break;
    case ValueType::ovFloat:
        param.SetFloat(value.is_number() ? value.get<double>() : std::stod(Text(value)));
        break;
    case ValueType::ovDateTime:
        // The value is Unix seconds, sent as a number or as text, the same form that ParamJson
        // sends.
        param.SetDateTime(FromUnixSeconds(value.is_number() ? value.get<long long>() : std::stoll(Text(value))));
        break;
    }
}

} // namespace

// The match is exact and case-sensitive and returns the first event found; an undeclared name
// raises std::out_of_range.
const EventDecl& EventGroup::Event(std::string_view eventName) const {
    for (const auto& event : events)
        if (event.name == eventName) return event;
    throw std::out_of_range("Evento não declarado: " + std::string(eventName));
}

// A null gives the empty text. Otherwise: a bool gives "True" or "False", a date-time its Unix
// seconds, and a double the JSON shortest form (0.5 gives "0.5").
std::string Param::AsString() const {
    if (!value_) return {};
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::string>) return v;
            else if constexpr (std::is_same_v<T, bool>) return v ? "True" : "False";
            else if constexpr (std::is_same_v<T, platform::TDateTime>) return std::to_string(UnixSeconds(v));
            else if constexpr (std::is_same_v<T, double>) return nlohmann::json(v).dump();
            else return std::to_string(v);
        },
        *value_);
}

// Only a value held as text has bytes; any other type, and null, gives an empty view.
std::string_view Param::Bytes() const {
    if (!value_) return {};
    if (const auto* v = std::get_if<std::string>(&*value_)) return *v;
    return {};
}

// A bool gives 1 or 0 and a double is truncated toward zero (2.9 gives 2). Any other value parses
// AsString, so a date-time gives its Unix seconds and non-numeric text raises from std::stoll.
long long Param::AsInteger() const {
    if (!value_) return 0;
    if (const auto* v = std::get_if<long long>(&*value_)) return *v;
    if (const auto* v = std::get_if<bool>(&*value_)) return *v ? 1 : 0;
    if (const auto* v = std::get_if<double>(&*value_)) return static_cast<long long>(*v);
    return std::stoll(AsString());
}

// A whole number counts as true when it is non-zero; anything else goes through IsTrueText on
// AsString.
bool Param::AsBoolean() const {
    if (!value_) return false;
    if (const auto* v = std::get_if<bool>(&*value_)) return *v;
    if (const auto* v = std::get_if<long long>(&*value_)) return *v != 0;
    return IsTrueText(AsString());
}

double Param::AsFloat() const {
    if (!value_) return 0.0;
    if (const auto* v = std::get_if<double>(&*value_)) return *v;
    if (const auto* v = std::get_if<long long>(&*value_)) return static_cast<double>(*v);
    return std::stod(AsString());
}

// Any value other than a date-time is read as Unix seconds through AsInteger.
platform::TDateTime Param::AsDateTime() const {
    if (!value_) return {};
    if (const auto* v = std::get_if<platform::TDateTime>(&*value_)) return *v;
    return FromUnixSeconds(AsInteger());
}

// Each declaration gets one Param, in declaration order; that order is the order of the parts in
// the body.
EventParams::EventParams(const EventDecl& event) : eventName_(event.name) {
    params_.reserve(event.params.size());
    for (const auto& decl : event.params) params_.emplace_back(decl);
}

// Returns the first parameter whose name matches ignoring case, or nullptr when none does.
Param* EventParams::Find(std::string_view name) {
    for (auto& param : params_)
        if (SameText(param.Name(), name)) return &param;
    return nullptr;
}

Param& EventParams::ByName(std::string_view name) {
    if (Param* param = Find(name)) return *param;
    throw std::out_of_range("Parâmetro não declarado: " + std::string(name));
}

const Param& EventParams::ByName(std::string_view name) const {
    // Reuses the non-const overload; Find only reads the parameters.
    return const_cast<EventParams&>(*this).ByName(name);
}

// Printable ASCII other than "=" stays as it is, and a space or tab stays unless it is the input's
// very last byte. Every other byte becomes =XX in upper-case hex. Examples: "a=b" gives "a=3Db"
// and "x " gives "x=20".
std::string QuotedPrintable(std::string_view bytes) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    constexpr size_t MaxLine = 76;  // including the "=" of a soft line break
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    size_t lineLength = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        const bool last = i + 1 == bytes.size();
        const bool plain = (c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !last);
        std::string token;
        if (plain) {
            token = static_cast<char>(c);
        } else {
            token = {'=', Hex[c >> 4], Hex[c & 0x0F]};
        }
        // A soft break goes before any token that would push the line past 75 characters, so a
        // line with its "=" holds at most 76 and an escape is never split. Example: at 74
        // characters, "=E9" would make 77, so the break comes first.
        if (lineLength + token.size() > MaxLine - 1) {
            out.append("=\r\n");
            lineLength = 0;
        }
        out.append(token);
        lineLength += token.size();
    }
    return out;
}

std::string ParamJson(const Param& param) {
    std::string value;
    if (param.IsNull()) {
        value = "null";
    } else {
        switch (param.Type()) {
        case ValueType::ovString:
        // The Base64 text is placed inside a JSON string.
        case ValueType::ovBlob: value = JsonString(platform::Base64Encode(param.Bytes())); break;
        case ValueType::ovInteger: value = std::to_string(param.AsInteger()); break;
        case ValueType::ovBoolean: value = param.AsBoolean() ? "true" : "false"; break;
        case ValueType::ovFloat: value = nlohmann::json(param.AsFloat()).dump(); break;
        // A date-time goes as a JSON string of Unix seconds, not as a number, and its Encoded mark
        // stays false.
        case ValueType::ovDateTime: value = JsonString(std::to_string(UnixSeconds(param.AsDateTime()))); break;
        }
    }
    return ParamJsonHead(param).append(value).append("}");
}

WireRequest BuildEventRequest(const Endpoint& endpoint, const EventGroup& group,
                              const EventParams& params, std::string_view boundary) {
    // The event name is Base64-encoded, then JSON-quoted. It is sent twice: once as the first
    // toObject part and once as the DWSERVEREVENTNAME toParam part.
    const std::string serverEvent = JsonString(platform::Base64Encode(group.serverEventName));
    BodyBuilder body;
    AppendPart(body, boundary, "dwservereventname",
               ObjectJson("toObject", "odINOUT", true, "ovString", "dwservereventname", serverEvent));
    for (const char* flag : {"datacompression", "dwassyncexec"}) AppendPart(body, boundary, flag, "false");
    AppendPart(body, boundary, "dwencodestrings", "true");
    for (const char* flag : {"binaryrequest", "dwusecript"}) AppendPart(body, boundary, flag, "false");
    // Parameters go in declaration order. Blobs become binary parts whose Base64 is streamed;
    // every other type becomes a quoted-printable part holding its ParamJson.
    for (const auto& param : params.All()) {
        if (param.Type() == ValueType::ovBlob) AppendBlobPart(body, boundary, param);
        else AppendPart(body, boundary, AnsiUpperCase(param.Name()), ParamJson(param));
    }
    AppendPart(body, boundary, "DWSERVEREVENTNAME",
               ObjectJson("toParam", "odIN", true, "ovString", "DWSERVEREVENTNAME", serverEvent));
    // The closing delimiter, "--boundary--", ends the body.
    body.Append("--" + std::string(boundary) + "--\r\n");

    WireRequest request;
    // The request goes over plain http, and the event name is appended to the path without
    // escaping.
    request.url = "http://" + endpoint.host + ":" + std::to_string(endpoint.port) + "/" + params.EventName();
    request.headers = {
        {"Content-Type", "multipart/form-data; boundary=" + std::string(boundary)},
        {"Content-Encoding", "multipart/form-data"},
        {"Accept", "application/json"},
        {"User-Agent", endpoint.userAgent},
        {"Authorization", "Basic " + platform::Base64Encode(endpoint.user + ":" + endpoint.password)},
    };
    request.pieces = body.Take();
    return request;
}

std::uint64_t WireRequest::BodySize() const {
    std::uint64_t size = 0;
    // This total is sent as the body's size, so it must equal what the reader emits. Example: a
    // 100000-byte blob counts as 133336 characters.
    for (const auto& piece : pieces) size += piece.text.size() + platform::Base64Size(piece.blob.size());
    return size;
}

std::string WireRequest::Body() const {
    std::string body;
    body.reserve(static_cast<std::size_t>(BodySize()));
    // Builds the whole body in memory, unlike BodyReader, which encodes blobs a step at a time.
    for (const auto& piece : pieces) body.append(piece.text).append(platform::Base64Encode(piece.blob));
    return body;
}

std::size_t BodyReader::Read(char* buffer, std::size_t size) {
    // A multiple of 3 bytes: each step's Base64 joins the next one's.
    constexpr std::size_t kPasso = 3 * 16 * 1024;
    std::size_t written = 0;
    while (written < size && piece_ < pieces_.size()) {
        const BodyPiece& piece = pieces_[piece_];
        const bool blob = !piece.blob.empty();
        // A new chunk is encoded only after the previous one has been copied out. Inside a blob,
        // offset_ counts source bytes; inside a text piece, it counts text bytes.
        if (blob && encodedAt_ == encoded_.size() && offset_ < piece.blob.size()) {
            encoded_ = platform::Base64Encode(piece.blob.substr(offset_, kPasso));
            encodedAt_ = 0;
            offset_ += kPasso;
        }
        const std::string_view pending =
            blob ? std::string_view(encoded_).substr(encodedAt_) : std::string_view(piece.text).substr(offset_);
        // When a piece is done, the reader moves to the next one with offset_ back at 0. The old
        // encoded_ is fully consumed, so the next blob starts a fresh chunk.
        if (pending.empty()) {
            ++piece_;
            offset_ = 0;
            continue;
        }
        // Copies as much as the buffer takes, and the rest waits for the next call. The result is
        // 0 only when every piece is out or size is 0.
        const std::size_t n = std::min(pending.size(), size - written);
        std::copy_n(pending.data(), n, buffer + written);
        written += n;
        (blob ? encodedAt_ : offset_) += n;
    }
    return written;
}

std::string NewBoundary() {
    // Dashes, then digits that change with every call, as the server's own client makes them.
    static std::mt19937_64 random(std::random_device{}());
    const auto ticks = std::chrono::system_clock::now().time_since_epoch().count();
    // Current clock ticks XOR a random number shifted right 16 bits, written in decimal after
    // eight dashes.
    return "--------" + std::to_string(static_cast<unsigned long long>(ticks) ^ (random() >> 16));
}

EventAnswer ReadEventAnswer(std::string_view body, EventParams& params) {
    // The error message quotes the first 200 bytes of the body.
    const auto inesperada = [body](const std::string& causa) {
        return std::runtime_error("Resposta do servidor em formato inesperado" + causa + ": " +
                                  std::string(body.substr(0, 200)));
    };
    nlohmann::json answer;
    try {
        answer = platform::ParseJson(body);
    } catch (const platform::JsonError& e) {
        throw inesperada(std::string(" (") + e.what() + ")");
    }
    // Only a RESULT array is required; PARAMS is optional.
    if (!answer.is_object() || !answer.contains("RESULT") || !answer["RESULT"].is_array()) throw inesperada("");

    if (const auto found = answer.find("PARAMS"); found != answer.end() && found->is_array()) {
        for (const auto& item : *found) {
            if (!item.is_object()) continue;
            // One Encoded flag per item applies to every value in that item.
            const bool encoded = IsTrueText(item.value("Encoded", std::string()));
            for (const auto& [key, value] : item.items()) {
                if (key == "ObjectType" || key == "Direction" || key == "Encoded" || key == "ValueType") continue;
                Param* param = params.Find(key);
                // Undeclared names are skipped, and odIN parameters are never overwritten. Values
                // are written before success is checked, so output parameters are filled even when
                // the event reports failure.
                if (param && param->Dir() != Direction::odIN) ReadValue(*param, value, encoded);
            }
        }
    }

    EventAnswer result;
    const auto& eventResult = answer["RESULT"];
    const nlohmann::json first = eventResult.empty() ? nlohmann::json() : eventResult.front();
    // Success requires the first RESULT element to be an object with MESSAGE "OK" and RESULT "OK",
    // as in {"RESULT":[{"MESSAGE":"OK","RESULT":"OK"}]}.
    result.success = first.is_object() && first.value("MESSAGE", nlohmann::json()) == "OK" &&
                     first.value("RESULT", nlohmann::json()) == "OK";
    // The error is the first element's text. An empty RESULT array gives "Resposta sem resultado
    // do evento".
    if (!result.success) result.error = first.is_null() ? "Resposta sem resultado do evento" : Text(first);
    return result;
}

CallOutcome SendEvent(const Endpoint& endpoint, const EventGroup& group, EventParams& params) {
    // Each call gets its own boundary.
    const WireRequest wire = BuildEventRequest(endpoint, group, params, NewBoundary());
    BodyReader reader(wire.pieces);
    platform::HttpRequest request;
    request.method = "POST";
    request.url = wire.url;
    request.headers = wire.headers;
    request.bodySize = wire.BodySize();
    // SendHttp pulls the body through the reader during the call; the reader and wire are locals
    // that stay alive until SendHttp returns.
    request.bodySource = [&reader](char* buffer, std::size_t size) { return reader.Read(buffer, size); };
    request.connectTimeoutMs = endpoint.connectTimeoutMs;
    request.idleTimeoutMs = endpoint.idleTimeoutMs;

    platform::HttpResponse response;
    try {
        response = platform::SendHttp(request);
    } catch (const platform::HttpTransportError& e) {
        // A transport failure returns sent as false, with the transport's message as the error.
        return {false, e.what()};
    }
    CallOutcome outcome;
    outcome.sent = true;
    // A status outside 2xx counts as sent. The error is the status line, or "HTTP 500" style text
    // when the status line is empty.
    if (response.status < 200 || response.status > 299) {
        outcome.error = response.statusLine.empty() ? "HTTP " + std::to_string(response.status) : response.statusLine;
        return outcome;
    }
    // Exceptions from ReadEventAnswer for a malformed answer are not caught here; they reach the
    // caller.
    const EventAnswer answer = ReadEventAnswer(response.body, params);
    outcome.error = answer.error;
    return outcome;
}

} // namespace cloud
