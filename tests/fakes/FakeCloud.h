#pragma once
// The vendor's cloud on 127.0.0.1: an event server that reads a call the way the real
// server does (basic authentication, multipart form with quoted-printable parts, one
// JSON object per parameter read by member position, Base64 strings) and answers in the
// real server's form. Tests answer each event through a handler.
#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace httplib { class Server; }

namespace fakes {

struct CloudParam {
    std::string direction;   // "odIN", "odOUT", "odINOUT"
    std::string valueType;   // "ovString", ...
    bool encoded = false;
    nlohmann::json value;    // as sent (strings still Base64 when encoded)
    bool IsNull() const { return value.is_null(); }
    // The value as text, Base64-decoded when it travelled encoded.
    std::string Text() const;
};

struct CloudCall {
    std::string event;            // from the address
    std::string serverEventName;  // decoded from the dwservereventname part
    std::string contentType, contentEncoding, accept, userAgent;
    std::vector<std::string> partNames;           // in the order received
    std::map<std::string, std::string> flags;     // datacompression, dwassyncexec, ...
    std::map<std::string, CloudParam> params;     // by upper-case name
    std::string body;                             // raw request body

    const CloudParam& Param(const std::string& upperName) const;
};

// Output values for a call; parameters not given are answered null.
struct CloudAnswer {
    std::map<std::string, nlohmann::json> outputs;  // by upper-case name; strings in clear
    std::string eventResult = R"({"MESSAGE":"OK",  "RESULT":"OK"})";
    int status = 200;
    std::optional<std::string> rawBody;  // sent as is instead of the answer form

    CloudAnswer& Set(const std::string& upperName, nlohmann::json value) {
        outputs[upperName] = std::move(value);
        return *this;
    }
};

class FakeCloud {
public:
    using Handler = std::function<CloudAnswer(const CloudCall&)>;

    FakeCloud(std::string user, std::string password);
    ~FakeCloud();
    FakeCloud(const FakeCloud&) = delete;
    FakeCloud& operator=(const FakeCloud&) = delete;

    int Port() const { return port_; }
    // Answers `event` of the group published as `serverEventName`.
    void On(const std::string& serverEventName, const std::string& event, Handler handler);

    // Answers EventosArquivo.EnviaBackupNuvemParticionado as the cloud's backup store:
    // `accept` (every call when empty) gives the Result, and each accepted volume's bytes
    // are kept under its NOME.
    void StoreBackupVolumes(std::function<bool(const CloudCall&)> accept = {});
    std::map<std::string, std::string> BackupVolumes() const;

    std::vector<CloudCall> Calls() const;
    // Requests the server could not read (refused with 400), with the reason.
    std::vector<std::string> Errors() const;

private:
    void Serve(const std::string& path, const std::string& authorization, const std::string& contentType,
               const std::string& contentEncoding, const std::string& accept, const std::string& userAgent,
               std::string body, int& status, std::string& answer);

    std::string user_, password_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::map<std::string, Handler> handlers_;  // "<server event>/<event>"
    std::vector<CloudCall> calls_;
    std::vector<std::string> errors_;
    std::map<std::string, std::string> volumes_;  // by NOME
};

// Decodes quoted-printable text (soft line breaks removed, =XX resolved).
std::string QuotedPrintableDecode(const std::string& text);

} // namespace fakes
