#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <sstream>
#include <utility>

#include "reports/UnitDataGrid.h"

namespace {

// The module's grids and their numbers of columns, as the list screens have them.
const std::vector<std::pair<std::string, int>> kGrids = {
    {"GridEstGrupos", 3}, {"GridEstSetores", 3}, {"GridEstUnidades", 3}, {"GridEstMarcas", 1},
    {"GridFinCentrCustos", 11}, {"GridFinCtasMvto", 9}, {"GridServIdentificadores", 10}, {"GridFinFmasPgto", 14},
    {"GridPesUsuarios", 11}, {"GridEstNCM", 13}, {"GridEstTaxasICMS", 15}, {"GridEstTaxasIPI", 4},
    {"GridPesProtocolos", 8}, {"GridPesClientes", 77}, {"GridPesFornecedores", 38}, {"GridEstOperacoes", 34},
    {"GridEstNaturezas", 16}, {"GridEstProdutos", 47}, {"GridCompMDe", 16}, {"GridCompNFC", 48},
    {"GridVendConsignados", 21}, {"GridVendNFCe", 33}, {"GridVendNFe", 58}, {"GridServOrdens", 33},
    {"GridServNFSe", 20}, {"GridServObjetos", 14}, {"GridServServicos", 20}, {"GridTranspCTe", 35},
    {"GridFinCaixa", 29}, {"GridFinBancos", 34}, {"GridFinCtasReceber", 48}, {"GridFinCtasPagar", 46},
    {"GridFinVendas", 29}, {"GridFinMensalidades", 19}, {"GridPesProtPendentes", 5}, {"GridFinConciliacao", 9},
    {"GridPessoas", 13}, {"GridServServProd", 44}, {"GridEstProdutosUnd", 19}, {"GridFinancCtasPagamentos", 11},
    {"GridFinancCtasRecebimentos", 11}, {"GridEmitentes", 5}, {"GridFinMovto", 34}, {"GridServServicosUnd", 19},
    {"GridEstMovimentacoesOld", 54}, {"GridEstProducao", 6}, {"GridOperacaoItens", 36}, {"GridCidades", 4},
    {"GridVendOrcamentos", 22}, {"GridServOrcamentos", 28}, {"GridVendPedidos", 24}, {"GridTranspMDFe", 19},
    {"GridFinBolRemessas", 5}, {"GridFinBolRetornos", 5}, {"GridPesContabilidades", 8}, {"GridPesMotoristas", 9},
    {"GridServOrdOtica", 45}, {"GridTranspVeiculos", 14}, {"GridEstEntregas", 32}, {"GridPesTransportadoras", 8},
    {"GridEstTaxasPISCOFINS", 15}, {"GridAuxiliar", 5}, {"GridPesqTpOperacao", 5}, {"GridPesqPessoa", 12},
    {"GridPesqNatureza", 16}, {"GridPesqEmitente", 5}, {"GridPesqTpDocto", 5}, {"GridPesqUsuario", 11},
    {"GridPesqSituacao", 3}, {"GridFiscSituacoes", 3}, {"GridPesFones", 8}, {"GridPesEmails", 8},
    {"GridFiscPlanosRFB", 6}, {"GridPesqRelModelo", 5}, {"GridViewItensBkp", 49}, {"GridPesqRelOrdenar", 2},
    {"GridVendRequisicoes", 22}, {"GridCompRequisicoes", 22}, {"GridCompPedidos", 25}, {"GridCompOrcamentos", 22},
    {"GridPesqCST", 2}, {"GridPesqCSOSN", 2}, {"GridXmlMercadorias", 46}, {"GridEstMovimentacoes", 115},
    {"GridFinCtasPrazo", 48}, {"GridHistorico", 5}, {"GridGruposUsuario", 5}, {"GridTrpPesagens", 55},
    {"GridEstLocais", 7}, {"GridViewItens", 17},
};

const std::set<std::string> kAutoAjuste = {"GridEstMovimentacoes", "GridFinCtasPrazo", "GridHistorico",
                                           "GridTrpPesagens",      "GridEstLocais",    "GridViewItens"};

std::vector<std::string> Palavras(const std::string& texto) {
    std::vector<std::string> palavras;
    std::istringstream entrada(texto);
    for (std::string palavra; entrada >> palavra;) palavras.push_back(palavra);
    return palavras;
}

std::vector<std::string> Campos(const TDBGrid& grid) {
    std::vector<std::string> campos;
    for (const TColumn& coluna : grid.Columns) campos.push_back(coluna.FieldName);
    return campos;
}

struct Visivel {
    std::string campo, titulo;
    int largura;
    TAlignment dados, alinhamentoTitulo;
};

std::vector<Visivel> Visiveis(const TDBGrid& grid) {
    std::vector<Visivel> visiveis;
    for (const TColumn& c : grid.Columns)
        if (c.Visible) visiveis.push_back({c.FieldName, c.Title.Caption, c.Width, c.Alignment, c.Title.Alignment});
    return visiveis;
}

void EsperaVisiveis(const TDBGrid& grid, const std::vector<Visivel>& esperados) {
    const auto visiveis = Visiveis(grid);
    ASSERT_EQ(visiveis.size(), esperados.size()) << grid.Name();
    for (std::size_t i = 0; i < esperados.size(); ++i) {
        SCOPED_TRACE(grid.Name() + " " + esperados[i].campo);
        EXPECT_EQ(visiveis[i].campo, esperados[i].campo);
        EXPECT_EQ(visiveis[i].titulo, esperados[i].titulo);
        EXPECT_EQ(visiveis[i].largura, esperados[i].largura);
        EXPECT_EQ(visiveis[i].dados, esperados[i].dados);
        EXPECT_EQ(visiveis[i].alinhamentoTitulo, esperados[i].alinhamentoTitulo);
    }
}

constexpr int kPadrao = kLarguraColunaPadrao;

TEST(DataGridTest, HoldsEveryScreenGridWithItsNumberOfColumns) {
    TDataGrid modulo;
    int grids = 0;
    for (const db::Component* componente : modulo.Components()) grids += dynamic_cast<const TDBGrid*>(componente) ? 1 : 0;
    EXPECT_EQ(grids, 90);
    ASSERT_EQ(kGrids.size(), 90u);
    for (const auto& [nome, colunas] : kGrids) {
        const TDBGrid* grid = modulo.GridByName(nome);
        ASSERT_NE(grid, nullptr) << nome;
        EXPECT_EQ(grid->Columns.size(), static_cast<std::size_t>(colunas)) << nome;
        EXPECT_EQ(grid->AutoSizeColumns, kAutoAjuste.count(nome) == 1) << nome;
        if (grid->AutoSizeColumns) {
            EXPECT_EQ(grid->AutoSizeColumnIndex, -2) << nome;
            EXPECT_EQ(grid->MinColumnWidth, 20) << nome;
            EXPECT_EQ(grid->MaxColumnWidth, 300) << nome;
        }
        for (const TColumn& coluna : grid->Columns) {
            EXPECT_EQ(coluna.Title.Font.Name, "Arial");
            EXPECT_EQ(coluna.Title.Font.Height, -11);
        }
    }
}

TEST(DataGridTest, FindsGridsByTheirExactName) {
    TDataGrid modulo;
    const TDBGrid* grid = modulo.GridByName("GridFinCtasPagar");
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->Name(), "GridFinCtasPagar");
    for (const char* nome : {"gridfinctaspagar", "GRIDFINCTASPAGAR", "GridFinCtasPagar ", "GridPesGruposUsuario", ""})
        EXPECT_EQ(modulo.GridByName(nome), nullptr) << nome;
}

TEST(DataGridTest, DefaultSearchFieldByGridName) {
    const std::vector<std::pair<std::string, std::string>> casos = {
        {"GridPessoas", "NOME"},
        {"GridPesGruposUsuario", "NOME"},
        {"GridGruposUsuario", ""},
        {"GridPesClientes", "XNOME"},
        {"GridFinBancos", "DATA"},
        {"GridEstMovimentacoes", "OPERACAO_DATA"},
        {"GridEstNaturezas", "CFOPD"},
        {"GridServServicos", "PRODUTO"},
        {"GridCompMDe", "DT_EMISSAO"},
        {"GridTranspMDFe", "EMISSAO_DT"},
        {"GridFinCtasPagar", "VENCIMENTO"},
        {"GridFinCtasPrazo", ""},
        {"gridpessoas", ""},
        {"", ""},
    };
    for (const auto& [grid, campo] : casos) EXPECT_EQ(TDataGrid::PesqFieldPadrao(grid), campo) << grid;
}

// A screen searches by a field of its own grid.
TEST(DataGridTest, EveryDefaultSearchFieldIsAColumnOfItsGrid) {
    TDataGrid modulo;
    for (const auto& [nome, colunas] : kGrids) {
        const std::string campo = TDataGrid::PesqFieldPadrao(nome);
        if (campo.empty()) continue;
        const auto campos = Campos(*modulo.GridByName(nome));
        EXPECT_NE(std::find(campos.begin(), campos.end(), campo), campos.end()) << nome << " " << campo;
    }
}

TEST(DataGridTest, AccountLayoutsHaveTheirScreensColumns) {
    TDataGrid modulo;
    const TDBGrid& pagar = *modulo.GridByName("GridFinCtasPagar");
    EXPECT_EQ(Campos(pagar),
              Palavras("ID_CTAPAGAR ID_EMITENTE EMITENTE DESCRICAO OBSERVACAO IDENTIFICACAO PARCELA TP_DOCIMPRESSO "
                       "DOCIMPRESSO BOLETO_NOSSO_NUMERO BOLETO_COD_BARRAS PROMISSORIA_NUMERO EMISSAO VENCIMENTO "
                       "ID_FMAPGTO FMAPGTO VLR_CONTA VLR_PREVISTO VLR_PAGO DATA_PAGAMENTO VLR_DESCONTO VLR_ACRESCIM "
                       "VLR_JUROS VLR_PAGAR ID_PESSOA NOME CNPJCPF ENDERECO FONE1 EMAIL1 ID_CTAMVTO CTAMVTO "
                       "ID_CTRCSTO CTRCSTO CD_CTRCSTO ID_CTAFIXA CTAFIXA ID_PORTADOR PORTADOR SITUACAO DOCUMENTO "
                       "ID_DOCUMENTO NR_DOCUMENTO TP_DOCUMENTO DOCUMENTO_DESC CRIADO"));
    EsperaVisiveis(pagar, {{"DESCRICAO", "Descrição", 400, taLeftJustify, taLeftJustify},
                           {"IDENTIFICACAO", "Identificação", 100, taLeftJustify, taLeftJustify},
                           {"VENCIMENTO", "Vencimento", 80, taCenter, taCenter},
                           {"VLR_CONTA", "Valor original", 80, taLeftJustify, taRightJustify},
                           {"VLR_PAGO", "Valor Pago", 80, taLeftJustify, taRightJustify},
                           {"DATA_PAGAMENTO", "Data do pagto.", 84, taCenter, taCenter},
                           {"DOCUMENTO_DESC", "Documento", 240, taLeftJustify, taLeftJustify}});

    // The accounts to receive: the same, with the receiving columns in place of the paying ones.
    const TDBGrid& receber = *modulo.GridByName("GridFinCtasReceber");
    std::vector<std::string> esperados = Campos(pagar);
    const auto troca = [&](const std::string& de, const std::string& para) {
        *std::find(esperados.begin(), esperados.end(), de) = para;
    };
    troca("ID_CTAPAGAR", "ID_CTARECEBER");
    troca("VLR_PAGO", "VLR_RECEBIDO");
    troca("DATA_PAGAMENTO", "DATA_RECEBIMENTO");
    troca("VLR_PAGAR", "VLR_RECEBER");
    esperados.insert(std::find(esperados.begin(), esperados.end(), "BOLETO_NOSSO_NUMERO"), "BOLETO_SEU_NUMERO");
    esperados.insert(std::find(esperados.begin(), esperados.end(), "BOLETO_COD_BARRAS") + 1, "BOLETO_SITUACAO");
    EXPECT_EQ(Campos(receber), esperados);
    EsperaVisiveis(receber, {{"DESCRICAO", "Descrição", 400, taLeftJustify, taLeftJustify},
                             {"IDENTIFICACAO", "Identificação", 100, taLeftJustify, taLeftJustify},
                             {"VENCIMENTO", "Vencimento", 80, taCenter, taCenter},
                             {"VLR_CONTA", "Valor original", 80, taLeftJustify, taRightJustify},
                             {"VLR_RECEBIDO", "Valor Recebido", 80, taLeftJustify, taRightJustify},
                             {"DATA_RECEBIMENTO", "Data do recebto.", kPadrao, taCenter, taCenter},
                             {"DOCUMENTO_DESC", "Documento", 240, taLeftJustify, taLeftJustify}});

    const TDBGrid& prazo = *modulo.GridByName("GridFinCtasPrazo");
    EXPECT_EQ(Campos(prazo),
              Palavras("ID_CTAPRAZO ID_EMITENTE EMITENTE TP_CTAPRAZO IDENTIFICACAO DESCRICAO OBSERVACAO "
                       "MVTO_DESCRICAO PARCELA TP_DOCIMPRESSO DOCIMPRESSO BOLETO_NOSSO_NUMERO BOLETO_COD_BARRAS "
                       "PROMISSORIA_NUMERO ID_FMAPGTO FMAPGTO ID_CTAMVTO CTAMVTO ID_CTRCSTO CD_CTRCSTO CTRCSTO "
                       "ID_OPERACAO ID_PESSOA CNPJCPF NOME ENDERECO FONE1 EMAIL1 ID_CTAFIXA CTAFIXA ID_PORTADOR "
                       "PORTADOR SITUACAO ID_DOCUMENTO NR_DOCUMENTO TP_DOCUMENTO DOCUMENTO_DESC CRIADO EMISSAO "
                       "VENCIMENTO VLR_CONTA VLR_DESCONTO VLR_ACRESCIM VLR_JUROS VLR_PREVISTO VLR_QUITADO "
                       "DATA_QUITACAO VLR_QUITAR"));
    EsperaVisiveis(prazo, {{"TP_CTAPRAZO", "Tipo de conta à prazo", kPadrao, taLeftJustify, taLeftJustify},
                           {"IDENTIFICACAO", "Identificação", kPadrao, taLeftJustify, taLeftJustify},
                           {"DESCRICAO", "Descrição", 200, taLeftJustify, taLeftJustify},
                           {"PARCELA", "Parcelamento", 80, taLeftJustify, taLeftJustify},
                           {"FMAPGTO", "Forma de pagamento", 200, taLeftJustify, taLeftJustify},
                           {"CTAMVTO", "Conta de movimentação", 200, taLeftJustify, taLeftJustify},
                           {"NOME", "Pessoa: Nome", 200, taLeftJustify, taLeftJustify},
                           {"VENCIMENTO", "Vencimento", 80, taCenter, taCenter},
                           {"VLR_CONTA", "Valor: Origem R$", 100, taLeftJustify, taRightJustify},
                           {"VLR_QUITADO", "Valor: Quitado R$", 100, taLeftJustify, taRightJustify},
                           {"DATA_QUITACAO", "Data: Quitação", 80, taCenter, taCenter},
                           {"VLR_QUITAR", "Valor: Restante R$", 100, taLeftJustify, taRightJustify}});
}

TEST(DataGridTest, ColumnsAsJsonFollowTheLayoutsFormat) {
    TDBGrid grid(nullptr, "GridTeste");
    TColumn coluna;
    coluna.FieldName = "DOCUMENTO_DESC";
    coluna.Width = 240;
    coluna.Title.Caption = "Documento";
    grid.Columns.push_back(coluna);
    EXPECT_EQ(TDataGrid::JsonColumnsFromGrid(grid, "DOCUMENTO_DESC"),
              R"([{"Index":0,"Alignment":0,"FieldName":"DOCUMENTO_DESC","Width":240,"Visible":1,"Search":1,)"
              R"("Title":{"Caption":"Documento","Alignment":0}}])");

    // Hidden columns are listed too; codes 1 right and 2 centre; texts escaped.
    TColumn oculta;
    oculta.FieldName = "VLR\"X";
    oculta.Visible = false;
    oculta.Alignment = taRightJustify;
    oculta.Title.Caption = "Valor \\ \"R$\" à vista";
    oculta.Title.Alignment = taCenter;
    grid.Columns.push_back(oculta);
    EXPECT_EQ(TDataGrid::JsonColumnsFromGrid(grid, "documento_desc"),
              R"([{"Index":0,"Alignment":0,"FieldName":"DOCUMENTO_DESC","Width":240,"Visible":1,"Search":0,)"
              R"("Title":{"Caption":"Documento","Alignment":0}},)"
              R"({"Index":1,"Alignment":1,"FieldName":"VLR\"X","Width":64,"Visible":0,"Search":0,)"
              R"("Title":{"Caption":"Valor \\ \"R$\" à vista","Alignment":2}}])");
    EXPECT_EQ(TDataGrid::JsonColumnsFromGrid(TDBGrid(nullptr, "GridVazio"), ""), "[]");
}

TEST(DataGridTest, JsonOfTheAccountsToPayLayout) {
    TDataGrid modulo;
    const auto colunas = nlohmann::json::parse(TDataGrid::JsonColumnsFromGrid(*modulo.GridByName("GridFinCtasPagar"), "VENCIMENTO"));
    ASSERT_EQ(colunas.size(), 46u);
    int visiveis = 0, pesquisa = 0;
    for (std::size_t i = 0; i < colunas.size(); ++i) {
        EXPECT_EQ(colunas[i]["Index"], i);
        visiveis += colunas[i]["Visible"].get<int>();
        pesquisa += colunas[i]["Search"].get<int>();
    }
    EXPECT_EQ(visiveis, 7);
    EXPECT_EQ(pesquisa, 1);
    EXPECT_EQ(colunas[19].dump(), R"({"Alignment":2,"FieldName":"DATA_PAGAMENTO","Index":19,"Search":0,)"
                                  R"("Title":{"Alignment":2,"Caption":"Data do pagto."},"Visible":1,"Width":84})");
    EXPECT_EQ(colunas[0].dump(), R"({"Alignment":0,"FieldName":"ID_CTAPAGAR","Index":0,"Search":0,)"
                                 R"("Title":{"Alignment":0,"Caption":"ID_CTAPAGAR"},"Visible":0,"Width":64})");
    EXPECT_EQ(colunas[13]["Search"], 1);
}

// Columns no field is known for are hidden, bound to nothing, and never the search column.
TEST(DataGridTest, ColumnsOfUnknownFieldsAreHiddenAndUnbound) {
    TDataGrid modulo;
    const TDBGrid& clientes = *modulo.GridByName("GridPesClientes");
    EXPECT_EQ(clientes.Columns.front().FieldName, "XNOME");
    EXPECT_TRUE(clientes.Columns.front().Visible);
    for (std::size_t i = 1; i < clientes.Columns.size(); ++i) {
        EXPECT_TRUE(clientes.Columns[i].FieldName.empty());
        EXPECT_FALSE(clientes.Columns[i].Visible);
    }
    const auto colunas = nlohmann::json::parse(TDataGrid::JsonColumnsFromGrid(clientes, ""));
    for (const auto& coluna : colunas) EXPECT_EQ(coluna["Search"], 0);
}

TEST(DataGridTest, CaptionOfAField) {
    TDataGrid modulo;
    const TDBGrid& receber = *modulo.GridByName("GridFinCtasReceber");
    EXPECT_EQ(TDataGrid::CaptionForField(receber, "VENCIMENTO"), "Vencimento");
    EXPECT_EQ(TDataGrid::CaptionForField(receber, "DATA_RECEBIMENTO"), "Data do recebto.");
    EXPECT_EQ(TDataGrid::CaptionForField(receber, "ID_CTARECEBER"), "ID_CTARECEBER");  // hidden, titled by its field
    EXPECT_EQ(TDataGrid::CaptionForField(receber, "vencimento"), "");
    EXPECT_EQ(TDataGrid::CaptionForField(receber, "NAO_EXISTE"), "");

    TDBGrid grid(nullptr, "GridTeste");
    for (const char* titulo : {"Primeiro", "Segundo"}) {
        TColumn coluna;
        coluna.FieldName = "NOME";
        coluna.Title.Caption = titulo;
        grid.Columns.push_back(coluna);
    }
    EXPECT_EQ(TDataGrid::CaptionForField(grid, "NOME"), "Segundo");
}

} // namespace
