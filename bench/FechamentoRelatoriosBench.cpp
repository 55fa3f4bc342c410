// The monthly closing's six reports (2, 3, 4, 21, 36, 50) over a month of 20,000 NFC-e,
// 20,000 NF-e and 20,000 purchase documents, each with one item, through the report
// module as the closing calls it: ExecutaConsulta, then GeraRelatorio with the PDF
// action. The query is timed apart (it is the database's work); the generation (the
// steps, the band engine and the PDF) is set beside the floor measured in the same run:
// the report's cells, their texts already made, drawn straight with cairo and Pango.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "Comparison.h"
#include "FechamentoFixture.h"
#include "PlainPdf.h"
#include "Conexoes.h"
#include "TestDatabase.h"
#include "foundation/uAuxVCL.h"

namespace {

constexpr int kDocumentos = 20000;

} // namespace

int main() {
    testsupport::TestInstallation instalacao;
    testsupport::Conexoes conexoes;
    auto& [fd, fdXml, dbx, dbxXml] = conexoes;
    std::vector<std::string> carga = fechamento::Cadastros();
    for (int tipo : {2, 1, 3}) carga.push_back(fechamento::Documentos(1 + (tipo - 1) * 100000, kDocumentos, tipo));
    for (const std::string& sql : carga) conexoes.Executa(sql);
    const std::string pasta = (instalacao.Root() / "Fechamento").string() + "/";

    std::printf("%-6s %7s %6s %10s %14s %10s %8s %7s\n", "report", "rows", "pages", "query (s)", "generation (s)",
                "floor (s)", "pages/s", "ratio");
    double consultas = 0, geracoes = 0, pisos = 0;
    int paginasTotal = 0;
    for (const int id : fechamento::kRelatorios) {
        TDataReport modulo;
        modulo.PreparaModulo(&fd, &fdXml, &dbx, &dbxXml);
        modulo.SetIdentificador(id);
        fechamento::AjustaComoFechamento(modulo, id, pasta);
        report::Report* relatorio = nullptr;
        bool consultado = false, gerado = false;
        const double consulta = bench::Seconds([&] { consultado = modulo.ExecutaConsulta(id); });
        const double geracao = bench::Seconds([&] { gerado = consultado && modulo.GeraRelatorio(relatorio, TAux::racGerarPDF); });
        if (!gerado) {
            std::printf("report %d failed: see the log\n", id);
            return 1;
        }
        const double piso = bench::Seconds([&] { DrawPlainPdf(pasta + "piso.pdf", *relatorio); });
        const int paginas = relatorio->PageCount();
        std::printf("%-6d %7d %6d %10.2f %14.2f %10.2f %8.0f %7.2f\n", id, modulo.cdsRelatorio01.RecordCount(), paginas,
                    consulta, geracao, piso, paginas / geracao, geracao / piso);
        consultas += consulta, geracoes += geracao, pisos += piso, paginasTotal += paginas;
    }
    std::printf("%-6s %7s %6d %10.2f %14.2f %10.2f %8.0f %7.2f\n", "all", "", paginasTotal, consultas, geracoes, pisos,
                paginasTotal / geracoes, geracoes / pisos);
    if (const char* copia = std::getenv("BENCH_KEEP")) std::filesystem::copy(pasta, copia);
    return 0;
}
