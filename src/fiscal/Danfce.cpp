#include "fiscal/Danfce.h"

#include <algorithm>
#include <array>
#include <functional>
#include <utility>
#include <vector>

#include "fiscal/LeiauteImpressao.h"
#include "reports/engine/Canvas.h"

namespace fiscal {

namespace {

using report::Canvas;
using report::HAlign;
using report::Rect;
using report::TextStyle;
using report::VAlign;

constexpr double kLarguraRolo = 80.0;
constexpr double kMargemLateral = 4.0;  // what a roll printer leaves unprinted
constexpr double kMargemVertical = 3.0;
// A longer roll continues on another page: readers refuse pages beyond 200 inches.
constexpr double kMaxAlturaPagina = 5000.0;
constexpr double kAlturaLogo = 16.0;
constexpr double kLadoQrCode = 34.0;
constexpr double kEspacoQrCode = 2.0;  // the clear zone around the QR code

TextStyle Estilo(double tamanho, bool negrito = false, HAlign horizontal = HAlign::Left, bool quebra = true) {
    return fiscal::Estilo({"Arial", 0.3}, tamanho, negrito, horizontal, quebra);
}

constexpr std::array<Coluna, 6> kColunas{{
    {"CÓDIGO", 11, HAlign::Left},
    {"DESCRIÇÃO", 0, HAlign::Left},
    {"QTDE", 9, HAlign::Right},
    {"UN", 6, HAlign::Center},
    {"VL UNIT", 11, HAlign::Right},
    {"VL TOTAL", 12, HAlign::Right},
}};
constexpr std::size_t kDescricao = 1;

// The address on one line: "street, number - complement, district, town - UF".
std::string Endereco(const NFeEndereco& e) {
    std::string endereco = Logradouro(e);
    for (const std::string* parte : {&e.xBairro, &e.xMun})
        if (!parte->empty()) endereco += (endereco.empty() ? "" : ", ") + *parte;
    if (!e.UF.empty()) endereco += " - " + e.UF;
    return endereco;
}

// A piece of the roll: its height, measured before the page exists, and how it is drawn
// at a given y.
struct Bloco {
    double altura = 0;
    std::function<void(Canvas&, double)> desenha;
};

// The roll's content as pieces from top to bottom, measured on a scratch canvas.
class Rolo {
public:
    Rolo(const DocumentoImpressao& documento, const TDANFe& impressora, const report::Image* logo, Canvas& medida)
        : documento_(documento), nfe_(documento.nfe), impressora_(impressora), logo_(logo), medida_(medida),
          colunas_(LargurasColunas(kColunas, kLargura)) {}

    std::vector<Bloco> Blocos() {
        Cabecalho();
        Itens();
        Totais();
        MensagemFiscal();
        Consulta();
        Consumidor();
        Identificacao();
        QrCode();
        Contribuinte();
        return std::move(blocos_);
    }

private:
    static constexpr double kLargura = kLarguraRolo - 2 * kMargemLateral;

    const DocumentoImpressao& documento_;
    const NFe& nfe_;
    const TDANFe& impressora_;
    const report::Image* logo_;
    Canvas& medida_;
    std::array<double, kColunas.size()> colunas_{};
    std::vector<Bloco> blocos_;

    // A text across the roll, as tall as it needs.
    void Texto(std::string texto, const TextStyle& estilo) {
        if (texto.empty()) return;
        const double altura = medida_.TextHeight(kLargura, texto, estilo);
        blocos_.push_back({altura, [texto = std::move(texto), estilo, altura](Canvas& c, double y) {
                               c.Text({kMargemLateral, y, kLargura, altura}, texto, estilo);
                           }});
    }

    // A label on the left and its value on the right, on one line.
    void Par(std::string rotulo, std::string valor, bool negrito = false) {
        const TextStyle esquerda = Estilo(7, negrito, HAlign::Left, false);
        const TextStyle direita = Estilo(7, negrito, HAlign::Right, false);
        const double altura = medida_.TextHeight(kLargura, rotulo, esquerda);
        blocos_.push_back({altura, [=](Canvas& c, double y) {
                               c.Text({kMargemLateral, y, kLargura, altura}, rotulo, esquerda);
                               c.Text({kMargemLateral, y, kLargura, altura}, valor, direita);
                           }});
    }

    void Separador() {
        blocos_.push_back({1.5, [](Canvas& c, double y) {
                               c.Line(kMargemLateral, y + 0.75, kMargemLateral + kLargura, y + 0.75, 0.15);
                           }});
    }

    // One row of the item table: a cell per column, as tall as its tallest cell.
    void LinhaTabela(const std::array<std::string, kColunas.size()>& celulas, bool negrito) {
        std::array<TextStyle, kColunas.size()> estilos;
        double altura = 0;
        for (std::size_t k = 0; k < kColunas.size(); ++k) {
            estilos[k] = Estilo(6.5, negrito, kColunas[k].alinhamento, k == kDescricao);
            altura = std::max(altura, medida_.TextHeight(colunas_[k], celulas[k], estilos[k]));
        }
        blocos_.push_back({altura, [celulas, estilos, altura, colunas = colunas_](Canvas& c, double y) {
                               double x = kMargemLateral;
                               for (std::size_t k = 0; k < kColunas.size(); ++k) {
                                   c.Text({x, y, colunas[k], altura}, celulas[k], estilos[k]);
                                   x += colunas[k];
                               }
                           }});
    }

    void Cabecalho() {
        if (logo_) {
            const report::Image logo = *logo_;
            blocos_.push_back({kAlturaLogo + 1, [logo](Canvas& c, double y) {
                                   c.DrawImage({kMargemLateral, y, kLargura, kAlturaLogo}, logo);
                               }});
        }
        const NFeEmit& emit = nfe_.emit;
        Texto(emit.xNome, Estilo(8, true, HAlign::Center));
        if (impressora_.ImprimeNomeFantasia) Texto(emit.xFant, Estilo(7, false, HAlign::Center));
        std::string registro = "CNPJ: " + FormataCNPJCPF(emit.CNPJCPF);
        if (!emit.IE.empty()) registro += "  IE: " + emit.IE;
        Texto(registro, Estilo(7, false, HAlign::Center));
        Texto(Endereco(emit.enderEmit), Estilo(7, false, HAlign::Center));
        Separador();
        Texto("Documento Auxiliar da Nota Fiscal de Consumidor Eletrônica", Estilo(7, true, HAlign::Center));
        Separador();
    }

    void Itens() {
        std::array<std::string, kColunas.size()> titulos;
        for (std::size_t k = 0; k < kColunas.size(); ++k) titulos[k] = kColunas[k].titulo;
        LinhaTabela(titulos, true);
        for (const NFeDet& det : nfe_.det) {
            const NFeProd& p = det.prod;
            LinhaTabela({p.cProd, p.xProd, QuantidadeItem(p, impressora_), p.uCom, ValorUnitarioItem(p, impressora_),
                         Valor(p.vProd)},
                        false);
        }
        Separador();
    }

    void Totais() {
        const NFeICMSTot& t = nfe_.total;
        Par("Qtde. total de itens", std::to_string(nfe_.det.size()));
        Par("Valor total R$", Valor(t.vProd));
        if (t.vDesc > 0) Par("Desconto R$", Valor(t.vDesc));
        if (t.vFrete > 0) Par("Frete R$", Valor(t.vFrete));
        if (t.vSeg > 0) Par("Seguro R$", Valor(t.vSeg));
        if (t.vOutro > 0) Par("Outras despesas R$", Valor(t.vOutro));
        Par("Valor a Pagar R$", Valor(t.vNF), true);
        Par("FORMA DE PAGAMENTO", "VALOR PAGO R$", true);
        for (const NFeDetPag& pagamento : nfe_.pag.detPag) Par(DescricaoPagamento(pagamento), Valor(pagamento.vPag));
        if (nfe_.pag.vTroco > 0) Par("Troco R$", Valor(nfe_.pag.vTroco));
        Separador();
    }

    void MensagemFiscal() {
        if (documento_.Homologacao())
            Texto("EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL", Estilo(8, true, HAlign::Center));
        if (nfe_.ide.tpEmis == teOffLine) Texto("EMITIDA EM CONTINGÊNCIA", Estilo(8, true, HAlign::Center));
    }

    void Consulta() {
        Texto("Consulte pela Chave de Acesso em", Estilo(7, true, HAlign::Center));
        Texto(nfe_.infNFeSupl.urlChave, Estilo(7, false, HAlign::Center));
        Texto(ChaveEmGrupos(nfe_.chave), Estilo(7, false, HAlign::Center));
        Separador();
    }

    void Consumidor() {
        const NFeDest& dest = nfe_.dest;
        if (dest.CNPJCPF.empty() && dest.idEstrangeiro.empty()) {
            Texto("CONSUMIDOR NÃO IDENTIFICADO", Estilo(7, true, HAlign::Center));
        } else {
            std::string texto = "CONSUMIDOR - ";
            if (!dest.CNPJCPF.empty())
                texto += (dest.CNPJCPF.size() == 11 ? "CPF " : "CNPJ ") + FormataCNPJCPF(dest.CNPJCPF);
            else
                texto += "Id. Estrangeiro " + dest.idEstrangeiro;
            if (!dest.xNome.empty()) texto += " - " + dest.xNome;
            Texto(texto, Estilo(7, true, HAlign::Center));
            Texto(Endereco(dest.enderDest), Estilo(7, false, HAlign::Center));
        }
        Separador();
    }

    void Identificacao() {
        Texto("NFC-e nº " + NumeroNF(nfe_.ide.nNF) + " Série " + SerieNF(nfe_.ide.serie) + " " +
                  DataHora(nfe_.ide.dhEmi),
              Estilo(7, true, HAlign::Center));
        Texto("Protocolo de autorização: " + nfe_.protNFe.nProt, Estilo(7, false, HAlign::Center));
        Texto("Data de autorização: " + DataHora(nfe_.protNFe.dhRecbto), Estilo(7, false, HAlign::Center));
    }

    void QrCode() {
        const report::BarcodeSymbol simbolo = documento_.codigo;
        blocos_.push_back({kLadoQrCode + 2 * kEspacoQrCode, [simbolo](Canvas& c, double y) {
                               c.DrawBarcode({(kLarguraRolo - kLadoQrCode) / 2, y + kEspacoQrCode, kLadoQrCode,
                                              kLadoQrCode},
                                             simbolo);
                           }});
    }

    void Contribuinte() {
        if (nfe_.total.vTotTrib > 0)
            Texto("Tributos Totais Incidentes (Lei Federal 12.741/2012): R$ " + Valor(nfe_.total.vTotTrib),
                  Estilo(6.5, false, HAlign::Center));
        Texto(nfe_.infAdic.infAdFisco, Estilo(6.5));
        Texto(nfe_.infAdic.infCpl, Estilo(6.5));
    }
};

} // namespace

void ImprimeDANFCE(const DocumentoImpressao& documento, const TDANFe& impressora, const report::Image* logo,
                   const std::string& arquivo) {
    // The roll is as long as its content, so the content is measured before the page
    // starts: on a scratch document beside the target, removed unfinished.
    std::vector<Bloco> blocos;
    {
        report::PdfDocument medida(arquivo, {});
        blocos = Rolo(documento, impressora, logo, medida.AddPage({kLarguraRolo, kMaxAlturaPagina})).Blocos();
    }

    // Pages of consecutive pieces, each as long as what it holds.
    std::vector<std::pair<std::size_t, double>> paginas;  // first piece, height
    double altura = 0;
    std::size_t inicio = 0;
    const double util = kMaxAlturaPagina - 2 * kMargemVertical;
    for (std::size_t i = 0; i < blocos.size(); ++i) {
        blocos[i].altura = std::min(blocos[i].altura, util);
        if (altura > 0 && altura + blocos[i].altura > util) {
            paginas.push_back({inicio, altura});
            inicio = i;
            altura = 0;
        }
        altura += blocos[i].altura;
    }
    paginas.push_back({inicio, altura});

    report::PdfDocument pdf(arquivo, {.title = "DANFE NFC-e",
                                      .author = documento.nfe.emit.xNome,
                                      .subject = "NFC-e " + documento.nfe.chave,
                                      .creator = impressora.Sistema,
                                      .created = platform::Now()});
    for (std::size_t p = 0; p < paginas.size(); ++p) {
        Canvas& canvas = pdf.AddPage({kLarguraRolo, paginas[p].second + 2 * kMargemVertical});
        const std::size_t fim = p + 1 < paginas.size() ? paginas[p + 1].first : blocos.size();
        double y = kMargemVertical;
        for (std::size_t i = paginas[p].first; i < fim; ++i) {
            blocos[i].desenha(canvas, y);
            y += blocos[i].altura;
        }
    }
    pdf.Finish();
}

} // namespace fiscal
