// 1,000 DANFCEs (NFC-e of ten items each, 80 mm roll, QR code) written as PDF files:
// from the XML's bytes (read, checked, laid out, drawn), and from the accepted documents
// (laid out and drawn). Each beside the floor, in rounds that alternate with it: the same
// texts, made beforehand, and the same QR bars drawn straight with cairo and Pango, one
// roll page a file, without our layers. Every run writes into an empty folder.
#include <cairo-pdf.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Comparison.h"
#include "NotaTeste.h"
#include "fiscal/ImpressaoFiscal.h"

namespace {

constexpr int kDocumentos = 1000;
constexpr int kItens = 10;
// BENCH_RODADAS=1 for one round (under a profiler).
const int kRodadas = std::getenv("BENCH_RODADAS") ? std::atoi(std::getenv("BENCH_RODADAS")) : 5;
constexpr double kLinha = 3.0;  // mm a line on the floor's roll

std::string Xml(int numero) {
    testenota::Nota nota;
    nota.modelo = 65;
    nota.numero = numero;
    nota.cpfCnpjDestinatario = numero % 3 ? "" : "12345678909";
    nota.duplicatas.clear();
    nota.itens.clear();
    for (int i = 0; i < kItens; ++i)
        nota.itens.push_back({"C" + std::to_string(1000 + i), "PRODUTO " + std::to_string(i) + " AÇÚCAR CRISTAL 1KG",
                              "", 1.0 + i % 3, 4.99 + i});
    return nota.Xml();
}

// One text of the floor's roll: its place across the roll and its line.
struct Celula {
    double x, largura;
    int linha;
    std::string texto;
    bool negrito;
};

// The texts the DANFCE shows, on fixed lines.
std::vector<Celula> Celulas(const fiscal::NFe& nfe) {
    std::vector<Celula> celulas;
    int linha = 0;
    const auto texto = [&](std::string t, bool negrito = false) { celulas.push_back({4, 72, linha++, std::move(t), negrito}); };
    texto(nfe.emit.xNome, true);
    texto("CNPJ: " + fiscal::FormataCNPJCPF(nfe.emit.CNPJCPF) + "  IE: " + nfe.emit.IE);
    texto(fiscal::Logradouro(nfe.emit.enderEmit) + ", " + nfe.emit.enderEmit.xBairro);
    texto("Documento Auxiliar da Nota Fiscal de Consumidor Eletrônica", true);
    const double colunas[] = {4, 15, 42, 51, 57, 68};
    for (const fiscal::NFeDet& det : nfe.det) {
        const std::string cel[] = {det.prod.cProd, det.prod.xProd, fiscal::Valor(det.prod.qCom), det.prod.uCom,
                                   fiscal::Valor(det.prod.vUnCom), fiscal::Valor(det.prod.vProd)};
        for (int k = 0; k < 6; ++k) celulas.push_back({colunas[k], k == 1 ? 27.0 : 11.0, linha, cel[k], false});
        ++linha;
    }
    texto("Qtde. total de itens " + std::to_string(nfe.det.size()));
    texto("Valor total R$ " + fiscal::Valor(nfe.total.vProd));
    texto("Valor a Pagar R$ " + fiscal::Valor(nfe.total.vNF), true);
    for (const auto& pagamento : nfe.pag.detPag)
        texto(fiscal::DescricaoPagamento(pagamento) + " " + fiscal::Valor(pagamento.vPag));
    texto("Troco R$ " + fiscal::Valor(nfe.pag.vTroco));
    texto("Consulte pela Chave de Acesso em", true);
    texto(nfe.infNFeSupl.urlChave);
    texto(fiscal::ChaveEmGrupos(nfe.chave));
    texto(nfe.dest.CNPJCPF.empty() ? "CONSUMIDOR NÃO IDENTIFICADO" : "CONSUMIDOR - CPF " + nfe.dest.CNPJCPF, true);
    texto("NFC-e nº " + fiscal::NumeroNF(nfe.ide.nNF) + " Série " + fiscal::SerieNF(nfe.ide.serie), true);
    texto("Protocolo de autorização: " + nfe.protNFe.nProt);
    texto("Data de autorização: " + fiscal::DataHora(nfe.protNFe.dhRecbto));
    texto("Tributos Totais Incidentes (Lei Federal 12.741/2012): R$ " + fiscal::Valor(nfe.total.vTotTrib));
    texto(nfe.infAdic.infCpl);
    return celulas;
}

// The floor: one roll page a file, texts and bars given.
void Piso(const std::string& arquivo, const std::vector<Celula>& celulas, const report::BarcodeSymbol& qr) {
    const double pontos = 72 / 25.4;
    const int linhas = celulas.back().linha + 1;
    const double altura = 6 + linhas * kLinha + 38;
    cairo_surface_t* surface = cairo_pdf_surface_create(arquivo.c_str(), 80 * pontos, altura * pontos);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, pontos, pontos);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoContext* context = pango_layout_get_context(layout);
    pango_cairo_context_set_resolution(context, 25.4);
    pango_context_set_round_glyph_positions(context, FALSE);
    pango_layout_context_changed(layout);
    PangoFontDescription* normal = pango_font_description_from_string("Arial 7");
    PangoFontDescription* negrito = pango_font_description_from_string("Arial Bold 7");
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    for (const Celula& celula : celulas) {
        pango_layout_set_font_description(layout, celula.negrito ? negrito : normal);
        pango_layout_set_width(layout, static_cast<int>(celula.largura * PANGO_SCALE));
        pango_layout_set_text(layout, celula.texto.data(), static_cast<int>(celula.texto.size()));
        cairo_move_to(cr, celula.x, 3 + celula.linha * kLinha);
        pango_cairo_show_layout(cr, layout);
    }
    const double lado = 34 / qr.width, topo = 3 + linhas * kLinha + 2;
    for (const report::Rect& barra : qr.bars)
        cairo_rectangle(cr, 23 + barra.left * lado, topo + barra.top * lado, barra.width * lado, barra.height * lado);
    cairo_fill(cr);
    pango_font_description_free(normal);
    pango_font_description_free(negrito);
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

} // namespace

int main() {
    const auto pasta = std::filesystem::temp_directory_path() / "brelix-bench-danfce";
    TDANFe impressora;
    impressora.PathPDF = pasta.string();
    impressora.TipoDANFE = tiNFCe;

    std::vector<std::string> xmls;
    std::vector<fiscal::DocumentoImpressao> documentos;
    std::vector<std::vector<Celula>> celulas;
    for (int i = 0; i < kDocumentos; ++i) {
        xmls.push_back(Xml(i + 1));
        documentos.push_back(fiscal::PreparaImpressao(xmls.back()));
        celulas.push_back(Celulas(documentos.back().nfe));
    }

    // Every run prints into an empty folder, as a closing does.
    const auto vazia = [&] {
        std::filesystem::remove_all(pasta);
        std::filesystem::create_directories(pasta);
    };
    const auto piso = [&] {
        for (int i = 0; i < kDocumentos; ++i)
            Piso((pasta / ("piso" + std::to_string(i) + ".pdf")).string(), celulas[i], documentos[i].codigo);
    };
    const bench::Rounds completo = bench::Alternate(
        kRodadas,
        [&] {
            for (const std::string& xml : xmls) fiscal::ImprimePDF(fiscal::PreparaImpressao(xml), impressora, nullptr);
        },
        piso, vazia);
    const bench::Rounds impressao = bench::Alternate(
        kRodadas, [&] { for (const auto& documento : documentos) fiscal::ImprimePDF(documento, impressora, nullptr); },
        piso, vazia);

    std::printf("DANFCEs: %d of %d items, one page each; times per %d\n", kDocumentos, kItens, kDocumentos);
    bench::PrintTimes("from the XML (read, checked, QR encoded, laid out, drawn) against the floor (cairo + Pango, "
                      "texts and bars given)",
                      completo, 1, "s");
    bench::PrintTimes("from the accepted documents (laid out, drawn) against the floor", impressao, 1, "s");
    if (!std::getenv("BENCH_KEEP")) std::filesystem::remove_all(pasta);
}
