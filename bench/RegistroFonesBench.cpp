// The registration of 100,000 phone rows (60,000 distinct numbers, the rest the same
// digits in another form) against the fake cloud, beside its floor measured in the same
// run: the sum of its three parts done bare, with nothing of our own layers:
//   - the database work on the Firebird OO API, statements prepared once: one SELECT of
//     (key, number), then one UPDATE by key per row, in one transaction, in the order the
//     registration writes them;
//   - the same log lines, written by a plain open(O_APPEND)/write/close loop;
//   - the same HTTP exchange with the same fake cloud, through plain libcurl.
// Our database part alone (the same statements through our data-access layer) is set
// against the database floor too.
//
// Every timed run starts on a table reset by one UPDATE and then read once, the engine's
// background collector left to finish: the reset's back versions are collected before
// the clock starts. Left to the engine, that collection lands inside whichever run comes
// next.
#include <curl/curl.h>
#include <ibase.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "BareFirebird.h"
#include "Comparison.h"
#include "PlainLog.h"
#include "FakeCloud.h"
#include "Conexoes.h"
#include "TestDatabase.h"
#include "foundation/uAux.h"
#include "foundation/uAuxVCL.h"
#include "maintenance/UnitDataClientBrelixDW.h"

namespace {

constexpr int kLinhas = 100000;
constexpr int kDistintos = 60000;
constexpr int kRodadas = 5;

const char* const kLeitura = "SELECT ID_PESFONE, NUMERO FROM PESSOA_FONES WHERE NUMERO IS NOT NULL";
const char* const kAtualizacao = "UPDATE PESSOA_FONES SET TIPOF = ? WHERE ID_PESFONE = ? AND NUMERO = ?";
const char* const kUsuario = "UsuarioBench";
const char* const kSenha = "SenhaBench";

// The cloud answers every number: WhatsApp for the even ones.
bool Whatsapp(std::string_view numero) { return (numero.back() - '0') % 2 == 0; }

fakes::CloudAnswer Responde(const fakes::CloudCall& call) {
    auto numeros = nlohmann::json::parse(call.Param("JSONDATA").Text());
    for (auto& elemento : numeros) elemento["whatsapp"] = Whatsapp(elemento["numero"].get<std::string>()) ? 1 : 0;
    return fakes::CloudAnswer().Set("JSONDATA", numeros.dump()).Set("RESULT", true);
}

using Fones = std::vector<std::pair<std::int32_t, std::string>>;  // key and number, as read

// The order the registration writes in: by the digits of the number (the order of the
// request, which the answer keeps), the rows of one number in the order read.
void NaOrdemDoRegistro(Fones& fones) {
    const auto digitos = [](const std::string& numero) {
        std::string so;
        for (const char c : numero)
            if (c >= '0' && c <= '9') so += c;
        return so;
    };
    std::vector<std::pair<std::string, std::size_t>> chaves;
    for (std::size_t i = 0; i < fones.size(); ++i) chaves.emplace_back(digitos(fones[i].second), i);
    std::sort(chaves.begin(), chaves.end());
    Fones ordenados;
    for (const auto& [chave, i] : chaves) ordenados.push_back(std::move(fones[i]));
    fones = std::move(ordenados);
}

// ---- the floors ----

void BancoDireto(const bare::Attachment& base) {
    bare::Status status;
    bare::Message linha({{SQL_LONG, 4}, {SQL_VARYING, 30}});
    Fones fones;
    fones.reserve(kLinhas);
    auto* transacao = bare::Begin(base.get());
    auto* leitura = bare::Prepare(base.get(), transacao, kLeitura);
    auto* cursor = leitura->openCursor(&status, transacao, nullptr, nullptr, linha.Metadata(), 0);
    while (cursor->fetchNext(&status, linha.Data()) == Firebird::IStatus::RESULT_OK)
        fones.emplace_back(linha.Long(0), linha.Text(1));
    cursor->close(&status);
    leitura->free(&status);
    transacao->commit(&status);
    NaOrdemDoRegistro(fones);

    bare::Message valores({{SQL_LONG, 4}, {SQL_LONG, 4}, {SQL_VARYING, 30}});
    transacao = bare::Begin(base.get());
    auto* atualizacao = bare::Prepare(base.get(), transacao, kAtualizacao);
    for (const auto& [id, numero] : fones) {
        valores.SetLong(0, Whatsapp(numero) ? TAux::fontipWhatsapp : TAux::fontipOutro);
        valores.SetLong(1, id);
        valores.SetText(2, numero);
        atualizacao->execute(&status, transacao, valores.Metadata(), valores.Data(), nullptr, nullptr);
    }
    atualizacao->free(&status);
    transacao->commit(&status);
}

std::size_t Guarda(char* dados, std::size_t tamanho, std::size_t quantos, void* destino) {
    static_cast<std::string*>(destino)->append(dados, tamanho * quantos);
    return tamanho * quantos;
}

void HttpDireto(int porta, const fakes::CloudCall& chamada) {
    CURL* curl = curl_easy_init();
    curl_slist* cabecalhos = nullptr;
    for (const std::string& cabecalho : {"Content-Type: " + chamada.contentType,
                                         "Content-Encoding: " + chamada.contentEncoding, "Accept: " + chamada.accept,
                                         std::string("Expect:")})
        cabecalhos = curl_slist_append(cabecalhos, cabecalho.c_str());
    const std::string url = "http://127.0.0.1:" + std::to_string(porta) + "/" + chamada.event;
    const std::string login = std::string(kUsuario) + ":" + kSenha;
    std::string resposta;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, cabecalhos);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, chamada.userAgent.c_str());
    curl_easy_setopt(curl, CURLOPT_USERPWD, login.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, chamada.body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(chamada.body.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Guarda);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &resposta);
    long codigo = 0;
    if (curl_easy_perform(curl) != CURLE_OK) std::abort();
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &codigo);
    curl_slist_free_all(cabecalhos);
    curl_easy_cleanup(curl);
    if (codigo != 200 || resposta.size() < kDistintos) std::abort();
}

// The engine's background garbage collector (a system attachment) at rest: what the read
// after a reset left to it is collected before the clock starts, not inside the timed run.
void EsperaColetor(db::SQLConnection& conexao) {
    db::SQLQuery coletor(nullptr, "qryColetor");
    coletor.SetConnection(&conexao);
    coletor.SetSQL("SELECT SUM(R.MON$RECORD_PURGES + R.MON$RECORD_EXPUNGES + R.MON$RECORD_BACKOUTS) "
                   "FROM MON$ATTACHMENTS A JOIN MON$RECORD_STATS R ON R.MON$STAT_ID = A.MON$STAT_ID "
                   "WHERE A.MON$SYSTEM_FLAG = 1");
    long long antes = -1;
    for (int vez = 0; vez < 120; ++vez) {
        coletor.Close();
        coletor.Open();
        const long long coletados = coletor.Fields(0).AsLargeInt();
        if (coletados == antes) return;
        antes = coletados;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
}

double Mediana(std::vector<double> valores) {
    std::sort(valores.begin(), valores.end());
    return valores[valores.size() / 2];
}

} // namespace

int main() {
    testsupport::TestInstallation instalacao;
    fakes::FakeCloud nuvem(kUsuario, kSenha);
    nuvem.On("TDataServerMethods.EventosOne", "PostTelefone", Responde);
    GravaParametroIni("NUVEM", "Host", "127.0.0.1");
    GravaParametroIni("NUVEM", "Porta", std::to_string(nuvem.Port()));
    GravaParametroIni("CREDENCIAIS", "NuvemUsuario", kUsuario);
    GravaParametroIni("CREDENCIAIS", "NuvemSenha", kSenha);

    testsupport::Conexoes conexoes;
    auto& [fd, fdXml, dbx, dbxXml] = conexoes;

    db::SQLQuery query(nullptr, "qryBench");
    query.SetConnection(&dbx);
    const auto executa = [&](const std::string& sql) {
        query.SetSQL(sql);
        query.ExecSQL();
    };
    executa("INSERT INTO PESSOAS (ID_PESSOA, XNOME, CNPJCPF) VALUES (1, 'Empresa', '12345678000195')");
    // Numbers 119xxxxxxxx; past the distinct ones, the same digits as "(11) 9xxxx-xxxx".
    executa("EXECUTE BLOCK AS DECLARE I INTEGER = 0; DECLARE D VARCHAR(8); BEGIN WHILE (I < " + std::to_string(kLinhas) +
            ") DO BEGIN D = LPAD(MOD(I, " + std::to_string(kDistintos) + "), 8, '0'); "
            "INSERT INTO PESSOA_FONES (ID_PESFONE, ID_PESSOA, NUMERO, TIPOF) VALUES (:I + 1, 1, "
            "IIF(:I < " + std::to_string(kDistintos) + ", '119' || :D, "
            "'(11) 9' || SUBSTRING(:D FROM 1 FOR 4) || '-' || SUBSTRING(:D FROM 5 FOR 4)), 0); I = I + 1; END END");
    const auto reinicia = [&] {
        executa("UPDATE PESSOA_FONES SET TIPOF = 0");
        db::SQLQuery leitura(nullptr, "qryLeitura");
        leitura.SetConnection(&dbx);
        leitura.SetSQL("SELECT COUNT(*) FROM PESSOA_FONES");
        leitura.Open();
        EsperaColetor(dbx);
    };

    bench::Rounds registro, banco;
    std::vector<double> bancoDireto, logDireto, httpDireto;
    std::size_t linhasDeLog = 0;
    try {
        const bare::Attachment base(instalacao.Database("DADOS").string(), "SYSDBA", testsupport::kSenhaBanco);
        const std::string arquivoDireto = (instalacao.ExecFolder() / "Log" / "direto.log").string();
        for (int rodada = 0; rodada < kRodadas; ++rodada) {
            reinicia();
            TDataClientBrelixDW cliente;
            cliente.PreparaModulo(&fd, &fdXml, &dbx, &dbxXml);
            bool ok = false;
            const auto linhas = bench::LinhasNovas(instalacao.LogFile(), [&] {
                registro.ours.push_back(bench::Seconds([&] { ok = cliente.OnePostTelefone(); }));
            });
            if (!ok) {
                std::fprintf(stderr, "registration failed, see %s\n", instalacao.LogFile().c_str());
                return 1;
            }
            linhasDeLog = linhas.size();

            reinicia();
            banco.ours.push_back(bench::Seconds([&] {
                db::SQLQuery leitura(nullptr, "qryLeitura");
                leitura.SetConnection(&dbx);
                leitura.SetSQL(kLeitura);
                leitura.Open();
                db::SQLQuery atualiza(nullptr, "qryAtualiza");
                atualiza.SetConnection(&dbx);
                atualiza.SetSQL("UPDATE PESSOA_FONES SET TIPOF = :TIPOF WHERE ID_PESFONE = :ID_PESFONE AND NUMERO = :NUMERO");
                Fones fones;
                fones.reserve(kLinhas);
                db::Field& id = leitura.FieldByName("ID_PESFONE");
                db::Field& numero = leitura.FieldByName("NUMERO");
                for (; !leitura.Eof(); leitura.Next()) fones.emplace_back(id.AsInteger(), numero.AsString());
                NaOrdemDoRegistro(fones);
                dbx.StartTransaction();
                for (const auto& [chave, texto] : fones) {
                    atualiza.ParamByName("TIPOF").SetAsInteger(Whatsapp(texto) ? TAux::fontipWhatsapp : TAux::fontipOutro);
                    atualiza.ParamByName("ID_PESFONE").SetAsInteger(chave);
                    atualiza.ParamByName("NUMERO").SetAsString(texto);
                    atualiza.ExecSQL();
                }
                dbx.Commit();
            }));

            reinicia();
            bancoDireto.push_back(bench::Seconds([&] { BancoDireto(base); }));
            logDireto.push_back(bench::Seconds([&] { bench::EscreveLinhas(arquivoDireto, linhas); }));
            const fakes::CloudCall chamada = nuvem.Calls().back();
            httpDireto.push_back(bench::Seconds([&] { HttpDireto(nuvem.Port(), chamada); }));
            registro.floor.push_back(bancoDireto.back() + logDireto.back() + httpDireto.back());
            banco.floor.push_back(bancoDireto.back());
            std::printf("round %d: registration %.2f s, our database part %.2f s; floors: database %.2f s, log %.3f s, "
                        "HTTP %.3f s\n",
                        rodada + 1, registro.ours.back(), banco.ours.back(), bancoDireto.back(), logDireto.back(),
                        httpDireto.back());
            std::fflush(stdout);
        }
    } catch (const Firebird::FbException& falha) {
        std::fprintf(stderr, "floor failed: %s\n", bare::Describe(falha).c_str());
        return 1;
    }

    std::printf("rows %d, distinct numbers %d, log lines %zu\n", kLinhas, kDistintos, linhasDeLog);
    std::printf("floors (medians): database %.3f s, log lines %.3f s, HTTP exchange %.3f s\n", Mediana(bancoDireto),
                Mediana(logDireto), Mediana(httpDireto));
    bench::PrintTimes("registration (OnePostTelefone) against the sum of the floors", registro, 1, "s");
    bench::PrintTimes("database part alone against the database floor", banco, 1, "s");
    return 0;
}
