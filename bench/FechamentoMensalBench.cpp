// A month of 20,000 NFC-e (19,000 authorised, 500 cancelled, 500 voided, each with its
// XML in the archive) through the monthly closing's NFC-e part, beside the floor measured
// in the same run: in one transaction per database, one SELECT of the month's NFC-e with
// their archive keys and one prepared SELECT of each archived file, the files written, the
// four folders zipped.
#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "Conexoes.h"
#include "NotaTeste.h"
#include "TestDatabase.h"
#include "Segundos.h"
#include "fiscal/UnitDataSuporte.h"
#include "foundation/uAuxVCL.h"
#include "platform/Process.h"

namespace {

namespace fs = std::filesystem;

constexpr int kNotas = 20000;
constexpr int kCanceladas = 500;  // and as many voided
// BENCH_RODADAS=1 for one run (under a profiler).
const int kRodadas = std::getenv("BENCH_RODADAS") ? std::atoi(std::getenv("BENCH_RODADAS")) : 3;

// NFC-e n: authorised, or from the end of the month on cancelled, then voided.
int Situacao(int n) { return n > kNotas - 2 * kCanceladas ? (n > kNotas - kCanceladas ? 102 : 101) : 100; }

std::uintmax_t Bytes(const fs::path& pasta) {
    std::uintmax_t total = 0;
    for (const auto& arquivo : fs::recursive_directory_iterator(pasta))
        if (arquivo.is_regular_file()) total += arquivo.file_size();
    return total;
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
    double fechamento = 1e9, piso = 1e9;
    std::size_t arquivos = 0;
    std::uintmax_t bytes = 0;
    for (int rodada = 0; rodada < kRodadas; ++rodada) {
        TDataSuporte modulo;
        modulo.PreparaModulo(&fd, &fdXml, &dbx, &dbxXml);
        bool ok = false;
        fechamento = std::min(fechamento, Segundos([&] { ok = modulo.ComandoExecutaFechamentoMensal("02/2024", false); }));
        if (!ok || modulo.Arquivos().size() != 5) {
            std::fprintf(stderr, "closing failed, see %s\n", instalacao.LogFile().c_str());
            return 1;
        }
        arquivos = modulo.Arquivos().size();
        bytes = Bytes(pasta);

        fs::remove_all(pasta);
        piso = std::min(piso, Segundos([&] {
            dbx.StartTransaction();
            dbxXml.StartTransaction();
            db::SQLQuery notas(nullptr, "qryNotas");
            notas.SetConnection(&dbx);
            notas.SetSQL(
                "SELECT n.ID_STATUSNFCE, COALESCE((SELECT FIRST 1 e.ID_ARQUIVO FROM NFCE_EVENTO e WHERE e.ID_NFCE = "
                "n.ID_NFCE AND e.TP_EVENTO = IIF(n.ID_STATUSNFCE = 101, '110111', '102') ORDER BY e.CONFIRMADO DESC), "
                "n.CHAVE) FROM NFCE n WHERE n.DATAHORA >= DATE '01.02.2024' AND n.DATAHORA < DATE '01.03.2024' "
                "ORDER BY n.NUMERO");
            notas.Open();
            db::SQLQuery xml(nullptr, "qryXml");
            xml.SetConnection(&dbxXml);
            xml.SetSQL("SELECT ARQUIVO FROM XML WHERE CHAVE = :C");
            const std::map<int, std::pair<std::string, std::string>> destinos = {
                {100, {"Autorizadas", "-nfce.xml"}}, {101, {"Canceladas", "-nfce-can.xml"}},
                {102, {"Inutilizadas (Data da operação)", "-nfce-inu.xml"}}};
            std::map<std::string, fs::path> pastas;
            for (notas.First(); !notas.Eof(); notas.Next()) {
                const auto& [nome, sufixo] = destinos.at(notas.Fields(0).AsInteger());
                const fs::path destino = pasta / ("202402 NFCe " + nome);
                if (pastas.emplace(nome, destino).second) fs::create_directories(destino);
                const std::string chave = notas.Fields(1).AsString();
                xml.ParamByName("C").SetAsString(chave);
                xml.Open();
                std::ofstream(destino / (chave + sufixo), std::ios::binary) << xml.Fields(0).AsString();
                xml.Close();
            }
            // The voidings again by their events' date, as the closing packs them.
            const fs::path porEvento = pasta / "202402 NFCe Inutilizadas (Data do evento)";
            fs::create_directories(porEvento);
            pastas.emplace("evento", porEvento);
            db::SQLQuery eventos(nullptr, "qryEventos");
            eventos.SetConnection(&dbx);
            eventos.SetSQL("SELECT ID_ARQUIVO FROM NFCE_EVENTO WHERE DATAHORA >= DATE '01.02.2024' AND DATAHORA < "
                           "DATE '01.03.2024' AND TP_EVENTO = '102' AND CONFIRMADO = 1 ORDER BY DATAHORA");
            for (eventos.Open(); !eventos.Eof(); eventos.Next()) {
                const std::string chave = eventos.Fields(0).AsString();
                xml.ParamByName("C").SetAsString(chave);
                xml.Open();
                std::ofstream(porEvento / (chave + "-nfce-inu.xml"), std::ios::binary) << xml.Fields(0).AsString();
                xml.Close();
            }
            dbxXml.Commit();
            dbx.Commit();
            for (const auto& [nome, destino] : pastas)
                platform::RunProcess("/usr/bin/zip",
                                     {"-q", "-r", "-j", "-D", destino.string() + ".zip", destino.string() + "/"},
                                     pasta.string());
        }));
    }

    std::printf("NFC-e %d (%d cancelled, %d voided), best of %d runs\n", kNotas, kCanceladas, kCanceladas, kRodadas);
    std::printf("package: %zu files, %.1f MB in the closing folder\n", arquivos, static_cast<double>(bytes) / 1e6);
    std::printf("closing (ComandoExecutaFechamentoMensal, NFC-e part and report 21): %.2f s\n", fechamento);
    std::printf("floor (one SELECT, a prepared SELECT per file, files written, zip): %.2f s\n", piso);
    std::printf("ratio: %.2f\n", fechamento / piso);
    return 0;
}
