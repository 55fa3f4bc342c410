/*
 * Renders an accepted NF-e as a DANFE in a PDF on an A4 sheet, portrait or landscape as the
 * printer settings choose. ImprimeDANFE builds a Danfe, and Imprime runs two passes over it. Mede
 * measures every item row, sizes the invoice and additional-information boxes, and splits items
 * and text into sheets in folhas_. Desenha then draws each sheet from that state, so Mede must run
 * before any drawing. The first sheet carries the stub, recipient, invoice, taxes, transport,
 * items and additional box, while later sheets repeat the identification and continue the items,
 * then the additional text alone.
 */
#include "fiscal/Danfe.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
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

// The layout's typeface (Liberation Serif through fontconfig, with its metrics).
constexpr const char* kFonte = "Times New Roman";

// Margins are millimetres: at least what a printer leaves unprinted, at most what still
// leaves the first sheet its blocks in landscape.
constexpr double kMargemMinima = 3.0, kMargemMaxima = 12.0;

constexpr double kAlturaCampo = 7.0;           // a field: its label and one line of value
constexpr double kAlturaCampoDuplo = 9.0;      // a field whose label may take two lines
constexpr double kAlturaValor = 3.8;           // the value's line at the bottom of a field
constexpr double kAlturaTitulo = 3.4;          // a block's title above its fields
// Height of the footer strip that carries the print time, user and system name.
constexpr double kAlturaRodape = 3.5;
// The stub's height, and the gap below or above it that holds the dashed cut line in its middle.
constexpr double kAlturaCanhoto = 17.0, kCorteCanhoto = 4.0;
// Width of the stub's right-hand box with the NF-e number and series.
constexpr double kLarguraNumeroCanhoto = 38.0;
constexpr double kAlturaIdentificacao = 33.0;  // emitter, DANFE and key boxes
// Width of the middle "DANFE" box, between the emitter's box and the key's box.
constexpr double kLarguraDanfe = 34.0;
// The key's barcode: clear margins of 4 mm, at most 80 mm of bars (wider bars on a
// landscape sheet only make it harder to read in one sweep).
constexpr double kMargemCodigo = 4.0, kMaxLarguraCodigo = 80.0;
// Height of the item table's column header row, which every sheet with items draws.
constexpr double kAlturaCabecalhoItens = 5.6;
// A row is never shorter than this, even when all its cells are one-line texts.
constexpr double kAlturaMinimaItem = 3.4;
// The additional information's box at least: a landscape sheet has less height to share.
constexpr double kAlturaDadosAdicionais = 25.0, kAlturaDadosAdicionaisPaisagem = 15.0;
// Height of the invoice text line and of a duplicate cell, and the narrowest a duplicate cell may
// be; a 200 mm width gives floor(200 / 38) = 5 duplicates per row.
constexpr double kLinhaFatura = 4.0, kAlturaDuplicata = 6.0, kLarguraDuplicata = 38.0;
// The remaining 70% of the width goes to the complementary text, and Mede measures that text at
// this same width.
constexpr double kLarguraFisco = 0.3;          // share of "RESERVADO AO FISCO"
// Longer additional information (the layout allows about 7,000 characters) is cut.
constexpr std::size_t kMaxDadosAdicionais = 64 * 1024;
// A text cell shows at most this much; longer texts are cut into sheets below it.
constexpr std::size_t kMaxTrecho = report::kMaxCellText - 64;

// Everything the identification repeats on every sheet: its boxes and two rows of fields.
constexpr double kAlturaCabecalho = kAlturaIdentificacao + 2 * kAlturaCampo;

// Binds the layout's typeface to fiscal::Estilo; by default the text is regular, left aligned,
// wrapping and top aligned.
TextStyle Estilo(double tamanho, bool negrito = false, HAlign horizontal = HAlign::Left, bool quebra = true,
                 VAlign vertical = VAlign::Top) {
    return fiscal::Estilo({kFonte, 0.4}, tamanho, negrito, horizontal, quebra, vertical);
}

// Labels may wrap, while values keep one line centred in their strip and titles sit on the bottom
// of theirs, just above the block they head.
const TextStyle kRotulo = Estilo(6);
const TextStyle kValor = Estilo(8, false, HAlign::Left, false, VAlign::Center);
const TextStyle kTitulo = Estilo(6.5, true, HAlign::Left, false, VAlign::Bottom);
const TextStyle kCabecalhoItem = Estilo(5, false, HAlign::Center, true, VAlign::Center);
const TextStyle kTextoLivre = Estilo(6.5);
const TextStyle kRodape = Estilo(6, false, HAlign::Left, false);

// One field of a row: label, value, width (0: an equal share of what the others leave).
struct Campo {
    std::string rotulo;
    std::string valor;
    double largura = 0;
    // Aligns the value only; DesenhaCampo always draws the label with kRotulo.
    HAlign alinhamento = HAlign::Left;
};

// Title, width and alignment of each item column, in the order CelulasDoItem fills a row; Itens
// retitles index 3 for Simples Nacional emitters.
constexpr std::array<Coluna, 14> kColunas{{
    {"CÓDIGO PRODUTO", 15, HAlign::Left},
    {"DESCRIÇÃO DO PRODUTO / SERVIÇO", 0, HAlign::Left},
    {"NCM/SH", 11, HAlign::Center},
    {"O/CST", 7, HAlign::Center},
    {"CFOP", 7, HAlign::Center},
    {"UN", 7, HAlign::Center},
    {"QUANT.", 12, HAlign::Right},
    {"VALOR UNIT.", 13, HAlign::Right},
    {"VALOR TOTAL", 13, HAlign::Right},
    {"B.CÁLC. ICMS", 12, HAlign::Right},
    {"VALOR ICMS", 11, HAlign::Right},
    {"VALOR IPI", 10, HAlign::Right},
    {"ALÍQ. ICMS", 7, HAlign::Right},
    {"ALÍQ. IPI", 7, HAlign::Right},
}};
// The two columns whose text wraps; every other column keeps one line and shrinks its font
// instead.
constexpr std::size_t kCodigo = 0, kDescricao = 1;
using Celulas = std::array<std::string, kColunas.size()>;
using Tamanhos = std::array<double, kColunas.size()>;

// The item table's font, and the smallest a value takes to show whole in its cell (the
// layout allows the item table a smaller font); sizes go down in quarter points.
constexpr double kFonteItem = 6, kMenorFonteItem = 1, kPassoFonteItem = 0.25;

// The width of a cell that shows the text on one line whole: a narrower one ends it in "…".
// A hair more than its measure, so that rounding never cuts it.
double LarguraInteira(Canvas& canvas, std::string_view texto, const TextStyle& estilo) {
    return canvas.TextWidth(texto, estilo) + 0.01;
}

// The code and the description wrap; the other cells keep one line.
TextStyle EstiloItem(std::size_t coluna, double tamanho = kFonteItem) {
    // Mede reads wordWrap from this style to decide whether a cell adds to the row's height or
    // gets a smaller font.
    return Estilo(tamanho, false, kColunas[coluna].alinhamento, coluna == kCodigo || coluna == kDescricao);
}

// Simples Nacional emitters (CRT 1, and 4 for the individual micro-entrepreneur) state a
// CSOSN in place of the CST.
bool UsaCSOSN(const NFe& nfe) { return nfe.emit.CRT == 1 || nfe.emit.CRT == 4; }

// Label for the freight mode code; an unlisted code prints as its bare number, so 5 gives "5".
std::string FretePorConta(int modFrete) {
    switch (modFrete) {
    case 0: return "0-REMETENTE";
    case 1: return "1-DESTINATÁRIO";
    case 2: return "2-TERCEIROS";
    case 3: return "3-PRÓPRIO REM.";
    case 4: return "4-PRÓPRIO DEST.";
    case 9: return "9-SEM FRETE";
    default: return std::to_string(modFrete);
    }
}

// The start of `texto` cut to at most `limite` bytes at a character boundary.
std::string_view Inicio(std::string_view texto, std::size_t limite) {
    // Texts that are short enough are returned unchanged.
    if (texto.size() <= limite) return texto;
    while (limite > 0 && (static_cast<unsigned char>(texto[limite]) & 0xC0) == 0x80) --limite;
    // The loop above has stepped back over UTF-8 continuation bytes (top bits 10), so a two-byte
    // "é" split by the limit is dropped whole rather than cut in half.
    return texto.substr(0, limite);
}

// The longest start of the text, cut between words, that fits the height at the width,
// and the rest. Always takes something, so cutting a text again and again ends.
std::pair<std::string, std::string> Corta(Canvas& canvas, double largura, double altura, std::string_view texto,
                                          const TextStyle& estilo) {
    // Measures the height of the first n bytes wrapped at the given width.
    const auto cabe = [&](std::size_t n) { return canvas.TextHeight(largura, texto.substr(0, n), estilo) <= altura; };
    // The whole text fits and stays within one cell's limit: it is all taken, and the rest is
    // empty.
    if (texto.size() <= kMaxTrecho && cabe(texto.size())) return {std::string(texto), {}};
    // Candidate cuts are the positions of spaces and newlines below the cell limit; starting at 1
    // keeps position 0 out, so a cut never yields an empty first part.
    std::vector<std::size_t> cortes;
    for (std::size_t i = 1; i < std::min(texto.size(), kMaxTrecho); ++i)
        if (texto[i] == ' ' || texto[i] == '\n') cortes.push_back(i);
    // The last cut that fits: the measure grows with the text.
    const auto fim = std::partition_point(cortes.begin(), cortes.end(), cabe);
    // When no cut fits, the first word is taken anyway, even past the height; a text without
    // spaces takes as much as a cell holds, cut at a character boundary.
    std::size_t n = fim != cortes.begin()  ? *(fim - 1)
                    : !cortes.empty()      ? cortes.front()
                                           : Inicio(texto, kMaxTrecho).size();
    // A first part that would still be empty takes one byte, so every call consumes something.
    if (n == 0) n = std::min<std::size_t>(texto.size(), 1);
    // For "AB CD EF" with only "AB CD" fitting, the cuts are {2, 5}, so n = 5, the first part is
    // "AB CD" and the rest " EF" becomes "EF" once the loop below trims its leading space.
    std::string_view resto = texto.substr(n);
    while (!resto.empty() && (resto.front() == ' ' || resto.front() == '\n')) resto.remove_prefix(1);
    return {std::string(texto.substr(0, n)), std::string(resto)};
}

// Clamps a printer margin into the range, so 0 becomes 3 and 20 becomes 12.
double Margem(double valor) { return std::clamp(valor, kMargemMinima, kMargemMaxima); }

// One sheet: its items [primeiro, fim) and the part of the additional information it
// shows (the first sheet in its box; sheets after the items continue it alone).
struct Folha {
    // Half-open range of item indexes; primeiro == fim when the sheet shows no items.
    std::size_t primeiro = 0, fim = 0;
    // The slice of additional text this sheet prints, empty on the middle sheets that carry only
    // items.
    std::string adicionais;
    // A sheet after all items: its text box spans the full width, without the fisco column or an
    // item table.
    bool continuacao = false;
};

class Danfe {
public:
    Danfe(const DocumentoImpressao& documento, const TDANFe& impressora, const report::Image* logo)
        : documento_(documento), nfe_(documento.nfe), impressora_(impressora), logo_(logo) {
        // Landscape only when TipoDANFE is tiPaisagem; every other value prints portrait.
        pagina_ = report::Oriented(report::kA4, impressora.TipoDANFE == tiPaisagem ? report::Orientation::Landscape
                                                                                    : report::Orientation::Portrait);
        // x_ is the left edge and largura_ the usable width; a 210 mm page with margins of 5 and 5
        // gives a width of 200 mm.
        x_ = Margem(impressora.MargemEsquerda);
        topo_ = Margem(impressora.MargemSuperior);
        largura_ = pagina_.width - x_ - Margem(impressora.MargemDireita);
        // fundo_ is the y of the bottom margin; the footer and, on the first sheet, a bottom stub
        // are placed up from it.
        fundo_ = pagina_.height - Margem(impressora.MargemInferior);
        // Thickness steps from 1 to 5 at 0.2 each, so a setting of 3 gives 0.6, and 0 or less
        // gives 0.2.
        borda_ = std::clamp(impressora.EspessuraBorda, 1, 5) * 0.2;
        // Taken once, so every sheet's footer shows the same print time.
        impressoEm_ = DataHora(platform::Now());
    }

    void Imprime(const std::string& arquivo) {
        report::PdfDocument pdf(arquivo, {.title = "DANFE",
                                          .author = nfe_.emit.xNome,
                                          .subject = "NF-e " + nfe_.chave,
                                          .creator = impressora_.Sistema,
                                          .created = platform::Now()});
        // The first page is added before Mede, because measuring text needs a canvas.
        Canvas& canvas = pdf.AddPage(pagina_);
        Mede(canvas);
        for (std::size_t folha = 0; folha < folhas_.size(); ++folha) {
            // Sheet 0 uses the page added above; each later sheet adds its page before it is
            // drawn.
            if (folha > 0) pdf.AddPage(pagina_);
            Desenha(canvas, folha);
        }
        // Closes the PDF once every sheet in folhas_ has been drawn.
        pdf.Finish();
    }

private:
    // References into the caller's objects; ImprimeDANFE keeps them alive by building and using
    // the Danfe in one expression.
    const DocumentoImpressao& documento_;
    const NFe& nfe_;
    const TDANFe& impressora_;
    const report::Image* logo_;
    report::PageSize pagina_;
    double x_ = 0, topo_ = 0, largura_ = 0, fundo_ = 0, borda_ = 0.2;
    std::string impressoEm_;

    // Column widths over largura_, filled by Mede and read by every item cell and column line.
    std::array<double, kColunas.size()> colunas_{};
    // The three vectors run parallel, one entry per item in nfe_.det order: cell texts, font size
    // per cell, and row height.
    std::vector<Celulas> celulas_;
    std::vector<Tamanhos> tamanhos_;
    std::vector<double> alturas_;
    // Sheets in print order; their count also appears as the total in "FOLHA n/m".
    std::vector<Folha> folhas_;
    bool fatura_ = false;           // the invoice block is printed
    std::size_t duplicatas_ = 0;    // duplicates shown in it (the rest go to the additional text)
    double alturaAdicionais_ = 0;   // the additional information's box on the first sheet

    // ---- Measures and sheets ----

    double LarguraFatura() const { return largura_ / std::max(1.0, std::floor(largura_ / kLarguraDuplicata)); }
    // Never fewer than one per row, even when the width is under 38 mm.
    int DuplicatasPorLinha() const { return std::max(1, static_cast<int>(std::floor(largura_ / kLarguraDuplicata))); }

    // Title, an invoice line when there is an invoice number or original value, rows of duplicates
    // rounded up, and 0.6 of slack; 7 duplicates at 5 per row give 3.4 + 4 + 2 × 6 + 0.6 = 20 mm.
    double AlturaFatura() const {
        if (!fatura_) return 0;
        const bool temFat = !nfe_.cobr.fat.nFat.empty() || nfe_.cobr.fat.vOrig != 0;
        const int linhas = static_cast<int>((duplicatas_ + DuplicatasPorLinha() - 1) / DuplicatasPorLinha());
        return kAlturaTitulo + (temFat ? kLinhaFatura : 0) + linhas * kAlturaDuplicata + 0.6;
    }

    // The stub plus its cut gap, 21 mm.
    double AlturaCanhoto() const { return kAlturaCanhoto + kCorteCanhoto; }

    // The fixed blocks of the first sheet, without the invoice and the additional box.
    double BlocosPrimeiraFolha() const {
        // Stub, identification header, recipient (title and 3 fields), taxes (title and 2 double
        // fields), transport (title and 3 fields), item title and header, additional title and
        // footer add up to 154.1 mm, so a 297 mm page with margins of 5 leaves 132.9 mm free.
        return AlturaCanhoto() + kAlturaCabecalho + (kAlturaTitulo + 3 * kAlturaCampo) +
               (kAlturaTitulo + 2 * kAlturaCampoDuplo) + (kAlturaTitulo + 3 * kAlturaCampo) +
               (kAlturaTitulo + kAlturaCabecalhoItens) + kAlturaTitulo + kAlturaRodape;
    }

    // Height left for item rows on a later sheet; with the top margin at 5 and the bottom at 292
    // this is 287 − 47 − 3.4 − 5.6 − 3.5 = 227.5 mm.
    double AreaFolhasSeguintes() const {
        return fundo_ - topo_ - kAlturaCabecalho - kAlturaTitulo - kAlturaCabecalhoItens - kAlturaRodape;
    }

    // Builds one row's texts in kColunas order; the item's additional information goes under the
    // description on a new line, and the origin and CST are joined into one cell.
    Celulas CelulasDoItem(const NFeDet& det) const {
        const NFeProd& p = det.prod;
        std::string descricao = p.xProd;
        if (!det.infAdProd.empty()) descricao += "\n" + det.infAdProd;
        return {p.cProd,
                descricao,
                p.NCM,
                det.ICMS.orig + det.ICMS.CST,
                p.CFOP,
                p.uCom,
                QuantidadeItem(p, impressora_),
                ValorUnitarioItem(p, impressora_),
                Valor(p.vProd),
                Valor(det.ICMS.vBC),
                Valor(det.ICMS.vICMS),
                Valor(det.IPI.vIPI),
                Valor(det.ICMS.pICMS),
                Valor(det.IPI.pIPI)};
    }

    // The font of a one-line cell: the table's, or the largest smaller one that shows the
    // value whole in the cell.
    double FonteQueCabe(Canvas& canvas, std::size_t coluna, const std::string& texto) const {
        // Measured at the table's own font, and compared with the column width below.
        const double largura = LarguraInteira(canvas, texto, EstiloItem(coluna));
        // Keeps the table's font when the text already fits.
        if (largura <= colunas_[coluna]) return kFonteItem;
        // The text's width goes with the size: start from the proportion, then step down.
        const double margens = 2 * EstiloItem(coluna).padding;
        // Ignoring padding, a 13 mm column with a 16 mm text gives 6 × 13 / 16 = 4.875, floored to
        // the quarter point 4.75.
        double tamanho =
            std::floor(kFonteItem * (colunas_[coluna] - margens) / (largura - margens) / kPassoFonteItem) * kPassoFonteItem;
        // The proportion is only an estimate, so the size drops a quarter point at a time until
        // the text fits or 1 pt is reached.
        while (tamanho > kMenorFonteItem && LarguraInteira(canvas, texto, EstiloItem(coluna, tamanho)) > colunas_[coluna])
            tamanho -= kPassoFonteItem;
        // Never below 1 pt; at that size a text may still end in "…".
        return std::max(tamanho, kMenorFonteItem);
    }

    // The additional information, followed by the duplicates from `primeiraDuplicata` on:
    // those the invoice block has no room for.
    std::string TextoAdicionais(std::size_t primeiraDuplicata) const {
        std::string texto;
        // Joins the non-empty parts with newlines, so a missing part leaves no blank line.
        const auto junta = [&](const std::string& parte) {
            if (parte.empty()) return;
            if (!texto.empty()) texto += "\n";
            texto += parte;
        };
        // Order: fisco information, complementary information, then each observation as "campo:
        // texto".
        junta(nfe_.infAdic.infAdFisco);
        junta(nfe_.infAdic.infCpl);
        for (const NFeObs& obs : nfe_.infAdic.obsCont) junta(obs.xCampo + ": " + obs.xTexto);
        const auto& dup = nfe_.cobr.dup;
        // Nothing is listed when the invoice field is off or no duplicate is left; Mede passes
        // dup.size() to measure the text without any duplicates.
        if (impressora_.ExibeCampoFatura && primeiraDuplicata < dup.size()) {
            // Says continuation when the invoice block already shows the first duplicates.
            std::string lista = primeiraDuplicata ? "DUPLICATAS (CONTINUAÇÃO):" : "DUPLICATAS:";
            for (std::size_t i = primeiraDuplicata; i < dup.size(); ++i)
                lista += " " + dup[i].nDup + " " + Data(dup[i].dVenc) + " " + Valor(dup[i].vDup) + ";";
            junta(lista);
        }
        // Cut to 64 KiB at a character boundary.
        return std::string(Inicio(texto, kMaxDadosAdicionais));
    }

    void Mede(Canvas& canvas) {
        // Column widths must be set before any cell is measured or shrunk.
        colunas_ = LargurasColunas(kColunas, largura_);

        const double areaSeguinte = AreaFolhasSeguintes();
        for (const NFeDet& det : nfe_.det) {
            // The row's texts are kept for Desenha, so the item data is read only once.
            const Celulas& celulas = celulas_.emplace_back(CelulasDoItem(det));
            Tamanhos& tamanhos = tamanhos_.emplace_back();
            double altura = kAlturaMinimaItem;
            for (std::size_t k = 0; k < kColunas.size(); ++k) {
                // Wrapping columns drive the row height; one-line columns keep their height and
                // get a font that fits instead.
                if (EstiloItem(k).wordWrap) {
                    tamanhos[k] = kFonteItem;
                    altura = std::max(altura, canvas.TextHeight(colunas_[k], celulas[k], EstiloItem(k)));
                } else {
                    tamanhos[k] = FonteQueCabe(canvas, k, celulas[k]);
                }
            }
            // The height is clipped to a later sheet's item area, so the paging loop below can
            // always place the row.
            alturas_.push_back(std::min(altura, areaSeguinte));
        }

        // The first sheet: the additional box takes what it needs (at least its standard
        // height, at most half of what the fixed blocks leave), the invoice block up to
        // half of the rest, the items what remains.
        const double livre = fundo_ - topo_ - BlocosPrimeiraFolha();
        // The first sheet's free height is what the fixed blocks leave for the invoice, the items
        // and the additional box.
        const auto& cobr = nfe_.cobr;
        // The invoice block needs the field enabled and something to show: an invoice number, an
        // original value, or duplicates.
        fatura_ = impressora_.ExibeCampoFatura && (!cobr.fat.nFat.empty() || cobr.fat.vOrig != 0 || !cobr.dup.empty());
        const double larguraAdicionais = largura_ * (1 - kLarguraFisco);
        // Space of the "INFORMAÇÕES COMPLEMENTARES" label above the text, 2.8 mm; Adicionais
        // starts the text at the same offset.
        const double rotulo = kAlturaValor - 1;
        // Landscape uses the smaller minimum of 15 mm, portrait 25 mm.
        const double minimoAdicionais = pagina_.width > pagina_.height ? kAlturaDadosAdicionaisPaisagem : kAlturaDadosAdicionais;
        // At most half the free height, but never below the minimum; 132.9 mm free caps the box at
        // 66.45.
        const double maximoAdicionais = std::max(minimoAdicionais, livre / 2);
        // The first measure leaves out all duplicates, because how many fit the invoice block
        // depends on this box.
        double necessario =
            canvas.TextHeight(larguraAdicionais, TextoAdicionais(nfe_.cobr.dup.size()), kTextoLivre) + rotulo;
        // Provisional height, used only to share the space with the invoice block.
        alturaAdicionais_ = std::clamp(necessario, minimoAdicionais, maximoAdicionais);
        if (fatura_) {
            // With 132.9 mm free and a 25 mm box, (132.9 − 25) / 2 − 3.4 − 4 = 46.55 mm, so
            // floor(46.55 / 6) = 7 rows of duplicates.
            const double espaco = (livre - alturaAdicionais_) / 2 - kAlturaTitulo - kLinhaFatura;
            const int linhas = std::max(0, static_cast<int>(std::floor(espaco / kAlturaDuplicata)));
            // Rows times duplicates per row, capped by the real count; 7 rows at 5 per row allow
            // at most 35.
            duplicatas_ = std::min(cobr.dup.size(), static_cast<std::size_t>(linhas * DuplicatasPorLinha()));
            // With no invoice data and no room for any duplicate, the block is dropped, and every
            // duplicate goes into the text.
            if (cobr.fat.nFat.empty() && cobr.fat.vOrig == 0 && duplicatas_ == 0) fatura_ = false;
        }
        // With duplicates moved into it, the text is measured again.
        const std::string adicionais = TextoAdicionais(fatura_ ? duplicatas_ : 0);
        // Measured again with the overflow duplicates added, so the box can grow up to its
        // maximum.
        necessario = canvas.TextHeight(larguraAdicionais, adicionais, kTextoLivre) + rotulo;
        alturaAdicionais_ = std::clamp(necessario, minimoAdicionais, maximoAdicionais);
        // The first part fills the first sheet's box; the rest continues on sheets after the
        // items.
        auto [primeiraParte, resto] =
            Corta(canvas, larguraAdicionais, alturaAdicionais_ - rotulo, adicionais, kTextoLivre);

        // The first sheet starts with an empty range, which the loop below extends.
        folhas_.push_back({0, 0, std::move(primeiraParte), false});
        // What the first sheet leaves for item rows after the invoice block and the additional
        // box.
        double disponivel = livre - AlturaFatura() - alturaAdicionais_;
        // Greedy paging: a row that fits is added, and one that does not opens a new sheet at i
        // without advancing, so it is retried there with a later sheet's full area.
        for (std::size_t i = 0; i < alturas_.size();) {
            if (alturas_[i] <= disponivel) {
                disponivel -= alturas_[i];
                folhas_.back().fim = ++i;
            } else {  // a row never exceeds a following sheet's area, so each sheet takes one
                folhas_.push_back({i, i, {}, false});
                disponivel = areaSeguinte;
            }
        }
        // A continuation sheet has no column header, so its box gains those 5.6 mm, less the label
        // above the text.
        const double alturaContinuacao = areaSeguinte + kAlturaCabecalhoItens - rotulo;
        // Each leftover slice becomes its own sheet, with an empty item range at the end of the
        // items.
        while (!resto.empty()) {
            auto [parte, depois] = Corta(canvas, largura_, alturaContinuacao, resto, kTextoLivre);
            folhas_.push_back({alturas_.size(), alturas_.size(), std::move(parte), true});
            resto = std::move(depois);
        }
    }

    // ---- Drawing ----

    void Quadro(Canvas& canvas, const Rect& retangulo) const {
        // Frames with the border thickness set from the printer setting.
        canvas.FrameRect(retangulo, report::Frame::All(borda_));
    }

    // Draws a block title across the width and returns the y just below it.
    double Titulo(Canvas& canvas, double y, std::string_view texto) const {
        canvas.Text({x_, y, largura_, kAlturaTitulo}, texto, kTitulo);
        return y + kAlturaTitulo;
    }

    // A framed field: the label at the top, and the value on one line in the bottom 3.8 mm strip.
    void DesenhaCampo(Canvas& canvas, const Rect& r, std::string_view rotulo, std::string_view valor,
                      HAlign alinhamento = HAlign::Left) const {
        Quadro(canvas, r);
        // The label's area reaches 0.6 mm into the value strip, giving a wrapped label a little
        // more room.
        canvas.Text({r.left, r.top, r.width, r.height - kAlturaValor + 0.6}, rotulo, kRotulo);
        TextStyle estilo = kValor;
        estilo.halign = alinhamento;
        canvas.Text({r.left, r.Bottom() - kAlturaValor, r.width, kAlturaValor}, valor, estilo);
    }

    // A row of fields across the width; returns the y below it.
    double Linha(Canvas& canvas, double y, const std::vector<Campo>& campos, double altura = kAlturaCampo) const {
        // Fixed widths are summed, and the fields without one share what is left; 200 mm with 38
        // and 32 fixed and one free field gives the free field 130 mm.
        double fixas = 0;
        int livres = 0;
        for (const Campo& campo : campos) {
            if (campo.largura > 0)
                fixas += campo.largura;
            else
                ++livres;
        }
        // With no free field the share is 0 and goes unused; fixed widths are drawn as given even
        // if they pass the width.
        const double parte = livres ? (largura_ - fixas) / livres : 0;
        double x = x_;
        for (const Campo& campo : campos) {
            const double largura = campo.largura > 0 ? campo.largura : parte;
            DesenhaCampo(canvas, {x, y, largura, altura}, campo.rotulo, campo.valor, campo.alinhamento);
            x += largura;
        }
        return y + altura;
    }

    void MarcaDagua(Canvas& canvas) const {
        // In the homologation environment the text is always "SEM VALOR FISCAL", whatever message
        // is configured; an empty text draws nothing.
        const std::string texto = documento_.Homologacao() ? "SEM VALOR FISCAL" : impressora_.MarcaDaguaMSG;
        if (texto.empty()) return;
        TextStyle estilo = Estilo(40, true, HAlign::Center, true, VAlign::Center);
        // Light grey, drawn before everything else on the sheet, so the content prints over it.
        estilo.font.color = report::Color{0xE2E2E2};
        canvas.Text({x_, topo_, largura_, fundo_ - topo_}, texto, estilo);
    }

    // The cut line between the stub and the rest: dashes.
    void Corte(Canvas& canvas, double y) const {
        // Dashes 1.8 long every 3 mm, with the last one clipped at the right edge.
        for (double x = x_; x < x_ + largura_; x += 3) canvas.Line(x, y, std::min(x + 1.8, x_ + largura_), y, 0.15);
    }

    double Canhoto(Canvas& canvas, double y) const {
        // The receipt text and the signature fields leave 38 mm on the right for the number box.
        const double larguraTexto = largura_ - kLarguraNumeroCanhoto;
        const NFeDest& dest = nfe_.dest;
        std::string texto = "RECEBEMOS DE " + nfe_.emit.xNome +
                            " OS PRODUTOS E/OU SERVIÇOS CONSTANTES DA NOTA FISCAL ELETRÔNICA INDICADA AO LADO. "
                            "EMISSÃO: " + Data(nfe_.ide.dhEmi) + "  VALOR TOTAL: R$ " + Valor(nfe_.total.vNF) +
                            "  DESTINATÁRIO: " + dest.xNome;
        const std::string local = Logradouro(dest.enderDest);
        if (!local.empty()) texto += " - " + local;
        if (!dest.enderDest.xMun.empty()) texto += " - " + dest.enderDest.xMun + "/" + dest.enderDest.UF;
        // The receipt text gets 17 − 7 − 1 = 9 mm; the date and signature fields share the other
        // 8.
        const Rect recebemos{x_, y, larguraTexto, kAlturaCanhoto - kAlturaCampo - 1};
        Quadro(canvas, recebemos);
        canvas.Text(recebemos, texto, Estilo(6));
        const double yAssinatura = recebemos.Bottom();
        const double alturaAssinatura = kAlturaCanhoto - recebemos.height;
        // The date of receipt takes 40 mm, and the signature field the rest of the text width.
        DesenhaCampo(canvas, {x_, yAssinatura, 40, alturaAssinatura}, "DATA DE RECEBIMENTO", {});
        DesenhaCampo(canvas, {x_ + 40, yAssinatura, larguraTexto - 40, alturaAssinatura},
                     "IDENTIFICAÇÃO E ASSINATURA DO RECEBEDOR", {});
        const Rect numero{x_ + larguraTexto, y, kLarguraNumeroCanhoto, kAlturaCanhoto};
        Quadro(canvas, numero);
        const TextStyle destaque = Estilo(10, true, HAlign::Center, false, VAlign::Center);
        // "NF-e", number and series are stacked at fixed offsets inside the 17 mm box.
        canvas.Text({numero.left, y + 1, numero.width, 5}, "NF-e", Estilo(12, true, HAlign::Center, false));
        canvas.Text({numero.left, y + 7, numero.width, 4.5}, "Nº " + NumeroNF(nfe_.ide.nNF), destaque);
        canvas.Text({numero.left, y + 11.5, numero.width, 4.5}, "SÉRIE " + SerieNF(nfe_.ide.serie), destaque);
        // Returns the y below the stub, without its cut gap; Desenha adds that gap itself.
        return y + kAlturaCanhoto;
    }

    double Identificacao(Canvas& canvas, double y, std::size_t folha) const {
        // The emitter gets 40% of the width, rounded: 200 mm gives 80, the DANFE box 34, and the
        // key 86.
        const double larguraEmitente = std::round(largura_ * 0.40);
        const double xDanfe = x_ + larguraEmitente;
        const double xChave = xDanfe + kLarguraDanfe;
        const double larguraChave = largura_ - larguraEmitente - kLarguraDanfe;

        // The emitter, beside its logo.
        const Rect emitente{x_, y, larguraEmitente, kAlturaIdentificacao};
        Quadro(canvas, emitente);
        canvas.Text({x_, y, larguraEmitente, 3}, "IDENTIFICAÇÃO DO EMITENTE", kRotulo);
        Rect texto{x_ + 1, y + 3, larguraEmitente - 2, kAlturaIdentificacao - 4};
        if (logo_) {
            // The logo takes at most 30 mm, or 40% of the text area when that is narrower, and the
            // text moves right past it.
            const Rect logo{texto.left, texto.top, std::min(30.0, texto.width * 0.4), texto.height};
            canvas.DrawImage(logo, *logo_);
            texto.left += logo.width + 1;
            texto.width -= logo.width + 1;
        }
        const NFeEmit& emit = nfe_.emit;
        const TextStyle nome = Estilo(9, true, HAlign::Center);
        // The name may wrap, but never takes more than 11 mm, so the address always keeps some
        // room.
        const double alturaNome = std::min(canvas.TextHeight(texto.width, emit.xNome, nome), 11.0);
        canvas.Text({texto.left, texto.top, texto.width, alturaNome}, emit.xNome, nome);
        std::string endereco;
        // The trade name goes first, only when enabled and present.
        if (impressora_.ImprimeNomeFantasia && !emit.xFant.empty()) endereco += emit.xFant + "\n";
        const NFeEndereco& e = emit.enderEmit;
        // CEP, UF and phone are added only when present, so no empty label is left behind.
        endereco += Logradouro(e) + "\n" + e.xBairro + (e.CEP.empty() ? "" : " - CEP: " + FormataCEP(e.CEP)) + "\n" +
                    e.xMun + (e.UF.empty() ? "" : " - " + e.UF) + (e.fone.empty() ? "" : " - FONE: " + FormataFone(e.fone));
        if (!impressora_.Email.empty()) endereco += "\nE-MAIL: " + impressora_.Email;
        if (!impressora_.Site.empty()) endereco += "\nSITE: " + impressora_.Site;
        canvas.Text({texto.left, texto.top + alturaNome, texto.width, texto.height - alturaNome}, endereco,
                    Estilo(7, false, HAlign::Center));

        // DANFE, entry or exit, number, series, sheet.
        Quadro(canvas, {xDanfe, y, kLarguraDanfe, kAlturaIdentificacao});
        canvas.Text({xDanfe, y + 0.5, kLarguraDanfe, 6}, "DANFE", Estilo(14, true, HAlign::Center, false));
        canvas.Text({xDanfe + 1, y + 6.5, kLarguraDanfe - 2, 6}, "DOCUMENTO AUXILIAR DA NOTA FISCAL ELETRÔNICA",
                    Estilo(6.5, false, HAlign::Center));
        canvas.Text({xDanfe + 2, y + 13, 20, 6}, "0 - ENTRADA\n1 - SAÍDA", Estilo(7));
        const Rect tipo{xDanfe + kLarguraDanfe - 9, y + 13.5, 6, 5};
        Quadro(canvas, tipo);
        // The entry/exit code tpNF is printed in the small box beside its legend.
        canvas.Text(tipo, std::to_string(nfe_.ide.tpNF), Estilo(11, true, HAlign::Center, false, VAlign::Center));
        const TextStyle destaque = Estilo(10, true, HAlign::Center, false);
        canvas.Text({xDanfe, y + 19.5, kLarguraDanfe, 4.5}, "Nº " + NumeroNF(nfe_.ide.nNF), destaque);
        canvas.Text({xDanfe, y + 23.7, kLarguraDanfe, 4.5}, "SÉRIE " + SerieNF(nfe_.ide.serie), destaque);
        // The sheet total comes from folhas_, so Mede must have run.
        canvas.Text({xDanfe, y + 27.9, kLarguraDanfe, 4.5},
                    "FOLHA " + std::to_string(folha + 1) + "/" + std::to_string(folhas_.size()), destaque);

        // The key: its barcode with clear margins, its digits in groups, where to check it.
        Quadro(canvas, {xChave, y, larguraChave, 12});
        // The key's width less 8 mm of clear margins, capped at 80 mm and centred in the box.
        const double larguraCodigo = std::min(larguraChave - 2 * kMargemCodigo, kMaxLarguraCodigo);
        canvas.DrawBarcode({xChave + (larguraChave - larguraCodigo) / 2, y + 1.5, larguraCodigo, 9}, documento_.codigo);
        // A field with an empty value; the key's digits are drawn over it in a larger bold style.
        DesenhaCampo(canvas, {xChave, y + 12, larguraChave, 8}, "CHAVE DE ACESSO", {});
        canvas.Text({xChave, y + 15, larguraChave, 5}, ChaveEmGrupos(nfe_.chave),
                    Estilo(8, true, HAlign::Center, false, VAlign::Center));
        // The lower 13 mm of the key column holds where to check the key.
        const Rect consulta{xChave, y + 20, larguraChave, kAlturaIdentificacao - 20};
        Quadro(canvas, consulta);
        canvas.Text(consulta,
                    "Consulta de autenticidade no portal nacional da NF-e www.nfe.fazenda.gov.br/portal "
                    "ou no site da Sefaz Autorizadora",
                    Estilo(7.5, false, HAlign::Center, true, VAlign::Center));
        y += kAlturaIdentificacao;

        const NFeProt& protocolo = nfe_.protNFe;
        // The protocol field takes the key column's width, so it lines up under the key.
        y = Linha(canvas, y,
                  {{"NATUREZA DA OPERAÇÃO", nfe_.ide.natOp},
                   {"PROTOCOLO DE AUTORIZAÇÃO DE USO", protocolo.nProt + " - " + DataHora(protocolo.dhRecbto),
                    larguraChave, HAlign::Center}});
        // An 11-digit document is labelled CPF, anything else CNPJ.
        return Linha(canvas, y,
                     {{"INSCRIÇÃO ESTADUAL", emit.IE},
                      {"INSCRIÇÃO ESTADUAL DO SUBST. TRIBUTÁRIO", emit.IEST},
                      {emit.CNPJCPF.size() == 11 ? "CPF" : "CNPJ", FormataCNPJCPF(emit.CNPJCPF)}});
    }

    double Destinatario(Canvas& canvas, double y) const {
        const NFeDest& dest = nfe_.dest;
        const NFeEndereco& e = dest.enderDest;
        // A foreign recipient without a CNPJ/CPF shows its foreign id instead.
        const std::string documento = dest.CNPJCPF.empty() ? dest.idEstrangeiro : FormataCNPJCPF(dest.CNPJCPF);
        y = Titulo(canvas, y, "DESTINATÁRIO / REMETENTE");
        y = Linha(canvas, y,
                  {{"NOME / RAZÃO SOCIAL", dest.xNome},
                   {"CNPJ / CPF", documento, 38, HAlign::Center},
                   {"DATA DA EMISSÃO", Data(nfe_.ide.dhEmi), 32, HAlign::Center}});
        y = Linha(canvas, y,
                  {{"ENDEREÇO", Logradouro(e)},
                   {"BAIRRO / DISTRITO", e.xBairro, 45},
                   {"CEP", FormataCEP(e.CEP), 22, HAlign::Center},
                   {"DATA DA SAÍDA/ENTRADA", Data(nfe_.ide.dhSaiEnt), 32, HAlign::Center}});
        const platform::TDateTime saida = nfe_.ide.dhSaiEnt;
        // A zero date prints no hour, leaving the field blank.
        return Linha(canvas, y,
                     {{"MUNICÍPIO", e.xMun},
                      {"FONE / FAX", FormataFone(e.fone), 35, HAlign::Center},
                      {"UF", e.UF, 10, HAlign::Center},
                      {"INSCRIÇÃO ESTADUAL", dest.IE, 38, HAlign::Center},
                      {"HORA DA SAÍDA/ENTRADA",
                       saida.value == 0 ? std::string() : platform::FormatDateTime("hh:nn:ss", saida), 32,
                       HAlign::Center}});
    }

    double Fatura(Canvas& canvas, double y) const {
        if (!fatura_) return y;
        const NFeCobr& cobr = nfe_.cobr;
        y = Titulo(canvas, y, "FATURA / DUPLICATAS");
        // The frame starts below the title, covering the invoice line and the duplicates.
        const double topo = y;
        // Same condition as temFat in AlturaFatura, so the drawing matches the height Mede
        // reserved.
        if (!cobr.fat.nFat.empty() || cobr.fat.vOrig != 0) {
            canvas.Text({x_, y, largura_, kLinhaFatura},
                        "FATURA: " + cobr.fat.nFat + "    VALOR ORIGINAL: R$ " + Valor(cobr.fat.vOrig) +
                            "    DESCONTO: R$ " + Valor(cobr.fat.vDesc) + "    VALOR LÍQUIDO: R$ " +
                            Valor(cobr.fat.vLiq),
                        Estilo(7, false, HAlign::Left, false, VAlign::Center));
            y += kLinhaFatura;
        }
        const double largura = LarguraFatura();
        // Only the duplicates the block had room for are drawn; the others are listed in the
        // additional text.
        for (std::size_t i = 0; i < duplicatas_; ++i) {
            const NFeDup& dup = cobr.dup[i];
            // Filled row by row: at 5 per row, duplicate 6 lands in column 1 of row 1.
            const Rect celula{x_ + (i % DuplicatasPorLinha()) * largura, y + (i / DuplicatasPorLinha()) * kAlturaDuplicata,
                              largura, kAlturaDuplicata};
            canvas.Text(celula,
                        "Nº " + dup.nDup + "   VENC. " + Data(dup.dVenc) + "\nVALOR: R$ " + Valor(dup.vDup),
                        Estilo(6.5, false, HAlign::Left, false));
        }
        // The frame's bottom comes from AlturaFatura, not from the drawn rows, so it matches the
        // space the item paging assumed.
        const double fim = topo + AlturaFatura() - kAlturaTitulo;
        Quadro(canvas, {x_, topo, largura_, fim - topo});
        return fim;
    }

    double Imposto(Canvas& canvas, double y) const {
        const NFeICMSTot& t = nfe_.total;
        y = Titulo(canvas, y, "CÁLCULO DO IMPOSTO");
        const HAlign direita = HAlign::Right;
        // Eight fields of equal share per row, in double height so long labels can wrap.
        y = Linha(canvas, y,
                  {{"BASE DE CÁLCULO DO ICMS", Valor(t.vBC), 0, direita},
                   {"VALOR DO ICMS", Valor(t.vICMS), 0, direita},
                   {"BASE DE CÁLC. DO ICMS ST", Valor(t.vBCST), 0, direita},
                   {"VALOR DO ICMS ST", Valor(t.vST), 0, direita},
                   {"VALOR DO IMPOSTO DE IMPORTAÇÃO", Valor(t.vII), 0, direita},
                   {"VALOR DO FCP", Valor(t.vFCP), 0, direita},
                   {"VALOR DO PIS", Valor(t.vPIS), 0, direita},
                   {"VALOR TOTAL DOS PRODUTOS", Valor(t.vProd), 0, direita}},
                  kAlturaCampoDuplo);
        return Linha(canvas, y,
                     {{"VALOR DO FRETE", Valor(t.vFrete), 0, direita},
                      {"VALOR DO SEGURO", Valor(t.vSeg), 0, direita},
                      {"DESCONTO", Valor(t.vDesc), 0, direita},
                      {"OUTRAS DESPESAS ACESSÓRIAS", Valor(t.vOutro), 0, direita},
                      {"VALOR TOTAL DO IPI", Valor(t.vIPI), 0, direita},
                      {"VALOR APROX. DOS TRIBUTOS", Valor(t.vTotTrib), 0, direita},
                      {"VALOR DA COFINS", Valor(t.vCOFINS), 0, direita},
                      {"VALOR TOTAL DA NOTA", Valor(t.vNF), 0, direita}},
                     kAlturaCampoDuplo);
    }

    double Transporte(Canvas& canvas, double y) const {
        const NFeTransp& transp = nfe_.transp;
        // Quantity and weights are summed over all volumes; species, brand and numbering come from
        // the first volume only.
        double quantidade = 0, pesoBruto = 0, pesoLiquido = 0;
        for (const NFeVol& vol : transp.vol) {
            quantidade += vol.qVol;
            pesoBruto += vol.pesoB;
            pesoLiquido += vol.pesoL;
        }
        const NFeVol primeiro = transp.vol.empty() ? NFeVol{} : transp.vol.front();
        const bool temVolumes = !transp.vol.empty();
        // Without volumes, the sums print blank instead of zero.
        const auto seHouver = [&](double valor, int casas) { return temVolumes ? Valor(valor, casas) : std::string(); };
        y = Titulo(canvas, y, "TRANSPORTADOR / VOLUMES TRANSPORTADOS");
        y = Linha(canvas, y,
                  {{"NOME / RAZÃO SOCIAL", transp.transporta.xNome},
                   {"FRETE POR CONTA", FretePorConta(transp.modFrete), 30, HAlign::Center},
                   {"CÓDIGO ANTT", transp.veicTransp.RNTC, 20, HAlign::Center},
                   {"PLACA DO VEÍCULO", transp.veicTransp.placa, 24, HAlign::Center},
                   {"UF", transp.veicTransp.UF, 10, HAlign::Center},
                   {"CNPJ / CPF", FormataCNPJCPF(transp.transporta.CNPJCPF), 35, HAlign::Center}});
        y = Linha(canvas, y,
                  {{"ENDEREÇO", transp.transporta.xEnder},
                   {"MUNICÍPIO", transp.transporta.xMun, 50},
                   {"UF", transp.transporta.UF, 10, HAlign::Center},
                   {"INSCRIÇÃO ESTADUAL", transp.transporta.IE, 35, HAlign::Center}});
        return Linha(canvas, y,
                     {{"QUANTIDADE", seHouver(quantidade, 0), 25, HAlign::Right},
                      {"ESPÉCIE", primeiro.esp, 30},
                      {"MARCA", primeiro.marca, 30},
                      {"NUMERAÇÃO", primeiro.nVol},
                      {"PESO BRUTO", seHouver(pesoBruto, 3), 30, HAlign::Right},
                      {"PESO LÍQUIDO", seHouver(pesoLiquido, 3), 30, HAlign::Right}});
    }

    // The items of the sheet from y down to `fim`, inside their column lines.
    void Itens(Canvas& canvas, double y, double fim, const Folha& folha) const {
        y = Titulo(canvas, y, "DADOS DOS PRODUTOS / SERVIÇOS");
        double x = x_;
        for (std::size_t k = 0; k < kColunas.size(); ++k) {
            // Simples Nacional emitters show "O/CSOSN" over the column that holds the CSOSN.
            const char* titulo = k == 3 && UsaCSOSN(nfe_) ? "O/CSOSN" : kColunas[k].titulo;
            const Rect celula{x, y, colunas_[k], kAlturaCabecalhoItens};
            Quadro(canvas, celula);
            canvas.Text(celula, titulo, kCabecalhoItem);
            x += colunas_[k];
        }
        y += kAlturaCabecalhoItens;
        // The top of the current row, advanced by each row's measured height.
        double linha = y;
        for (std::size_t i = folha.primeiro; i < folha.fim; ++i) {
            x = x_;
            for (std::size_t k = 0; k < kColunas.size(); ++k) {
                // Each cell uses the font Mede chose for it.
                const TextStyle estilo = EstiloItem(k, tamanhos_[i][k]);
                // A smaller font sits on the line of the others.
                const double abaixo = estilo.font.size < kFonteItem ? canvas.TextHeight(colunas_[k], "0", EstiloItem(k)) -
                                                                          canvas.TextHeight(colunas_[k], "0", estilo)
                                                                    : 0;
                // A shrunk one-line cell is pushed down by the difference between the heights of
                // "0" at the table font and at its own, so its text sits on the line of the
                // others.
                canvas.Text({x, linha + abaixo, colunas_[k], alturas_[i] - abaixo}, celulas_[i][k], estilo);
                x += colunas_[k];
            }
            linha += alturas_[i];
            // Light grey separators go between rows, never after the last.
            if (i + 1 < folha.fim) canvas.Line(x_, linha, x_ + largura_, linha, 0.1, report::Color{0xB0B0B0});
        }
        // The frame runs from the header down to fim, so empty space under the last row stays
        // inside the column lines.
        Quadro(canvas, {x_, y, largura_, fim - y});
        x = x_;
        // Vertical lines between columns only; the frame draws the outer edges.
        for (std::size_t k = 0; k + 1 < kColunas.size(); ++k) {
            x += colunas_[k];
            canvas.Line(x, y, x, fim, borda_);
        }
    }

    void Adicionais(Canvas& canvas, double y, double altura, const std::string& texto, bool continuacao) const {
        y = Titulo(canvas, y, continuacao ? "DADOS ADICIONAIS (CONTINUAÇÃO)" : "DADOS ADICIONAIS");
        // A continuation spans the full width, and only the first sheet keeps the fisco column.
        const double larguraTexto = continuacao ? largura_ : largura_ * (1 - kLarguraFisco);
        const Rect complementares{x_, y, larguraTexto, altura};
        Quadro(canvas, complementares);
        canvas.Text({x_, y, larguraTexto, 3}, "INFORMAÇÕES COMPLEMENTARES", kRotulo);
        // The text starts kAlturaValor − 1 below the top, the same label space Mede subtracted
        // when it cut the text.
        canvas.Text({x_, y + kAlturaValor - 1, larguraTexto, altura - kAlturaValor + 1}, texto, kTextoLivre);
        if (!continuacao) {
            const Rect fisco{x_ + larguraTexto, y, largura_ - larguraTexto, altura};
            Quadro(canvas, fisco);
            canvas.Text({fisco.left, y, fisco.width, 3}, "RESERVADO AO FISCO", kRotulo);
        }
    }

    void Rodape(Canvas& canvas) const {
        const Rect linha{x_, fundo_ - kAlturaRodape, largura_, kAlturaRodape};
        std::string impresso = "DATA E HORA DA IMPRESSÃO: " + impressoEm_;
        if (!impressora_.Usuario.empty()) impresso += "   USUÁRIO: " + impressora_.Usuario;
        // Print time and user on the left, and the system name right-aligned in the same strip.
        canvas.Text(linha, impresso, kRodape);
        TextStyle sistema = kRodape;
        sistema.halign = HAlign::Right;
        canvas.Text(linha, impressora_.Sistema, sistema);
    }

    void Desenha(Canvas& canvas, std::size_t indice) const {
        const Folha& folha = folhas_[indice];
        // Drawn first, so everything else prints over it.
        MarcaDagua(canvas);
        double y = topo_;
        // The lowest y content may reach, just above the footer.
        double fim = fundo_ - kAlturaRodape;
        const bool primeira = indice == 0;
        const bool canhotoNoTopo = impressora_.PosCanhoto == prCabecalho;
        // With the stub at the top it takes the first 17 mm, followed by the cut gap with its
        // dashed line in the middle.
        if (primeira && canhotoNoTopo) {
            y = Canhoto(canvas, y);
            Corte(canvas, y + kCorteCanhoto / 2);
            y += kCorteCanhoto;
        } else if (primeira) {
            // Otherwise the stub sits at the bottom: fim moves up 21 mm, and the cut line and the
            // stub sit below it.
            fim -= AlturaCanhoto();
            Corte(canvas, fim + kCorteCanhoto / 2);
            Canhoto(canvas, fim + kCorteCanhoto);
        }
        // Every sheet repeats the identification, with its own sheet number.
        y = Identificacao(canvas, y, indice);
        if (folha.continuacao) {
            // The continuation box fills everything between the identification and fim, less its
            // title.
            Adicionais(canvas, y, fim - y - kAlturaTitulo, folha.adicionais, true);
        } else if (primeira) {
            y = Destinatario(canvas, y);
            y = Fatura(canvas, y);
            y = Imposto(canvas, y);
            y = Transporte(canvas, y);
            // The additional box is anchored just above fim, and the items fill the space between
            // the transport block and it.
            const double inicioAdicionais = fim - kAlturaTitulo - alturaAdicionais_;
            Itens(canvas, y, inicioAdicionais, folha);
            Adicionais(canvas, inicioAdicionais, alturaAdicionais_, folha.adicionais, false);
        } else {
            // A middle sheet gives items everything below the identification.
            Itens(canvas, y, fim, folha);
        }
        Rodape(canvas);
    }
};

} // namespace

void ImprimeDANFE(const DocumentoImpressao& documento, const TDANFe& impressora, const report::Image* logo,
                  const std::string& arquivo) {
    // The Danfe is a temporary that lives until Imprime returns, so the references it holds stay
    // valid while it prints.
    Danfe(documento, impressora, logo).Imprime(arquivo);
}

} // namespace fiscal
