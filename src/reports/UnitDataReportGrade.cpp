// Grid-driven layout: reports 0, 11, 12 and 13 have no columns in their designs; their
// columns are made when the report is generated from the grid in ClientDBGrid (title
// cells, data cells and total cells, with the grid's captions, fonts, alignments and
// widths), after the widths are fitted to the band.
//
// No printed value may lose a character: numbers, dates and their totals take at least
// the width of their widest printed form; a title wider than its values breaks inside a
// word before a text is cut; text columns share the rest of the band in proportion to
// the grid's widths. Where the page cannot hold the values and the titles' widest words,
// the band's font shrinks step by step to a legible minimum first; only then are texts
// cut (with "…").
#include <algorithm>
#include <map>
#include <numeric>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/uAuxVCL.h"
#include "platform/Regional.h"
#include "platform/Text.h"
#include "platform/TextCase.h"
#include "reports/UnitDataReport.h"
#include "reports/UnitDataReportEtapa.h"
#include "reports/engine/Canvas.h"
#include "reports/engine/Expressions.h"

namespace {

// Band widths in report units.
constexpr int kBandaRetrato = 740;
constexpr int kBandaPaisagem = 980;

// The field-type codes the layout looks at.
constexpr int kTipoDesconhecido = 0;
constexpr int kTipoTexto = 1;
constexpr int kTipoInteiro16 = 2;
constexpr int kTipoInteiro = 3;
constexpr int kTipoLogico = 5;
constexpr int kTipoFlutuante = 6;
constexpr int kTipoData = 9;
constexpr int kTipoHora = 10;
constexpr int kTipoBinario = 15;
constexpr int kTipoMemo = 16;
constexpr int kTipoInteiro64 = 25;
constexpr int kTipoDataHora = 36;
constexpr int kTipoDecimal = 37;
constexpr int kTipoInteiro8 = 43;
constexpr int kTiposComCelula = 52;  // codes from here on get no cell

constexpr double kUmCm = 10;  // mm
constexpr double kMeioCm = 5;

// The smallest font the band's cells shrink to, and the step it goes down by.
constexpr double kFonteMinima = report::kLegibleFontSize;
constexpr double kPassoFonte = report::kFontStep;
// Space between a cell's edge and its text (mm): twice this between two columns' texts.
constexpr double kEspacoCelula = 0.75;
constexpr double kLarguraMarca = 5;  // mm: a check box column

report::HAlign AlignmentToHAlign(TAlignment FAlinhamento) {
    switch (FAlinhamento) {
        case taRightJustify: return report::HAlign::Right;
        case taCenter: return report::HAlign::Center;
        case taLeftJustify: break;
    }
    return report::HAlign::Left;
}

// The suite's colours are 0x00BBGGRR; a system colour (high byte 0xFF) is the desktop's
// window-text colour, black.
report::Color Cor(TColor FCor) {
    if (FCor & 0xFF000000) return report::kBlack;
    return report::Color{((FCor & 0xFF) << 16) | (FCor & 0xFF00) | ((FCor >> 16) & 0xFF)};
}

report::Font Fonte(const TFont& FFonte, bool FNegrito, double FReducao) {
    report::Font fonte;
    fonte.family = FFonte.Name;
    fonte.size = std::max(FFonte.Size - FReducao, std::min<double>(FFonte.Size, kFonteMinima));
    fonte.color = Cor(FFonte.Color);
    fonte.bold = FNegrito;
    fonte.italic = FFonte.Style.count(fsItalic) > 0;
    return fonte;
}

// The styles of a column's cells: the title (bold, bottom, wrapped between words), the
// data (the title font's own weight, one line) and the total (bold, top, wrapped).
report::TextStyle EstiloCelula(const TColumn& FColuna, double FReducao, bool FNegrito, report::VAlign FVertical,
                               bool FQuebra) {
    report::TextStyle estilo;
    estilo.font = Fonte(FColuna.Title.Font, FNegrito, FReducao);
    estilo.halign = AlignmentToHAlign(FColuna.Title.Alignment);
    estilo.valign = FVertical;
    estilo.wordWrap = FQuebra;
    estilo.padding = kEspacoCelula;
    return estilo;
}
report::TextStyle EstiloTitulo(const TColumn& FColuna, double FReducao) {
    return EstiloCelula(FColuna, FReducao, true, report::VAlign::Bottom, true);
}
report::TextStyle EstiloDados(const TColumn& FColuna, double FReducao) {
    return EstiloCelula(FColuna, FReducao, FColuna.Title.Font.Style.count(fsBold) > 0, report::VAlign::Center, false);
}
report::TextStyle EstiloTotal(const TColumn& FColuna, double FReducao) {
    return EstiloCelula(FColuna, FReducao, true, report::VAlign::Top, true);
}

// Names for new objects of a design: a prefix and the next number that no object of
// the design has.
class NomesUnicos {
public:
    explicit NomesUnicos(report::Design& FDesign) : FDesign(FDesign) {}
    std::string Proximo(const std::string& FPrefixo) {
        int& numero = FProximos[FPrefixo];
        std::string nome;
        do nome = FPrefixo + std::to_string(++numero);
        while (FDesign.FindObject(nome));
        return nome;
    }

private:
    report::Design& FDesign;
    std::map<std::string, int> FProximos;
};

// The definition of the dataset's field of that name (any case); nullptr when it has none.
const db::FieldDef* DefinicaoCampo(const db::DataSet& FDataSet, const std::string& FNome) {
    if (!FDataSet.Active()) return nullptr;
    for (const db::FieldDef& definicao : FDataSet.FieldDefs())
        if (platform::SameText(definicao.name, FNome)) return &definicao;
    return nullptr;
}

std::string CampoDataset01(const std::string& FCampo) { return "<Dataset01.\"" + FCampo + "\">"; }

bool Somado(int FTipo, const TColumn& FColuna) {
    return (FTipo == kTipoFlutuante || FTipo == kTipoDecimal) && !platform::Trim(FColuna.FieldName).empty();
}

// Columns whose values must print whole: numbers, dates, times and flags; texts may be
// cut when the page cannot hold them.
bool ValorInteiro(int FTipo) {
    return FTipo != kTipoTexto && FTipo != kTipoMemo && FTipo != kTipoBinario && FTipo != kTipoDesconhecido;
}

// What a visible column must show: the words of its title, and for a column whose values
// print whole the candidates for its widest value and total.
struct TMedidaColuna {
    const TColumn* Coluna = nullptr;
    int Tipo = kTipoDesconhecido;
    double Base = 0;  // mm: the grid's width, the share a text column starts from
    std::vector<std::string> Palavras, Valores, Totais;
};

std::vector<std::string> PalavrasDoTitulo(const std::string& FTitulo) {
    std::vector<std::string> palavras;
    std::istringstream entrada(FTitulo);
    for (std::string palavra; entrada >> palavra;) palavras.push_back(palavra);
    return palavras;
}

// The printed texts of the longest length and one less: the widest among them is the
// column's widest (digits are equally wide in the report's fonts).
std::vector<std::string> MaisLongos(const std::set<std::string>& FTextos) {
    std::size_t maior = 0;
    for (const std::string& texto : FTextos) maior = std::max(maior, texto.size());
    std::vector<std::string> longos;
    for (const std::string& texto : FTextos)
        if (texto.size() + 1 >= maior) longos.push_back(texto);
    return longos;
}

// What a visible column needs at a font reduction, in mm: for its values and totals
// (numbers, dates), and with the widest word of its title beside them, whole or broken
// once in its middle.
struct TNecessario {
    double Valores = 0, ComTitulo = 0, ComTituloQuebrado = 0;
};

// The width a word needs on at most two lines, broken with a hyphen no earlier than its
// middle: a narrow column's title reads "Parcel-" / "amento", never a letter a line.
double PalavraQuebrada(report::Canvas& FMedida, const std::string& FPalavra, const report::TextStyle& FEstilo) {
    const std::string inicio = platform::Utf8Left(FPalavra, (platform::CharCount(FPalavra) + 1) / 2);
    return std::min(FMedida.TextWidth(FPalavra, FEstilo),
                    std::max(FMedida.TextWidth(inicio + "-", FEstilo), FMedida.TextWidth(FPalavra.substr(inicio.size()), FEstilo)));
}

TNecessario Necessario(report::Canvas& FMedida, const TMedidaColuna& FColuna, double FReducao) {
    const TColumn& coluna = *FColuna.Coluna;
    TNecessario necessario;
    necessario.Valores = report::MmFromUnits(kAutoAjusteMinimo);
    if (FColuna.Tipo == kTipoInteiro16 || FColuna.Tipo == kTipoInteiro8) necessario.Valores = kLarguraMarca;
    if (ValorInteiro(FColuna.Tipo)) {
        for (const std::string& valor : FColuna.Valores)
            necessario.Valores = std::max(necessario.Valores, FMedida.TextWidth(valor, EstiloDados(coluna, FReducao)));
        for (const std::string& total : FColuna.Totais)
            necessario.Valores = std::max(necessario.Valores, FMedida.TextWidth(total, EstiloTotal(coluna, FReducao)));
    }
    necessario.ComTitulo = necessario.ComTituloQuebrado = necessario.Valores;
    for (const std::string& palavra : FColuna.Palavras) {
        const report::TextStyle titulo = EstiloTitulo(coluna, FReducao);
        const double inteira = FMedida.TextWidth(palavra, titulo);
        necessario.ComTitulo = std::max(necessario.ComTitulo, inteira);
        // Only a word that stands well wider than the values is broken: a date keeps
        // "Vencimento" whole, for the little room its break would give.
        const double quebrada = necessario.Valores < 0.75 * inteira ? PalavraQuebrada(FMedida, palavra, titulo) : inteira;
        necessario.ComTituloQuebrado = std::max(necessario.ComTituloQuebrado, quebrada);
    }
    return necessario;
}

// The width of a text column's widest text, on one line.
double TextoMaisLargo(report::Canvas& FMedida, const TMedidaColuna& FColuna, double FReducao) {
    double largura = 0;
    for (const std::string& valor : FColuna.Valores)
        largura = std::max(largura, FMedida.TextWidth(valor, EstiloDados(*FColuna.Coluna, FReducao)));
    return largura;
}

// Shares `FTotal` among the columns `FIndices` in proportion to their base widths, none
// under what it needs (those that would be get it, and the rest is shared again).
void Reparte(std::vector<double>& FLarguras, std::vector<std::size_t> FIndices, const std::vector<TMedidaColuna>& FColunas,
             const std::vector<double>& FNecessario, double FTotal) {
    while (!FIndices.empty()) {
        double base = 0;
        for (const std::size_t i : FIndices) base += std::max(FColunas[i].Base, 1e-6);
        std::vector<std::size_t> restantes;
        for (const std::size_t i : FIndices) {
            if (FTotal * std::max(FColunas[i].Base, 1e-6) / base >= FNecessario[i]) {
                restantes.push_back(i);
                continue;
            }
            FLarguras[i] = FNecessario[i];
        }
        if (restantes.size() == FIndices.size()) {
            for (const std::size_t i : FIndices) FLarguras[i] = FTotal * std::max(FColunas[i].Base, 1e-6) / base;
            return;
        }
        for (const std::size_t i : FIndices)
            if (std::find(restantes.begin(), restantes.end(), i) == restantes.end()) FTotal -= FLarguras[i];
        FIndices = std::move(restantes);
    }
}

} // namespace

int TDataReport::CodigoTipoCampo(const db::FieldDef& FCampo) {
    if (FCampo.exact) return kTipoDecimal;
    switch (FCampo.type) {
        case db::FieldType::String: return kTipoTexto;
        case db::FieldType::SmallInt: return kTipoInteiro16;
        case db::FieldType::Integer: return kTipoInteiro;
        case db::FieldType::LargeInt: return kTipoInteiro64;
        case db::FieldType::Float: return kTipoFlutuante;
        case db::FieldType::Boolean: return kTipoLogico;
        case db::FieldType::Date: return kTipoData;
        case db::FieldType::Time: return kTipoHora;
        case db::FieldType::DateTime: return kTipoDataHora;
        case db::FieldType::Memo: return kTipoMemo;
        case db::FieldType::Blob: return kTipoBinario;
        case db::FieldType::Unknown: break;
    }
    return kTipoDesconhecido;
}

bool TDataReport::PreparaGridDados(report::Report& FReport) {
    return EtapaRelatorio("PreparaGridDados", [&] {
        if (FIdentificador != 0 && FIdentificador != 11 && FIdentificador != 12 && FIdentificador != 13) {
            AdicionaLog("PreparaGridDados = OK;");
            return true;
        }
        if (!ClientDBGrid) {
            AdicionaLog("=Grid não informado;");
            return false;
        }
        report::Design& design = FReport.design;
        report::Band* dados = design.FindBand("MasterData");
        if (!dados) throw report::ReportError("Banda MasterData não encontrada no design " + design.name);
        dados->dataSet = "Dataset01";
        FixColumnsWidth(Orientacao == 0   ? kBandaRetrato
                        : Orientacao == 1 ? kBandaPaisagem
                                          : static_cast<int>(report::UnitsFromMm(design.page.ContentWidth())));
        db::DataSet* dataset = ClientDBGrid->DataSource ? ClientDBGrid->DataSource->DataSet : nullptr;
        if (!dataset) throw report::ReportError("Grid " + ClientDBGrid->Name() + " sem dataset");
        // The columns take the page's width between its margins, whatever its orientation.
        const TLeiauteGrade leiaute = LeiauteGrade(*ClientDBGrid, *dataset, design.page.ContentWidth());
        report::Band* cabecalho = design.FindBand("GroupHeader");
        if (cabecalho && !PreparaColumns(design, leiaute, *cabecalho)) return false;
        // The data cells once; the totals in every footer band the design has.
        std::vector<report::Band*> rodapes;
        for (const char* nome : {"GroupFooter", "ftMaster"})
            if (report::Band* rodape = design.FindBand(nome)) rodapes.push_back(rodape);
        if (!PreparaFields(design, leiaute, *dataset, *dados, rodapes)) return false;
        AdicionaLog("PreparaGridDados = OK;");
        return true;
    });
}

int TDataReport::TotalWidthColumns(const TDBGrid& FGrid) {
    int total = 0;
    for (const TColumn& coluna : FGrid.Columns)
        if (coluna.Visible) total += coluna.Width;
    return total;
}

void TDataReport::FixColumnsWidth(int FBandWidth) {
    AdicionaLog("FixColumnsWidth:");
    if (!ClientDBGrid) {
        AdicionaLog("=ClientDBGrid não informado;");
        AdicionaLog("FixColumnsWidth;");
        return;
    }
    TDBGrid ajuste(nullptr, "FJvDBGrid");
    ajuste.DefineAutoAjuste();
    ajuste.Columns = ClientDBGrid->Columns;
    AdicionaLog("-TotalWidthColumns(FJvDBGrid)1 = " + std::to_string(TotalWidthColumns(ajuste)) + ";");
    ajuste.SetWidth(FBandWidth);
    AdicionaLog("-TotalWidthColumns(FJvDBGrid)2 = " + std::to_string(TotalWidthColumns(ajuste)) + ";");
    AdicionaLog("-FBandWidth = " + std::to_string(FBandWidth) + ";");
    if (TotalWidthColumns(ajuste) > FBandWidth) {
        AdicionaLog("-TotalWidthColumns(FJvDBGrid) > FBandWidth;");
        FitColumns(ajuste, FBandWidth);
    }
    AdicionaLog("-TotalWidthColumns(FJvDBGrid)3 = " + std::to_string(TotalWidthColumns(ajuste)) + ";");
    AdicionaLog("-ClientDBGrid.Columns.Width1;");
    for (std::size_t i = 0; i < ClientDBGrid->Columns.size(); ++i) ClientDBGrid->Columns[i].Width = ajuste.Columns[i].Width;
    AdicionaLog("-ClientDBGrid.Columns.Width2;");
    AdicionaLog("FixColumnsWidth;");
}

// The widest columns lose one pixel per pass, from left to right; the limit of what
// counts as wide drops by one pixel only after a pass in which no column was above it.
// (Our grids size their columns only when their width is set, so there is no automatic
// sizing to hold off while trimming.)
void TDataReport::FitColumns(TDBGrid& FGrid, int FTamanho) {
    const int colunas = static_cast<int>(FGrid.Columns.size());
    if (colunas < 1 || colunas >= FTamanho) return;
    int diferenca = TotalWidthColumns(FGrid) - FTamanho;
    if (diferenca <= 0) return;
    int minimo = 32;
    bool modificada = false;
    while (true) {
        if (!modificada) --minimo;
        else modificada = false;
        for (TColumn& coluna : FGrid.Columns) {
            if (!coluna.Visible || coluna.Width <= minimo || coluna.Width < 2) continue;
            --coluna.Width;
            --diferenca;
            modificada = true;
            if (diferenca < 1) return;
        }
        const int total = TotalWidthColumns(FGrid);
        if (total <= colunas || total <= FTamanho) return;
    }
}

TDataReport::TLeiauteGrade TDataReport::LeiauteGrade(const TDBGrid& FGrid, const db::DataSet& FDataSet,
                                                     double FLarguraBanda) {
    // What every visible column must show, read from the rows as the report prints them.
    const report::DataSource* fonte = FFontes[0].get();
    std::vector<TMedidaColuna> colunas;
    for (const TColumn& coluna : FGrid.Columns) {
        if (!coluna.Visible) continue;
        TMedidaColuna medida;
        medida.Coluna = &coluna;
        medida.Base = report::MmFromUnits(coluna.Width);
        medida.Palavras = PalavrasDoTitulo(coluna.Title.Caption);
        const db::FieldDef* campo = DefinicaoCampo(FDataSet, coluna.FieldName);
        medida.Tipo = campo ? CodigoTipoCampo(*campo) : kTipoDesconhecido;
        const int indice = fonte ? fonte->FieldIndex(coluna.FieldName) : -1;
        if (indice >= 0 && medida.Tipo != kTipoBinario) {
            report::DataSource& linhas = *FFontes[0];
            const report::FieldInfo& info = linhas.Fields()[indice];
            std::set<std::string> valores;
            double positivos = 0, negativos = 0;
            for (std::size_t linha = 0; linha < linhas.RowCount(); ++linha) {
                linhas.Seek(linha);
                const db::Variant& valor = linhas.Value(static_cast<std::size_t>(indice));
                valores.insert(report::FormatValue(valor, report::DisplayFormat::Of(report::DisplayFormat::Kind::Auto), &info));
                if (!valor.IsNull() && (valor.IsFloat() || valor.IsInteger())) (valor.AsFloat() < 0 ? negativos : positivos) += valor.AsFloat();
            }
            medida.Valores = MaisLongos(valores);
            // A group's total lies between the sums of the negative and the positive values.
            if (Somado(medida.Tipo, coluna)) medida.Totais = {report::FormatNumber(positivos, 2), report::FormatNumber(negativos, 2)};
        }
        colunas.push_back(std::move(medida));
    }

    // The font shrinks until what the columns need fits the band, or it is at its minimum.
    report::MeasureCanvas medida;
    TLeiauteGrade leiaute;
    std::vector<TNecessario> minimos(colunas.size());
    std::vector<double> necessario(colunas.size());
    double maiorFonte = 0, valores = 0, comTitulos = 0;
    for (const TMedidaColuna& coluna : colunas) maiorFonte = std::max<double>(maiorFonte, coluna.Coluna->Title.Font.Size);
    for (;; leiaute.ReducaoFonte += kPassoFonte) {
        valores = comTitulos = 0;
        for (std::size_t i = 0; i < colunas.size(); ++i) {
            minimos[i] = Necessario(medida.canvas(), colunas[i], leiaute.ReducaoFonte);
            valores += minimos[i].Valores;
            comTitulos += necessario[i] = minimos[i].ComTitulo;
        }
        if (comTitulos <= FLarguraBanda || maiorFonte - leiaute.ReducaoFonte <= kFonteMinima) break;
    }
    if (leiaute.ReducaoFonte > 0) AdicionaLog("-Fonte das colunas reduzida em " + platform::FloatToStr(leiaute.ReducaoFonte) + " pt;");

    std::vector<double> larguras(colunas.size());
    const auto soma = [](const std::vector<double>& FLarguras) {
        return std::accumulate(FLarguras.begin(), FLarguras.end(), 0.0);
    };
    // Between two sets of widths that the band holds and does not, each column goes
    // from the first toward the second by its share of the room.
    const auto entre = [&](const std::vector<double>& FMenores, const std::vector<double>& FMaiores) {
        const double folga = (FLarguraBanda - soma(FMenores)) / (soma(FMaiores) - soma(FMenores));
        for (std::size_t i = 0; i < colunas.size(); ++i) larguras[i] = FMenores[i] + folga * (FMaiores[i] - FMenores[i]);
    };
    if (comTitulos > FLarguraBanda) {
        // Even the smallest font leaves no room: the values keep theirs and the titles
        // break inside words; past that, every column gives up its share alike.
        const bool cabemValores = valores <= FLarguraBanda;
        AdicionaLog(cabemValores ? "-Colunas maiores que a largura da página: títulos quebrados;"
                                 : "-Colunas maiores que a largura da página: valores cortados;");
        std::vector<double> soValores(colunas.size());
        for (std::size_t i = 0; i < colunas.size(); ++i) soValores[i] = minimos[i].Valores;
        if (cabemValores) entre(soValores, necessario);
        else
            for (std::size_t i = 0; i < colunas.size(); ++i) larguras[i] = soValores[i] * FLarguraBanda / valores;
    } else {
        // The values first: every column gets what its values need, a text column its
        // widest text whole where the room allows; then the titles get room to keep their
        // words whole (they break in a word's middle meanwhile), then to stand on fewer
        // lines (they wrap between words meanwhile); what is left goes to the text
        // columns by the grid's widths.
        std::vector<double> inteiros(colunas.size()), valores(colunas.size()), linha(colunas.size());
        std::vector<std::size_t> todas, textos;
        for (std::size_t i = 0; i < colunas.size(); ++i) {
            todas.push_back(i);
            inteiros[i] = minimos[i].ComTituloQuebrado;
            valores[i] = necessario[i];
            if (!ValorInteiro(colunas[i].Tipo)) {
                textos.push_back(i);
                const double texto = TextoMaisLargo(medida.canvas(), colunas[i], leiaute.ReducaoFonte);
                inteiros[i] = std::max(inteiros[i], texto);
                valores[i] = std::max(valores[i], texto);
            }
            linha[i] = std::max(valores[i], medida.canvas().TextWidth(colunas[i].Coluna->Title.Caption,
                                                                      EstiloTitulo(*colunas[i].Coluna, leiaute.ReducaoFonte)));
        }
        if (soma(linha) <= FLarguraBanda) {
            larguras = linha;
            std::vector<double> base(colunas.size());
            Reparte(base, textos.empty() ? todas : textos, colunas, std::vector<double>(colunas.size()), FLarguraBanda - soma(linha));
            for (std::size_t i = 0; i < colunas.size(); ++i) larguras[i] += base[i];
        } else if (soma(valores) <= FLarguraBanda) {
            entre(valores, linha);
        } else if (soma(inteiros) <= FLarguraBanda) {
            entre(inteiros, valores);
        } else {
            // Not every text fits: the shortest texts keep theirs whole, one after
            // another, while the texts still cut keep room for their titles' widest
            // words; these share the rest by the grid's widths and are cut.
            double livre = FLarguraBanda, pisos = 0;
            for (std::size_t i = 0; i < colunas.size(); ++i)
                if (ValorInteiro(colunas[i].Tipo)) livre -= larguras[i] = inteiros[i];
            for (const std::size_t i : textos) pisos += necessario[i];
            std::sort(textos.begin(), textos.end(), [&](std::size_t a, std::size_t b) { return inteiros[a] < inteiros[b]; });
            auto cortadas = textos.begin();
            for (; cortadas != textos.end() && inteiros[*cortadas] + pisos - necessario[*cortadas] <= livre; ++cortadas) {
                livre -= larguras[*cortadas] = inteiros[*cortadas];
                pisos -= necessario[*cortadas];
            }
            Reparte(larguras, {cortadas, textos.end()}, colunas, necessario, livre);
        }
    }

    double esquerda = 0;
    for (std::size_t i = 0; i < colunas.size(); ++i) {
        leiaute.Colunas.push_back({colunas[i].Coluna, esquerda, larguras[i]});
        esquerda += larguras[i];
    }
    return leiaute;
}

bool TDataReport::PreparaColumns(report::Design& FDesign, const TLeiauteGrade& FLeiaute, report::Band& FHeader) {
    return EtapaRelatorio("PreparaColumns", [&] {
        // The titles wrap between words and are all as tall as the tallest needs; the band
        // grows to hold them under the group's text.
        report::MeasureCanvas medida;
        double altura = kUmCm;
        for (const TColunaGrade& coluna : FLeiaute.Colunas)
            altura = std::max(altura, medida.canvas().TextHeight(coluna.Largura, coluna.Coluna->Title.Caption,
                                                                 EstiloTitulo(*coluna.Coluna, FLeiaute.ReducaoFonte)));
        FHeader.height = std::max(FHeader.height, kMeioCm + altura);
        NomesUnicos nomes(FDesign);
        for (const TColunaGrade& coluna : FLeiaute.Colunas) {
            report::ReportObject& titulo =
                FHeader.Add(report::ObjectKind::Text, nomes.Proximo("MemoTitulo"),
                            {coluna.Esquerda, kMeioCm, coluna.Largura, altura},
                            report::EscapeTemplate(coluna.Coluna->Title.Caption));
            titulo.style = EstiloTitulo(*coluna.Coluna, FLeiaute.ReducaoFonte);
            titulo.frame.bottom = true;
        }
        AdicionaLog("PreparaColumns = OK;");
        return true;
    });
}

bool TDataReport::PreparaFields(report::Design& FDesign, const TLeiauteGrade& FLeiaute, const db::DataSet& FDataSet,
                                report::Band& FMasterData, const std::vector<report::Band*>& FFooters) {
    return EtapaRelatorio("PreparaFields", [&] {
        NomesUnicos nomes(FDesign);
        for (const TColunaGrade& grade : FLeiaute.Colunas) {
            const TColumn& coluna = *grade.Coluna;
            AdicionaLog(coluna.FieldName);
            const db::FieldDef* campo = DefinicaoCampo(FDataSet, coluna.FieldName);
            // A report without one of its columns would pass for complete: it fails.
            if (!campo) throw report::ReportError("Campo não encontrado: Dataset01.\"" + coluna.FieldName + "\"");
            const int tipo = CodigoTipoCampo(*campo);
            AdicionaLog("DataType: " + std::to_string(tipo));
            if (tipo >= kTiposComCelula) continue;
            const std::string valor = "[" + CampoDataset01(coluna.FieldName) + "]";
            if (tipo == kTipoInteiro16 || tipo == kTipoInteiro8) {
                report::ReportObject& marca = FMasterData.Add(report::ObjectKind::CheckBox, nomes.Proximo("CheckBox"),
                                                              {grade.Esquerda, 0, grade.Largura, kMeioCm}, valor);
                marca.style = EstiloDados(coluna, FLeiaute.ReducaoFonte);
            } else {
                report::ReportObject& celula = FMasterData.Add(report::ObjectKind::Text, nomes.Proximo("MemoDados"),
                                                               {grade.Esquerda, 0, grade.Largura, kMeioCm}, valor);
                celula.style = EstiloDados(coluna, FLeiaute.ReducaoFonte);
            }
            for (report::Band* rodape : FFooters) {
                report::ReportObject& total = rodape->Add(
                    report::ObjectKind::SystemText, nomes.Proximo("SysMemoTotal"), {grade.Esquerda, 0, grade.Largura, kUmCm},
                    Somado(tipo, coluna) ? "[SUM(" + CampoDataset01(coluna.FieldName) + ", MasterData) #n%2,2n]" : "");
                total.style = EstiloTotal(coluna, FLeiaute.ReducaoFonte);
                total.frame.top = true;
            }
        }
        AdicionaLog("PreparaFields = OK;");
        return true;
    });
}
