// 1,000 DANFCEs (NFC-e of ten items each, 80 mm roll, QR code) written as PDF files:
// from the XML's bytes (read, checked, laid out, drawn), and from the accepted documents
// (laid out and drawn). Each beside the floor, in rounds that alternate with it: every
// text and separator the DANFCE shows, made beforehand, and the same QR bars drawn straight
// with cairo and Pango, one roll page a file, without our layers. Every run writes into an
// empty folder.
#include <cairo-pdf.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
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

// One text of the floor's roll: its place across the roll, its line, font and alignment.
struct Celula {
    double x, largura;
    int linha;
    std::string texto;
    double tamanho;
    bool negrito;
    PangoAlignment alinhamento;
};

// The texts and the separator lines the DANFCE shows, on fixed lines.
struct Conteudo {
    std::vector<Celula> celulas;
    std::vector<int> separadores;  // the lines they are drawn on
    int linhas = 0;
};

std::string Endereco(const fiscal::NFeEndereco& e) {
    return fiscal::Logradouro(e) + ", " + e.xBairro + ", " + e.xMun + " - " + e.UF;
}

Conteudo Celulas(const fiscal::NFe& nfe) {
    Conteudo c;
    int& linha = c.linhas;
    const auto texto = [&](std::string t, double tamanho, bool negrito, PangoAlignment alinhamento = PANGO_ALIGN_CENTER) {
        if (!t.empty()) c.celulas.push_back({4, 72, linha++, std::move(t), tamanho, negrito, alinhamento});
    };
    const auto par = [&](std::string rotulo, std::string valor, bool negrito = false) {
        c.celulas.push_back({4, 72, linha, std::move(rotulo), 7, negrito, PANGO_ALIGN_LEFT});
        c.celulas.push_back({4, 72, linha++, std::move(valor), 7, negrito, PANGO_ALIGN_RIGHT});
    };
    const auto separador = [&] { c.separadores.push_back(linha++); };
    const auto linhaTabela = [&](const std::array<std::string, 6>& celulas, bool negrito) {
        static constexpr double x[] = {4, 15, 38, 47, 53, 64}, larguras[] = {11, 23, 9, 6, 11, 12};
        static constexpr PangoAlignment alinhamentos[] = {PANGO_ALIGN_LEFT,   PANGO_ALIGN_LEFT,  PANGO_ALIGN_RIGHT,
                                                          PANGO_ALIGN_CENTER, PANGO_ALIGN_RIGHT, PANGO_ALIGN_RIGHT};
        for (int k = 0; k < 6; ++k) c.celulas.push_back({x[k], larguras[k], linha, celulas[k], 6.5, negrito, alinhamentos[k]});
        ++linha;
    };
    texto(nfe.emit.xNome, 8, true);
    texto(nfe.emit.xFant, 7, false);
    texto("CNPJ: " + fiscal::FormataCNPJCPF(nfe.emit.CNPJCPF) + "  IE: " + nfe.emit.IE, 7, false);
    texto(Endereco(nfe.emit.enderEmit), 7, false);
    separador();
    texto("Documento Auxiliar da Nota Fiscal de Consumidor Eletrônica", 7, true);
    separador();
    linhaTabela({"CÓDIGO", "DESCRIÇÃO", "QTDE", "UN", "VL UNIT", "VL TOTAL"}, true);
    for (const fiscal::NFeDet& det : nfe.det)
        linhaTabela({det.prod.cProd, det.prod.xProd, fiscal::Valor(det.prod.qCom), det.prod.uCom,
                     fiscal::Valor(det.prod.vUnCom), fiscal::Valor(det.prod.vProd)},
                    false);
    separador();
    par("Qtde. total de itens", std::to_string(nfe.det.size()));
    par("Valor total R$", fiscal::Valor(nfe.total.vProd));
    par("Valor a Pagar R$", fiscal::Valor(nfe.total.vNF), true);
    par("FORMA DE PAGAMENTO", "VALOR PAGO R$", true);
    for (const auto& pagamento : nfe.pag.detPag) par(fiscal::DescricaoPagamento(pagamento), fiscal::Valor(pagamento.vPag));
    if (nfe.pag.vTroco > 0) par("Troco R$", fiscal::Valor(nfe.pag.vTroco));
    separador();
    if (nfe.ide.tpAmb == taHomologacao) texto("EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL", 8, true);
    texto("Consulte pela Chave de Acesso em", 7, true);
    texto(nfe.infNFeSupl.urlChave, 7, false);
    texto(fiscal::ChaveEmGrupos(nfe.chave), 7, false);
    separador();
    if (nfe.dest.CNPJCPF.empty()) {
        texto("CONSUMIDOR NÃO IDENTIFICADO", 7, true);
    } else {
        texto("CONSUMIDOR - CPF " + fiscal::FormataCNPJCPF(nfe.dest.CNPJCPF) +
                  (nfe.dest.xNome.empty() ? "" : " - " + nfe.dest.xNome), 7, true);
        texto(Endereco(nfe.dest.enderDest), 7, false);
    }
    separador();
    texto("NFC-e nº " + fiscal::NumeroNF(nfe.ide.nNF) + " Série " + fiscal::SerieNF(nfe.ide.serie) + " " +
              fiscal::DataHora(nfe.ide.dhEmi), 7, true);
    texto("Protocolo de autorização: " + nfe.protNFe.nProt, 7, false);
    texto("Data de autorização: " + fiscal::DataHora(nfe.protNFe.dhRecbto), 7, false);
    if (nfe.total.vTotTrib > 0)
        texto("Tributos Totais Incidentes (Lei Federal 12.741/2012): R$ " + fiscal::Valor(nfe.total.vTotTrib), 6.5, false);
    texto(nfe.infAdic.infAdFisco, 6.5, false, PANGO_ALIGN_LEFT);
    texto(nfe.infAdic.infCpl, 6.5, false, PANGO_ALIGN_LEFT);
    return c;
}

// The floor: one roll page a file, texts and bars given, drawn on one layout whose fonts
// are made once.
void Piso(const std::string& arquivo, const Conteudo& conteudo, const report::BarcodeSymbol& qr) {
    const double pontos = 72 / 25.4;
    const double altura = 6 + conteudo.linhas * kLinha + 38;
    cairo_surface_t* surface = cairo_pdf_surface_create(arquivo.c_str(), 80 * pontos, altura * pontos);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, pontos, pontos);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoContext* context = pango_layout_get_context(layout);
    pango_cairo_context_set_resolution(context, 25.4);
    pango_context_set_round_glyph_positions(context, FALSE);
    pango_layout_context_changed(layout);
    std::map<std::pair<double, bool>, PangoFontDescription*> fontes;
    for (const double tamanho : {6.5, 7.0, 8.0})
        for (const bool negrito : {false, true}) {
            PangoFontDescription* fonte = pango_font_description_from_string(negrito ? "Arial Bold" : "Arial");
            pango_font_description_set_size(fonte, static_cast<int>(tamanho * PANGO_SCALE));
            fontes[{tamanho, negrito}] = fonte;
        }
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    for (const Celula& celula : conteudo.celulas) {
        pango_layout_set_font_description(layout, fontes.at({celula.tamanho, celula.negrito}));
        pango_layout_set_width(layout, static_cast<int>(celula.largura * PANGO_SCALE));
        pango_layout_set_alignment(layout, celula.alinhamento);
        pango_layout_set_text(layout, celula.texto.data(), static_cast<int>(celula.texto.size()));
        cairo_move_to(cr, celula.x, 3 + celula.linha * kLinha);
        pango_cairo_show_layout(cr, layout);
    }
    cairo_set_line_width(cr, 0.15);
    for (const int linha : conteudo.separadores) {
        cairo_move_to(cr, 4, 3 + linha * kLinha + 0.75);
        cairo_line_to(cr, 76, 3 + linha * kLinha + 0.75);
    }
    cairo_stroke(cr);
    const double lado = 34 / qr.width, topo = 3 + conteudo.linhas * kLinha + 2;
    for (const report::Rect& barra : qr.bars)
        cairo_rectangle(cr, 23 + barra.left * lado, topo + barra.top * lado, barra.width * lado, barra.height * lado);
    cairo_fill(cr);
    for (auto& [chave, fonte] : fontes) pango_font_description_free(fonte);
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
    std::vector<Conteudo> celulas;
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
