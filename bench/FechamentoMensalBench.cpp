// A month of 20,000 NFC-e (19,000 authorised, 500 cancelled, 500 voided, each with its
// XML in the archive) through the monthly closing's NFC-e part, beside the floor measured
// in the same rounds without our layers: on bare attachments, in one transaction per
// database, one SELECT of the month's NFC-e with their archive keys and one prepared
// SELECT of each archived file, the files written with plain streams, the four folders
// zipped by the same zip and each zip tested by unzip, and the lines the closing logs
// written by a plain open/write/close per line.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "BareFirebird.h"
#include "Comparison.h"
#include "PlainLog.h"
#include "Conexoes.h"
#include "NotaTeste.h"
#include "TestDatabase.h"
#include "fiscal/UnitDataSuporte.h"
#include "foundation/uAuxVCL.h"

namespace {

namespace fs = std::filesystem;

constexpr int kNotas = 20000;
constexpr int kCanceladas = 500;  // and as many voided
// BENCH_RODADAS=1 for one round (under a profiler).
const int kRodadas = std::getenv("BENCH_RODADAS") ? std::atoi(std::getenv("BENCH_RODADAS")) : 5;

// NFC-e n: authorised, or from the end of the month on cancelled, then voided.
int Situacao(int n) { return n > kNotas - 2 * kCanceladas ? (n > kNotas - kCanceladas ? 102 : 101) : 100; }

std::uintmax_t Bytes(const fs::path& pasta) {
    std::uintmax_t total = 0;
    for (const auto& arquivo : fs::recursive_directory_iterator(pasta))
        if (arquivo.is_regular_file()) total += arquivo.file_size();
    return total;
}

// Runs `argumentos` (the program first) and waits for it.
void Roda(const std::vector<std::string>& argumentos) {
    std::vector<char*> argv;
    for (const std::string& argumento : argumentos) argv.push_back(const_cast<char*>(argumento.c_str()));
    argv.push_back(nullptr);
    pid_t processo = 0;
    int estado = 0;
    if (posix_spawnp(&processo, argv[0], nullptr, nullptr, argv.data(), environ) != 0 ||
        waitpid(processo, &estado, 0) < 0 || !WIFEXITED(estado) || WEXITSTATUS(estado) != 0)
        throw std::runtime_error("zip failed");
}

// The floor: the same folders and zips, the month's NFC-e with their archive keys in one
// SELECT and each file by one prepared SELECT, on bare attachments in one transaction
// each, the files written with plain streams, each zip tested by unzip.
void Piso(const bare::Attachment& dados, const bare::Attachment& xml, const fs::path& pasta) {
    bare::Status status;
    auto* transacao = bare::Begin(dados.get());
    auto* transacaoXml = bare::Begin(xml.get());
    auto* arquivo = bare::Prepare(xml.get(), transacaoXml, "SELECT ARQUIVO FROM XML WHERE CHAVE = ?");
    bare::Message chave({{SQL_VARYING, 64}}), conteudo({{SQL_BLOB, 8}});
    const auto escreve = [&](std::string_view identificador, const fs::path& destino) {
        chave.SetText(0, identificador);
        arquivo->execute(&status, transacaoXml, chave.Metadata(), chave.Data(), conteudo.Metadata(), conteudo.Data());
        std::ofstream(destino, std::ios::binary) << bare::ReadBlob(xml.get(), transacaoXml, conteudo.Blob(0));
    };
    // Each row of `sql`, its columns laid out as `campos`.
    const auto cada = [&](const std::string& sql, const std::vector<bare::Message::Field>& campos,
                          const std::function<void(bare::Message&)>& linha) {
        bare::Message saida(campos);
        auto* consulta = bare::Prepare(dados.get(), transacao, sql);
        auto* cursor = consulta->openCursor(&status, transacao, nullptr, nullptr, saida.Metadata(), 0);
        while (cursor->fetchNext(&status, saida.Data()) == Firebird::IStatus::RESULT_OK) linha(saida);
        cursor->close(&status);
        consulta->free(&status);
    };

    const std::map<int, std::pair<std::string, std::string>> destinos = {
        {100, {"Autorizadas", "-nfce.xml"}},
        {101, {"Canceladas", "-nfce-can.xml"}},
        {102, {"Inutilizadas (Data da operação)", "-nfce-inu.xml"}}};
    std::map<std::string, fs::path> pastas;
    cada("SELECT n.ID_STATUSNFCE, COALESCE((SELECT FIRST 1 e.ID_ARQUIVO FROM NFCE_EVENTO e WHERE e.ID_NFCE = "
         "n.ID_NFCE AND e.TP_EVENTO = IIF(n.ID_STATUSNFCE = 101, '110111', '102') ORDER BY e.CONFIRMADO DESC), "
         "n.CHAVE) FROM NFCE n WHERE n.DATAHORA >= DATE '01.02.2024' AND n.DATAHORA < DATE '01.03.2024' "
         "ORDER BY n.NUMERO",
         {{SQL_LONG, 4}, {SQL_VARYING, 64}}, [&](bare::Message& nota) {
             const auto& [nome, sufixo] = destinos.at(nota.Long(0));
             const fs::path destino = pasta / ("202402 NFCe " + nome);
             if (pastas.emplace(nome, destino).second) fs::create_directories(destino);
             escreve(nota.Text(1), destino / (std::string(nota.Text(1)) + sufixo));
         });
    // The voidings again by their events' date, as the closing packs them.
    const fs::path porEvento = pasta / "202402 NFCe Inutilizadas (Data do evento)";
    fs::create_directories(porEvento);
    pastas.emplace("evento", porEvento);
    cada("SELECT ID_ARQUIVO FROM NFCE_EVENTO WHERE DATAHORA >= DATE '01.02.2024' AND DATAHORA < DATE '01.03.2024' "
         "AND TP_EVENTO = '102' AND CONFIRMADO = 1 ORDER BY DATAHORA",
         {{SQL_VARYING, 64}}, [&](bare::Message& evento) {
             escreve(evento.Text(0), porEvento / (std::string(evento.Text(0)) + "-nfce-inu.xml"));
         });
    arquivo->free(&status);
    transacaoXml->commit(&status);
    transacao->commit(&status);
    // Each zip read back whole against its CRCs, as the closing reads its package.
    for (const auto& [nome, destino] : pastas) {
        Roda({"zip", "-q", "-r", "-j", "-D", destino.string() + ".zip", destino.string() + "/"});
        Roda({"unzip", "-tqq", destino.string() + ".zip"});
    }
}

} // namespace

int main() {
    testsupport::TestInstallation instalacao;
    testsupport::Conexoes conexoes;
    auto& [fd, fdXml, dbx, dbxXml] = conexoes;
    conexoes.Executa(
        "INSERT INTO PESSOAS (ID_PESSOA, XNOME, CNPJCPF) VALUES (1, 'LOJA EXEMPLO LTDA', '12345678000195')");
    conexoes.Executa("INSERT INTO EMITENTES (ID_PESSOA, REGIME, ATIVO) VALUES (1, 1, 1)");
    conexoes.Executa("INSERT INTO SYSTEM_CONFIG_NFE (ID_CONFIGNFE) VALUES (1)");
    conexoes.Executa("INSERT INTO CONFIG_NFCE (ID_CONFIGNFCE, IDCSC, CSC, AMBIENTE) VALUES (1, '000001', 'CSC', '2')");
    // The NF-e part stays out; report 21 (no operations here) is the one report asked for.
    conexoes.Executa(
        "INSERT INTO CONFIG_PARAMETRO (ID_PARAMETRO, PARAMETRO, VALOR) VALUES (-1, 'MensalNFe', 'False')");
    conexoes.Executa(
        "INSERT INTO CONFIG_PARAMETRO (ID_PARAMETRO, PARAMETRO, VALOR) VALUES (-1, 'MensalRelatoriosID', '21')");

    // The month's NFC-e, one a little over two minutes in February 2024, their events
    // and archived files.
    db::SQLQuery nfce(nullptr, "qryNFCe"), evento(nullptr, "qryEvento"), arquiva(nullptr, "qryArquiva");
    nfce.SetConnection(&dbx);
    nfce.SetSQL("INSERT INTO NFCE (ID_NFCE, NUMERO, SERIE, CHAVE, ID_STATUSNFCE, DATAHORA) VALUES (:N, :N, 1, :C, :S, "
                "DATEADD(CAST(:N AS INTEGER) * 125 SECOND TO TIMESTAMP '2024-02-01 00:00:00'))");
    evento.SetConnection(&dbx);
    evento.SetSQL("INSERT INTO NFCE_EVENTO (ID_NFCEEVENTO, ID_NFCE, TP_EVENTO, ID_ARQUIVO, CONFIRMADO, DATAHORA) "
                  "VALUES (:N, :N, :T, :A, 1, DATEADD(CAST(:N AS INTEGER) * 125 + 60 SECOND TO TIMESTAMP '2024-02-01 00:00:00'))");
    arquiva.SetConnection(&dbxXml);
    arquiva.SetSQL("INSERT INTO XML (CHAVE, ARQUIVO) VALUES (:C, :A)");
    dbx.StartTransaction();
    dbxXml.StartTransaction();
    for (int n = 1; n <= kNotas; ++n) {
        testenota::Nota nota;
        nota.modelo = 65;
        nota.numero = n;
        const std::string chave = nota.Chave();
        nfce.ParamByName("N").SetAsInteger(n);
        nfce.ParamByName("C").SetAsString(chave);
        nfce.ParamByName("S").SetAsInteger(Situacao(n));
        nfce.ExecSQL();
        std::string arquivo = chave, bytes = nota.Xml();
        if (Situacao(n) != 100) {
            const bool cancelada = Situacao(n) == 101;
            arquivo = (cancelada ? "110111" : "102000") + chave + "01";
            bytes = cancelada ? testenota::EventoCancelamento(chave) : "<procInutNFe>" + chave + "</procInutNFe>";
            evento.ParamByName("N").SetAsInteger(n);
            evento.ParamByName("T").SetAsString(cancelada ? "110111" : "102");
            evento.ParamByName("A").SetAsString(arquivo);
            evento.ExecSQL();
        }
        arquiva.ParamByName("C").SetAsString(arquivo);
        arquiva.ParamByName("A").SetAsBlob(bytes);
        arquiva.ExecSQL();
    }
    dbxXml.Commit();
    dbx.Commit();

    const fs::path pasta = instalacao.ExecFolder() / "Temp" / "202402";
    std::size_t arquivos = 0;
    std::uintmax_t bytes = 0;
    std::size_t linhasDeLog = 0;
    bool falhou = false;
    const auto fechamento = [&] {
        TDataSuporte modulo;
        modulo.PreparaModulo(&fd, &fdXml, &dbx, &dbxXml);
        if (!modulo.ComandoExecutaFechamentoMensal("02/2024", false) || modulo.Arquivos().size() != 5) falhou = true;
        arquivos = modulo.Arquivos().size();
    };
    bench::Rounds rodadas;
    try {
        const bare::Attachment dados(instalacao.Database("DADOS").string(), "SYSDBA", testsupport::kSenhaBanco);
        const bare::Attachment xml(instalacao.Database("XML").string(), "SYSDBA", testsupport::kSenhaBanco);
        // The lines one closing logs (a run before the rounds, like each of theirs): the floor
        // writes them as the daily log is written.
        const auto linhas = bench::LinhasNovas(instalacao.LogFile(), fechamento);
        fs::remove_all(pasta);
        linhasDeLog = linhas.size();
        const std::string arquivoDireto = (instalacao.ExecFolder() / "Log" / "direto.log").string();
        rodadas = bench::Alternate(
            kRodadas,
            [&] {
                fechamento();
                bytes = Bytes(pasta);
            },
            [&] {
                Piso(dados, xml, pasta);
                bench::EscreveLinhas(arquivoDireto, linhas);
            },
            [&] { fs::remove_all(pasta); });
    } catch (const Firebird::FbException& falha) {
        std::fprintf(stderr, "floor failed: %s\n", bare::Describe(falha).c_str());
        return 1;
    } catch (const std::exception& falha) {
        std::fprintf(stderr, "floor failed: %s\n", falha.what());
        return 1;
    }
    if (falhou) {
        std::fprintf(stderr, "closing failed, see %s\n", instalacao.LogFile().c_str());
        return 1;
    }

    std::printf("NFC-e %d (%d cancelled, %d voided)\n", kNotas, kCanceladas, kCanceladas);
    std::printf("package: %zu files, %.1f MB in the closing folder; %zu log lines\n", arquivos,
                static_cast<double>(bytes) / 1e6, linhasDeLog);
    bench::PrintTimes("closing (ComandoExecutaFechamentoMensal: NFC-e part, report 21, records) against the floor "
                      "(bare SELECTs, files written, zip and unzip -t, the same log lines written plainly)",
                      rodadas, 1, "s");
    return 0;
}
