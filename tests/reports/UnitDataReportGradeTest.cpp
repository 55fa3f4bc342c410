// Reports laid out from a grid template: column fitting, the cells made from the
// columns, and the PDFs they give.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <regex>

#include "FechamentoFixture.h"
#include "PdfReadBack.h"
#include "ReportFixture.h"

namespace {

namespace fs = std::filesystem;

bool Tem(const std::string& texto, const std::string& trecho) { return texto.find(trecho) != std::string::npos; }

int Ocorrencias(const std::string& texto, const std::string& trecho) {
    int vezes = 0;
    for (std::size_t at = texto.find(trecho); at != std::string::npos; at = texto.find(trecho, at + 1)) ++vezes;
    return vezes;
}

std::unique_ptr<TDBGrid> Grade(const std::vector<std::pair<int, bool>>& larguras) {
    auto grade = std::make_unique<TDBGrid>(nullptr, "Grade");
    for (const auto& [largura, visivel] : larguras) {
        TColumn coluna;
        coluna.Width = largura;
        coluna.Visible = visivel;
        grade->Columns.push_back(coluna);
    }
    return grade;
}

std::vector<int> Larguras(const TDBGrid& grade) {
    std::vector<int> larguras;
    for (const TColumn& coluna : grade.Columns) larguras.push_back(coluna.Width);
    return larguras;
}

TEST(FitColumnsTest, WideColumnsLoseAPixelPerPassUntilTheGridFits) {
    struct Caso {
        std::vector<std::pair<int, bool>> colunas;
        int banda;
        std::vector<int> esperado;
    };
    const Caso casos[] = {
        {{{400, true}, {300, true}, {100, true}}, 740, {380, 280, 80}},  // all above the limit: 20 passes
        {{{40, true}, {30, true}, {20, true}}, 60, {20, 20, 20}},        // the limit drops after idle passes
        {{{25, true}, {25, true}, {25, true}}, 10, {3, 3, 4}},           // the excess ends mid-pass
        {{{200, true}, {300, true}}, 740, {200, 300}},                   // fits already
        {{{200, true}, {300, true}}, 500, {200, 300}},                   // fits exactly
        {{{50, true}, {50, true}, {50, true}}, 3, {50, 50, 50}},         // band no wider than the columns count
        {{{400, false}, {300, true}, {100, false}, {100, true}}, 300, {400, 250, 100, 50}},  // hidden ones kept
    };
    for (const Caso& caso : casos) {
        const auto grade = Grade(caso.colunas);
        TDataReport::FitColumns(*grade, caso.banda);
        EXPECT_EQ(Larguras(*grade), caso.esperado) << caso.banda;
    }
}

TEST(FitColumnsTest, AnAutoSizingGridSharesItsWidthWithinTheLimits) {
    struct Caso {
        std::vector<std::pair<int, bool>> colunas;
        int largura;
        std::vector<int> esperado;
    };
    const Caso casos[] = {
        // In proportion, whole pixels adding up to the width (the largest fractions round up).
        {{{400, true}, {100, true}, {80, true}, {80, true}, {80, true}, {84, true}, {240, true}}, 740,
         {278, 69, 56, 56, 56, 58, 167}},
        // Columns over the maximum take it, and the rest is shared again.
        {{{400, true}, {100, true}, {80, true}, {84, true}, {240, true}}, 980, {300, 144, 115, 121, 300}},
        {{{10, true}, {1000, false}, {10, true}}, 100, {50, 1000, 50}},  // hidden columns keep their width
        {{{64, true}, {64, true}, {64, true}}, 30, {20, 20, 20}},        // never below the minimum
        {{{64, true}, {64, true}}, 2000, {300, 300}},                    // nor above the maximum
    };
    for (const Caso& caso : casos) {
        const auto grade = Grade(caso.colunas);
        grade->DefineAutoAjuste();
        grade->SetWidth(caso.largura);
        EXPECT_EQ(Larguras(*grade), caso.esperado) << caso.largura;
    }
    const auto semAjuste = Grade({{400, true}, {100, true}});
    semAjuste->SetWidth(100);
    EXPECT_EQ(Larguras(*semAjuste), (std::vector<int>{400, 100}));  // a plain grid keeps its widths
}

class GradeTest : public ReportFixture {
protected:
    void SetUp() override {
        for (const std::string& sql : fechamento::Cadastros()) Executa({sql});
        pasta = (install.Root() / "Grade").string() + "/";
    }

    // Two accounts to pay of 1.000,00 and 234,56; one of them paid in part.
    void ContasPagar() {
        Executa({"INSERT INTO FINANCEIRO_CTA_PAGAR (ID_CTAPAGAR, ID_EMITENTE, DESCRICAO, IDENTIFICACAO, EMISSAO, "
                 "VENCIMENTO, VALOR, TP_DOCUMENTO, NR_DOCUMENTO) VALUES (1, 1, 'ALUGUEL DA LOJA', 'ALG-03', "
                 "'2024-03-01', '2024-03-10', 1000.00, 'NF', '123')",
                 "INSERT INTO FINANCEIRO_CTA_PAGAR (ID_CTAPAGAR, ID_EMITENTE, DESCRICAO, IDENTIFICACAO, EMISSAO, "
                 "VENCIMENTO, VALOR) VALUES (2, 1, 'ENERGIA ELÉTRICA', 'LUZ-03', '2024-03-01', '2024-03-15', 234.56)",
                 "INSERT INTO FINANCEIRO_DESPESAS (ID_DESPESA, ID_EMITENTE, ID_CTAPAGAR, DATAHORA, VALOR) VALUES "
                 "(1, 1, 2, '2024-03-12 10:00:00', 34.56)"});
    }

    std::unique_ptr<TDataReport> Consultado(int id) {
        auto modulo = Modulo();
        modulo->SetIdentificador(id);
        modulo->Arquivo = pasta + "grade";
        EXPECT_TRUE(modulo->ExecutaConsulta(id));
        return modulo;
    }

    // The prepared items of the first page whose object's name starts with `prefixo`,
    // from left to right.
    static std::vector<const report::PreparedItem*> Itens(const report::Report& relatorio, const std::string& prefixo) {
        std::vector<const report::PreparedItem*> itens;
        for (const report::PreparedItem& item : relatorio.Pages().at(0).items)
            if (item.object->name.rfind(prefixo, 0) == 0) itens.push_back(&item);
        std::stable_sort(itens.begin(), itens.end(),
                         [](const auto* a, const auto* b) { return a->rect.top < b->rect.top || (a->rect.top == b->rect.top && a->rect.left < b->rect.left); });
        return itens;
    }

    std::string pasta;
};

TEST_F(GradeTest, Report12HasTheGridsCaptionsInOrderWithinTheBandInBothOrientations) {
    ContasPagar();
    const std::vector<std::string> titulos = {"Descrição",      "Identificação", "Vencimento", "Valor original",
                                              "Valor Pago",     "Data do pagto.", "Documento"};
    struct Caso {
        int orientacao;
        int banda;
        std::string tamanho;
    };
    for (const Caso& caso : {Caso{0, 740, "595.276 x 841.89"}, Caso{1, 980, "841.89 x 595.276"}}) {
        auto modulo = Consultado(12);
        modulo->Orientacao = caso.orientacao;
        MarcaLog();
        report::Report* relatorio = nullptr;
        ASSERT_TRUE(modulo->GeraRelatorio(relatorio, TAux::racGerarPDF)) << LogNovo();
        EsperaLinhas({"PreparaGridDados:", "FixColumnsWidth:", "-TotalWidthColumns(FJvDBGrid)1 = 1064;",
                      "-FBandWidth = " + std::to_string(caso.banda) + ";", "FixColumnsWidth;", "PreparaColumns = OK;",
                      "PreparaFields:", "VLR_CONTA", "DataType: 37", "PreparaFields = OK;", "PreparaGridDados = OK;"});

        const auto cabecalhos = Itens(*relatorio, "MemoTitulo");
        ASSERT_EQ(cabecalhos.size(), titulos.size());
        double direita = 0;
        for (std::size_t i = 0; i < titulos.size(); ++i) {
            EXPECT_EQ(cabecalhos[i]->text, titulos[i]);
            EXPECT_GE(cabecalhos[i]->rect.left, direita - 1e-6);  // side by side, in the grid's order
            direita = cabecalhos[i]->rect.Right();
        }
        const double margem = relatorio->design.page.marginLeft;
        EXPECT_LE(direita - margem, report::MmFromUnits(caso.banda) + 1e-6);
        EXPECT_LE(TDataReport::TotalWidthColumns(*modulo->ClientDBGrid), caso.banda);

        for (const std::string& pagina : testsupport::PdfPageSizes(modulo->Arquivo)) EXPECT_EQ(pagina, caso.tamanho);
        const std::string texto = testsupport::PdfPages(modulo->Arquivo).at(0);
        EXPECT_TRUE(Tem(texto, "012 - Resumo de contas à pagar")) << texto;
        EXPECT_TRUE(Tem(texto, "ALUGUEL DA LOJA")) << texto;
        EXPECT_TRUE(Tem(texto, "10/03/2024")) << texto;
    }
}

TEST_F(GradeTest, DataCellsPrintOnceAndEachFooterTotalsTheAmounts) {
    ContasPagar();
    auto modulo = Consultado(12);
    report::Report* relatorio = nullptr;
    ASSERT_TRUE(modulo->GeraRelatorio(relatorio, TAux::racGerarPDF));
    const std::string texto = testsupport::PdfPages(modulo->Arquivo).at(0);
    // Rows as amounts, once each; the group's and the report's totals both read 1.234,56.
    EXPECT_EQ(Ocorrencias(texto, "R$ 1.000,00"), 1) << texto;
    EXPECT_EQ(Ocorrencias(texto, "R$ 234,56"), 1) << texto;
    EXPECT_EQ(Ocorrencias(texto, "ALUGUEL DA LOJA"), 1) << texto;
    EXPECT_EQ(Ocorrencias(texto, "1.234,56"), 2) << texto;
    EXPECT_EQ(Ocorrencias(texto, "R$ 34,56"), 1) << texto;  // paid
    const std::regex totais(R"(1\.234,56\s+34,56)");
    EXPECT_EQ(std::distance(std::sregex_iterator(texto.begin(), texto.end(), totais), std::sregex_iterator()), 2) << texto;

    const report::Design& design = relatorio->design;
    EXPECT_EQ(design.FindBand("MasterData")->objects.size(), 7u);
    EXPECT_EQ(design.FindBand("GroupFooter")->objects.size(), 7u);
    EXPECT_EQ(design.FindBand("ftMaster")->objects.size(), 7u);
}

TEST_F(GradeTest, FieldTypesGiveTheirCodesAndCells) {
    Executa({"CREATE TABLE TIPOS (INTEIRO INTEGER, PEQUENO SMALLINT, GRANDE BIGINT, VALOR NUMERIC(15,2), "
             "TAXA DOUBLE PRECISION, QTD DECIMAL(9,0), NOME VARCHAR(20), DIA DATE, HORA TIME, MOMENTO TIMESTAMP, "
             "FLAG BOOLEAN, TEXTO BLOB SUB_TYPE TEXT, DADOS BLOB SUB_TYPE 0)"});
    Executa({"INSERT INTO TIPOS VALUES (7, 1, 9000000000, 1234.56, 0.5, 3, 'Ação', '2024-03-10', '10:20:30', "
             "'2024-03-10 10:20:30', TRUE, 'memo', x'00')",
             "INSERT INTO TIPOS VALUES (8, 0, 1, 0, 0.25, 4, 'B', NULL, NULL, NULL, FALSE, NULL, NULL)"});
    auto modulo = Modulo();
    modulo->SetIdentificador(0);
    ASSERT_TRUE(Consulta(modulo->cdsRelatorio01, modulo->QryRelatorio01, "SELECT * FROM TIPOS"));
    struct Caso {
        std::string campo;
        int codigo;
        report::ObjectKind celula;
        bool soma;
    };
    const Caso casos[] = {
        {"INTEIRO", 3, report::ObjectKind::Text, false},      {"PEQUENO", 2, report::ObjectKind::CheckBox, false},
        {"GRANDE", 25, report::ObjectKind::Text, false},      {"VALOR", 37, report::ObjectKind::Text, true},
        {"TAXA", 6, report::ObjectKind::Text, true},          {"QTD", 37, report::ObjectKind::Text, true},
        {"NOME", 1, report::ObjectKind::Text, false},         {"DIA", 9, report::ObjectKind::Text, false},
        {"HORA", 10, report::ObjectKind::Text, false},        {"MOMENTO", 36, report::ObjectKind::Text, false},
        {"FLAG", 5, report::ObjectKind::Text, false},         {"TEXTO", 16, report::ObjectKind::Text, false},
        {"DADOS", 15, report::ObjectKind::Text, false},
    };
    const auto& defs = modulo->cdsRelatorio01.FieldDefs();
    ASSERT_EQ(defs.size(), std::size(casos));
    TDBGrid grade(nullptr, "GradeTipos");
    grade.DataSource = &modulo->dscRelatorio01;
    for (std::size_t i = 0; i < defs.size(); ++i) {
        EXPECT_EQ(TDataReport::CodigoTipoCampo(defs[i]), casos[i].codigo) << casos[i].campo;
        TColumn coluna;
        coluna.FieldName = casos[i].campo;
        coluna.Width = 40;
        coluna.Title.Caption = casos[i].campo;
        grade.Columns.push_back(coluna);
    }
    modulo->ClientDBGrid = &grade;
    modulo->Arquivo = pasta + "tipos";
    MarcaLog();
    report::Report* relatorio = nullptr;
    ASSERT_TRUE(modulo->GeraRelatorio(relatorio, TAux::racGerarPDF)) << LogNovo();
    EsperaLinhas({"PEQUENO", "DataType: 2", "GRANDE", "DataType: 25", "VALOR", "DataType: 37", "TAXA", "DataType: 6"});

    const report::Band& dados = *relatorio->design.FindBand("MasterData");
    const report::Band& total = *relatorio->design.FindBand("ftMaster");
    ASSERT_EQ(dados.objects.size(), std::size(casos));
    for (std::size_t i = 0; i < std::size(casos); ++i) {
        EXPECT_EQ(dados.objects[i].kind, casos[i].celula) << casos[i].campo;
        EXPECT_EQ(dados.objects[i].text, "[<Dataset01.\"" + casos[i].campo + "\">]");
        EXPECT_EQ(total.objects[i].text, casos[i].soma ? "[SUM(<Dataset01.\"" + casos[i].campo + "\">, MasterData) #n%2,2n]" : "")
            << casos[i].campo;
    }
    const auto marcas = Itens(*relatorio, "CheckBox");
    ASSERT_EQ(marcas.size(), 2u);
    EXPECT_TRUE(marcas[0]->checked);
    EXPECT_FALSE(marcas[1]->checked);
    const std::string texto = testsupport::PdfPages(modulo->Arquivo).at(0);
    EXPECT_TRUE(Tem(texto, "0,75")) << texto;  // the floating column's total
}

// The schema's quantities (NUMERIC(15,4)) and unit prices print as the numbers they are;
// only its amounts (two places) in reais.
TEST_F(GradeTest, QuantitiesPrintAsNumbersAndOnlyAmountsInReais) {
    Executa({"INSERT INTO OPERACAO_ITEM (ID_OPERITEM, ID_OPERACAO, CFOP, QUANTIDADE, VL_UNITARIO, VL_TOTALITEM) "
             "VALUES (1, 1, 5102, 0.375, 5.899, 2.21)"});
    auto modulo = Modulo();
    modulo->SetIdentificador(0);
    ASSERT_TRUE(Consulta(modulo->cdsRelatorio01, modulo->QryRelatorio01,
                         "SELECT ID_OPERITEM, QUANTIDADE, VL_UNITARIO, VL_TOTALITEM FROM OPERACAO_ITEM"));
    TDBGrid grade(nullptr, "GradeItens");
    grade.DataSource = &modulo->dscRelatorio01;
    for (const char* campo : {"ID_OPERITEM", "QUANTIDADE", "VL_UNITARIO", "VL_TOTALITEM"}) {
        TColumn coluna;
        coluna.FieldName = campo;
        coluna.Width = 120;
        coluna.Title.Caption = campo;
        grade.Columns.push_back(coluna);
    }
    modulo->ClientDBGrid = &grade;
    modulo->Arquivo = pasta + "itens";
    report::Report* relatorio = nullptr;
    ASSERT_TRUE(modulo->GeraRelatorio(relatorio, TAux::racGerarPDF)) << LogNovo();
    const std::string texto = testsupport::PdfPages(modulo->Arquivo).at(0);
    EXPECT_TRUE(Tem(texto, "0,375")) << texto;
    EXPECT_TRUE(Tem(texto, "5,899")) << texto;
    EXPECT_TRUE(Tem(texto, "R$ 2,21")) << texto;
    EXPECT_FALSE(Tem(texto, "R$ 0,38")) << texto;
    EXPECT_FALSE(Tem(texto, "R$ 5,9")) << texto;
}

TEST_F(GradeTest, AColumnMissingFromTheDatasetFailsTheReport) {
    auto modulo = Modulo();
    modulo->SetIdentificador(0);
    ASSERT_TRUE(Consulta(modulo->cdsRelatorio01, modulo->QryRelatorio01, "SELECT ID_PESSOA, XNOME FROM PESSOAS"));
    TDBGrid grade(nullptr, "GradeGeral");
    grade.DataSource = &modulo->dscRelatorio01;
    for (const char* campo : {"ID_PESSOA", "APELIDO", "XNOME"}) {
        TColumn coluna;
        coluna.FieldName = campo;
        coluna.Title.Caption = campo;
        grade.Columns.push_back(coluna);
    }
    modulo->ClientDBGrid = &grade;
    modulo->Arquivo = pasta + "geral";
    MarcaLog();
    report::Report* relatorio = nullptr;
    EXPECT_FALSE(modulo->GeraRelatorio(relatorio, TAux::racGerarPDF));
    EsperaLinhas({"PreparaFields:", "ID_PESSOA", "DataType: 3", "APELIDO", "=Erro: Campo não encontrado: Dataset01.\"APELIDO\";",
                  "PreparaFields;", "PreparaGridDados;", "-\"PreparaGridDados\" não executado;", "--"});
    EXPECT_FALSE(Tem(LogNovo(), "AcaoRelatorio:"));
    EXPECT_FALSE(fs::exists(pasta + "geral.pdf"));
}

TEST_F(GradeTest, TheGeneralReportNeedsAGridFromItsCaller) {
    auto modulo = Modulo();
    modulo->SetIdentificador(0);
    EXPECT_EQ(modulo->ClientDBGrid, nullptr);
    MarcaLog();
    report::Report* relatorio = nullptr;
    EXPECT_FALSE(modulo->GeraRelatorio(relatorio, TAux::racGerarPDF));
    EsperaLinhas({"PreparaGridDados:", "=Grid não informado;", "PreparaGridDados;", "-\"PreparaGridDados\" não executado;"});
}

TEST_F(GradeTest, ReportsElevenAndThirteenLayOutTheirTemplatesAndGroupByDueDate) {
    Executa({"INSERT INTO FINANCEIRO_CTA_RECEBER (ID_CTARECEBER, ID_EMITENTE, ID_PESSOA, DESCRICAO, IDENTIFICACAO, "
             "VENCIMENTO, VALOR) VALUES (1, 1, 2, 'VENDA A PRAZO', 'VND-1', '2024-03-10', 500.00)",
             "INSERT INTO FINANCEIRO_CTA_RECEBER (ID_CTARECEBER, ID_EMITENTE, ID_PESSOA, DESCRICAO, IDENTIFICACAO, "
             "VENCIMENTO, VALOR) VALUES (2, 1, 2, 'VENDA A PRAZO', 'VND-2', '2024-04-10', 500.00)"});
    for (const auto& [id, titulo] : {std::pair{11, "Tipo de conta à prazo"}, std::pair{13, "Valor Recebido"}}) {
        auto modulo = Consultado(id);
        modulo->Grupo01Agrupar = true;
        report::Report* relatorio = nullptr;
        ASSERT_TRUE(modulo->GeraRelatorio(relatorio, TAux::racGerarPDF)) << id;
        const auto cabecalhos = Itens(*relatorio, "MemoTitulo");
        EXPECT_TRUE(std::any_of(cabecalhos.begin(), cabecalhos.end(), [&](const auto* item) { return item->text == titulo; }));
        const std::string texto = testsupport::PdfPages(modulo->Arquivo).at(0);
        EXPECT_EQ(Ocorrencias(texto, "VENDA A PRAZO"), 2) << texto;
        // One group per due date: each amount column of 500,00 a row gives a total of
        // 500,00 in each of the two groups and one of 1.000,00 for the report.
        const int colunas = Ocorrencias(texto, "R$ 500,00") / 2;
        EXPECT_GE(colunas, 1) << texto;
        EXPECT_EQ(Ocorrencias(texto, "500,00") - Ocorrencias(texto, "R$ 500,00"), 2 * colunas) << texto;
        EXPECT_EQ(Ocorrencias(texto, "1.000,00"), colunas) << texto;
    }
}

} // namespace
