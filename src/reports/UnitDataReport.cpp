// The report module: its datasets, the selection of a report and the catalogue.
#include "reports/UnitDataReport.h"

#include <array>
#include <map>
#include <stdexcept>

#include "foundation/uAuxVCL.h"
#include "platform/Regional.h"

namespace {

// Reports without a title of their own are called by their number alone.
const std::map<int, std::string>& Titulos() {
    static const std::map<int, std::string> titulos = {
        {0, "Relatório geral"},
        {1, "Resumo de operações"},
        {2, "Resumo de NFCe (Nota do Consumidor)"},
        {3, "Resumo de NFe (Nota Fiscal Eletrônica)"},
        {4, "Resumo de NF de terceiros"},
        {5, "Cobranças"},
        {6, "Resumo de serviços"},
        {7, "Movimento de caixa(s)"},
        {8, "Movimentação de itens por grupo (Ordem de Serviço)"},
        {9, "Resumo de CTe (Conhecimento de Transporte)"},
        {10, "Resumo de movimentações"},
        {11, "Resumo de contas à prazo"},
        {12, "Resumo de contas à pagar"},
        {13, "Resumo de contas à receber"},
        {14, "Mercadorias em consignação ou demonstração"},
        {15, "Movimento de banco(s)"},
        {16, "Resumo de recebimentos"},
        {17, "Relatório de mensalidades"},
        {18, "Comissão de vendas (Recebidas ou à Receber)"},
        {19, "Centro de custos (Geral)"},
        {20, "Centro de custos (Movimentação)"},
        {21, "Resumo de movimentação de produtos"},
        {22, "Provisão de contas (Gráfico)"},
        {23, "Histórico de movimentação de grupo(s)"},
        {24, "Movimento do dia"},
        {25, "Comissão de consignados"},
        {26, "Inventário"},
        {27, "Comissão de colaboradores"},
        {28, "Comissão de vendas (Prazo ou Vista)"},
        {29, "Prazo de serviço(s) realizados"},
        {33, "Operação"},
        {34, "Operação (80mm)"},
        {35, "Painel de aniversariantes"},
        {36, "Movimentação fiscal diária de mercadorias por CFOP"},
        {37, "Comissão de movimentação por forma de pagamento"},
        {38, "Comissão de movimentação à prazo por forma de pagamento"},
        {43, "Resumo de movimento de objetos"},
        {44, "Quantidade mínima em estoque"},
        {45, "Histórico de mercadoria(s)"},
        {46, "Resumo de ordens de serviço"},
        {47, "Resumo de mercadorias por grupo"},
        {48, "Protocolo de entrega"},
        {49, "Resumo de operações fiscais"},
        {50, "Resumo de movimentações"},
        {51, "Histórico de pessoa(s)"},
        {54, "Outro modelo de etiquetas"},
        {55, "Relatório de pedidos de venda"},
        {56, "Relatório de arquivos"},
        {57, "Relatório de backups"},
        {58, "Relatório de movimentação financeira de operações"},
        {59, "Relatório de movimentação financeira por regisro"},
        {60, "Auditoria de atividades"},
        {61, "Saldo em estoque (Preço de custo R$)"},
        {62, "Saldo em estoque (Preço de venda R$)"},
        {63, "Saldo em estoque disponível (Preço de custo R$)"},
        {64, "Saldo em estoque disponível (Preço de venda R$)"},
        {65, "Resumo de NFCe (Nota do Consumidor) (80 mm)"},
        {66, "Folha A4, 5 colunas, 13 linhas (65 etiquetas por folha)"},
        {67, "Folha A4, 3 colunas,  9 linhas (27 etiquetas por folha)"},
        {68, "Folha A4, 3 colunas, 11 linhas (33 etiquetas por folha)"},
        {69, "Folha A4, 6 colunas, 16 linhas (96 etiquetas por folha)"},
        {70, "Folha A4, 7 colunas, 18 linhas (126 etiquetas por folha)"},
        {71, "Resumo de serviços realizados"},
        {72, "Bobina 50x30mm / 2 colunas"},
        {73, "Bobina 33x21mm / 3 colunas"},
        {74, "Total de contas à receber"},
        {75, "Total de contas à pagar"},
        {76, "Resumo de pagamentos"},
        {79, "Registro de movimentação financeira"},
        {80, "Lista de código(s) NCM"},
        {81, "Taxa de ICMS / Código(s) NCM utilizado(s) em estoque"},
        {83, "Pesagem"},
        {102, "Painel de NFCe (Nota do Consumidor)"},
        {103, "Painel de NFe (Nota Fiscal Eletrônica)"},
    };
    return titulos;
}

// A text per report identifier, from groups of identifiers sharing it.
using TGruposIds = std::initializer_list<std::pair<std::initializer_list<int>, const char*>>;
std::map<int, std::string> PorIdentificador(TGruposIds grupos) {
    std::map<int, std::string> tabela;
    for (const auto& [ids, texto] : grupos)
        for (const int id : ids) tabela[id] = texto;
    return tabela;
}

// The default group field of the reports that group by one.
const std::map<int, std::string>& CamposGrupo() {
    static const std::map<int, std::string> campos = PorIdentificador({
        {{1, 2, 3, 4, 9, 49, 50, 71}, "ID_OPERACAO"},
        {{10, 15, 55}, "DATA"},
        {{11, 12, 13}, "VENCIMENTO"},
        {{16}, "MVT_DATA"},
        {{27}, "2"},
        {{36}, "DATA_ENTRADA"},
        {{45}, "OPERACAO_DATA"},
        {{80}, "NCM"},
        {{81}, "TAXAICMS"},
        {{83}, "NUMERO"},
    });
    return campos;
}

// The column template of the grid-driven and list reports.
const std::map<int, std::string>& GridsRelatorio() {
    static const std::map<int, std::string> grids = PorIdentificador({
        {{1, 49, 58}, "GridEstOperacoes"},
        {{2}, "GridVendNFCe"},
        {{3}, "GridVendNFe"},
        {{4}, "GridCompNFC"},
        {{7}, "GridFinCaixa"},
        {{9}, "GridTranspCTe"},
        {{10}, "GridFinMovto"},
        {{11}, "GridFinCtasPrazo"},
        {{12}, "GridFinCtasPagar"},
        {{13}, "GridFinCtasReceber"},
        {{15}, "GridFinBancos"},
        {{21, 26, 36, 50, 71}, "GridEstMovimentacoes"},
        {{44, 81}, "GridEstProdutos"},
        {{55}, "GridVendPedidos"},
        {{80}, "GridEstNCM"},
        {{83}, "GridTrpPesagens"},
    });
    return grids;
}

// Text to whole number; 0 when it is none.
int InteiroOuZero(const db::Variant& FValor) { return platform::StrToIntDef(FValor.AsString(), 0); }

} // namespace

TDataReport::TDataReport() : TDataModulo("DataReport") {
    AdicionaLog("DataReport.DataModuleCreate:");
    for (int numero = 1; numero <= 8; ++numero) {
        CdsRelatorio(numero).SetProvider(&QryRelatorio(numero), {});
        DscRelatorio(numero).DataSet = &CdsRelatorio(numero);
    }
    QryEmpresa.SetSQL("SELECT * FROM VIEW_DADOS_PESSOA_NF WHERE ID_PESSOA = 1");
    CdsEmpresa.SetProvider(&QryEmpresa, {});
    cdsPrintRecibo.SetProvider(&QryPrintRecibo, {});
    dscPrintRecibo.DataSet = &cdsPrintRecibo;
    AdicionaLog("DataReport.DataModuleCreate;");
}

TDataReport::~TDataReport() {
    AdicionaLog("DataReport.DataModuleDestroy:");
    FDataBase.reset();
    AdicionaLog("DataReport.DataModuleDestroy;");
}

db::SQLQuery& TDataReport::QryRelatorio(int FNumero) {
    const std::array<db::SQLQuery*, 8> queries = {&QryRelatorio01, &QryRelatorio02, &QryRelatorio03,
                                                  &QryRelatorio04, &QryRelatorio05, &QryRelatorio06,
                                                  &QryRelatorio07, &QryRelatorio08};
    return *queries.at(FNumero - 1);
}

db::ClientDataSet& TDataReport::CdsRelatorio(int FNumero) {
    const std::array<db::ClientDataSet*, 8> clientes = {&cdsRelatorio01, &cdsRelatorio02, &cdsRelatorio03,
                                                        &cdsRelatorio04, &cdsRelatorio05, &cdsRelatorio06,
                                                        &cdsRelatorio07, &cdsRelatorio08};
    return *clientes.at(FNumero - 1);
}

TDataSource& TDataReport::DscRelatorio(int FNumero) {
    const std::array<TDataSource*, 8> fontes = {&dscRelatorio01, &dscRelatorio02, &dscRelatorio03,
                                                &dscRelatorio04, &dscRelatorio05, &dscRelatorio06,
                                                &dscRelatorio07, &dscRelatorio08};
    return *fontes.at(FNumero - 1);
}

TDataAux& TDataReport::Base() {
    if (!FDataBase) throw std::logic_error("DataReport: PreparaModulo não executado");
    return *FDataBase;
}

// ---- Selection ----

void TDataReport::SetIdentificador(int FValor) {
    if (FValor == FIdentificador) return;
    FIdentificador = FValor;
    if (FValor < 0) return;

    TDataAux& base = Base();
    const std::string nnn = IdentificadorTexto(FValor);
    const auto chave = [&](const char* prefixo) { return std::string(prefixo) + nnn; };
    const auto flag = [&](const char* prefixo, int padrao) {
        return base.Parametro(chave(prefixo), padrao).AsInteger() == 1;
    };

    Modelo = InteiroOuZero(base.Parametro(chave("RelatorioModelo"), 0));
    Titulo = TituloFromIdentificador(FValor);
    Pesquisa.clear();
    Orientacao = InteiroOuZero(base.Parametro(chave("RelatorioOrientacao"), 0));
    ExibirCabecalho = flag("RelatorioExibirCabecalho", 1);
    ExibirCabPriPag = flag("RelatorioExibirCabecalhoPrimeiraPagina", 1);
    ExibirRodape = flag("RelatorioExibirRodape", 1);
    Grupo01Agrupar = flag("RelatorioOrdemAgrupar", 0);
    Grupo01Campo = Grupo01CampoFromIdentificador(FValor);
    Grupo01DatasetName = "Dataset01";
    ClientDBGrid = ClientDBGridFromIdentificador(FValor);
    Dataset01SQL.clear();
    Arquivo.clear();
    GerarPDF = false;
    GerarXLS = false;
    PrintCopies = base.Parametro(chave("RelatorioPrintCopies"), 1).AsInteger();
    PrintPrinter = base.Parametro(chave("RelatorioPrintPrinter"), "").AsString();
    PrintPages = IntToPrintPages(base.Parametro(chave("RelatorioPrintPages"), 0).AsInteger());
    PrintMode = IntToPrintMode(base.Parametro(chave("RelatorioPrintMode"), 2).AsInteger());
    EmailEndereco.clear();
    EmailEndCopia.clear();
    EmailAssunto.clear();
    EmailTexto.clear();
    EmailEnviar = true;
    XlsExpDataOnly = false;
    XlsExpEmptyLines = true;
    XlsExpExportStyles = false;
    XlsExpFixedWidth = false;
    DFeZerarNaoAutorizados = false;
    ExibirDetalhe = false;
    FinTipoMovimento = 0;
}

// ---- Catalogue ----

std::string TDataReport::IdentificadorTexto(int FIdentificador) { return platform::FormatFloat("000", FIdentificador); }

std::string TDataReport::TituloFromIdentificador(int FIdentificador) {
    std::string titulo = IdentificadorTexto(FIdentificador);
    if (const auto item = Titulos().find(FIdentificador); item != Titulos().end()) titulo += " - " + item->second;
    AdicionaLog("-TituloFromIdentificador = " + titulo + ";");
    return titulo;
}

std::string TDataReport::Grupo01CampoFromIdentificador(int FIdentificador) {
    const auto item = CamposGrupo().find(FIdentificador);
    if (item == CamposGrupo().end()) return {};
    return Base().Parametro("RelatorioOrdem" + IdentificadorTexto(FIdentificador), item->second).AsString();
}

TDBGrid* TDataReport::ClientDBGridFromIdentificador(int FIdentificador) {
    AdicionaLog("ClientDBGridFromIdentificador:");
    AdicionaLog("-Identificador = " + std::to_string(FIdentificador) + ";");
    TDBGrid* grid = nullptr;
    if (const auto item = GridsRelatorio().find(FIdentificador); item != GridsRelatorio().end()) {
        if (!FDataGrid) FDataGrid = std::make_unique<TDataGrid>();
        grid = FDataGrid->GridByName(item->second);
        if (grid) grid->DataSource = &dscRelatorio01;
    }
    AdicionaLog("ClientDBGridFromIdentificador;");
    return grid;
}

bool TDataReport::PossuiReport(int FIdRelatorio) {
    return (FIdRelatorio >= 0 && FIdRelatorio <= 51) || (FIdRelatorio >= 54 && FIdRelatorio <= 83) ||
           FIdRelatorio == 102 || FIdRelatorio == 103;
}

std::string TDataReport::NomeReport(int FIdRelatorio) {
    return PossuiReport(FIdRelatorio) ? "Report" + IdentificadorTexto(FIdRelatorio) : std::string();
}

TPrintPages TDataReport::IntToPrintPages(int FInt) {
    switch (FInt) {
        case 1: return ppOdd;
        case 2: return ppEven;
        default: return ppAll;
    }
}

TPrintMode TDataReport::IntToPrintMode(int FInt) {
    switch (FInt) {
        case 1: return pmSplit;
        case 2: return pmJoin;
        case 3: return pmScale;
        default: return pmDefault;
    }
}
