#include "FakeCloud.h"

#include "platform/Base64.h"
#include "platform/Text.h"
#include "platform/TextCase.h"

#include <httplib.h>

#include <chrono>
#include <stdexcept>
#include <strings.h>

namespace fakes {
namespace {

using platform::AnsiLowerCase;
using platform::AnsiUpperCase;

// The size check keeps strncasecmp within text.
bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

struct Part {
    std::map<std::string, std::string> headers;  // lower-case names
    std::string content;                         // decoded per its transfer encoding
};

// Takes the text after "boundary=" (9 characters) up to the next ';' and strips one pair of
// quotes: `multipart/form-data; boundary="ab"; x=1` gives `ab`.
std::string BoundaryOf(const std::string& contentType) {
    const auto at = contentType.find("boundary=");
    if (at == std::string::npos) throw std::runtime_error("no boundary in Content-Type");
    std::string boundary = contentType.substr(at + 9);
    if (const auto end = boundary.find(';'); end != std::string::npos) boundary.resize(end);
    if (boundary.size() >= 2 && boundary.front() == '"') boundary = boundary.substr(1, boundary.size() - 2);
    return boundary;
}

// Needs a form-data disposition with name="…"; the 6 skipped is the length of `name="`, and the
// name runs to the next quote.
std::string NameOf(const std::string& disposition) {
    const auto at = disposition.find("name=\"");
    if (!StartsWithNoCase(disposition, "form-data") || at == std::string::npos)
        throw std::runtime_error("bad Content-Disposition: " + disposition);
    const auto end = disposition.find('"', at + 6);
    return disposition.substr(at + 6, end - at - 6);
}

// Expects `--B\r\n`, then headers, `\r\n\r\n`, content and `\r\n--B` for each part, and the body
// must end with `--\r\n` right after the last delimiter. Any other shape throws runtime_error,
// which Serve turns into a 400.
std::vector<std::pair<std::string, Part>> ParseMultipart(const std::string& body, const std::string& boundary) {
    const std::string delimiter = "--" + boundary;
    if (body.compare(0, delimiter.size() + 2, delimiter + "\r\n") != 0)
        throw std::runtime_error("body does not start with the boundary");
    std::vector<std::pair<std::string, Part>> parts;
    size_t position = delimiter.size() + 2;
    for (;;) {
        const auto headerEnd = body.find("\r\n\r\n", position);
        if (headerEnd == std::string::npos) throw std::runtime_error("part without header end");
        Part part;
        size_t line = position;
        // Each header line needs a colon; names are lower-cased and values trimmed, and a repeated
        // name keeps its last value.
        while (line < headerEnd) {
            auto lineEnd = body.find("\r\n", line);
            if (lineEnd > headerEnd) lineEnd = headerEnd;
            const std::string header = body.substr(line, lineEnd - line);
            const auto colon = header.find(':');
            if (colon == std::string::npos) throw std::runtime_error("bad part header: " + header);
            part.headers[AnsiLowerCase(header.substr(0, colon))] = std::string(platform::Trim(header.substr(colon + 1)));
            line = lineEnd + 2;
        }
        const auto contentStart = headerEnd + 4;
        // Content ends at the first CRLF followed by the delimiter; that CRLF belongs to the
        // delimiter, not to the content.
        const auto next = body.find("\r\n" + delimiter, contentStart);
        if (next == std::string::npos) throw std::runtime_error("part without closing boundary");
        const std::string raw = body.substr(contentStart, next - contentStart);
        // A part without this header gets an empty entry through operator[] and counts as binary.
        const std::string transfer = AnsiLowerCase(part.headers["content-transfer-encoding"]);
        if (transfer == "quoted-printable") part.content = QuotedPrintableDecode(raw);
        else if (transfer == "binary" || transfer.empty()) part.content = raw;
        else throw std::runtime_error("unknown transfer encoding: " + transfer);
        // A part without Content-Disposition gets an empty value here, which NameOf rejects.
        parts.emplace_back(NameOf(part.headers["content-disposition"]), std::move(part));

        // Skips the CRLF and the delimiter; what follows is either `--\r\n` at the very end of the
        // body or the CRLF before the next part's headers.
        position = next + 2 + delimiter.size();
        if (body.compare(position, 4, "--\r\n") == 0 && position + 4 == body.size()) break;
        if (body.compare(position, 2, "\r\n") != 0) throw std::runtime_error("bad text after a boundary");
        position += 2;
    }
    return parts;
}

// The server reads the five members of a parameter object by position.
CloudParam ReadParamJson(const std::string& name, const std::string& text, const std::string& objectType) {
    // ordered_json keeps the members in the order sent, which the positional checks need; the
    // members must be ObjectType, Direction, Encoded and ValueType, all strings, then the value
    // under the parameter's own name.
    const auto json = nlohmann::ordered_json::parse(text);
    if (!json.is_object() || json.size() != 5) throw std::runtime_error("parameter " + name + " is not a 5-member object");
    auto member = json.items().begin();
    // Each call checks the current key, moves on and returns the string, so the order of the calls
    // below is the order the members must arrive in.
    const auto expect = [&](const char* key) {
        if (member.key() != key) throw std::runtime_error("parameter " + name + ": member " + member.key() + " where " + key + " belongs");
        const auto value = member.value();
        ++member;
        if (!value.is_string()) throw std::runtime_error("parameter " + name + ": " + key + " is not a text");
        return value.get<std::string>();
    };
    if (expect("ObjectType") != objectType) throw std::runtime_error("parameter " + name + ": wrong ObjectType");
    CloudParam param;
    param.direction = expect("Direction");
    const std::string encoded = expect("Encoded");
    // Encoded arrives as the text "true" or "false", not as a JSON boolean.
    if (encoded != "true" && encoded != "false") throw std::runtime_error("parameter " + name + ": Encoded is " + encoded);
    param.encoded = encoded == "true";
    param.valueType = expect("ValueType");
    if (member.key() != name) throw std::runtime_error("parameter " + name + ": value member named " + member.key());
    // Carried over through dump and parse because the member is ordered_json while CloudParam
    // holds plain json.
    param.value = nlohmann::json::parse(member.value().dump());
    return param;
}

// Echoes the request's Direction and ValueType. A string goes out Base64 with Encoded "true" ("ok"
// for NOME gives "NOME":"b2s="), null is also flagged encoded, and other values are written as
// JSON with "false".
std::string AnswerParamJson(const std::string& name, const CloudParam& request, const nlohmann::json& value) {
    const bool isText = value.is_string();
    const bool encoded = isText || value.is_null();
    const std::string text = isText ? nlohmann::json(platform::Base64Encode(value.get<std::string>())).dump() : value.dump();
    return "{\"ObjectType\":\"toParam\", \"Direction\":\"" + request.direction + "\", \"Encoded\":\"" +
           (encoded ? "true" : "false") + "\", \"ValueType\":\"" + request.valueType + "\", \"" + name + "\":" + text + "}";
}

} // namespace

// Drops "=\r\n" soft breaks and turns each "=XX" into the byte given by its two hex digits, so
// "a=3Db" gives "a=b".
std::string QuotedPrintableDecode(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '=') {
            out.push_back(text[i]);
        } else if (text.compare(i + 1, 2, "\r\n") == 0) {
            i += 2;
        } else if (i + 2 < text.size()) {
            out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else {
            throw std::runtime_error("truncated quoted-printable escape");
        }
    }
    return out;
}

// Null gives empty text, and non-string values give their JSON text (5 gives "5"). A string is
// Base64-decoded only when it arrived encoded.
std::string CloudParam::Text() const {
    if (value.is_null()) return {};
    const std::string text = value.is_string() ? value.get<std::string>() : value.dump();
    return encoded && value.is_string() ? platform::Base64Decode(text) : text;
}

// Exact key lookup; a missing parameter throws out_of_range naming it.
const CloudParam& CloudCall::Param(const std::string& upperName) const {
    const auto found = params.find(upperName);
    if (found == params.end()) throw std::out_of_range("no parameter " + upperName + " in the call");
    return found->second;
}

FakeCloud::FakeCloud(std::string user, std::string password)
    : user_(std::move(user)), password_(std::move(password)), server_(std::make_unique<httplib::Server>()) {
    // The server must see each part's own headers (its transfer encoding above all), which
    // the library's form parser drops: the form is read whole here and parsed below.
    server_->set_pre_routing_handler([](const httplib::Request& request, httplib::Response&) {
        // The request is const inside this hook. Moving Content-Type to X-Form-Content-Type keeps
        // the library from parsing the form, and the Post handler reads it back under the new
        // name. Unhandled lets routing go on to that handler.
        auto& headers = const_cast<httplib::Request&>(request).headers;
        const auto found = headers.find("Content-Type");
        if (found != headers.end()) {
            headers.emplace("X-Form-Content-Type", found->second);
            headers.erase(found);
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // Every path goes to Serve, which takes the path after its leading '/' as the event name.
    server_->Post("/(.*)", [this](const httplib::Request& request, httplib::Response& response) {
        int status = 200;
        std::string answer;
        Serve(request.path, request.get_header_value("Authorization"), request.get_header_value("X-Form-Content-Type"),
              request.get_header_value("Content-Encoding"), request.get_header_value("Accept"),
              request.get_header_value("User-Agent"), request.body, status, answer);
        response.status = status;
        response.set_content(answer, "application/json");
    });
    // Any free port on loopback; tests reach it through Port().
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("fake cloud could not bind");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // A stop before the loop runs would be lost and the destructor would wait forever.
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeCloud::~FakeCloud() {
    // stop ends the listen loop, and join waits for the server thread before the members it uses
    // are destroyed.
    server_->stop();
    thread_.join();
}

void FakeCloud::On(const std::string& serverEventName, const std::string& event, Handler handler) {
    std::lock_guard lock(mutex_);
    // Registering the same pair again replaces the earlier handler.
    handlers_[serverEventName + "/" + event] = std::move(handler);
}

void FakeCloud::StoreBackupVolumes(std::function<bool(const CloudCall&)> accept) {
    On("TDataServerMethods.EventosArquivo", "EnviaBackupNuvemParticionado",
       [this, accept = std::move(accept)](const CloudCall& call) {
           // An empty accept takes every call. An accepted volume is stored as the decoded ARQUIVO
           // under the decoded NOME, and a repeated NOME overwrites it. RESULT answers the
           // boolean.
           const bool accepted = !accept || accept(call);
           if (accepted) {
               std::lock_guard lock(mutex_);
               volumes_[call.Param("NOME").Text()] = call.Param("ARQUIVO").Text();
           }
           return CloudAnswer().Set("RESULT", accepted);
       });
}

std::map<std::string, std::string> FakeCloud::BackupVolumes() const {
    // A copy made under the lock, so tests get a snapshot while the server thread may still add to
    // it.
    std::lock_guard lock(mutex_);
    return volumes_;
}

std::vector<CloudCall> FakeCloud::Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<std::string> FakeCloud::Errors() const {
    std::lock_guard lock(mutex_);
    return errors_;
}

void FakeCloud::Serve(const std::string& path, const std::string& authorization, const std::string& contentType,
                      const std::string& contentEncoding, const std::string& accept, const std::string& userAgent,
                      std::string body, int& status, std::string& answer) {
    // Must match "Basic " plus Base64 of "user:password" exactly; otherwise the answer is 401 with
    // an empty body and nothing is recorded.
    if (authorization != "Basic " + platform::Base64Encode(user_ + ":" + password_)) {
        status = 401;
        return;
    }
    CloudCall call;
    call.event = path.substr(1);
    call.contentType = contentType;
    call.contentEncoding = contentEncoding;
    call.accept = accept;
    call.userAgent = userAgent;
    call.body = std::move(body);
    Handler handler;
    try {
        // Any failure from here up to the handler lookup records its reason and the call as far as
        // it was read, and answers 400 without calling a handler.
        if (!StartsWithNoCase(contentType, "multipart/form-data")) throw std::runtime_error("not a multipart form");
        for (auto& [name, part] : ParseMultipart(call.body, BoundaryOf(contentType))) {
            call.partNames.push_back(name);
            // "dwservereventname" names the event group, all-upper-case names are parameters, and
            // any other part is kept as a raw flag.
            if (name == "dwservereventname") {
                const CloudParam param = ReadParamJson(name, part.content, "toObject");
                call.serverEventName = param.Text();
            } else if (name == AnsiUpperCase(name)) {
                call.params[name] = ReadParamJson(name, part.content, "toParam");
            } else {
                call.flags[name] = part.content;
            }
        }
        std::lock_guard lock(mutex_);
        const auto found = handlers_.find(call.serverEventName + "/" + call.event);
        if (found == handlers_.end()) throw std::runtime_error("no event " + call.serverEventName + "/" + call.event);
        // The handler is copied out so it runs after the lock is released; StoreBackupVolumes'
        // handler takes mutex_ itself, and std::mutex cannot be locked twice by one thread.
        handler = found->second;
    } catch (const std::exception& e) {
        std::lock_guard lock(mutex_);
        errors_.push_back(e.what());
        calls_.push_back(std::move(call));
        status = 400;
        return;
    }
    {
        std::lock_guard lock(mutex_);
        // The call is recorded before its handler runs.
        calls_.push_back(call);
    }

    const CloudAnswer reply = handler(call);
    status = reply.status;
    // rawBody replaces the whole answer form.
    if (reply.rawBody) {
        answer = *reply.rawBody;
        return;
    }
    std::string params;
    // Answers follow the order of the request's parts. Only parameters whose direction is not
    // "odIN" are answered, and those the reply sets no output for go back null.
    for (const auto& name : call.partNames) {
        const auto found = call.params.find(name);
        if (found == call.params.end() || name == "DWSERVEREVENTNAME" || found->second.direction == "odIN") continue;
        const auto output = reply.outputs.find(name);
        if (!params.empty()) params += ", ";
        params += AnswerParamJson(name, found->second, output == reply.outputs.end() ? nlohmann::json() : output->second);
    }
    // With the default eventResult the answer ends in "RESULT":[{"MESSAGE":"OK",  "RESULT":"OK"}].
    answer = "{\"PARAMS\":[" + params + "], \"RESULT\":[" + reply.eventResult + "]}";
}

} // namespace fakes
