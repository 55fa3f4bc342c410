// The built-in designs: the reports the monthly closing prints (lists of documents and
// movements on A4, with the company in the page header, column titles on every page,
// groups with subtotals, grand totals and "Página N de M" with the emission time), and
// the bands of the reports laid out from a grid.
//
// Objects the generation steps look for by name: "memoTabela" (title), "memoPesquisa"
// (selection), the bands "pgHeader" and "pgFooter", "GroupHeader" with "MemoGroup".
#include "reports/UnitDataReportDesigns.h"

#include <algorithm>
#include <functional>
#include <map>
#include <vector>

#include "reports/engine/Expressions.h"

using namespace report;

namespace {

constexpr double kLargura = 190;  // A4 portrait inside 10 mm margins
constexpr double kFonte = 7;
constexpr double kAlturaLinha = 4.2;

using Formato = DisplayFormat::Kind;

struct TColuna {
    std::string Titulo;
    std::string Texto;  // a field of Dataset01, or a text with expressions ("[...]")
    double Largura;     // mm
    DisplayFormat Formato = DisplayFormat::Of(Formato::Auto);
    bool Total = false;  // summed in the group footer and the summary (a field column)
};

DisplayFormat Dinheiro() { return DisplayFormat::Of(Formato::Money); }
DisplayFormat Quantidade() { return DisplayFormat::Of(Formato::Number, 3); }
DisplayFormat Data() { return DisplayFormat::Of(Formato::Date); }
DisplayFormat DataHora() {
    DisplayFormat formato = DisplayFormat::Of(Formato::DateTime);
    formato.pattern = "dd/mm/yyyy hh:nn";
    return formato;
}

std::string Campo(const std::string& FCampo) { return "[<Dataset01.\"" + FCampo + "\">]"; }

bool AlinhaDireita(const TColuna& FColuna) {
    return FColuna.Formato.kind == Formato::Money || FColuna.Formato.kind == Formato::Number;
}

TextStyle Estilo(bool FNegrito, HAlign FAlinhamento = HAlign::Left, double FTamanho = kFonte) {
    TextStyle estilo;
    estilo.font.size = FTamanho;
    estilo.font.bold = FNegrito;
    estilo.halign = FAlinhamento;
    estilo.valign = VAlign::Center;
    estilo.wordWrap = false;
    estilo.padding = 0.4;
    return estilo;
}

// A line of totals: the label at the left, each summed column's total under it.
void Totais(Band& FBanda, const std::string& FPrefixo, const std::string& FRotulo,
            const std::vector<TColuna>& FColunas) {
    double esquerda = 0, inicioTotais = kLargura;
    for (const TColuna& coluna : FColunas) {
        if (coluna.Total) {
            inicioTotais = std::min(inicioTotais, esquerda);
            ReportObject& total = FBanda.Add(ObjectKind::SystemText, FPrefixo + coluna.Texto,
                                             {esquerda, 0.5, coluna.Largura, kAlturaLinha},
                                             "[SUM(<Dataset01.\"" + coluna.Texto + "\">, MasterData)]");
            total.style = Estilo(true, HAlign::Right);
            total.format = coluna.Formato;
        }
        esquerda += coluna.Largura;
    }
    ReportObject& rotulo = FBanda.Add(ObjectKind::SystemText, FPrefixo + "Rotulo", {0, 0.5, inicioTotais, kAlturaLinha},
                                      FRotulo + " ([COUNT(MasterData)] registro(s))");
    rotulo.style = Estilo(true);
    FBanda.Add(ObjectKind::Line, FPrefixo + "Linha", {0, 0.2, kLargura, 0}).frame.width = 0.2;
}

// The page header: the own company, the title "memoTabela" and the selection
// "memoPesquisa".
void CabecalhoEmpresa(Design& FDesign, double FLargura) {
    Band& cabecalho = FDesign.AddBand("pgHeader", BandKind::PageHeader, 25);
    cabecalho.Add(ObjectKind::Text, "Empresa", {0, 0, FLargura, 6}, "[<DatasetEmitente.\"XNOME\">]").style =
        Estilo(true, HAlign::Left, 11);
    cabecalho.Add(ObjectKind::Text, "EmpresaDados", {0, 6, FLargura, 4.5},
                  "CNPJ/CPF: [<DatasetEmitente.\"CNPJCPF\">]    [<DatasetEmitente.\"ENDERECO\">]    "
                  "[<DatasetEmitente.\"XMUN\">] [<DatasetEmitente.\"UF\">]")
        .style = Estilo(false, HAlign::Left, 8);
    cabecalho.Add(ObjectKind::Text, "memoTabela", {0, 11, FLargura, 6}, "Relatório").style =
        Estilo(true, HAlign::Left, 12);
    ReportObject& pesquisa = cabecalho.Add(ObjectKind::Text, "memoPesquisa", {0, 17, FLargura, 7.5});
    pesquisa.style = Estilo(false, HAlign::Left, 7.5);
    pesquisa.style.wordWrap = true;
    pesquisa.style.valign = VAlign::Top;
    cabecalho.Add(ObjectKind::Line, "LinhaCabecalho", {0, 24.8, FLargura, 0}).frame.width = 0.3;
}

// The page footer: when the report was made and "Página N de M".
void RodapePagina(Design& FDesign, double FLargura) {
    Band& rodape = FDesign.AddBand("pgFooter", BandKind::PageFooter, 6);
    rodape.Add(ObjectKind::Line, "LinhaRodape", {0, 0.5, FLargura, 0}).frame.width = 0.2;
    rodape.Add(ObjectKind::SystemText, "Emissao", {0, 1, 100, 4.5}, "Emitido em [Date] às [Time]").style =
        Estilo(false);
    rodape.Add(ObjectKind::SystemText, "Pagina", {FLargura - 60, 1, 60, 4.5}, "Página [Page#] de [TotalPages#]").style =
        Estilo(false, HAlign::Right);
}

// A list of Dataset01's rows under the company's page header.
Design Lista(const std::string& FNome, const std::vector<TColuna>& FColunas, const std::string& FCondicaoGrupo,
             const std::string& FTextoGrupo) {
    Design design;
    design.name = FNome;
    CabecalhoEmpresa(design, kLargura);

    Band& colunas = design.AddBand("Colunas", BandKind::ColumnHeader, 5);
    Band& grupo = design.AddBand("GroupHeader", BandKind::GroupHeader, 5.5);
    grupo.condition = FCondicaoGrupo;
    grupo.Add(ObjectKind::Text, "MemoGroup", {0, 0.5, kLargura, 5}, FTextoGrupo).style = Estilo(true, HAlign::Left, 8);
    Band& dados = design.AddBand("MasterData", BandKind::MasterData, kAlturaLinha);
    dados.dataSet = "Dataset01";

    double esquerda = 0;
    for (const TColuna& coluna : FColunas) {
        const HAlign alinhamento = AlinhaDireita(coluna) ? HAlign::Right : HAlign::Left;
        ReportObject& titulo =
            colunas.Add(ObjectKind::Text, "Titulo" + std::to_string(colunas.objects.size()),
                        {esquerda, 0, coluna.Largura, 5}, EscapeTemplate(coluna.Titulo));
        titulo.style = Estilo(true, alinhamento);
        titulo.frame.bottom = true;
        const bool expressao = coluna.Texto.find('[') != std::string::npos;
        ReportObject& celula = dados.Add(ObjectKind::Text, "Celula" + std::to_string(dados.objects.size()),
                                         {esquerda, 0, coluna.Largura, kAlturaLinha},
                                         expressao ? coluna.Texto : Campo(coluna.Texto));
        celula.style = Estilo(false, alinhamento);
        celula.format = coluna.Formato;
        esquerda += coluna.Largura;
    }

    Band& rodapeGrupo = design.AddBand("GroupFooter", BandKind::GroupFooter, 6);
    rodapeGrupo.group = "GroupHeader";
    Totais(rodapeGrupo, "Subtotal", "Subtotal", FColunas);
    Band& sumario = design.AddBand("Sumario", BandKind::Summary, 7);
    Totais(sumario, "Total", "Total geral", FColunas);

    RodapePagina(design, kLargura);
    return design;
}

// Fiscal documents of the billing views (reports 2 and 3).
Design Documentos(const std::string& FNome) {
    return Lista(FNome,
                 {{"Número", "NUMERO", 13},
                  {"Série", "SERIE", 8},
                  {"Emissão", "EMISSAO", 22, DataHora()},
                  {"Participante", "PARTICIPANTE", 38},
                  {"CNPJ/CPF", "CNPJCPF", 24},
                  {"Situação", "RETORNO", 29},
                  {"Mercadorias", "V_MERCADORIA", 20, Dinheiro(), true},
                  {"Desc./Acrés.", "V_DESCACRE", 16, Dinheiro(), true},
                  {"Total", "V_TOTAL", 20, Dinheiro(), true}},
                 "1", "");
}

Design Report004() {
    return Lista("Report004",
                 {{"Número", "NUMERO", 13},
                  {"Série", "SERIE", 8},
                  {"Entrada", "ENTRADA_DT", 16, Data()},
                  {"Emissão", "EMISSAO_DT", 16, Data()},
                  {"Participante", "PARTICIPANTE", 38},
                  {"CNPJ/CPF", "CNPJCPF", 24},
                  {"Natureza", "NATUREZA", 19},
                  {"Mercadorias", "V_MERCADORIA", 20, Dinheiro(), true},
                  {"Desc./Acrés.", "V_DESCACRE", 16, Dinheiro(), true},
                  {"Total", "V_TOTAL", 20, Dinheiro(), true}},
                 "1", "");
}

// Products moved, summed per nature of operation; the grouping is the design's own.
Design Report021() {
    return Lista("Report021",
                 {{"Código", "ID_PRODUTO", 15},
                  {"Produto", "PRODUTO_NOME", 95},
                  {"Un.", "PRODUTO_UNIDADE", 12},
                  {"Quantidade", "MOVIMENTO_QUANTIDADE", 30, Quantidade(), true},
                  {"Valor total", "ITEM_VALORTOTAL", 38, Dinheiro(), true}},
                 "Dataset01.\"ID_NATUREZA\"", "[<Dataset01.\"ID_NATUREZA\">] - [<Dataset01.\"NATUREZA_DESCRICAO\">]");
}

Design Report036() {
    return Lista("Report036",
                 {{"Data", "OPERACAO_DATA", 16, Data()},
                  {"Entrada", "OPERACAO_DATAENTRADA", 16, Data()},
                  {"Documento", "[<Dataset01.\"DOCUMENTO_TIPODESCRICAO\">] [<Dataset01.\"DOCUMENTO_NUMERO\">]", 26},
                  {"Participante", "PARTICIPANTE_NOME", 58},
                  {"Natureza", "NATUREZA_DESCRICAO", 40},
                  {"CFOP", "NATUREZA_CFOP", 12},
                  {"Valor", "ITEM_VALORTOTAL", 22, Dinheiro(), true}},
                 "1", "");
}

Design Report050() {
    return Lista("Report050",
                 {{"Data", "OPERACAO_DATA", 16, Data()},
                  {"Documento", "[<Dataset01.\"DOCUMENTO_TIPODESCRICAO\">] [<Dataset01.\"DOCUMENTO_NUMERO\">]", 24},
                  {"Participante", "PARTICIPANTE_NOME", 42},
                  {"Produto", "PRODUTO_NOME", 47},
                  {"Un.", "PRODUTO_UNIDADE", 9},
                  {"Quantidade", "ITEM_QUANTIDADE", 16, Quantidade()},
                  {"Unitário", "ITEM_VALORUNITARIO", 18, Dinheiro()},
                  {"Total", "ITEM_VALORTOTAL", 18, Dinheiro(), true}},
                 "1", "");
}

// A report laid out from a grid (reports 0, 11, 12 and 13): the bands its cells go into
// when it is generated, the column titles in the group header under the group's text,
// the rows, and the totals at the end of each group and of the report. The margins leave
// room for the widest grid band, 740 report units across a portrait page and 980 across
// a landscape one.
Design Grade(const std::string& FNome) {
    Design design;
    design.name = FNome;
    design.page.marginLeft = design.page.marginRight = 5;
    const double largura = design.page.ContentWidth();
    CabecalhoEmpresa(design, largura);
    Band& grupo = design.AddBand("GroupHeader", BandKind::GroupHeader, 15);
    grupo.condition = "1";
    grupo.reprintOnNewPage = true;  // the column titles on every page, also without rows
    grupo.Add(ObjectKind::Text, "MemoGroup", {0, 0, largura, 5}).style = Estilo(true, HAlign::Left, 8);
    design.AddBand("MasterData", BandKind::MasterData, 5).dataSet = "Dataset01";
    design.AddBand("GroupFooter", BandKind::GroupFooter, 10).group = "GroupHeader";
    design.AddBand("ftMaster", BandKind::DataFooter, 10);
    RodapePagina(design, largura);
    return design;
}

} // namespace

std::optional<Design> DesignPadrao(const std::string& FNome) {
    static const std::map<std::string, std::function<Design()>> designs = {
        {"Report000", [] { return Grade("Report000"); }},
        {"Report011", [] { return Grade("Report011"); }},
        {"Report012", [] { return Grade("Report012"); }},
        {"Report013", [] { return Grade("Report013"); }},
        {"Report002", [] { return Documentos("Report002"); }},
        {"Report003", [] { return Documentos("Report003"); }},
        {"Report004", Report004},
        {"Report021", Report021},
        {"Report036", Report036},
        {"Report050", Report050},
    };
    const auto design = designs.find(FNome);
    if (design == designs.end()) return std::nullopt;
    return design->second();
}
