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

// The roll's content as pieces from top to bottom, their texts laid out (and so measured)
// once on the document's canvas before its first page.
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
    void Texto(const std::string& texto, const TextStyle& estilo) {
        if (texto.empty()) return;
        const report::LaidOutText linhas = medida_.LayOut(kLargura, texto, estilo);
        const double altura = linhas.Height();
        blocos_.push_back({altura, [linhas, altura](Canvas& c, double y) {
                               c.Text({kMargemLateral, y, kLargura, altura}, linhas);
                           }});
    }

    void Separador() {
        blocos_.push_back({1.5, [](Canvas& c, double y) {
                               c.Line(kMargemLateral, y + 0.75, kMargemLateral + kLargura, y + 0.75, 0.15);
                           }});
    }

    // A cell of a row: its text laid out, its left edge from the margin, its width.
    struct Celula {
        report::LaidOutText texto;
        double x = 0, largura = 0;
    };

    // The code and the description wrap; the values keep one line.
    static TextStyle EstiloColuna(std::size_t coluna, bool negrito = false) {
        return Estilo(6.5, negrito, kColunas[coluna].alinhamento, coluna <= kDescricao);
    }

    // One row of cells, as tall as its tallest.
    void Linha(std::vector<Celula> celulas) {
        double altura = 0;
        for (const Celula& celula : celulas) altura = std::max(altura, celula.texto.Height());
        blocos_.push_back({altura, [celulas = std::move(celulas), altura](Canvas& c, double y) {
                               for (const Celula& celula : celulas)
                                   c.Text({kMargemLateral + celula.x, y, celula.largura, altura}, celula.texto);
                           }});
    }

    // The cells side by side from x on.
    static std::vector<Celula> Enfileiradas(std::vector<Celula> celulas, double x) {
        for (Celula& celula : celulas) {
            celula.x = x;
            x += celula.largura;
        }
        return celulas;
    }

    // A text on one line laid out across the roll: it shows whole in any cell as wide as
    // its Width().
    report::LaidOutText UmaLinha(const std::string& texto, const TextStyle& estilo) {
        return medida_.LayOut(kLargura, texto, estilo);
    }

    // A label on the left and its value whole on the right; a label longer than the width
    // the value leaves it wraps.
    void Par(const std::string& rotulo, const std::string& valor, bool negrito = false) {
        report::LaidOutText direita = UmaLinha(valor, Estilo(7, negrito, HAlign::Right, false));
        const double larguraValor = std::min(direita.Width(), kLargura);
        const double larguraRotulo = kLargura - larguraValor;
        Linha({{medida_.LayOut(larguraRotulo, rotulo, Estilo(7, negrito)), 0, larguraRotulo},
               {std::move(direita), larguraRotulo, larguraValor}});
    }

    // One row of the item table: a cell per column.
    void LinhaTabela(const std::array<std::string, kColunas.size()>& textos, bool negrito) {
        std::vector<Celula> celulas;
        for (std::size_t k = 0; k < kColunas.size(); ++k)
            celulas.push_back({medida_.LayOut(colunas_[k], textos[k], EstiloColuna(k, negrito)), 0, colunas_[k]});
        Linha(Enfileiradas(std::move(celulas), 0));
    }

    // An item on one row when its values fit their columns. Otherwise its code and
    // description take the row, and its values the line below, each as wide as it needs
    // (at least its column) and ending at the roll's right edge; a value with no room left
    // beside the ones before it starts one more line.
    void Item(const NFeProd& p) {
        constexpr std::size_t kPrimeiroValor = kDescricao + 1;
        const std::array<std::string, kColunas.size() - kPrimeiroValor> valores{
            QuantidadeItem(p, impressora_), p.uCom, ValorUnitarioItem(p, impressora_), Valor(p.vProd)};
        std::vector<Celula> celulas;
        bool cabem = true;
        for (std::size_t k = kPrimeiroValor; k < kColunas.size(); ++k) {
            report::LaidOutText valor = UmaLinha(valores[k - kPrimeiroValor], EstiloColuna(k));
            const double largura = std::clamp(valor.Width(), colunas_[k], kLargura);
            cabem = cabem && largura == colunas_[k];
            celulas.push_back({std::move(valor), 0, largura});
        }
        const double larguraDescricao = cabem ? colunas_[kDescricao] : kLargura - colunas_[0];
        std::vector<Celula> linha{{medida_.LayOut(colunas_[0], p.cProd, EstiloColuna(0)), 0, colunas_[0]},
                                  {medida_.LayOut(larguraDescricao, p.xProd, EstiloColuna(kDescricao)), colunas_[0],
                                   larguraDescricao}};
        if (cabem) {
            linha.insert(linha.end(), celulas.begin(), celulas.end());
            Linha(Enfileiradas(std::move(linha), 0));
            return;
        }

        Linha(std::move(linha));
        linha.clear();
        double ocupada = 0;
        const auto encerra = [&] {
            Linha(Enfileiradas(std::move(linha), kLargura - ocupada));
            linha.clear();
            ocupada = 0;
        };
        for (Celula& celula : celulas) {
            if (!linha.empty() && ocupada + celula.largura > kLargura) encerra();
            ocupada += celula.largura;
            linha.push_back(std::move(celula));
        }
        encerra();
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
        for (const NFeDet& det : nfe_.det) Item(det.prod);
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
    report::PdfDocument pdf(arquivo, {.title = "DANFE NFC-e",
                                      .author = documento.nfe.emit.xNome,
                                      .subject = "NFC-e " + documento.nfe.chave,
                                      .creator = impressora.Sistema,
                                      .created = platform::Now()});
    // The roll is as long as its content, so the content is laid out before the page
    // starts, and drawn as it was laid out.
    std::vector<Bloco> blocos = Rolo(documento, impressora, logo, pdf.BeforeFirstPage()).Blocos();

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
