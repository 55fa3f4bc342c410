// Grid-driven layout: reports 0, 11, 12 and 13 have no columns in their designs; their
// columns are made when the report is generated from the grid in ClientDBGrid (title
// cells, data cells and total cells, with the grid's captions, fonts, alignments and
// widths), after the widths are fitted to the band.
#include <map>
#include <string>
#include <vector>

#include "foundation/uAuxVCL.h"
#include "platform/Text.h"
#include "reports/UnitDataReport.h"
#include "reports/UnitDataReportEtapa.h"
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

report::Font Fonte(const TFont& FFonte, bool FNegrito) {
    report::Font fonte;
    fonte.family = FFonte.Name;
    fonte.size = FFonte.Size;
    fonte.color = Cor(FFonte.Color);
    fonte.bold = FNegrito;
    fonte.italic = FFonte.Style.count(fsItalic) > 0;
    return fonte;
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

// The visible columns with their left edges in mm, in the grid's order.
std::vector<std::pair<const TColumn*, double>> ColunasVisiveis(const TDBGrid& FGrid) {
    std::vector<std::pair<const TColumn*, double>> colunas;
    double esquerda = 0;
    for (const TColumn& coluna : FGrid.Columns) {
        if (!coluna.Visible) continue;
        colunas.emplace_back(&coluna, esquerda);
        esquerda += report::MmFromUnits(coluna.Width);
    }
    return colunas;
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
        report::Band* cabecalho = design.FindBand("GroupHeader");
        if (cabecalho && !PreparaColumns(design, *ClientDBGrid, *cabecalho)) return false;
        // The data cells once; the totals in every footer band the design has.
        std::vector<report::Band*> rodapes;
        for (const char* nome : {"GroupFooter", "ftMaster"})
            if (report::Band* rodape = design.FindBand(nome)) rodapes.push_back(rodape);
        if (!PreparaFields(design, *ClientDBGrid, *dataset, *dados, rodapes)) return false;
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

bool TDataReport::PreparaColumns(report::Design& FDesign, const TDBGrid& FGrid, report::Band& FHeader) {
    return EtapaRelatorio("PreparaColumns", [&] {
        NomesUnicos nomes(FDesign);
        for (const auto& [coluna, esquerda] : ColunasVisiveis(FGrid)) {
            report::ReportObject& titulo =
                FHeader.Add(report::ObjectKind::Text, nomes.Proximo("MemoTitulo"),
                            {esquerda, kMeioCm, report::MmFromUnits(coluna->Width), kUmCm},
                            report::EscapeTemplate(coluna->Title.Caption));
            titulo.style.font = Fonte(coluna->Title.Font, true);
            titulo.style.halign = AlignmentToHAlign(coluna->Title.Alignment);
            titulo.style.valign = report::VAlign::Bottom;
            titulo.style.wordWrap = true;
            titulo.frame.bottom = true;
        }
        AdicionaLog("PreparaColumns = OK;");
        return true;
    });
}

bool TDataReport::PreparaFields(report::Design& FDesign, const TDBGrid& FGrid, const db::DataSet& FDataSet,
                                report::Band& FMasterData, const std::vector<report::Band*>& FFooters) {
    return EtapaRelatorio("PreparaFields", [&] {
        NomesUnicos nomes(FDesign);
        for (const auto& [coluna, esquerda] : ColunasVisiveis(FGrid)) {
            AdicionaLog(coluna->FieldName);
            const db::FieldDef* campo = DefinicaoCampo(FDataSet, coluna->FieldName);
            // A report without one of its columns would pass for complete: it fails.
            if (!campo) throw report::ReportError("Campo não encontrado: Dataset01.\"" + coluna->FieldName + "\"");
            const int tipo = CodigoTipoCampo(*campo);
            AdicionaLog("DataType: " + std::to_string(tipo));
            if (tipo >= kTiposComCelula) continue;
            const double largura = report::MmFromUnits(coluna->Width);
            const TFont& fonte = coluna->Title.Font;
            const std::string valor = "[" + CampoDataset01(coluna->FieldName) + "]";
            if (tipo == kTipoInteiro16 || tipo == kTipoInteiro8) {
                report::ReportObject& marca = FMasterData.Add(report::ObjectKind::CheckBox, nomes.Proximo("CheckBox"),
                                                              {esquerda, 0, largura, kMeioCm}, valor);
                marca.style.font = Fonte(fonte, fonte.Style.count(fsBold) > 0);
            } else {
                report::ReportObject& celula = FMasterData.Add(report::ObjectKind::Text, nomes.Proximo("MemoDados"),
                                                               {esquerda, 0, largura, kMeioCm}, valor);
                celula.style.font = Fonte(fonte, fonte.Style.count(fsBold) > 0);
                celula.style.halign = AlignmentToHAlign(coluna->Title.Alignment);
                celula.style.valign = report::VAlign::Center;
                celula.style.wordWrap = false;
            }
            const bool somado = (tipo == kTipoFlutuante || tipo == kTipoDecimal) && !platform::Trim(coluna->FieldName).empty();
            for (report::Band* rodape : FFooters) {
                report::ReportObject& total = rodape->Add(
                    report::ObjectKind::SystemText, nomes.Proximo("SysMemoTotal"), {esquerda, 0, largura, kUmCm},
                    somado ? "[SUM(" + CampoDataset01(coluna->FieldName) + ", MasterData) #n%2,2n]" : "");
                total.style.font = Fonte(fonte, true);
                total.style.halign = AlignmentToHAlign(coluna->Title.Alignment);
                total.style.valign = report::VAlign::Top;
                total.style.wordWrap = true;
                total.frame.top = true;
            }
        }
        AdicionaLog("PreparaFields = OK;");
        return true;
    });
}
