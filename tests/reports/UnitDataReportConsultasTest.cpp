/*
 * Tests the query step of TDataReport: ExecutaConsulta puts a report's statement together from a
 * fixed head, the caller's tail in Dataset01SQL and a terminator, runs it into cdsRelatorio01 (and
 * cdsRelatorio02 and 03 for some reports), and may rewrite Dataset01SQL and Pesquisa.
 * ReportConsultasTest seeds a city, three people, three natures, one product and two payment
 * forms; Operacao, Item and Documento add rows on top, and Roda sets the tail and runs one report.
 * The tests check statement texts, the rows the engine returns around the bounds of February 2024,
 * zeroed values of documents not authorised, report 55 over thousands of orders, report 30's
 * receipt, and that list grids match their views' columns.
 */
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "ReportFixture.h"
#include "foundation/uAux.h"
#include "platform/DateTime.h"
#include "platform/TextCase.h"

namespace {

// The closing's selection of February 2024 for its reports.
const std::string kNfFevereiro = "WHERE (EMISSAO_DT BETWEEN '01.02.2024' AND '29.02.2024') ORDER BY RETORNO, NUMERO ";
// Purchases are chosen by their entry date, not their issue date.
const std::string kEntradaFevereiro = "WHERE (ENTRADA_DT BETWEEN '01.02.2024' AND '29.02.2024') ORDER BY ENTRADA_DT ";
// Only documents in situation 2, 100 or 150 count; the grouping covers the five columns that
// report 21 doesn't sum.
const std::string kProdutosFevereiro =
    "WHERE (OPERACAO_DATA BETWEEN '01.02.2024' AND '29.02.2024')  AND (DOCUMENTO_SITUACAO IN (2,100,150))  GROUP BY "
    "1,2,3,4,5 ORDER BY 2,1,4,3 ";
// A purchase counts by its entry date when it has one, otherwise by the operation's date, and only
// operations with a document are kept.
const std::string kCfopFevereiro =
    "WHERE (COALESCE(OPERACAO_DATAENTRADA,OPERACAO_DATA) BETWEEN '01.02.2024' AND '29.02.2024')  AND (ID_DOCUMENTO "
    "IS NOT NULL)  AND (DOCUMENTO_SITUACAO IN (2,100,150))  GROUP BY 1,2,3,4,5,6,7,8,9,11,12 ORDER BY NATUREZA_CFOP ";
// Same dates as report 36 but with no filter on the document's situation.
const std::string kMovimentacoesFevereiro =
    "WHERE (COALESCE(OPERACAO_DATAENTRADA,OPERACAO_DATA) BETWEEN '01.02.2024' AND '29.02.2024') AND (ID_DOCUMENTO IS "
    "NOT NULL) ORDER BY NATUREZA_CFOP ";

// Logged once a query has run; its absence marks a query that stopped earlier (checked at 649 and
// 1007).
const std::string kVerificaZerar = "-Verifica: Parâmetro = DFeZerarNaoAutorizados;";

class ReportConsultasTest : public ReportFixture {
protected:
    // Person 1 is the company, with an address in city 5300108, and is the issuer Operacao always
    // uses; natures 1, 2 and 3 carry CFOPs 5102, 1102 and 5912; payment form 1 is Dinheiro and 2
    // is Pix.
    void SetUp() override {
        Executa({"INSERT INTO CIDADES (CMUN, XMUN, CUF, UF) VALUES (5300108, 'Brasília', 53, 'DF')",
                 "INSERT INTO PESSOAS (ID_PESSOA, XNOME, CNPJCPF, XLGR, NRO, CMUN) VALUES (1, 'LOJA EXEMPLO LTDA', "
                 "'11222333000181', 'Rua das Flores', '10', 5300108)",
                 "INSERT INTO PESSOAS (ID_PESSOA, XNOME, CNPJCPF) VALUES (2, 'CLIENTE UM', '12345678909')",
                 "INSERT INTO PESSOAS (ID_PESSOA, XNOME, CNPJCPF) VALUES (3, 'FORNECEDOR DOIS', '44555666000199')",
                 "INSERT INTO FISCAL_NATUREZAS (ID_NATUREZA, TP_OPERACAO, DESCRICAO, CFOPD, ESTOQUE) VALUES (1, 1, "
                 "'VENDA', '5102', 1)",
                 "INSERT INTO FISCAL_NATUREZAS (ID_NATUREZA, TP_OPERACAO, DESCRICAO, CFOPD, ESTOQUE) VALUES (2, 0, "
                 "'COMPRA', '1102', 1)",
                 "INSERT INTO FISCAL_NATUREZAS (ID_NATUREZA, TP_OPERACAO, DESCRICAO, CFOPD, ESTOQUE) VALUES (3, 1, "
                 "'REMESSA EM DEMONSTRACAO', '5912', 1)",
                 "INSERT INTO PRODUTOS_GRUPOS (ID_GRUPO, DESCRICAO) VALUES (1, 'GRAOS')",
                 "INSERT INTO PRODUTOS (ID_PRODUTO, XPROD, UN, ID_GRUPO) VALUES (10, 'ARROZ', 'KG', 1)",
                 "INSERT INTO FINANCEIRO_FORMAS_PAGAMENTO (ID_FMAPGTO, DESCRICAO) VALUES (1, 'Dinheiro')",
                 "INSERT INTO FINANCEIRO_FORMAS_PAGAMENTO (ID_FMAPGTO, DESCRICAO) VALUES (2, 'Pix')"});
    }

    // Passes an empty clock function, undoing the fixed clock ReciboTest sets.
    void TearDown() override { platform::SetClock({}); }

    // The operation's number equals its key and its issuer is always person 1; the total goes in
    // as both goods and operation value with no discount; std::to_string writes 20 as "20.000000",
    // still a valid literal.
    void Operacao(int id, const std::string& dataHora, int natureza, int participante, double total) {
        const std::string valor = std::to_string(total);
        Executa({"INSERT INTO OPERACAO (ID_OPERACAO, NUMERO, DATAHORA, ID_NATUREZA, ID_EMITENTE, ID_PARTICIPANTE) "
                 "VALUES (" + std::to_string(id) + ", " + std::to_string(id) + ", '" + dataHora + "', " +
                     std::to_string(natureza) + ", 1, " + std::to_string(participante) + ")",
                 "INSERT INTO OPERACAO_TOTAL (ID_OPERACAO, V_MERCADORIA, V_DESCACRE, V_OPERACAO) VALUES (" +
                     std::to_string(id) + ", " + valor + ", 0, " + valor + ")"});
    }

    // produto is inserted as SQL text, so passing "NULL" makes an item without a product; unit
    // value and item total both take total.
    void Item(int id, int operacao, const std::string& produto, double quantidade, double total) {
        Executa({"INSERT INTO OPERACAO_ITEM (ID_OPERITEM, ID_OPERACAO, ID_PRODUTO, QUANTIDADE, VL_PRODUTO, "
                 "VL_TOTALITEM) VALUES (" +
                 std::to_string(id) + ", " + std::to_string(operacao) + ", " + produto + ", " +
                 std::to_string(quantidade) + ", " + std::to_string(total) + ", " + std::to_string(total) + ")"});
    }

    // Kind 1 NF-e and 2 NFC-e in the fiscal module's tables, 3 a purchase; numbered `id`.
    void Documento(int id, int tipo, int operacao, const std::string& dataHora, const std::string& retorno,
                   const std::string& entrada = "NULL") {
        // The key doubles as the document's number; retorno and entrada are inserted as raw SQL,
        // so callers pass "NULL" or a quoted date, and any kind other than 1 or 2 goes to
        // DOCUMENTO_FISCAL with that kind.
        const std::string chave = std::to_string(id), quando = "'" + dataHora + "'";
        const std::string oper = std::to_string(operacao);
        if (tipo == 1)
            Executa({"INSERT INTO NFE (ID_NFE, ID_OPERACAO, NF_NUMERO, DATAHORA, NF_STATUS) VALUES (" + chave + ", " +
                     oper + ", " + chave + ", " + quando + ", " + retorno + ")"});
        else if (tipo == 2)
            Executa({"INSERT INTO NFCE (ID_NFCE, ID_OPERACAO, NUMERO, DATAHORA, ID_STATUSNFCE) VALUES (" + chave +
                     ", " + oper + ", " + chave + ", " + quando + ", " + retorno + ")"});
        else
            Executa({"INSERT INTO DOCUMENTO_FISCAL (ID_DOCUMENTO, TP_DOCUMENTO, ID_OPERACAO, ID_EMITENTE, NUMERO, "
                     "DATAHORA, DATAHORA_ENTRADA, ID_RETORNO) VALUES (" +
                     chave + ", " + std::to_string(tipo) + ", " + oper + ", 1, " + chave + ", " + quando + ", " +
                     entrada + ", " + retorno + ")"});
    }

    // Always overwrites the tail, so a call without one clears the tail of the call before.
    bool Roda(TDataReport& modulo, int id, const std::string& cauda = "") {
        modulo.Dataset01SQL = cauda;
        return modulo.ExecutaConsulta(id);
    }
};

// ---- Reports on one view ----

struct ConsultaVisao {
    // head is what precedes the caller's tail and terminador what follows it; some reports end
    // with ";" and others with "; ".
    int id;
    std::string inicio, terminador;
};

// Reports 21 and 36 sum columns and so need a GROUP BY from the caller.
const std::vector<ConsultaVisao> kConsultasVisao = {
    {1, "SELECT * FROM VIEW_GRID_ESTOQUE_OPERACOES ", ";"},
    {2, "SELECT * FROM VIEW_GRID_FATURAMENTO_NFCE ", ";"},
    {3, "SELECT * FROM VIEW_GRID_FATURAMENTO_NFE ", ";"},
    {4, "SELECT * FROM VIEW_GRID_FATURAMENTO_NFCOMPRA ", ";"},
    {5, "SELECT * FROM VIEW_GRID_FATURAMENTO_COBRANCA ", ";"},
    {7, "SELECT * FROM VIEW_GRID_FINANCEIRO_CAIXA ", ";"},
    {9, "SELECT * FROM VIEW_GRID_FATURAMENTO_CTE ", ";"},
    {10, "SELECT * FROM VIEW_GRID_FINANCEIRO_MOVTO ", ";"},
    {11, "SELECT * FROM VIEW_GRID_FINANCEIRO_CTA_PRAZO ", ";"},
    {12, "SELECT * FROM VIEW_GRID_FINANCEIRO_CTA_PAGAR ", ";"},
    {13, "SELECT * FROM VIEW_GRID_FINANCEIRO_CTA_RECEB ", ";"},
    {15, "SELECT * FROM VIEW_GRID_FINANCEIRO_BANCOS ", ";"},
    {16, "SELECT * FROM VIEW_GRID_FINANCEIRO_RECEBTO ", ";"},
    {21,
     "SELECT ID_NATUREZA, NATUREZA_DESCRICAO, ID_PRODUTO, PRODUTO_NOME, PRODUTO_UNIDADE, "
     "SUM(COALESCE(MOVIMENTO_QUANTIDADE,0)) AS MOVIMENTO_QUANTIDADE, SUM(COALESCE(ITEM_VALORTOTAL,0)) AS "
     "ITEM_VALORTOTAL FROM VIEW_GRID_ESTOQUE_MOVIMENTACOES ",
     ";"},
    {36,
     "SELECT OPERACAO_DATA, ID_NATUREZA, NATUREZA_CFOP, NATUREZA_DESCRICAO, DOCUMENTO_NUMERO, ID_EMITENTE, "
     "EMITENTE_NOME, ID_PARTICIPANTE, PARTICIPANTE_NOME, SUM(COALESCE(ITEM_VALORTOTAL,0)) AS ITEM_VALORTOTAL, "
     "OPERACAO_DATAENTRADA, DOCUMENTO_TIPODESCRICAO  FROM VIEW_GRID_ESTOQUE_MOVIMENTACOES ",
     "; "},
    {45, "SELECT * FROM VIEW_GRID_ESTOQUE_MOVIMENTACOES ", "; "},
    {47, "SELECT * FROM VIEW_GRID_ESTOQUE_PRODUTOS ", "; "},
    {50, "SELECT * FROM VIEW_GRID_ESTOQUE_MOVIMENTACOES ", "; "},
    {51, "SELECT * FROM VIEW_GRID_PESSOAS ", "; "},
    {80,
     "SELECT * FROM VIEW_GRID_ESTOQUE_NCM WHERE NCM IN (SELECT DISTINCT NCM FROM PRODUTOS WHERE NCM IS NOT NULL AND "
     "ATIVO = 1) ",
     "; "},
    {83, "SELECT * FROM VW_GRID_TRP_PESAGEM ", "; "},
};

TEST_F(ReportConsultasTest, OneViewStatementsWithAnEmptyTail) {
    auto modulo = Modulo();
    for (const auto& consulta : kConsultasVisao) {
        SCOPED_TRACE(consulta.id);
        // Sums need the caller's grouping: without a tail the engine refuses them.
        const bool agrupa = consulta.id == 21 || consulta.id == 36;
        // Without a tail 21 and 36 fail on the engine, yet their statement text is still set, so
        // head plus terminator is checked for every report.
        EXPECT_EQ(Roda(*modulo, consulta.id), !agrupa);
        EXPECT_EQ(modulo->QryRelatorio01.SQL(), consulta.inicio + consulta.terminador);
    }
}

TEST_F(ReportConsultasTest, OneViewStatementsWithTheClosingsTails) {
    // Sales in February: the last one at 23:30 of its last day; one just before and one
    // just after the month.
    for (const auto& [id, quando] : std::vector<std::pair<int, std::string>>{
             {100, "29.02.2024 23:30:00"}, {101, "01.03.2024 00:00:00"}, {102, "31.01.2024 23:59:59"}}) {
        Operacao(id, quando, 1, 2, 20);
        Item(id * 10, id, "10", 2, 20);
        Documento(id + 400, 2, id, quando, "100");  // NFC-e
        Documento(id + 500, 1, id, quando, "100");  // NF-e
    }
    // Purchases: issued in February, one entered on its last day, one on 1 March.
    Operacao(103, "25.02.2024 10:00:00", 2, 3, 50);
    Item(1030, 103, "10", 5, 50);
    // Both purchases were issued on 20 February, but 603 entered on 29 February and 604 on 1
    // March, so only 603 is in the month by entry.
    Documento(603, 3, 103, "20.02.2024 08:00:00", "100", "'29.02.2024 23:30:00'");
    Operacao(104, "25.02.2024 11:00:00", 2, 3, 70);
    Item(1040, 104, "10", 7, 70);
    Documento(604, 3, 104, "20.02.2024 09:00:00", "100", "'01.03.2024 00:00:00'");

    auto modulo = Modulo();
    // Report 50 lists 103 before 100 because it orders by CFOP, 1102 before 5102; 104 is left out
    // by its March entry date, 101 and 102 by their dates.
    const std::vector<std::tuple<int, std::string, std::string, std::vector<std::string>>> casos = {
        {2, kNfFevereiro, "NUMERO", {"500"}},
        {3, kNfFevereiro, "NUMERO", {"600"}},
        {4, kEntradaFevereiro, "NUMERO", {"603"}},
        {21, kProdutosFevereiro, "NATUREZA_DESCRICAO", {"COMPRA", "VENDA"}},
        {36, kCfopFevereiro, "NATUREZA_CFOP", {"1102", "5102"}},
        {50, kMovimentacoesFevereiro, "ID_OPERACAO", {"103", "100"}},
    };
    for (const auto& [id, cauda, campo, esperados] : casos) {
        SCOPED_TRACE(id);
        // Takes the same report's head and terminator from the table above.
        const auto& consulta = *std::find_if(kConsultasVisao.begin(), kConsultasVisao.end(),
                                             [id = id](const ConsultaVisao& c) { return c.id == id; });
        ASSERT_TRUE(Roda(*modulo, id, cauda));
        // The tail sits verbatim between head and terminator.
        EXPECT_EQ(modulo->QryRelatorio01.SQL(), consulta.inicio + cauda + consulta.terminador);
        EXPECT_EQ(Coluna(modulo->cdsRelatorio01, campo), esperados);
    }
}

// ---- Every statement runs on the engine ----

TEST_F(ReportConsultasTest, EveryReportsStatementsRunOnTheEngine) {
    // Reports whose sums take their grouping from the caller.
    const std::map<int, std::string> caudas = {
        {6, "GROUP BY 1,2,3,4 "}, {21, "GROUP BY 1,2,3,4,5 "}, {36, "GROUP BY 1,2,3,4,5,6,7,8,9,11,12 "}};
    auto modulo = Modulo();
    // Every report from 0 to 103 must succeed and log its query and the zeroing check, including
    // those with no statement.
    for (int id = 0; id <= 103; ++id) {
        if (id == 30) continue;  // reads its movement from the caller's dataset (below)
        SCOPED_TRACE(id);
        const auto cauda = caudas.find(id);
        MarcaLog();
        EXPECT_TRUE(Roda(*modulo, id, cauda == caudas.end() ? "" : cauda->second));
        EsperaLinhas({"-Executa: Consulta;", kVerificaZerar});
    }
    // Report 8 builds another statement with ExibirDetalhe on, so it is run once more that way.
    modulo->ExibirDetalhe = true;
    EXPECT_TRUE(Roda(*modulo, 8));
}

TEST_F(ReportConsultasTest, AReportWithoutAQueryRunsNothing) {
    auto modulo = Modulo();
    // These ids have no statement: they succeed, leave the query's text empty and the dataset
    // closed.
    for (int id : {0, 23, 24, 103}) {
        EXPECT_TRUE(Roda(*modulo, id)) << id;
        EXPECT_EQ(modulo->QryRelatorio01.SQL(), "") << id;
        EXPECT_FALSE(modulo->cdsRelatorio01.Active()) << id;
    }
}

TEST_F(ReportConsultasTest, AFailingStatementEndsTheQueryWithItsErrorLogged) {
    auto modulo = Modulo();
    MarcaLog();
    // A tail naming an unknown column makes the engine fail; the error is logged under "Consulta:"
    // and the zeroing check never runs.
    EXPECT_FALSE(Roda(*modulo, 1, "WHERE (NAO_EXISTE = 1) "));
    EsperaLinhas({"-Executa: Consulta;", "Consulta:", "-Erro = "});
    EXPECT_EQ(LogNovo().find(kVerificaZerar), std::string::npos);
}

// ---- Report 3: documents not authorised ----

TEST_F(ReportConsultasTest, Report3ZeroesTheValuesOfDocumentsNotAuthorised) {
    // Four NF-e of 10 each, with statuses 100, 150, 135 and none.
    const std::vector<std::string> retornos = {"100", "150", "135", "NULL"};
    for (std::size_t i = 0; i < retornos.size(); ++i) {
        const int id = 200 + static_cast<int>(i);
        Operacao(id, "10.02.2024 10:00:00", 1, 2, 10);
        Documento(id, 1, id, "10.02.2024 10:00:00", retornos[i]);
    }
    const std::string cauda = "ORDER BY ID_NFE ";
    auto modulo = Modulo();
    ASSERT_TRUE(Roda(*modulo, 3, cauda));
    // Without the option every document shows its 10.
    EXPECT_EQ(Coluna(modulo->cdsRelatorio01, "V_TOTAL"), (std::vector<std::string>{"10", "10", "10", "10"}));

    // With the option only statuses 100 and 150 keep their values; 135 and NULL show 0, while
    // V_DESCACRE stays 0 in every row.
    modulo->DFeZerarNaoAutorizados = true;
    ASSERT_TRUE(Roda(*modulo, 3, cauda));
    for (const char* campo : {"V_MERCADORIA", "V_TOTAL"})
        EXPECT_EQ(Coluna(modulo->cdsRelatorio01, campo), (std::vector<std::string>{"10", "10", "0", "0"})) << campo;
    EXPECT_EQ(Coluna(modulo->cdsRelatorio01, "V_DESCACRE"), (std::vector<std::string>{"0", "0", "0", "0"}));
    // The view still returns all four at 10, so the zeroing happens in the dataset and not in the
    // stored data.
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM VIEW_GRID_FATURAMENTO_NFE WHERE V_TOTAL = 10"), 4);

}

// An operation's CFOP is its first item's that has one (by the items' keys, whatever order
// they were written in), else its nature's.
TEST_F(ReportConsultasTest, TheOperationsCfopIsItsFirstItemsThatHasOne) {
    Operacao(300, "10.02.2024 10:00:00", 1, 2, 10);
    Operacao(301, "10.02.2024 11:00:00", 3, 2, 10);
    // Operation 300's items are written as 305 (5405), 303 (5102) and 302 (none): the lowest key
    // with a CFOP is 303, so 5102. Operation 301's only item has none, so it takes nature 3's
    // 5912.
    for (const char* item : {"(305, 300, 5405)", "(303, 300, 5102)", "(302, 300, NULL)", "(304, 301, NULL)"})
        Executa({std::string("INSERT INTO OPERACAO_ITEM (ID_OPERITEM, ID_OPERACAO, CFOP) VALUES ") + item});
    auto modulo = Modulo();
    ASSERT_TRUE(Roda(*modulo, 1, "ORDER BY ID_OPERACAO "));
    EXPECT_EQ(Coluna(modulo->cdsRelatorio01, "CFOP"), (std::vector<std::string>{"5102", "5912"}));
}

// The operation's latest document (the highest kind, then the highest key) goes with each of
// its items and with the operation; an operation without a document keeps its items, one
// without items has no movement; every document keeps its own row in its billing list.
TEST_F(ReportConsultasTest, ItemsAndOperationsCarryTheOperationsLatestDocument) {
    // 400 has NF-e 40 and NFC-e 41, so 41 by the higher kind; 410 has NFC-e 43 and 42 of one kind,
    // so 43 by key though written first with the earlier time; 420 has no document; 430 has
    // purchase 44 and no items.
    for (const int id : {400, 410, 420, 430}) Operacao(id, "10.02.2024 10:00:00", 1, 2, 10);
    for (const auto& [item, operacao] : std::vector<std::pair<int, int>>{{401, 400}, {402, 400}, {411, 410}, {421, 420}})
        Item(item, operacao, "10", 1, 5);
    Documento(40, 1, 400, "10.02.2024 10:00:00", "100");
    Documento(41, 2, 400, "10.02.2024 10:05:00", "101");
    Documento(43, 2, 410, "10.02.2024 10:00:00", "100");
    Documento(42, 2, 410, "10.02.2024 10:05:00", "101");
    Documento(44, 3, 430, "10.02.2024 10:00:00", "100");

    auto modulo = Modulo();
    // Report 50 gives one row per item: 430 adds none, and 420's item 421 has no document.
    ASSERT_TRUE(Roda(*modulo, 50, "ORDER BY ID_OPERITEM "));
    EXPECT_EQ(Coluna(modulo->cdsRelatorio01, "ID_OPERITEM"), (std::vector<std::string>{"401", "402", "411", "421"}));
    EXPECT_EQ(Coluna(modulo->cdsRelatorio01, "ID_DOCUMENTO"), (std::vector<std::string>{"41", "41", "43", "<null>"}));
    EXPECT_EQ(Coluna(modulo->cdsRelatorio01, "DOCUMENTO_SITUACAO"),
              (std::vector<std::string>{"101", "101", "100", "<null>"}));

    // Report 1 gives one row per operation, 430 included with 0 items.
    ASSERT_TRUE(Roda(*modulo, 1, "ORDER BY ID_OPERACAO "));
    EXPECT_EQ(Coluna(modulo->cdsRelatorio01, "ID_DOCUMENTO"), (std::vector<std::string>{"41", "43", "<null>", "44"}));
    EXPECT_EQ(Coluna(modulo->cdsRelatorio01, "QTD_ITENS"), (std::vector<std::string>{"2", "1", "1", "0"}));

    // Report 2 keeps both NFC-e of 410 as their own rows, each with the operation's total.
    ASSERT_TRUE(Roda(*modulo, 2, "ORDER BY ID_NFCE "));
    EXPECT_EQ(Coluna(modulo->cdsRelatorio01, "ID_OPERACAO"), (std::vector<std::string>{"400", "410", "410"}));
    EXPECT_EQ(Coluna(modulo->cdsRelatorio01, "V_TOTAL"), (std::vector<std::string>{"10", "10", "10"}));
}

// ---- Reports with statements of their own ----

TEST_F(ReportConsultasTest, Report55WithoutOrdersRunsItsTotalsOnAnEmptyList) {
    auto modulo = Modulo();
    // With no order matched the list is "(-1)", so the IN lists of the other two statements are
    // never empty and both datasets open empty.
    ASSERT_TRUE(Roda(*modulo, 55, "WHERE (DATA BETWEEN '01.02.2024' AND '29.02.2024') "));
    EXPECT_EQ(modulo->Dataset01SQL, "(-1)");
    EXPECT_NE(modulo->QryRelatorio02.SQL().find("(ID_OPERACAO IN (-1))"), std::string::npos);
    EXPECT_NE(modulo->QryRelatorio03.SQL().find("WHERE ctp.ID_OPERACAO IN (-1)) fin"), std::string::npos);
    EXPECT_TRUE(modulo->cdsRelatorio02.Active() && modulo->cdsRelatorio02.IsEmpty());
    EXPECT_TRUE(modulo->cdsRelatorio03.Active() && modulo->cdsRelatorio03.IsEmpty());
}

TEST_F(ReportConsultasTest, Report55CountsTwoEqualPaymentsOfOneFormTwice) {
    // One order with two equal cash receipts of 50 and a Pix instalment of 30: 50+50+30 = 130, and
    // cash must show 100, so the two equal receipts count twice.
    Operacao(300, "12.02.2024 09:00:00", 1, 2, 130);
    Executa({"INSERT INTO PEDIDO_DE_VENDA (ID_PEDIDO, ID_OPERACAO, NUMERO, DH_ABERTURA) VALUES (1, 300, 77, "
             "'12.02.2024 09:00:00')",
             "INSERT INTO FINANCEIRO_RECEITAS (ID_RECEITA, ID_OPERACAO, ID_FMAPGTO, DATAHORA, VALOR) VALUES (1, 300, "
             "1, '12.02.2024 09:05:00', 50)",
             "INSERT INTO FINANCEIRO_RECEITAS (ID_RECEITA, ID_OPERACAO, ID_FMAPGTO, DATAHORA, VALOR) VALUES (2, 300, "
             "1, '12.02.2024 09:05:00', 50)",
             "INSERT INTO FINANCEIRO_CTA_RECEBER (ID_CTARECEBER, ID_OPERACAO, ID_FMAPGTO, VENCIMENTO, VALOR) VALUES "
             "(1, 300, 2, '12.03.2024', 30)"});
    auto modulo = Modulo();
    ASSERT_TRUE(Roda(*modulo, 55));
    EXPECT_EQ(modulo->Dataset01SQL, "(-1,300)");
    EXPECT_EQ(Coluna(modulo->cdsRelatorio01, "V_PAGAMENTO"), std::vector<std::string>{"130"});
    EXPECT_EQ(Coluna(modulo->cdsRelatorio02, "VALOR"), std::vector<std::string>{"130"});
    EXPECT_EQ(Coluna(modulo->cdsRelatorio03, "FMAPGTO"), (std::vector<std::string>{"Dinheiro", "Pix"}));
    EXPECT_EQ(Coluna(modulo->cdsRelatorio03, "VALOR"), (std::vector<std::string>{"100", "30"}));
}

// Each order with a payment of 1 in cash and an instalment of 2 by Pix: more orders than
// Firebird takes values in one IN list (1,500), and more than the statements can carry as
// lists at all (their text would pass the engine's largest request).
class Report55Pedidos : public ReportConsultasTest, public ::testing::WithParamInterface<int> {};

TEST_P(Report55Pedidos, TotalsAnyNumberOfOrders) {
    const int pedidos = GetParam();
    // Each order i has operation 1000+i with total 3, a cash receipt of 1 and a Pix instalment of
    // 2.
    Executa({"EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= " + std::to_string(pedidos) +
             ") DO BEGIN "
             "INSERT INTO OPERACAO (ID_OPERACAO, NUMERO, DATAHORA, ID_NATUREZA, ID_EMITENTE, ID_PARTICIPANTE) "
             "VALUES (1000 + :I, :I, '12.02.2024 09:00:00', 1, 1, 2); "
             "INSERT INTO OPERACAO_TOTAL (ID_OPERACAO, V_MERCADORIA, V_DESCACRE, V_OPERACAO) VALUES (1000 + :I, 3, 0, 3); "
             "INSERT INTO PEDIDO_DE_VENDA (ID_PEDIDO, ID_OPERACAO, NUMERO, DH_ABERTURA) VALUES (:I, 1000 + :I, :I, "
             "'12.02.2024 09:00:00'); "
             "INSERT INTO FINANCEIRO_RECEITAS (ID_RECEITA, ID_OPERACAO, ID_FMAPGTO, DATAHORA, VALOR) VALUES (:I, "
             "1000 + :I, 1, '12.02.2024 09:05:00', 1); "
             "INSERT INTO FINANCEIRO_CTA_RECEBER (ID_CTARECEBER, ID_OPERACAO, ID_FMAPGTO, VENCIMENTO, VALOR) VALUES "
             "(:I, 1000 + :I, 2, '12.03.2024', 2); "
             "I = I + 1; END END"});
    auto modulo = Modulo();
    // The tail keeps only these orders, in number order.
    ASSERT_TRUE(Roda(*modulo, 55, "WHERE ID_OPERACAO > 1000 ORDER BY NUMERO"));
    EXPECT_EQ(modulo->cdsRelatorio01.RecordCount(), pedidos);
    // Dataset01SQL still starts with -1 and lists every operation up to 1000+n; for 3100 orders
    // the totals are 9300, cash 3100 and Pix 6200.
    EXPECT_TRUE(modulo->Dataset01SQL.starts_with("(-1,1001,1002,"));
    EXPECT_TRUE(modulo->Dataset01SQL.ends_with("," + std::to_string(1000 + pedidos) + ")"));
    EXPECT_EQ(Coluna(modulo->cdsRelatorio02, "VALOR"), std::vector<std::string>{std::to_string(3 * pedidos)});
    EXPECT_EQ(Coluna(modulo->cdsRelatorio03, "FMAPGTO"), (std::vector<std::string>{"Dinheiro", "Pix"}));
    EXPECT_EQ(Coluna(modulo->cdsRelatorio03, "VALOR"),
              (std::vector<std::string>{std::to_string(pedidos), std::to_string(2 * pedidos)}));
}

// 3100 passes the 1,500 values of one IN list; 30000 makes the list too long to write into the
// statements at all.
INSTANTIATE_TEST_SUITE_P(ReportConsultasTest, Report55Pedidos, ::testing::Values(3100, 30000));

TEST_F(ReportConsultasTest, Report19WithoutInputsOrdersByDescriptionOverDay0) {
    auto modulo = Modulo();
    // With no dates set both bounds are '30.12.1899'; the ordering is appended to the tail, and
    // Pesquisa names it.
    ASSERT_TRUE(Roda(*modulo, 19, "WHERE (pln.ATIVO = 1)"));
    EXPECT_EQ(modulo->Dataset01SQL, "WHERE (pln.ATIVO = 1) ORDER BY ID_UNICO ASC, pln.PLANO ASC");
    EXPECT_EQ(modulo->Pesquisa, "Em ordem crescente por descrição; ");
    EXPECT_NE(modulo->QryRelatorio01.SQL().find("BETWEEN '30.12.1899' AND '30.12.1899'"), std::string::npos);

    // Grouping switches the ordering to columns 6 and 7 before the plan; Roda cleared the tail, so
    // Dataset01SQL starts with the blank before ORDER BY.
    modulo->F019CtrCstoAgrupar = 1;
    ASSERT_TRUE(Roda(*modulo, 19));
    EXPECT_EQ(modulo->Dataset01SQL, " ORDER BY 6 ASC, 7 ASC, pln.PLANO ASC");
    EXPECT_EQ(modulo->Pesquisa, "Em ordem crescente por descrição; Em ordem crescente por valores; ");
}

TEST_F(ReportConsultasTest, Report19CountsEqualSumsOfReceiptsAndAccountsBoth) {
    // Plan 1.01 gets a receipt of 100 at 23:30 of 29 February and an account of 100 due 1
    // February; the account of 999 due 1 March falls outside. Plan 2 gets an expense and an
    // account of 30 each.
    Executa({"INSERT INTO FINANCEIRO_PLANO_DE_CONTAS (ID_PLANO, CODIGO, DESCRICAO) VALUES (1, '1', 'RECEITAS')",
             "INSERT INTO FINANCEIRO_PLANO_DE_CONTAS (ID_PLANO, CODIGO, DESCRICAO) VALUES (2, '1.01', 'VENDAS')",
             "INSERT INTO FINANCEIRO_PLANO_DE_CONTAS (ID_PLANO, CODIGO, DESCRICAO) VALUES (3, '2', 'DESPESAS')",
             "INSERT INTO FINANCEIRO_RECEITAS (ID_RECEITA, DATAHORA, VALOR) VALUES (1, '29.02.2024 23:30:00', 100)",
             "INSERT INTO FINANCEIRO_RECEITA_PLANOS (ID_RECEITA, ID_PLANO) VALUES (1, 2)",
             "INSERT INTO FINANCEIRO_CTA_RECEBER (ID_CTARECEBER, ID_CTRCSTO, VENCIMENTO, VALOR) VALUES (1, 2, "
             "'01.02.2024', 100)",
             "INSERT INTO FINANCEIRO_CTA_RECEBER (ID_CTARECEBER, ID_CTRCSTO, VENCIMENTO, VALOR) VALUES (2, 2, "
             "'01.03.2024', 999)",
             "INSERT INTO FINANCEIRO_DESPESAS (ID_DESPESA, DATAHORA, VALOR) VALUES (1, '05.02.2024 10:00:00', 30)",
             "INSERT INTO FINANCEIRO_DESPESA_PLANOS (ID_DESPESA, ID_PLANO) VALUES (1, 3)",
             "INSERT INTO FINANCEIRO_CTA_PAGAR (ID_CTAPAGAR, ID_CTRCSTO, VENCIMENTO, VALOR) VALUES (1, 3, "
             "'06.02.2024', 30)"});
    auto modulo = Modulo();
    modulo->F019Data01 = platform::EncodeDate(2024, 2, 1);
    modulo->F019Data02 = platform::EncodeDate(2024, 2, 29);
    ASSERT_TRUE(Roda(*modulo, 19));
    EXPECT_EQ(Coluna(modulo->cdsRelatorio01, "CODIGO"), (std::vector<std::string>{"1", "1.01", "2"}));
    // 1.01 gets 100+100 = 200 and its parent 1 the same; 2 gets 30+30 = 60; equal sums from two
    // sources are both kept.
    EXPECT_EQ(Coluna(modulo->cdsRelatorio01, "VL_ENTRADA"), (std::vector<std::string>{"200", "200", "0"}));
    EXPECT_EQ(Coluna(modulo->cdsRelatorio01, "VL_SAIDA"), (std::vector<std::string>{"0", "0", "60"}));
}

TEST_F(ReportConsultasTest, Report20KeepsEqualMovementsOfDifferentSources) {
    // A receipt and an account to receive that look alike in every column listed.
    Executa({"INSERT INTO FINANCEIRO_RECEITAS (ID_RECEITA, ID_EMITENTE, DATAHORA, DESCRICAO, VALOR) VALUES (7, 1, "
             "'10.03.2024 00:00:00', 'Mensalidade', 100)",
             "INSERT INTO FINANCEIRO_CTA_RECEBER (ID_CTARECEBER, ID_EMITENTE, VENCIMENTO, HISTORICO, VALOR) VALUES "
             "(7, 1, '10.03.2024', 'Mensalidade', 100)"});
    auto modulo = Modulo();
    ASSERT_TRUE(Roda(*modulo, 20));
    // Both rows are kept though equal in every column listed.
    EXPECT_EQ(Coluna(modulo->cdsRelatorio01, "VL_ENTRADA"), (std::vector<std::string>{"100", "100"}));
    EXPECT_EQ(modulo->Pesquisa, "Em ordem crescente por data e hora; ");
}

TEST_F(ReportConsultasTest, Report22ListsFixedAccountsOfBothKinds) {
    // Payable fixed account 5 is 80 due 10 March; receivable fixed 6 is 120 due 5 March with 20
    // received; receivable 2 has no fixed account and is left out.
    Executa({"INSERT INTO FINANCEIRO_CTA_PAGAR (ID_CTAPAGAR, ID_CTAFIXA, VENCIMENTO, VALOR) VALUES (1, 5, "
             "'10.03.2024', 80)",
             "INSERT INTO FINANCEIRO_CTA_RECEBER (ID_CTARECEBER, ID_CTAFIXA, VENCIMENTO, VALOR) VALUES (1, 6, "
             "'05.03.2024', 120)",
             "INSERT INTO FINANCEIRO_CTA_RECEBER (ID_CTARECEBER, VENCIMENTO, VALOR) VALUES (2, '01.03.2024', 1)",
             "INSERT INTO FINANCEIRO_RECEITAS (ID_RECEITA, ID_CTARECEBER, DATAHORA, VALOR) VALUES (1, 1, "
             "'05.03.2024 09:00:00', 20)"});
    auto modulo = Modulo();
    ASSERT_TRUE(Roda(*modulo, 22));
    EXPECT_EQ(Coluna(modulo->cdsRelatorio01, "TP_CTAFIXA"), (std::vector<std::string>{"3", "4"}));
    // Rows come by due date, the receivable first; its pending value is 120-20 = 100.
    EXPECT_EQ(Coluna(modulo->cdsRelatorio01, "VLR_PENDENTE"), (std::vector<std::string>{"100", "80"}));
    EXPECT_EQ(modulo->Pesquisa, "Em ordem crescente por vencimento; ");
}

TEST_F(ReportConsultasTest, Reports6And8LeaveTheUnitPriceEmptyWhereQuantitiesNetToZero) {
    // Product 10 has items of +2 and -2, netting quantity 0; item 4002 has no product, is named
    // FRETE AVULSO in the temporary items table, and has 3 for 30.
    Operacao(400, "10.02.2024 10:00:00", 1, 2, 0);
    Item(4000, 400, "10", 2, 20);
    Item(4001, 400, "10", -2, -20);
    Item(4002, 400, "NULL", 3, 30);
    Executa({"UPDATE OPERACAO_ITEM SET VL_DESCONTO = 5 WHERE ID_OPERITEM = 4000","INSERT INTO OPERACAO_ITEM_TEMPORARIO (ID_OPERITEM, PRODUTO) VALUES (4002, 'FRETE AVULSO')",
             "INSERT INTO ORDEM_DE_SERVICO (ID_ORDEM, ID_OPERACAO, NUMERO) VALUES (1, 400, 1)"});
    auto modulo = Modulo();
    ASSERT_TRUE(Roda(*modulo, 6, "GROUP BY 1,2,3,4 ORDER BY 2 "));
    EXPECT_EQ(Coluna(modulo->cdsRelatorio01, "PRODUTO"), (std::vector<std::string>{"ARROZ", "FRETE AVULSO"}));
    EXPECT_EQ(Coluna(modulo->cdsRelatorio01, "QUANTIDADE"), (std::vector<std::string>{"0", "3"}));
    // The unit price divides total by quantity: 30/3 = 10 for the freight, and no value where
    // quantity nets to 0.
    EXPECT_EQ(Coluna(modulo->cdsRelatorio01, "UNITARIO"), (std::vector<std::string>{"<null>", "10"}));

    ASSERT_TRUE(Roda(*modulo, 8, "WHERE (os.ID_ORDEM IS NOT NULL) "));
    // The item without a product falls under the group "ITEM TEMPORÁRIO".
    EXPECT_EQ(Coluna(modulo->cdsRelatorio01, "GRUPO"), (std::vector<std::string>{"GRAOS", "ITEM TEMPORÁRIO"}));
    EXPECT_EQ(Coluna(modulo->cdsRelatorio01, "UNITARIO"), (std::vector<std::string>{"<null>", "10"}));

    modulo->ExibirDetalhe = true;
    // The tail ends without a blank; the detailed statement adds " GROUP BY 1,2,3 ORDER BY 2 ASC
    // ;" right after it.
    ASSERT_TRUE(Roda(*modulo, 8, "WHERE (os.ID_ORDEM IS NOT NULL)"));
    EXPECT_EQ(Coluna(modulo->cdsRelatorio01, "PRODUTO"), (std::vector<std::string>{"ARROZ", "FRETE AVULSO"}));
    EXPECT_NE(modulo->QryRelatorio01.SQL().find("(os.ID_ORDEM IS NOT NULL) GROUP BY 1,2,3 ORDER BY 2 ASC ;"),
              std::string::npos);
}

TEST_F(ReportConsultasTest, Report14ListsItemsStillToComeBack) {
    // Two items of nature 3 with CFOP 5912, each of 3: 5000 has 1 returned, so 2 to return; 5010
    // has all 3 back and is left out.
    Operacao(500, "10.02.2024 10:00:00", 3, 2, 30);
    Executa({"INSERT INTO OPERACAO_ITEM (ID_OPERITEM, ID_OPERACAO, ID_PRODUTO, CFOP, QUANTIDADE, QTD_DEVOLVIDA) "
             "VALUES (5000, 500, 10, 5912, 3, 1)"});
    Operacao(501, "11.02.2024 10:00:00", 3, 2, 30);
    Executa({"INSERT INTO OPERACAO_ITEM (ID_OPERITEM, ID_OPERACAO, ID_PRODUTO, CFOP, QUANTIDADE, QTD_DEVOLVIDA) "
             "VALUES (5010, 501, 10, 5912, 3, 3)"});
    auto modulo = Modulo();
    // Pesquisa is replaced, not appended to.
    modulo->Pesquisa = "antes";
    ASSERT_TRUE(Roda(*modulo, 14));
    EXPECT_EQ(Coluna(modulo->cdsRelatorio01, "ID_OPERITEM"), std::vector<std::string>{"5000"});
    EXPECT_EQ(Coluna(modulo->cdsRelatorio01, "QTD_DEVOLVER"), std::vector<std::string>{"2"});
    EXPECT_EQ(modulo->Pesquisa,
              "CFOP = (5912,6912,7912); Itens pendentes de devolução; Em ordem crescente por pessoa");
}

TEST_F(ReportConsultasTest, Report18WritesItsPercentageAsANumber) {
    Operacao(600, "10.02.2024 10:00:00", 1, 2, 100);
    Executa({"INSERT INTO FINANCEIRO_RECEITAS (ID_RECEITA, ID_OPERACAO, ID_FMAPGTO, DATAHORA, VALOR) VALUES (1, 600, "
             "1, '10.02.2024 10:05:00', 80)"});
    // "12,5" with a decimal comma becomes 12.50; empty, non-numeric and injected text become 0.00.
    // The result is written back to F018Comissao and inlined as a CAST literal, so only a
    // formatted number reaches the statement.
    const std::vector<std::pair<std::string, std::string>> casos = {
        {"", "0.00"}, {"12,5", "12.50"}, {"abc", "0.00"}, {"1'; DROP TABLE PESSOAS", "0.00"}};
    for (const auto& [entrada, percentual] : casos) {
        SCOPED_TRACE(entrada);
        auto modulo = Modulo();
        modulo->F018Comissao = entrada;
        ASSERT_TRUE(Roda(*modulo, 18));
        EXPECT_EQ(modulo->F018Comissao, percentual);
        EXPECT_NE(modulo->QryRelatorio01.SQL().find("CAST(" + percentual + " AS DECIMAL(18,4)) AS PR_COMISSAO"),
                  std::string::npos);
        EXPECT_EQ(modulo->Pesquisa, "Em ordem crescente por usuário, forma de pagamento; ");
    }
    auto modulo = Modulo();
    modulo->F018Comissao = "12,5";
    ASSERT_TRUE(Roda(*modulo, 18));
    // 12.5% of the 80 received is 10.
    EXPECT_EQ(Coluna(modulo->cdsRelatorio01, "REC_VL_COMISSAO"), std::vector<std::string>{"10"});
    EXPECT_EQ(Coluna(modulo->cdsRelatorio01, "CLIENTE"), std::vector<std::string>{"CLIENTE UM"});
}

TEST_F(ReportConsultasTest, Report81FillsRatesTheirStatesAndCodes) {
    // Product 10 takes rate 1, which has a DF row; product 11, written with ATIVO 0, takes rate 2,
    // and neither shows up.
    Executa({"INSERT INTO FISCAL_TAXAS_ICMS (ID_TAXAICMS, DESCRICAO) VALUES (1, 'ICMS 18%')",
             "INSERT INTO FISCAL_TAXAS_ICMS (ID_TAXAICMS, DESCRICAO) VALUES (2, 'ICMS 12%')",
             "INSERT INTO FISCAL_TAXAS_ICMS_UF (ID_TAXAICMS, UF, ALIQUOTA) VALUES (1, 'DF', 18)",
             "UPDATE PRODUTOS SET NCM = '10063021', ID_TAXAICMS = 1 WHERE ID_PRODUTO = 10",
             "INSERT INTO PRODUTOS (ID_PRODUTO, XPROD, NCM, ID_TAXAICMS, ATIVO) VALUES (11, 'FEIJAO', '07133319', 2, 0)"});
    auto modulo = Modulo();
    // This report runs without the caller's tail, so any text there is ignored.
    ASSERT_TRUE(Roda(*modulo, 81, "ignored by this report"));
    EXPECT_EQ(Coluna(modulo->cdsRelatorio01, "TAXAICMS"), std::vector<std::string>{"ICMS 18%"});
    EXPECT_EQ(Coluna(modulo->cdsRelatorio02, "UF"), std::vector<std::string>{"DF"});
    EXPECT_EQ(Coluna(modulo->cdsRelatorio03, "NCM"), std::vector<std::string>{"10063021"});
}

// ---- Report 30: the receipt ----

class ReciboTest : public ReportConsultasTest {
protected:
    void SetUp() override {
        ReportConsultasTest::SetUp();
        // Fixed at 5 March 2024 14:00, the date the receipt's footer shows.
        platform::SetClock([] { return platform::EncodeDateTime(2024, 3, 5, 14, 0, 0, 0); });
    }

    // The receipt of the movement, after the caller loaded it into the first dataset.
    bool Recibo(TDataReport& modulo, int tipo, int id) {
        // Loads the movement into cdsRelatorio01 as a caller would, sets the movement's kind (1
        // receipt, 2 expense) and runs report 30 with a tail on the matching table.
        const std::string movimento = "SELECT * FROM VIEW_GRID_FINANCEIRO_MOVTO WHERE TP_MOVIMENTO = " +
                                      std::to_string(tipo) + " AND ID_MOVIMENTO = " + std::to_string(id);
        EXPECT_TRUE(Consulta(modulo.cdsRelatorio01, modulo.QryRelatorio01, movimento));
        modulo.FinTipoMovimento = tipo;
        return Roda(modulo, 30,
                       std::string("WHERE ") + (tipo == 1 ? "r.ID_RECEITA = " : "r.ID_DESPESA = ") + std::to_string(id));
    }

    std::string Campo(TDataReport& modulo, const char* campo) {
        return modulo.cdsPrintRecibo.FieldByName(campo).AsString();
    }

    static std::string SemPreenchimento(const std::string& linha) {
        // Drops the trailing '*' fill; a line of fill only becomes empty, since find_last_not_of
        // returns npos and npos+1 wraps to 0.
        return linha.substr(0, linha.find_last_not_of('*') + 1);
    }

    // A line's blanks at its end go with the fill; what counts is that no letter is lost.
    static std::string SemBrancos(std::string texto) {
        std::erase(texto, ' ');
        return texto;
    }
};

TEST_F(ReciboTest, FillsTheReceiptOfMoneyReceived) {
    std::string descricao;
    while (descricao.size() < 150) descricao += "ABCDEFGHIJ";  // no blank where the lines break
    Executa({"INSERT INTO FINANCEIRO_RECEITAS (ID_RECEITA, ID_EMITENTE, ID_PARTICIPANTE, DATAHORA, DESCRICAO, VALOR) "
             "VALUES (40, 1, 2, '04.03.2024 16:20:00', '" +
             descricao + "', 987654.32)"});
    auto modulo = Modulo();
    ASSERT_TRUE(Recibo(*modulo, 1, 40));
    TDataReport& m = *modulo;
    EXPECT_EQ(Campo(m, "NOME"), "LOJA EXEMPLO LTDA");
    EXPECT_EQ(Campo(m, "ID_MOVIMENTO"), "40");
    // Written with a decimal comma and no thousands separator.
    EXPECT_EQ(Campo(m, "VALOR"), "987654,32");
    // Participant and document are padded with '*' to 111 and 100 characters.
    EXPECT_EQ(Campo(m, "PARTICIPANTE"), "CLIENTE UM" + std::string(101, '*'));
    EXPECT_EQ(Campo(m, "CNPJCPF"), "11222333000181" + std::string(86, '*'));
    // The city in capitals with the clock's date, 5 March, not the movement's 4 March.
    EXPECT_EQ(Campo(m, "RODAPE"), "BRASÍLIA, 05 DE MARÇO DE 2024");

    // The description and the amount in words run on over two lines without losing a
    // character at the break.
    const std::string referente1 = Campo(m, "REFERENTE1"), referente2 = Campo(m, "REFERENTE2");
    // The first line holds the first 87 letters and is 121 long, the second 148; joined without
    // fill and blanks they give all 150 letters back.
    EXPECT_EQ(referente1.size(), 121u);
    EXPECT_EQ(referente2.size(), 148u);
    EXPECT_EQ(SemBrancos(SemPreenchimento(referente1) + SemPreenchimento(referente2)), SemBrancos(descricao));
    EXPECT_EQ(SemPreenchimento(referente1), descricao.substr(0, 87));
    // The amount in words, in capitals, is over 90 characters, so it must also run over two lines.
    const std::string extenso = platform::AnsiUpperCase(Extenso(987654.32));
    ASSERT_GT(extenso.size(), 90u);
    EXPECT_EQ(SemBrancos(SemPreenchimento(Campo(m, "EXTENSO1")) + SemPreenchimento(Campo(m, "EXTENSO2"))),
              SemBrancos(extenso));
    EXPECT_EQ(m.dscPrintRecibo.DataSet, &m.cdsPrintRecibo);
}

TEST_F(ReciboTest, TheReceiptOfMoneyPaidNamesTheOperationsParticipant) {
    // Participant 0 with a name in OPERACAO_PARTICIPANTE; the expense points to this operation.
    Operacao(700, "04.03.2024 10:00:00", 2, 0, 55);
    Executa({"INSERT INTO OPERACAO_PARTICIPANTE (ID_OPERACAO, NOME) VALUES (700, 'JOSÉ DA FEIRA')",
             "INSERT INTO FINANCEIRO_DESPESAS (ID_DESPESA, ID_OPERACAO, DATAHORA, DESCRICAO, VALOR) VALUES (41, 700, "
             "'04.03.2024 10:30:00', 'Compra de verduras', 55)"});
    auto modulo = Modulo();
    ASSERT_TRUE(Recibo(*modulo, 2, 41));
    EXPECT_EQ(Campo(*modulo, "ID_MOVIMENTO"), "41");
    EXPECT_EQ(Campo(*modulo, "PARTICIPANTE"), "JOSÉ DA FEIRA" + std::string(98, '*'));
    // The short description fits the first line: 18 characters plus 103 of fill make 121.
    EXPECT_EQ(Campo(*modulo, "REFERENTE1"), "Compra de verduras" + std::string(103, '*'));
}

// Nobody is there to type a missing name: the receipt is refused with a line.
TEST_F(ReciboTest, ABlankParticipantFailsTheReceipt) {
    Executa({"INSERT INTO FINANCEIRO_RECEITAS (ID_RECEITA, DATAHORA, DESCRICAO, VALOR) VALUES (42, "
             "'04.03.2024 16:20:00', 'Avulso', 10)",
             "INSERT INTO FINANCEIRO_DESPESAS (ID_DESPESA, DATAHORA, DESCRICAO, VALOR) VALUES (43, "
             "'04.03.2024 16:20:00', 'Avulso', 10)"});
    // Without a participant a receipt asks for the customer's name and an expense for the payer's.
    const std::vector<std::tuple<int, int, std::string>> casos = {
        {1, 42, "=Nome do cliente não informado;"}, {2, 43, "=Nome do pagador não informado;"}};
    for (const auto& [tipo, id, linha] : casos) {
        auto modulo = Modulo();
        MarcaLog();
        EXPECT_FALSE(Recibo(*modulo, tipo, id));
        EsperaLinhas({linha});
        // No zeroing check runs, and cdsPrintRecibo is left browsing rather than mid-edit.
        EXPECT_EQ(LogNovo().find(kVerificaZerar), std::string::npos);
        EXPECT_EQ(modulo->cdsPrintRecibo.State(), db::DataSetState::Browse);
    }
}

TEST_F(ReciboTest, AFirstDatasetWithoutTheMovementReachesTheCaller) {
    Executa({"INSERT INTO FINANCEIRO_RECEITAS (ID_RECEITA, ID_PARTICIPANTE, DATAHORA, VALOR) VALUES (44, 2, "
             "'04.03.2024 16:20:00', 10)"});
    auto modulo = Modulo();
    // cdsRelatorio01 was never loaded: the database error escapes ExecutaConsulta rather than
    // becoming a false return.
    modulo->FinTipoMovimento = 1;
    EXPECT_THROW(Roda(*modulo, 30, "WHERE r.ID_RECEITA = 44"), db::DatabaseError);
}

// ---- The grids of the reports resolve their fields in the report's view ----

TEST_F(ReportConsultasTest, ListGridsTakeTheColumnsOfTheirViews) {
    const std::vector<std::pair<std::string, std::string>> grids = {
        {"GridEstOperacoes", "VIEW_GRID_ESTOQUE_OPERACOES"}, {"GridVendNFCe", "VIEW_GRID_FATURAMENTO_NFCE"},
        {"GridVendNFe", "VIEW_GRID_FATURAMENTO_NFE"},         {"GridCompNFC", "VIEW_GRID_FATURAMENTO_NFCOMPRA"},
        {"GridTranspCTe", "VIEW_GRID_FATURAMENTO_CTE"},       {"GridFinCaixa", "VIEW_GRID_FINANCEIRO_CAIXA"},
        {"GridFinBancos", "VIEW_GRID_FINANCEIRO_BANCOS"},     {"GridFinMovto", "VIEW_GRID_FINANCEIRO_MOVTO"},
        {"GridFinCtasPrazo", "VIEW_GRID_FINANCEIRO_CTA_PRAZO"}, {"GridEstMovimentacoes", "VIEW_GRID_ESTOQUE_MOVIMENTACOES"},
        {"GridEstProdutos", "VIEW_GRID_ESTOQUE_PRODUTOS"},    {"GridVendPedidos", "VIEW_GRID_VENDA_PEDIDOS"},
        {"GridEstNCM", "VIEW_GRID_ESTOQUE_NCM"},              {"GridTrpPesagens", "VW_GRID_TRP_PESAGEM"},
        {"GridPessoas", "VIEW_GRID_PESSOAS"},                 {"GridEstTaxasICMS", "VIEW_GRID_ESTOQUE_TAXAS_ICMS"},
        {"GridFinCentrCustos", "VIEW_GRID_FINANCEIRO_PLANOS"}, {"GridFinVendas", "VIEW_GRID_VENDA"},
    };
    TDataGrid modulo;
    for (const auto& [nome, visao] : grids) {
        SCOPED_TRACE(nome);
        // WHERE 1 = 0 returns no rows, only the view's field definitions.
        auto q = Abre("SELECT * FROM " + visao + " WHERE 1 = 0");
        std::vector<std::string> colunas, campos;
        for (const auto& def : q->FieldDefs()) colunas.push_back(def.name);
        for (const TColumn& coluna : modulo.GridByName(nome)->Columns)
            if (!coluna.FieldName.empty()) campos.push_back(coluna.FieldName);
        // Every column with a field name, in order, must equal the view's fields one for one.
        EXPECT_EQ(campos, colunas);
    }
    // The accounts' layouts are the screens' own: each of their fields is in the view.
    for (const auto& [nome, visao] : std::vector<std::pair<std::string, std::string>>{
             {"GridFinCtasPagar", "VIEW_GRID_FINANCEIRO_CTA_PAGAR"},
             {"GridFinCtasReceber", "VIEW_GRID_FINANCEIRO_CTA_RECEB"}}) {
        auto q = Abre("SELECT * FROM " + visao + " WHERE 1 = 0");
        // Here only each column's field must exist in the view, not in the same order or all of
        // them.
        for (const TColumn& coluna : modulo.GridByName(nome)->Columns)
            EXPECT_NE(q->FindField(coluna.FieldName), nullptr) << nome << " " << coluna.FieldName;
    }
}

} // namespace
