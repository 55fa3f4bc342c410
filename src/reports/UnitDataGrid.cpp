/*
 * Builds the grid module: the constructor turns each template from ModelosGrid into a TDBGrid held
 * in FGrids. Each grid gets one column per whitespace-separated field name, padded with hidden
 * unbound columns up to the template's column count. GridByName searches the module's
 * Components(), and the static helpers read a grid's columns as JSON or captions. They also look
 * up a screen's default search field in a fixed table built on first use. Auto-sizing grids
 * recompute their visible column widths on every SetWidth.
 */
#include "reports/UnitDataGrid.h"

#include <algorithm>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

#include "reports/UnitDataGridModelos.h"

namespace {

// Splits on any whitespace, so repeated blanks give no empty names. An empty text gives no fields,
// and duplicate names are kept.
std::vector<std::string> Palavras(const std::string& texto) {
    std::vector<std::string> palavras;
    std::istringstream entrada(texto);
    for (std::string palavra; entrada >> palavra;) palavras.push_back(palavra);
    return palavras;
}

TColumn ColunaDoModelo(const TModeloGrid& modelo, const std::string& campo) {
    TColumn coluna;
    coluna.FieldName = campo;
    coluna.Title.Caption = campo;
    // With no visible list in the template, every field is a visible column with the default width
    // and its field name as caption.
    if (modelo.Visiveis.empty()) return coluna;
    const auto visivel = std::find_if(modelo.Visiveis.begin(), modelo.Visiveis.end(),
                                      [&](const TModeloColuna& c) { return c.Campo == campo; });
    // The first template entry with this exact field name decides the column. A field absent from
    // the list stays hidden, keeping the default width and its field name as caption.
    coluna.Visible = visivel != modelo.Visiveis.end();
    if (!coluna.Visible) return coluna;
    coluna.Width = visivel->Largura;
    coluna.Alignment = visivel->Dados;
    coluna.Title.Caption = visivel->Titulo;
    coluna.Title.Alignment = visivel->AlinhamentoTitulo;
    return coluna;
}

std::unique_ptr<TDBGrid> GridDoModelo(db::DataModule* dono, const TModeloGrid& modelo) {
    auto grid = std::make_unique<TDBGrid>(dono, modelo.Nome);
    for (const std::string& campo : Palavras(modelo.Campos)) grid->Columns.push_back(ColunaDoModelo(modelo, campo));
    // The columns no field is known for.
    TColumn livre;
    livre.Visible = false;
    // Padding never truncates. For example, fields "A B" with Colunas 5 add three hidden columns
    // with an empty FieldName, while 3 fields with Colunas 2 keep all 3.
    grid->Columns.resize(std::max<std::size_t>(grid->Columns.size(), modelo.Colunas), livre);
    if (modelo.AutoAjuste) grid->DefineAutoAjuste();
    return grid;
}

const std::map<std::string, std::string>& CamposPesquisaPadrao() {
    // Built once on first call and read-only afterwards, so lookups after the first never rebuild
    // it.
    static const std::map<std::string, std::string> campos = [] {
        std::map<std::string, std::string> tabela;
        const auto define = [&](std::initializer_list<const char*> grids, const char* campo) {
            // A later define for the same grid name would overwrite an earlier one.
            for (const char* grid : grids) tabela[grid] = campo;
        };
        // "GridPesGruposUsuario" is the name the screens ask by; the module's grid of
        // user groups is GridGruposUsuario, which has no default.
        define({"GridPessoas", "GridFinMensalidades", "GridPesGruposUsuario"}, "NOME");
        define({"GridPesClientes", "GridPesFornecedores"}, "XNOME");
        define({"GridEstOperacoes", "GridEstProducao", "GridEstEntregas", "GridCompOrcamentos",
                "GridCompRequisicoes", "GridCompPedidos", "GridVendOrcamentos", "GridVendRequisicoes",
                "GridVendPedidos", "GridVendConsignados", "GridServOrcamentos", "GridServOrdens", "GridServOrdOtica",
                "GridFinMovto", "GridFinCaixa", "GridFinBancos", "GridFinVendas"},
               "DATA");
        define({"GridEstMovimentacoes"}, "OPERACAO_DATA");
        define({"GridEstNaturezas"}, "CFOPD");
        define({"GridEstProdutos", "GridServServicos"}, "PRODUTO");
        define({"GridCompMDe"}, "DT_EMISSAO");
        define({"GridCompNFC", "GridVendNFCe", "GridVendNFe", "GridServNFSe", "GridTranspCTe", "GridTranspMDFe"},
               "EMISSAO_DT");
        define({"GridFinCtasReceber", "GridFinCtasPagar"}, "VENCIMENTO");
        return tabela;
    }();
    return campos;
}

} // namespace

void TDBGrid::DefineAutoAjuste() {
    AutoSizeColumns = true;
    AutoSizeColumnIndex = kAutoAjusteTodasColunas;
    MinColumnWidth = kAutoAjusteMinimo;
    MaxColumnWidth = kAutoAjusteMaximo;
}

void TDBGrid::SetWidth(int FValor) {
    FWidth = FValor;
    // Only grids sizing all their columns reflow; any other grid just records the width.
    if (AutoSizeColumns && AutoSizeColumnIndex == kAutoAjusteTodasColunas) AjustaLargurasColunas();
}

void TDBGrid::AjustaLargurasColunas() {
    // Hidden columns are never collected, so they keep their widths and take no share.
    std::vector<TColumn*> livres;  // the columns whose share is not settled by a limit yet
    for (TColumn& coluna : Columns)
        if (coluna.Visible) livres.push_back(&coluna);
    std::vector<double> partes;
    double restante = FWidth;
    // A column whose share falls outside the limits takes the limit, and the rest is
    // shared out again among the others.
    while (!livres.empty()) {
        double soma = 0;
        // A width of 0 or less weighs as 1, so every visible column gets some share and soma is
        // never zero.
        for (const TColumn* coluna : livres) soma += std::max(coluna->Width, 1);
        partes.clear();
        std::vector<TColumn*> dentro;
        for (TColumn* coluna : livres) {
            const double parte = restante * std::max(coluna->Width, 1) / soma;
            if (parte < MinColumnWidth || parte > MaxColumnWidth) {
                // A limited column is settled for good and leaves its pixels out of restante.
                // Example at grid width 300 with widths 10, 10 and 280: both narrow columns take
                // 20, and the next pass gives the third column the 260 left.
                coluna->Width = parte < MinColumnWidth ? MinColumnWidth : MaxColumnWidth;
                restante -= coluna->Width;
            } else {
                dentro.push_back(coluna);
                partes.push_back(parte);
            }
        }
        // When no column crossed a limit, partes lines up with livres, and the loop ends.
        if (dentro.size() == livres.size()) break;
        livres = std::move(dentro);
    }
    // Reached when every visible column was settled by a limit, or when there are none.
    if (livres.empty()) return;
    // Whole pixels that add up to the share: the largest fractions get the pixels left.
    std::vector<std::size_t> ordem(livres.size());
    int soma = 0;
    for (std::size_t i = 0; i < livres.size(); ++i) {
        livres[i]->Width = static_cast<int>(partes[i]);
        soma += livres[i]->Width;
        ordem[i] = i;
    }
    std::stable_sort(ordem.begin(), ordem.end(), [&](std::size_t a, std::size_t b) {
        return partes[a] - static_cast<int>(partes[a]) > partes[b] - static_cast<int>(partes[b]);
    });
    // Pixels lost to truncation go one each to the largest fractions, with ties kept in column
    // order. For example, 100 pixels over three equal columns give 33.33 each, truncated to 99 in
    // total, so the first column gets 34.
    for (std::size_t i = 0; i < ordem.size() && soma < static_cast<int>(restante); ++i, ++soma) ++livres[ordem[i]]->Width;
}

TDataGrid::TDataGrid() : db::DataModule("DataGrid") {
    for (const TModeloGrid& modelo : ModelosGrid()) FGrids.push_back(GridDoModelo(this, modelo));
}

TDataGrid::~TDataGrid() = default;

TDBGrid* TDataGrid::GridByName(const std::string& FName) const {
    for (db::Component* componente : Components())
        if (auto* grid = dynamic_cast<TDBGrid*>(componente); grid && grid->Name() == FName) return grid;
    return nullptr;
}

std::string TDataGrid::PesqFieldPadrao(const std::string& FGridName) {
    const auto& campos = CamposPesquisaPadrao();
    const auto campo = campos.find(FGridName);
    // The match is exact and case-sensitive, so a differently cased grid name gets a blank field.
    return campo == campos.end() ? std::string() : campo->second;
}

std::string TDataGrid::JsonColumnsFromGrid(const TDBGrid& FGrid, const std::string& FPesqCampo) {
    // ordered_json keeps the keys in insertion order, so every item is written as Index,
    // Alignment, FieldName, Width, Visible, Search, Title.
    auto colunas = nlohmann::ordered_json::array();
    int indice = 0;
    for (const TColumn& coluna : FGrid.Columns) {
        nlohmann::ordered_json titulo = nlohmann::ordered_json::object();
        titulo["Caption"] = coluna.Title.Caption;
        titulo["Alignment"] = static_cast<int>(coluna.Title.Alignment);
        nlohmann::ordered_json item = nlohmann::ordered_json::object();
        item["Index"] = indice++;
        item["Alignment"] = static_cast<int>(coluna.Alignment);
        item["FieldName"] = coluna.FieldName;
        item["Width"] = coluna.Width;
        item["Visible"] = coluna.Visible ? 1 : 0;
        // A column bound to no field is never the search column.
        item["Search"] = !coluna.FieldName.empty() && coluna.FieldName == FPesqCampo ? 1 : 0;
        item["Title"] = std::move(titulo);
        colunas.push_back(std::move(item));
    }
    // Compact output, and invalid UTF-8 in captions or field names is replaced rather than raising
    // an exception.
    return colunas.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string TDataGrid::CaptionForField(const TDBGrid& FGrid, const std::string& FFieldName) {
    std::string titulo;
    for (const TColumn& coluna : FGrid.Columns)
        if (coluna.FieldName == FFieldName) titulo = coluna.Title.Caption;
    return titulo;
}
