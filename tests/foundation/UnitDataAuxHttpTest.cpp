#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

#include "DataAuxFixture.h"
#include "FakeRawHttp.h"
#include "SegredosDeTeste.h"
#include "TempFolder.h"
#include "TestCertificate.h"
#include "foundation/uAuxVCL.h"
#include "platform/Internet.h"
#include "platform/TlsTrust.h"

namespace {

// One request as the fake server saw it; `query` joins the parameters as name=value& with a
// trailing ampersand, so tests search it with find instead of comparing it whole.
struct Recebido {
    std::string method, path, body, userAgent, query;
};

// A web API on 127.0.0.1 that answers by path and keeps what it received.
class FakeApi {
public:
    // The server is injectable so the HTTPS test can pass an httplib::SSLServer; every route and
    // the recording work the same for either.
    explicit FakeApi(std::unique_ptr<httplib::Server> server = std::make_unique<httplib::Server>())
        : server_(std::move(server)) {
        // Runs on the server's worker threads, so recebidos_ is only touched under mutex_, the
        // same lock Recebidos takes to copy it.
        const auto registra = [this](const httplib::Request& req) {
            std::lock_guard lock(mutex_);
            std::string query;
            // httplib keeps parameters in a multimap, so they come out sorted by name, not in the
            // order of the address.
            for (const auto& [nome, valor] : req.params) query += nome + "=" + valor + "&";
            recebidos_.push_back({req.method, req.path, req.body, req.get_header_value("User-Agent"), query});
        };
        // Records before answering, so the error routes and the slow ones count as received too;
        // only requests that never reach the handler are missing from the record.
        const auto responde = [registra](const httplib::Request& req, httplib::Response& res) {
            registra(req);
            if (req.path == "/vazio") {
                res.status = 204;
            } else if (req.path == "/naoexiste") {
                res.status = 404;
                res.set_content("sem rota", "text/plain");
            } else if (req.path == "/erro") {
                res.status = 500;
                res.set_content("falhou", "text/plain");
            } else if (req.path == "/lento") {
                // A 1.5 s silence before any byte, longer than the 300 ms idle limit set in the
                // time-out test.
                std::this_thread::sleep_for(std::chrono::milliseconds(1500));
                res.set_content("tarde", "text/plain");
            } else if (req.path == "/gotejando") {
                // Eight bytes over two seconds: never a second without data.
                res.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
                    // 8 writes × 250 ms = 2 s in all, yet no gap exceeds 250 ms, well under the
                    // 1000 ms idle limit the test sets.
                    for (int i = 0; i < 8; ++i) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(250));
                        sink.write("x", 1);
                    }
                    sink.done();
                    return true;
                });
            } else if (req.path == "/grande") {
                // A 4096-byte body: with the status line and headers it exceeds a 4096-byte answer
                // limit but fits in 8192.
                res.set_content(std::string(4096, 'g'), "text/plain");
            } else if (req.path == "/eco") {
                // As some gateways do: the request comes back as a text inside the answer.
                res.set_content(nlohmann::json{{"eco", req.body}, {"de", req.get_param_value("de")}}.dump(),
                                "application/json");
            } else if (req.path == "/segredo") {
                // The answer carries an access_token member so the tests can check that answers,
                // not only requests, are masked in the journal.
                res.set_content(R"({"access_token": "TOKEN-DA-RESPOSTA", "ok": true})", "application/json");
            } else {
                // Echoes the verb, so the method test can tell which verb reached the server and
                // whether the caller kept the answer.
                res.set_content(R"({"result":"success","metodo":")" + req.method + "\"}", "application/json");
            }
        };
        server_->set_payload_max_length(16 * 1024 * 1024);  // WhatsApp files travel in the body
        // A single catch-all pattern for every verb leaves all routing to the if-chain in
        // responde.
        const std::string rotas = R"(/.*)";
        server_->Get(rotas, responde);
        server_->Post(rotas, responde);
        server_->Put(rotas, responde);
        server_->Patch(rotas, responde);
        server_->Delete(rotas, responde);
        server_->Options(rotas, responde);
        // bind_to_any_port picks a free port on loopback; the number is what Url and Porta report.
        port_ = server_->bind_to_any_port("127.0.0.1");
        // listen_after_bind blocks until stop(), hence its own thread; the destructor stops it and
        // then joins.
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        // Stopping a server that has not started its loop yet would leave the loop running.
        while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Order matters: join before stop would wait forever for a loop that never ends.
    ~FakeApi() {
        server_->stop();
        thread_.join();
    }

    // The scheme is a parameter so the same server can be addressed as https when it was built as
    // an SSLServer.
    std::string Url(const std::string& path, const std::string& scheme = "http") const {
        return scheme + "://127.0.0.1:" + std::to_string(port_) + path;
    }
    int Porta() const { return port_; }
    // Returns a copy taken under the lock, so the caller may inspect it while the server keeps
    // recording.
    std::vector<Recebido> Recebidos() const {
        std::lock_guard lock(mutex_);
        return recebidos_;
    }

private:
    std::unique_ptr<httplib::Server> server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<Recebido> recebidos_;
};

// A port on which nothing listens any more.
int PortaFechada() { return FakeApi().Porta(); }

// One API_REQUISICAO row joined with its body and answer rows; the optionals stay empty when the
// LEFT JOIN found no such row, so "no row" differs from "empty text".
struct Diario {
    int api = -1, metodo = -1;
    std::string url;
    std::optional<std::string> corpo;       // API_REQUISICAO_CORPO.TXT
    std::optional<std::string> codigo;      // API_REQUISICAO_RESPOSTA.CODIGO
    std::string resposta;
    std::optional<std::string> corpoResposta;
};

class RequisicaoTest : public DataAuxFixture {
protected:
    void SetUp() override {
        Prepara();
        cliente.Request.headers = {{"User-Agent", "BrelixTeste/1.0"}, {"Content-Type", "application/json"}};
        cliente.Request.connectTimeoutMs = 5000;
        cliente.Request.idleTimeoutMs = 5000;
    }

    // The body row's presence is judged by its key (TEM_CORPO), not by TXT, so a present row is
    // detected even if its text were null.
    std::optional<Diario> Linha(int id) {
        const auto query = Abre("SELECT r.API, r.METODO, r.URL, c.TXT, c.ID_APIREQUISICAO AS TEM_CORPO, s.CODIGO, s.RESPOSTA, "
                                "s.CORPOTXT FROM API_REQUISICAO r "
                                "LEFT JOIN API_REQUISICAO_CORPO c ON c.ID_APIREQUISICAO = r.ID_APIREQUISICAO "
                                "LEFT JOIN API_REQUISICAO_RESPOSTA s ON s.ID_APIREQUISICAO = r.ID_APIREQUISICAO "
                                "WHERE r.ID_APIREQUISICAO = " + std::to_string(id));
        // No request row with this id, e.g. id 0 after a journal insert that failed.
        if (query->IsEmpty()) return std::nullopt;
        Diario d;
        d.api = query->FieldByName("API").AsInteger();
        d.metodo = query->FieldByName("METODO").AsInteger();
        d.url = query->FieldByName("URL").AsString();
        if (!query->FieldByName("TEM_CORPO").IsNull()) d.corpo = query->FieldByName("TXT").AsString();
        if (!query->FieldByName("CODIGO").IsNull()) d.codigo = query->FieldByName("CODIGO").AsString();
        // Read without a null check, unlike the optional fields around it.
        d.resposta = query->FieldByName("RESPOSTA").AsString();
        if (!query->FieldByName("CORPOTXT").IsNull()) d.corpoResposta = query->FieldByName("CORPOTXT").AsString();
        return d;
    }

    // Counts every row of the table, not only those of the last request.
    int Contagem(const std::string& tabela) { return Conta("SELECT COUNT(*) FROM " + tabela); }

    // Shared by all requests of a test; its Request settings and its ResponseCode carry over from
    // call to call.
    TIdHTTP cliente;
    // Receives the answer body; tests preset it to see whether a call writes it at all.
    std::string resposta;
};

TEST_F(RequisicaoTest, EachOutcomeLeavesItsRowsAndLogLines) {
    FakeApi api;
    const std::string corpo = R"({"phone_number":"5561999990000","message_body":"Olá"})";
    struct Caso {
        std::string url;
        bool resultado;
        std::optional<std::string> codigo;
        std::string statusText;
        std::optional<std::string> corpoResposta;
        std::string linha;  // the outcome's log line
    };
    // Only the 2xx cases get a CODIGO and an answer row. So the loop ends with 5 request rows and
    // 2 answer rows, and the server sees 4 requests, since the closed port reaches no one.
    const Caso casos[] = {
        {api.Url("/ok"), true, "200", "HTTP/1.1 200 OK", R"({"result":"success","metodo":"POST"})",
         "-RequisicaoHTTP = OK;"},
        {api.Url("/vazio"), true, "204", "HTTP/1.1 204 No Content", std::nullopt, "-RequisicaoHTTP = OK;"},
        {api.Url("/naoexiste"), false, std::nullopt, "", std::nullopt, "=Erro: HTTP/1.1 404 Not Found;"},
        {api.Url("/erro"), false, std::nullopt, "", std::nullopt, "=Erro: HTTP/1.1 500 Internal Server Error;"},
        {"http://127.0.0.1:" + std::to_string(PortaFechada()) + "/ok", false, std::nullopt, "", std::nullopt,
         "=Erro: "},
    };
    for (const auto& c : casos) {
        // Marks the log so LogNovo returns only this case's lines.
        MarcaLog();
        resposta.clear();
        EXPECT_EQ(aux.RequisicaoHTTP(cliente, c.url, corpo, resposta, TAux::hmPost, TAux::apiWhatsappGW), c.resultado)
            << c.url;
        // A positive id even for failures: the journal row is written before transmission, as the
        // log order "Id. da requisição" then "Transmite" shows.
        const int id = aux.IdUltimaRequisicao();
        ASSERT_GT(id, 0) << c.url;
        const auto linha = Linha(id);
        ASSERT_TRUE(linha) << c.url;
        // The enums are stored as their integer values; the method test below compares METODO with
        // static_cast<int> of the enum.
        EXPECT_EQ(linha->api, 3);
        EXPECT_EQ(linha->metodo, 2);
        EXPECT_EQ(linha->url, c.url);
        EXPECT_EQ(linha->corpo, corpo) << c.url;
        EXPECT_EQ(linha->codigo, c.codigo) << c.url;
        EXPECT_EQ(linha->resposta, c.statusText) << c.url;
        EXPECT_EQ(linha->corpoResposta, c.corpoResposta) << c.url;
        if (c.resultado) {
            EXPECT_EQ(resposta, c.corpoResposta.value_or(""));
        }

        const std::string log = LogNovo();
        std::vector<std::string> linhas = {"RequisicaoHTTP:", "-URL = " + c.url + ";", "-Api = apiWhatsappGW;",
                                           "-Method = hmPost;", "-Prepara: Corpo da requisição;",
                                           "-Id. da requisição = " + std::to_string(id) + ";",
                                           "-Transmite: Requisição HTTP;", c.linha, "RequisicaoHTTP;"};
        // Inserted before the outcome line and the closing line (end() - 2); for /ok it reads
        // "-Retorno = 200 - HTTP/1.1 200 OK;".
        if (c.codigo) linhas.insert(linhas.end() - 2, "-Retorno = " + *c.codigo + " - " + c.statusText + ";");
        // Each search starts where the last one matched, so the lines must appear in this order,
        // not merely somewhere.
        size_t at = 0;
        for (const auto& esperada : linhas) {
            at = log.find(esperada, at);
            ASSERT_NE(at, std::string::npos) << esperada << "\n" << log;
        }
        EXPECT_EQ(log.find("=Requisição não processada;"), std::string::npos);
    }
    EXPECT_EQ(Contagem("API_REQUISICAO"), 5);
    EXPECT_EQ(Contagem("API_REQUISICAO_RESPOSTA"), 2);
    EXPECT_EQ(api.Recebidos().size(), 4u);
}

TEST_F(RequisicaoTest, EveryMethodGoesOutWithItsVerbAndOnlySomeCarryTheBodyOrTakeTheAnswer) {
    FakeApi api;
    struct Caso { TAux::THttpMethod metodo; const char* verbo; bool levaCorpo; bool trazResposta; };
    const Caso casos[] = {
        {TAux::hmHead, "HEAD", false, false},   {TAux::hmGet, "GET", false, true},
        {TAux::hmPost, "POST", true, true},     {TAux::hmOptions, "OPTIONS", false, false},
        {TAux::hmPut, "PUT", true, true},       {TAux::hmDelete, "DELETE", false, false},
        {TAux::hmPatch, "PATCH", true, true},
    };
    for (const auto& c : casos) {
        // A sentinel: HEAD, OPTIONS and DELETE must leave it untouched, while the other verbs
        // overwrite it with the answer.
        resposta = "anterior";
        ASSERT_TRUE(aux.RequisicaoHTTP(cliente, api.Url("/ok"), R"({"a":1})", resposta, c.metodo, TAux::apiBrelix))
            << c.verbo;
        const auto recebido = api.Recebidos().back();
        EXPECT_EQ(recebido.method, c.verbo);
        EXPECT_EQ(recebido.body, c.levaCorpo ? R"({"a":1})" : "") << c.verbo;
        EXPECT_EQ(recebido.userAgent, "BrelixTeste/1.0") << c.verbo;
        const std::string respondido = R"({"result":"success","metodo":")" + std::string(c.verbo) + "\"}";
        EXPECT_EQ(resposta, c.trazResposta ? respondido : "anterior") << c.verbo;
        const auto linha = Linha(aux.IdUltimaRequisicao());
        EXPECT_EQ(linha->metodo, static_cast<int>(c.metodo));
        // The journal holds what this request received, never the caller's earlier body.
        EXPECT_EQ(linha->corpoResposta, c.metodo == TAux::hmHead ? std::nullopt : std::optional(respondido))
            << c.verbo;
    }
}

// The successful GET first leaves ResponseCode at 200, so the later 0 shows that CONNECT resets it
// without sending anything. The server count staying the same confirms that nothing was sent.
TEST_F(RequisicaoTest, ConnectIsNeverSentAndFailsWhateverAnEarlierRequestWasAnswered) {
    FakeApi api;
    ASSERT_TRUE(aux.RequisicaoHTTP(cliente, api.Url("/ok"), "", resposta, TAux::hmGet, TAux::apiBrelix));
    const auto enviados = api.Recebidos().size();
    MarcaLog();
    EXPECT_FALSE(aux.RequisicaoHTTP(cliente, api.Url("/ok"), "", resposta, TAux::hmConnect, TAux::apiBrelix));
    const std::string log = LogNovo();
    EXPECT_NE(log.find("=Requisição não enviada; Método CONNECT não suportado;"), std::string::npos) << log;
    EXPECT_EQ(log.find("-RequisicaoHTTP = OK;"), std::string::npos) << log;
    EXPECT_EQ(cliente.ResponseCode, 0);
    const auto linha = Linha(aux.IdUltimaRequisicao());
    ASSERT_TRUE(linha);
    // The request row is still written, with METODO holding hmConnect's integer value.
    EXPECT_EQ(linha->metodo, 7);
    EXPECT_FALSE(linha->codigo);
    EXPECT_EQ(api.Recebidos().size(), enviados);
}

// A body of only blanks gets no body row. What is sent loses only the first CR LF: "  \r\n " goes
// out as three spaces.
TEST_F(RequisicaoTest, ABlankBodyHasNoBodyRowAndOnlyTheFirstLineBreakIsTakenFromWhatIsSent) {
    FakeApi api;
    ASSERT_TRUE(aux.RequisicaoHTTP(cliente, api.Url("/ok"), "  \r\n ", resposta, TAux::hmPost, TAux::apiBrelix));
    EXPECT_FALSE(Linha(aux.IdUltimaRequisicao())->corpo);
    EXPECT_EQ(api.Recebidos().back().body, "   ");

    const std::string corpo = "{\r\n\"a\": 1,\r\n\"b\": 2}";
    ASSERT_TRUE(aux.RequisicaoHTTP(cliente, api.Url("/ok"), corpo, resposta, TAux::hmPost, TAux::apiBrelix));
    // Only the first "\r\n" is removed from what is sent; the second stays, while the journal
    // keeps the body exactly as given.
    EXPECT_EQ(api.Recebidos().back().body, "{\"a\": 1,\r\n\"b\": 2}");
    EXPECT_EQ(Linha(aux.IdUltimaRequisicao())->corpo, corpo);
}

// Secrets named by key (apikey, senha, token, access_token) are masked as "***" in the journal's
// URL, body and answer. Other members such as phone_number and message_body are kept.
TEST_F(RequisicaoTest, SecretsAreSentUnchangedButMaskedInTheJournalAndTheLog) {
    FakeApi api;
    const std::string corpo =
        R"({"apikey": "CHAVE-SECRETA-123", "phone_number": "5561999990000", "senha":"S3nh@", "message_body": "oi"})";
    const std::string url = api.Url("/segredo") + "?token=TOKEN-DA-URL&id=7";
    ASSERT_TRUE(aux.RequisicaoHTTP(cliente, url, corpo, resposta, TAux::hmPost, TAux::apiWhatsappGW));

    const auto recebido = api.Recebidos().back();
    EXPECT_EQ(recebido.body, corpo);
    // The query string reaches the server unmasked; masking applies only to what is written down.
    EXPECT_NE(recebido.query.find("token=TOKEN-DA-URL"), std::string::npos);
    EXPECT_EQ(resposta, R"({"access_token": "TOKEN-DA-RESPOSTA", "ok": true})");

    const auto linha = Linha(aux.IdUltimaRequisicao());
    EXPECT_EQ(linha->corpo, R"({"apikey": "***", "phone_number": "5561999990000", "senha":"***", "message_body": "oi"})");
    EXPECT_EQ(linha->url, api.Url("/segredo") + "?token=***&id=7");
    EXPECT_EQ(linha->corpoResposta, R"({"access_token": "***", "ok": true})");
    // The whole log, not just the lines since a mark, must be free of every secret.
    const std::string log = install.LogText();
    for (const char* segredo : {"CHAVE-SECRETA-123", "S3nh@", "TOKEN-DA-URL", "TOKEN-DA-RESPOSTA"})
        EXPECT_EQ(log.find(segredo), std::string::npos) << segredo;
}

TEST_F(RequisicaoTest, NoSecretOfTheProgramReachesTheJournalWhateverCarriesIt) {
    GravaParametroIni("CREDENCIAIS", "ApiWebChave", "w3bK3y/Api");
    // Read as the program reads them: the database password and the web-API key here, the
    // others by their modules, which register what they read the same way.
    const std::string banco = SenhaBancoPadrao(), apiWeb = TDataAux::FWebKey();
    // These values include a quote, a backslash, spaces and slashes, so their JSON-escaped
    // spellings differ from the raw ones and each spelling must be masked.
    const std::string nuvem = RegistraSegredo("Nuv3m-S3nh@"), smtp = RegistraSegredo(R"(smtp"pass\word)"),
                      certificado = RegistraSegredo("c3rt 'pfx'"), gateway = RegistraSegredo("gw T0K3N/abc");
    ASSERT_EQ(banco, testsupport::kSenhaBanco);
    ASSERT_EQ(apiWeb, "w3bK3y/Api");

    // Names the masking by name does not know, a list, a free text, and a JSON text inside
    // a member, which the answer echoes inside a text once more.
    const std::string corpo =
        nlohmann::json{{"chave", apiWeb},
                       {"privateKey", certificado},
                       {"pwd", {smtp}},
                       {"texto", "a senha do banco é " + banco},
                       {"aninhado", nlohmann::json{{"nuvem", nuvem}, {"gw", gateway}}.dump()}}
            .dump();
    FakeApi api;
    const std::string url = api.Url("/eco") + "?de=gw%20T0K3N%2Fabc";
    ASSERT_TRUE(aux.RequisicaoHTTP(cliente, url, corpo, resposta, TAux::hmPost, TAux::apiWhatsappGW))
        << install.LogText();
    EXPECT_EQ(api.Recebidos().back().body, corpo);
    EXPECT_EQ(nlohmann::json::parse(resposta)["de"], gateway);

    const auto linha = Linha(aux.IdUltimaRequisicao());
    ASSERT_TRUE(linha && linha->corpo && linha->corpoResposta);
    // Every place a secret could be written: the journalled URL, body, status text and answer, and
    // the whole log.
    const std::string textos[] = {linha->url, *linha->corpo, linha->resposta, *linha->corpoResposta, install.LogText()};
    for (const std::string& segredo : {banco, apiWeb, nuvem, smtp, certificado, gateway}) {
        // umaVez is the secret as a JSON string literal; duasVezes encodes that literal again.
        // With the outer quotes stripped, smtp"pass\word becomes smtp\"pass\\word once and
        // \"smtp\\\"pass\\\\word\" twice.
        const std::string umaVez = nlohmann::json(segredo).dump(), duasVezes = nlohmann::json(umaVez).dump();
        for (const std::string& forma : {segredo, umaVez.substr(1, umaVez.size() - 2),
                                         duasVezes.substr(1, duasVezes.size() - 2), std::string("T0K3N")})
            for (const std::string& texto : textos) EXPECT_EQ(texto.find(forma), std::string::npos) << forma << " in " << texto;
    }
    // The masked texts keep their shape, down to the text inside the echoed text.
    const auto eco = nlohmann::json::parse(nlohmann::json::parse(*linha->corpoResposta)["eco"].get<std::string>());
    // The list member keeps its array shape with each element masked, and the nested JSON text
    // still parses with its member masked.
    EXPECT_EQ(eco["pwd"], nlohmann::json::array({"***"}));
    EXPECT_EQ(nlohmann::json::parse(eco["aninhado"].get<std::string>())["nuvem"], "***");
}

TEST_F(RequisicaoTest, NoSpellingOfAnySecretThatAPeerEchoesReachesTheLogOrTheJournal) {
    using testsupport::Segredo;
    // Read as the program reads them: the database password, the web-API key and the web
    // token here, the others by their modules, which register what they read the same way.
    GravaParametroIni("CREDENCIAIS", "SenhaBanco", Segredo("senha do banco"));
    GravaParametroIni("CREDENCIAIS", "ApiWebChave", Segredo("chave da API web"));
    // The token is placed in a PESSOA_REGISTRO row as a quoted SQL literal, so that
    // ApiWebTokenFromPessoa reads it from there.
    Executa({"INSERT INTO PESSOA_REGISTRO (ID_PESSOA, IDW_PESSOA) VALUES (1, " +
             QuotedStr(Segredo("token da API web")) + ")"});
    ASSERT_EQ(SenhaBancoPadrao(), Segredo("senha do banco"));
    ASSERT_EQ(TDataAux::FWebKey(), Segredo("chave da API web"));
    ASSERT_EQ(aux.ApiWebTokenFromPessoa(1), Segredo("token da API web"));
    for (const char* tipo : {"senha SMTP", "senha da nuvem", "senha do certificado", "token do gateway"})
        RegistraSegredo(Segredo(tipo));

    // The peer answers what it got, under a status line that holds every secret too.
    fakes::FakeRawHttp eco([](const std::string& corpo) {
        return fakes::RawHttpAnswer{testsupport::LinhaDeStatus(), corpo};
    });
    // The address carries each secret percent-encoded.
    std::string url = eco.Url("/eco?"), urlMascarada = url;
    // Parameters are numbered p1, p2, …, and urlMascarada is built in step, with each value
    // replaced by ***. Only the percent and form spellings are used, as only those belong in an
    // address.
    int parametro = 0;
    for (const auto& segredo : testsupport::SegredosDeTeste())
        for (const auto& grafia : testsupport::Grafias(segredo.valor)) {
            if (grafia.nome != "percentual" && grafia.nome != "percentual minúsculo" && grafia.nome != "formulário")
                continue;
            const std::string nome = "p" + std::to_string(++parametro);
            url += nome + "=" + grafia.texto + "&";
            urlMascarada += nome + "=***&";
        }
    // The first line break is taken off the body on the way; the secrets stay whole.
    const std::string corpo = "\r\n" + testsupport::TodasAsGrafias();
    MarcaLog();
    ASSERT_TRUE(aux.RequisicaoHTTP(cliente, url, corpo, resposta, TAux::hmPost, TAux::apiWhatsappGW)) << LogNovo();
    EXPECT_EQ(resposta, testsupport::TodasAsGrafias()) << "sent and received unchanged";

    const auto linha = Linha(aux.IdUltimaRequisicao());
    ASSERT_TRUE(linha && linha->corpo && linha->corpoResposta);
    EXPECT_EQ(linha->url, urlMascarada);
    EXPECT_EQ(*linha->corpo, "\r\n" + testsupport::TodasAsGrafiasMascaradas());
    EXPECT_EQ(linha->resposta, testsupport::LinhaDeStatusMascarada());
    EXPECT_EQ(*linha->corpoResposta, testsupport::TodasAsGrafiasMascaradas());
    EXPECT_NE(LogNovo().find("-Retorno = 200 - " + testsupport::LinhaDeStatusMascarada() + ";"), std::string::npos);
    // Concatenates every file in the log folder with the three journal tables, so Vazamentos
    // searches all of it at once.
    const std::string gravado =
        testsupport::TextoDaPasta(install.ExecFolder() / "Log") +
        TextoDasTabelas({"API_REQUISICAO", "API_REQUISICAO_CORPO", "API_REQUISICAO_RESPOSTA"});
    EXPECT_EQ(testsupport::Vazamentos(gravado), std::vector<std::string>{});
}

TEST_F(RequisicaoTest, AVeryLargeBodyIsJournalledWhole) {
    FakeApi api;
    // About 300 kB of body, far below the server's 16 MiB payload limit, so any cut would come
    // from the journal side.
    const std::string corpo = R"({"message_body": ")" + std::string(300000, 'A') + "\"}";
    ASSERT_TRUE(aux.RequisicaoHTTP(cliente, api.Url("/ok"), corpo, resposta, TAux::hmPost, TAux::apiWhatsappGW))
        << install.LogText();
    EXPECT_EQ(api.Recebidos().back().body.size(), corpo.size());
    EXPECT_EQ(Linha(aux.IdUltimaRequisicao())->corpo, corpo);
}

TEST_F(RequisicaoTest, AJournalRowThatCannotBeWrittenDoesNotStopTheRequest) {
    FakeApi api;
    // The request itself goes out; only the journal insert fails.
    const std::string url = api.Url("/ok") + "?p=" + std::string(2100, 'x');  // longer than the URL column
    EXPECT_TRUE(aux.RequisicaoHTTP(cliente, url, "{}", resposta, TAux::hmPost, TAux::apiBrelix));
    // 0 means no journal row was created for this request.
    EXPECT_EQ(aux.IdUltimaRequisicao(), 0);
    EXPECT_EQ(api.Recebidos().size(), 1u);
    // No partial row is left behind by the failed insert.
    EXPECT_EQ(Contagem("API_REQUISICAO"), 0);
}

TEST_F(RequisicaoTest, TheCallersTimeOutLimitsSilenceNotTheWholeTransfer) {
    FakeApi api;
    // The 1000 ms idle limit is four times the 250 ms gaps, so the two-second transfer completes.
    cliente.Request.idleTimeoutMs = 1000;
    // Two seconds in all, but a byte every quarter of a second.
    EXPECT_TRUE(aux.RequisicaoHTTP(cliente, api.Url("/gotejando"), "", resposta, TAux::hmGet, TAux::apiBrelix))
        << install.LogText();
    EXPECT_EQ(resposta, "xxxxxxxx");

    // A second and a half without a byte.
    cliente.Request.idleTimeoutMs = 300;
    MarcaLog();
    // /lento is silent for 1500 ms, five times the 300 ms idle limit.
    EXPECT_FALSE(aux.RequisicaoHTTP(cliente, api.Url("/lento"), "{}", resposta, TAux::hmPost, TAux::apiBrelix));
    EXPECT_NE(LogNovo().find("=Erro: Operation timed out: no data sent or received for 300 milliseconds;"),
              std::string::npos)
        << LogNovo();
    // Only the first request's answer row exists; the timed-out one adds none.
    EXPECT_EQ(Contagem("API_REQUISICAO_RESPOSTA"), 1);
}

TEST_F(RequisicaoTest, AnAnswerLargerThanTheLimitIsAnErrorAndIsNotJournalled) {
    FakeApi api;
    cliente.Request.maxResponseBytes = 4096;  // the status line and headers count too
    MarcaLog();
    EXPECT_FALSE(aux.RequisicaoHTTP(cliente, api.Url("/grande"), "", resposta, TAux::hmGet, TAux::apiBrelix));
    EXPECT_NE(LogNovo().find("=Erro: Resposta maior que o limite de 4096 bytes;"), std::string::npos) << LogNovo();
    // An answer over the limit leaves no answer row, hence no CODIGO.
    EXPECT_FALSE(Linha(aux.IdUltimaRequisicao())->codigo);
    EXPECT_EQ(resposta, "");

    // 8192 holds the 4096-byte body plus the status line and headers.
    cliente.Request.maxResponseBytes = 8192;
    EXPECT_TRUE(aux.RequisicaoHTTP(cliente, api.Url("/grande"), "", resposta, TAux::hmGet, TAux::apiBrelix));
    EXPECT_EQ(resposta.size(), 4096u);
}

// The server's test certificate is unknown to the default trust store, so the first request fails
// before any request reaches the handler.
TEST_F(RequisicaoTest, HttpsAddressesAreVerified) {
    testsupport::TempFolder pasta;
    const auto certificado = fakes::MakeTestCertificate(pasta.path());
    FakeApi api(std::make_unique<httplib::SSLServer>(certificado.certFile.c_str(), certificado.keyFile.c_str()));

    MarcaLog();
    EXPECT_FALSE(aux.RequisicaoHTTP(cliente, api.Url("/ok", "https"), "{}", resposta, TAux::hmPost, TAux::apiBrelix));
    EXPECT_NE(LogNovo().find("=Erro: "), std::string::npos);
    EXPECT_TRUE(api.Recebidos().empty());

    platform::SetCaBundleFile(certificado.certFile);
    const bool confiavel =
        aux.RequisicaoHTTP(cliente, api.Url("/ok", "https"), "{}", resposta, TAux::hmPost, TAux::apiBrelix);
    // Trust is reset before the expectations are checked, so a failed check cannot leave the
    // certificate trusted for later tests.
    platform::SetCaBundleFile({});
    EXPECT_TRUE(confiavel);
    EXPECT_EQ(api.Recebidos().size(), 1u);
    EXPECT_EQ(Linha(aux.IdUltimaRequisicao())->codigo, "200");
}

// InternetOK(false) reports the platform check as is. Storing "0", "2" or "não" in
// VerificaInternet makes InternetOK(true) succeed without the connection warning.
TEST_F(RequisicaoTest, TheInternetCheckCanBeSwitchedOff) {
    EXPECT_EQ(aux.InternetOK(false), platform::InternetConnected());
    EXPECT_EQ(aux.Parametro("VerificaInternet", 9).AsString(), "1");  // created with 1

    for (const char* desligado : {"0", "2", "não"}) {
        ASSERT_TRUE(aux.GravaParametro("VerificaInternet", desligado));
        MarcaLog();
        EXPECT_TRUE(aux.InternetOK(true)) << desligado;
        EXPECT_EQ(LogNovo().find("-Verifique a conexão de internet."), std::string::npos);
    }
}

} // namespace
