#include <gtest/gtest.h>

#include "ReportFixture.h"

namespace {

class DataReportTest : public ReportFixture {
protected:
    // The report keys stored so far, in the order they were stored.
    std::vector<std::string> ChavesGravadas() {
        auto q = Abre("SELECT PARAMETRO || '=' || COALESCE(VALOR, '<null>') AS CHAVE FROM CONFIG_PARAMETRO "
                      "WHERE PARAMETRO STARTING WITH 'Relatorio' ORDER BY ID_PARAMETRO");
        return Coluna(*q, "CHAVE");
    }

    void Grava(const std::string& chave, const std::string& valor) {
        Executa({"INSERT INTO CONFIG_PARAMETRO (ID_PARAMETRO, PARAMETRO, VALOR) VALUES (-1, '" + chave + "', '" +
                 valor + "')"});
    }
};

TEST_F(DataReportTest, PreparesOnTheServiceConnectionsAndLogsItsLife) {
    MarcaLog();
    {
        auto modulo = Modulo();
        EXPECT_EQ(modulo->QryRelatorio01.GetConnection(), &dbx);
        EXPECT_EQ(modulo->QryPrintRecibo.GetConnection(), &dbx);
        EXPECT_EQ(modulo->QryXmlDB.GetConnection(), &dbxXml);
        EXPECT_EQ(modulo->QryXml.GetConnection(), &fdXml);
        EXPECT_EQ(modulo->dscRelatorio03.DataSet, &modulo->cdsRelatorio03);
    }
    EsperaLinhas({"DataReport.DataModuleCreate:", "DataReport.DataModuleCreate;", "DataReport.PreparaModulo:",
                  "DataReport.PreparaModulo = OK;", "DataReport.PreparaModulo;", "DataReport.DataModuleDestroy:",
                  "DataReport.DataModuleDestroy;"});
}

TEST_F(DataReportTest, ANewModuleHasNoReportAndNegativeIdentifiersLoadNothing) {
    auto modulo = Modulo();
    EXPECT_EQ(modulo->Identificador(), -1);
    EXPECT_EQ(modulo->Titulo, "");
    EXPECT_EQ(modulo->ClientDBGrid, nullptr);
    EXPECT_FALSE(modulo->EmailEnviar);
    EXPECT_EQ(modulo->PrintCopies, 0);
    for (int id : {-1, -5}) {
        modulo->SetIdentificador(id);
        EXPECT_EQ(modulo->Identificador(), id);
        EXPECT_EQ(modulo->Titulo, "");
    }
    EXPECT_TRUE(ChavesGravadas().empty());
}

TEST_F(DataReportTest, SelectingAReportStoresItsMissingKeysWithTheirDefaultsInOrder) {
    auto modulo = Modulo();
    modulo->SetIdentificador(12);
    EXPECT_EQ(ChavesGravadas(), (std::vector<std::string>{
                                    "RelatorioModelo012=0",
                                    "RelatorioOrientacao012=0",
                                    "RelatorioExibirCabecalho012=1",
                                    "RelatorioExibirCabecalhoPrimeiraPagina012=1",
                                    "RelatorioExibirRodape012=1",
                                    "RelatorioOrdemAgrupar012=0",
                                    "RelatorioOrdem012=VENCIMENTO",
                                    "RelatorioPrintCopies012=1",
                                    "RelatorioPrintPrinter012=",
                                    "RelatorioPrintPages012=0",
                                    "RelatorioPrintMode012=2",
                                }));
    EXPECT_EQ(modulo->Identificador(), 12);
    EXPECT_EQ(modulo->Titulo, "012 - Resumo de contas à pagar");
    EXPECT_EQ(modulo->Modelo, 0);
    EXPECT_EQ(modulo->Orientacao, 0);
    EXPECT_TRUE(modulo->ExibirCabecalho);
    EXPECT_TRUE(modulo->ExibirCabPriPag);
    EXPECT_TRUE(modulo->ExibirRodape);
    EXPECT_FALSE(modulo->Grupo01Agrupar);
    EXPECT_EQ(modulo->Grupo01Campo, "VENCIMENTO");
    EXPECT_EQ(modulo->Grupo01DatasetName, "Dataset01");
    ASSERT_NE(modulo->ClientDBGrid, nullptr);
    EXPECT_EQ(modulo->ClientDBGrid->Name(), "GridFinCtasPagar");
    EXPECT_EQ(modulo->ClientDBGrid->DataSource, &modulo->dscRelatorio01);
    EXPECT_EQ(modulo->PrintCopies, 1);
    EXPECT_EQ(modulo->PrintPrinter, "");
    EXPECT_EQ(modulo->PrintPages, ppAll);
    EXPECT_EQ(modulo->PrintMode, pmJoin);
    EXPECT_TRUE(modulo->EmailEnviar);
    EXPECT_TRUE(modulo->XlsExpEmptyLines);

    // Selecting it again from another module reads the stored keys and adds none.
    auto outro = Modulo();
    outro->SetIdentificador(12);
    EXPECT_EQ(ChavesGravadas().size(), 11u);
}

TEST_F(DataReportTest, AReportWithoutAGroupFieldReadsNoGroupKey) {
    auto modulo = Modulo();
    modulo->SetIdentificador(7);
    const auto chaves = ChavesGravadas();
    EXPECT_EQ(chaves.size(), 10u);
    for (const auto& chave : chaves) EXPECT_EQ(chave.find("RelatorioOrdem007"), std::string::npos) << chave;
    EXPECT_EQ(modulo->Grupo01Campo, "");
    ASSERT_NE(modulo->ClientDBGrid, nullptr);
    EXPECT_EQ(modulo->ClientDBGrid->Name(), "GridFinCaixa");
}

TEST_F(DataReportTest, StoredSettingsAreConvertedAsTheKeysSay) {
    Grava("RelatorioModelo033", "xyz");
    Grava("RelatorioOrientacao033", "1");
    Grava("RelatorioExibirCabecalho033", "0");
    Grava("RelatorioExibirRodape033", "2");
    Grava("RelatorioOrdemAgrupar033", "1");
    Grava("RelatorioPrintCopies033", "3");
    Grava("RelatorioPrintPrinter033", "Impressora da loja");
    Grava("RelatorioPrintPages033", "5");
    Grava("RelatorioPrintMode033", "3");
    auto modulo = Modulo();
    modulo->SetIdentificador(33);
    EXPECT_EQ(modulo->Modelo, 0);
    EXPECT_EQ(modulo->Orientacao, 1);
    EXPECT_FALSE(modulo->ExibirCabecalho);
    EXPECT_TRUE(modulo->ExibirCabPriPag);
    EXPECT_FALSE(modulo->ExibirRodape);
    EXPECT_TRUE(modulo->Grupo01Agrupar);
    EXPECT_EQ(modulo->PrintCopies, 3);
    EXPECT_EQ(modulo->PrintPrinter, "Impressora da loja");
    EXPECT_EQ(modulo->PrintPages, ppAll);
    EXPECT_EQ(modulo->PrintMode, pmScale);
}

TEST_F(DataReportTest, AStoredGroupFieldWinsOverTheDefault) {
    Grava("RelatorioOrdem036", "NATUREZA_CFOP");
    auto modulo = Modulo();
    modulo->SetIdentificador(36);
    EXPECT_EQ(modulo->Grupo01Campo, "NATUREZA_CFOP");
    const std::vector<std::pair<int, std::string>> padroes = {
        {1, "ID_OPERACAO"}, {50, "ID_OPERACAO"}, {55, "DATA"},  {13, "VENCIMENTO"}, {16, "MVT_DATA"}, {27, "2"},
        {45, "OPERACAO_DATA"}, {80, "NCM"}, {81, "TAXAICMS"}, {83, "NUMERO"}, {2, "ID_OPERACAO"}, {21, ""}, {0, ""},
    };
    for (const auto& [id, campo] : padroes) EXPECT_EQ(modulo->Grupo01CampoFromIdentificador(id), campo) << id;
}

TEST_F(DataReportTest, AFlagThatIsNoWholeNumberReachesTheCaller) {
    Grava("RelatorioModelo012", "4");
    Grava("RelatorioOrientacao012", "1");
    Grava("RelatorioExibirCabecalho012", "sim");
    auto modulo = Modulo();
    EXPECT_THROW(modulo->SetIdentificador(12), db::ConversionError);
    // What was set before the failing key keeps its new value.
    EXPECT_EQ(modulo->Identificador(), 12);
    EXPECT_EQ(modulo->Modelo, 4);
    EXPECT_EQ(modulo->Titulo, "012 - Resumo de contas à pagar");
    EXPECT_EQ(modulo->Orientacao, 1);
    EXPECT_EQ(modulo->Grupo01Campo, "");
}

TEST_F(DataReportTest, SelectingTheSameReportKeepsTheCallersChanges) {
    auto modulo = Modulo();
    modulo->SetIdentificador(7);
    modulo->Pesquisa = "Caixa de março";
    modulo->SetIdentificador(7);
    EXPECT_EQ(modulo->Pesquisa, "Caixa de março");
}

TEST_F(DataReportTest, SelectingAnotherReportResetsTheOutputProperties) {
    auto modulo = Modulo();
    modulo->SetIdentificador(2);
    TDataReport& m = *modulo;
    m.Pesquisa = "p";
    m.Grupo01Campo = "RETORNO";
    m.Grupo01DatasetName = "Dataset02";
    m.Dataset01SQL = "WHERE 1 = 1 ";
    m.Arquivo = "/tmp/x.pdf";
    m.GerarPDF = m.GerarXLS = true;
    m.EmailEndereco = m.EmailEndCopia = m.EmailAssunto = m.EmailTexto = "x";
    m.EmailEnviar = false;
    m.XlsExpDataOnly = m.XlsExpExportStyles = m.XlsExpFixedWidth = true;
    m.XlsExpEmptyLines = false;
    m.DFeZerarNaoAutorizados = m.ExibirDetalhe = true;
    m.FinTipoMovimento = 2;
    m.NoWordWrap = true;

    m.SetIdentificador(3);
    EXPECT_EQ(m.Titulo, "003 - Resumo de NFe (Nota Fiscal Eletrônica)");
    EXPECT_EQ(m.Pesquisa, "");
    EXPECT_EQ(m.Grupo01Campo, "ID_OPERACAO");
    EXPECT_EQ(m.Grupo01DatasetName, "Dataset01");
    EXPECT_EQ(m.ClientDBGrid->Name(), "GridVendNFe");
    EXPECT_EQ(m.Dataset01SQL, "");
    EXPECT_EQ(m.Arquivo, "");
    EXPECT_FALSE(m.GerarPDF || m.GerarXLS);
    EXPECT_EQ(m.EmailEndereco + m.EmailEndCopia + m.EmailAssunto + m.EmailTexto, "");
    EXPECT_TRUE(m.EmailEnviar);
    EXPECT_FALSE(m.XlsExpDataOnly || m.XlsExpExportStyles || m.XlsExpFixedWidth);
    EXPECT_TRUE(m.XlsExpEmptyLines);
    EXPECT_FALSE(m.DFeZerarNaoAutorizados || m.ExibirDetalhe);
    EXPECT_EQ(m.FinTipoMovimento, 0);
    EXPECT_TRUE(m.NoWordWrap);
}

TEST_F(DataReportTest, TitlesOfTheCatalogue) {
    auto modulo = Modulo();
    const std::vector<std::pair<int, std::string>> titulos = {
        {0, "000 - Relatório geral"},
        {3, "003 - Resumo de NFe (Nota Fiscal Eletrônica)"},
        {31, "031"},
        {36, "036 - Movimentação fiscal diária de mercadorias por CFOP"},
        {52, "052"},
        {59, "059 - Relatório de movimentação financeira por regisro"},
        {67, "067 - Folha A4, 3 colunas,  9 linhas (27 etiquetas por folha)"},
        {84, "084"},
        {103, "103 - Painel de NFe (Nota Fiscal Eletrônica)"},
        {104, "104"},
    };
    MarcaLog();
    for (const auto& [id, titulo] : titulos) EXPECT_EQ(modulo->TituloFromIdentificador(id), titulo) << id;
    EsperaLinhas({"-TituloFromIdentificador = 000 - Relatório geral;", "-TituloFromIdentificador = 031;"});

    // 74 reports have a title of their own.
    int comTitulo = 0;
    for (int id = 0; id <= 103; ++id) comTitulo += modulo->TituloFromIdentificador(id).size() > 3 ? 1 : 0;
    EXPECT_EQ(comTitulo, 74);
}

TEST_F(DataReportTest, DesignsPrintSettingsAndTemplates) {
    for (int id : {0, 7, 51, 54, 83, 102, 103}) EXPECT_TRUE(TDataReport::PossuiReport(id)) << id;
    for (int id : {-1, 52, 53, 84, 101, 104}) EXPECT_FALSE(TDataReport::PossuiReport(id)) << id;
    EXPECT_EQ(TDataReport::NomeReport(7), "Report007");
    EXPECT_EQ(TDataReport::NomeReport(103), "Report103");
    EXPECT_EQ(TDataReport::NomeReport(52), "");

    const std::vector<std::pair<int, TPrintPages>> paginas = {{0, ppAll}, {1, ppOdd}, {2, ppEven}, {3, ppAll}, {-1, ppAll}};
    for (const auto& [valor, esperado] : paginas) EXPECT_EQ(TDataReport::IntToPrintPages(valor), esperado) << valor;
    const std::vector<std::pair<int, TPrintMode>> modos = {
        {0, pmDefault}, {1, pmSplit}, {2, pmJoin}, {3, pmScale}, {4, pmDefault}, {-2, pmDefault}};
    for (const auto& [valor, esperado] : modos) EXPECT_EQ(TDataReport::IntToPrintMode(valor), esperado) << valor;

    auto modulo = Modulo();
    const std::vector<std::pair<int, std::string>> grids = {
        {1, "GridEstOperacoes"}, {49, "GridEstOperacoes"}, {58, "GridEstOperacoes"}, {4, "GridCompNFC"},
        {11, "GridFinCtasPrazo"}, {13, "GridFinCtasReceber"}, {36, "GridEstMovimentacoes"}, {81, "GridEstProdutos"},
        {55, "GridVendPedidos"}, {80, "GridEstNCM"}, {83, "GridTrpPesagens"}, {9, "GridTranspCTe"}};
    MarcaLog();
    for (const auto& [id, nome] : grids) {
        const TDBGrid* grid = modulo->ClientDBGridFromIdentificador(id);
        ASSERT_NE(grid, nullptr) << id;
        EXPECT_EQ(grid->Name(), nome);
        EXPECT_EQ(grid->DataSource, &modulo->dscRelatorio01);
    }
    for (int id : {0, 6, 30, 52, 103}) EXPECT_EQ(modulo->ClientDBGridFromIdentificador(id), nullptr) << id;
    EsperaLinhas({"ClientDBGridFromIdentificador:", "-Identificador = 1;", "ClientDBGridFromIdentificador;"});
}

} // namespace
