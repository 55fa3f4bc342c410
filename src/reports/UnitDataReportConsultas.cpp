// The report module's queries: each report's statement with the caller's Dataset01SQL
// appended, into the report datasets the designs read.
//
// Where rows of different sources are put together to be summed, they are joined with
// UNION ALL: two equal amounts (two payments of R$ 50,00 by one form, receipts and
// accounts of 100 each) must both count. Unit prices are divided by a quantity that can
// sum to zero (an item and its return); NULLIF makes such a price null instead of failing
// the whole report.
#include <map>
#include <vector>

#include "foundation/uAuxVCL.h"
#include "platform/DateTime.h"
#include "platform/Regional.h"
#include "platform/Text.h"
#include "platform/TextCase.h"
#include "reports/UnitDataReport.h"

namespace {

// The reports that read one view: the statement's start and its terminator.
struct TConsultaVisao {
    const char* Inicio;
    const char* Terminador;
};

const std::map<int, TConsultaVisao>& ConsultasVisao() {
    static const std::map<int, TConsultaVisao> consultas = {
        {1, {"SELECT * FROM VIEW_GRID_ESTOQUE_OPERACOES ", ";"}},
        {2, {"SELECT * FROM VIEW_GRID_FATURAMENTO_NFCE ", ";"}},
        {3, {"SELECT * FROM VIEW_GRID_FATURAMENTO_NFE ", ";"}},
        {4, {"SELECT * FROM VIEW_GRID_FATURAMENTO_NFCOMPRA ", ";"}},
        {5, {"SELECT * FROM VIEW_GRID_FATURAMENTO_COBRANCA ", ";"}},
        {7, {"SELECT * FROM VIEW_GRID_FINANCEIRO_CAIXA ", ";"}},
        {9, {"SELECT * FROM VIEW_GRID_FATURAMENTO_CTE ", ";"}},
        {10, {"SELECT * FROM VIEW_GRID_FINANCEIRO_MOVTO ", ";"}},
        {11, {"SELECT * FROM VIEW_GRID_FINANCEIRO_CTA_PRAZO ", ";"}},
        {12, {"SELECT * FROM VIEW_GRID_FINANCEIRO_CTA_PAGAR ", ";"}},
        {13, {"SELECT * FROM VIEW_GRID_FINANCEIRO_CTA_RECEB ", ";"}},
        {15, {"SELECT * FROM VIEW_GRID_FINANCEIRO_BANCOS ", ";"}},
        {16, {"SELECT * FROM VIEW_GRID_FINANCEIRO_RECEBTO ", ";"}},
        {21,
         {"SELECT ID_NATUREZA, NATUREZA_DESCRICAO, ID_PRODUTO, PRODUTO_NOME, PRODUTO_UNIDADE, "
          "SUM(COALESCE(MOVIMENTO_QUANTIDADE,0)) AS MOVIMENTO_QUANTIDADE, SUM(COALESCE(ITEM_VALORTOTAL,0)) AS "
          "ITEM_VALORTOTAL FROM VIEW_GRID_ESTOQUE_MOVIMENTACOES ",
          ";"}},
        {36,
         {"SELECT OPERACAO_DATA, ID_NATUREZA, NATUREZA_CFOP, NATUREZA_DESCRICAO, DOCUMENTO_NUMERO, ID_EMITENTE, "
          "EMITENTE_NOME, ID_PARTICIPANTE, PARTICIPANTE_NOME, SUM(COALESCE(ITEM_VALORTOTAL,0)) AS ITEM_VALORTOTAL, "
          "OPERACAO_DATAENTRADA, DOCUMENTO_TIPODESCRICAO  FROM VIEW_GRID_ESTOQUE_MOVIMENTACOES ",
          "; "}},
        {45, {"SELECT * FROM VIEW_GRID_ESTOQUE_MOVIMENTACOES ", "; "}},
        {47, {"SELECT * FROM VIEW_GRID_ESTOQUE_PRODUTOS ", "; "}},
        {50, {"SELECT * FROM VIEW_GRID_ESTOQUE_MOVIMENTACOES ", "; "}},
        {80,
         {"SELECT * FROM VIEW_GRID_ESTOQUE_NCM WHERE NCM IN (SELECT DISTINCT NCM FROM PRODUTOS WHERE NCM IS NOT NULL "
          "AND ATIVO = 1) ",
          "; "}},
        {83, {"SELECT * FROM VW_GRID_TRP_PESAGEM ", "; "}},
    };
    return consultas;
}

// The unit price of summed items, null where the quantities sum to zero.
constexpr const char* kPrecoUnitario =
    "SUM(COALESCE(itm.VL_TOTALITEM,0))/NULLIF(SUM(COALESCE(itm.QUANTIDADE,0)),0) AS UNITARIO";

// The characters of a text from position FInicio (1-based), at most FQuantidade of them.
std::string Copia(const std::string& FTexto, int FInicio, int FQuantidade) {
    std::size_t posicao = 0;
    for (int i = 1; i < FInicio && posicao < FTexto.size(); ++i) platform::NextCodePoint(FTexto, posicao);
    const std::size_t inicio = posicao;
    for (int i = 0; i < FQuantidade && posicao < FTexto.size(); ++i) platform::NextCodePoint(FTexto, posicao);
    return FTexto.substr(inicio, posicao - inicio);
}

// A receipt line: the text filled with "*" to the line's width.
std::string Linha(const std::string& FTexto, int FLargura) {
    return CompletaString(FTexto, "*", FLargura, true, true).Text();
}

std::string DataSQL(platform::TDateTime FData) { return QuotedStr(platform::FormatDateTime("dd.MM.yyyy", FData)); }

} // namespace

bool TDataReport::ConsultaRelatorio(int FNumero, const std::string& FSQL) {
    return Consulta(CdsRelatorio(FNumero), QryRelatorio(FNumero), FSQL);
}

bool TDataReport::ConsultaOrdenada(const std::string& FSQL, const std::string& FOrdem) {
    if (!ConsultaRelatorio(1, FSQL)) return false;
    Pesquisa += FOrdem;
    return true;
}

bool TDataReport::ExecutaConsulta(int FIdRelatorio) {
    AdicionaLog("-Executa: Consulta;");
    bool executada = true;
    switch (FIdRelatorio) {
        case 6: executada = ExecutaConsulta006(); break;
        case 8: executada = ExecutaConsulta008(); break;
        case 14: executada = ExecutaConsulta014(); break;
        case 18: executada = ExecutaConsulta018(); break;
        case 19: executada = ExecutaConsulta019(); break;
        case 20: executada = ExecutaConsulta020(); break;
        case 22: executada = ExecutaConsulta022(); break;
        case 23: executada = ExecutaConsulta023(); break;
        case 30: executada = ExecutaConsulta030(); break;
        case 51: executada = ExecutaConsulta051(); break;
        case 55: executada = ExecutaConsulta055(); break;
        case 81: executada = ExecutaConsulta081(); break;
        default: executada = ExecutaConsultaVisao(FIdRelatorio); break;
    }
    if (!executada) return false;
    AdicionaLog("-Verifica: Parâmetro = DFeZerarNaoAutorizados;");
    if (DFeZerarNaoAutorizados && FIdRelatorio == 3) ZeraNaoAutorizados();
    return true;
}

bool TDataReport::ExecutaConsultaVisao(int FIdRelatorio) {
    const auto consulta = ConsultasVisao().find(FIdRelatorio);
    if (consulta == ConsultasVisao().end()) return true;  // the caller fills the datasets
    return ConsultaRelatorio(1, consulta->second.Inicio + Dataset01SQL + consulta->second.Terminador);
}

// Documents that are not authorised (status other than 100 and 150) show no values; the
// database keeps them.
void TDataReport::ZeraNaoAutorizados() {
    for (cdsRelatorio01.First(); !cdsRelatorio01.Eof(); cdsRelatorio01.Next()) {
        const db::Field& retorno = cdsRelatorio01.FieldByName("ID_RETORNO");
        if (!retorno.IsNull() && (retorno.AsInteger() == 100 || retorno.AsInteger() == 150)) continue;
        cdsRelatorio01.Edit();
        for (const char* campo : {"V_MERCADORIA", "V_DESCACRE", "V_TOTAL"}) cdsRelatorio01.FieldByName(campo).SetAsFloat(0);
        cdsRelatorio01.Post();
    }
    cdsRelatorio01.First();
}

// Products and services sold; the caller's tail brings the grouping.
bool TDataReport::ExecutaConsulta006() {
    return ConsultaRelatorio(
        1, std::string("SELECT itm.ID_PRODUTO, IIF(itm.ID_PRODUTO IS NULL, tmp.PRODUTO, prd.XPROD) AS PRODUTO, "
                       "grp.ID_GRUPO, grp.DESCRICAO AS GRUPO, SUM(COALESCE(itm.QUANTIDADE,0)) AS QUANTIDADE, "
                       "SUM(COALESCE(itm.VL_PRODUTO,0)) AS VL_PRODUTO, ") +
               kPrecoUnitario +
               ", SUM(COALESCE(itm.VL_DESCONTO,0)) AS DESCONTO, SUM(COALESCE(itm.VL_TOTALITEM,0)) AS TOTAL "
               "FROM OPERACAO_ITEM itm LEFT JOIN OPERACAO_ITEM_TEMPORARIO tmp ON tmp.ID_OPERITEM = itm.ID_OPERITEM "
               "LEFT JOIN PRODUTOS prd ON prd.ID_PRODUTO = itm.ID_PRODUTO LEFT JOIN OPERACAO opr ON "
               "opr.ID_OPERACAO = itm.ID_OPERACAO LEFT JOIN PRODUTOS_GRUPOS grp ON grp.ID_GRUPO = prd.ID_GRUPO " +
               Dataset01SQL + ";");
}

// Items of service orders by product group, with or without the items themselves.
bool TDataReport::ExecutaConsulta008() {
    std::string sql = "SELECT grp.ID_GRUPO, IIF(itm.ID_PRODUTO IS NULL," + QuotedStr("ITEM TEMPORÁRIO") +
                      ",COALESCE(grp.DESCRICAO," + QuotedStr("SEM GRUPO") + ")) AS GRUPO, ";
    if (ExibirDetalhe) sql += "IIF(itm.ID_PRODUTO IS NULL,tmp.PRODUTO,prd.XPROD) AS PRODUTO, ";
    sql += "SUM(COALESCE(itm.QUANTIDADE,0)) AS QUANTIDADE, ";
    sql += std::string("SUM(COALESCE(itm.VL_PRODUTO,0)) AS VL_PRODUTO, ") + kPrecoUnitario +
           ", SUM(COALESCE(itm.VL_DESCONTO,0)) AS DESCONTO, SUM(COALESCE(itm.VL_TOTALITEM,0)) AS TOTAL ";
    sql += "FROM OPERACAO_ITEM itm ";
    sql += "LEFT JOIN OPERACAO_ITEM_TEMPORARIO tmp ON tmp.ID_OPERITEM = itm.ID_OPERITEM ";
    sql += "LEFT JOIN PRODUTOS prd ON prd.ID_PRODUTO = itm.ID_PRODUTO ";
    sql += "LEFT JOIN OPERACAO opr ON opr.ID_OPERACAO = itm.ID_OPERACAO ";
    sql += "LEFT JOIN PRODUTOS_GRUPOS grp ON grp.ID_GRUPO = prd.ID_GRUPO ";
    sql += "LEFT JOIN ORDEM_DE_SERVICO os ON os.ID_OPERACAO = itm.ID_OPERACAO ";
    sql += Dataset01SQL;
    if (ExibirDetalhe)
        sql += " GROUP BY 1,2,3 ORDER BY 2 ASC ;";
    else
        sql += "GROUP BY 1,2 ORDER BY 6 DESC ;";  // column 6 of the summary is DESCONTO
    return ConsultaRelatorio(1, sql);
}

// Goods out on consignment or demonstration with items still to come back.
bool TDataReport::ExecutaConsulta014() {
    if (!ConsultaRelatorio(1, "SELECT opr.ID_OPERACAO, opr.PARTICIPANTE, opr.DATA, opr.HORA, itm.* FROM "
                              "VIEW_OPERACAO_DEVOLUCAO opr LEFT JOIN VIEW_OPERACAO_DEVOLUCAO_ITEM itm ON "
                              "itm.ID_OPERACAO = opr.ID_OPERACAO WHERE (opr.ID_OPERACAO > 0) AND (opr.CFOP IN "
                              "(5912,6912,7912)) AND (opr.QTD_ITEM_DEVOLVER > 0) " +
                                  Dataset01SQL + " ORDER BY opr.PARTICIPANTE, ID_OPERITEM; "))
        return false;
    Pesquisa = "CFOP = (5912,6912,7912); Itens pendentes de devolução; Em ordem crescente por pessoa";
    return true;
}

// Commission on received sales. The percentage goes into the statement as a number
// written by the program ("12.50"); a text that is no number counts as 0.
bool TDataReport::ExecutaConsulta018() {
    double comissao = 0;
    if (!platform::TryStrToFloat(F018Comissao, comissao)) comissao = 0;
    std::string p = platform::FormatFloat("0.00", comissao);
    if (const auto virgula = p.find(','); virgula != std::string::npos) p[virgula] = '.';
    F018Comissao = p;
    const std::string percentual = "CAST(" + p + " AS DECIMAL(18,4))";
    return ConsultaOrdenada(
        "SELECT 1 AS ID_UNICO, vnd.ID_OPERACAO, vnd.NUMERO, vnd.DATA, vnd.HORA, vnd.V_TOTAL AS VL_OPERACAO, "
        "vnd.PGTO_DESCRICAO, vnd.ITEM_DESCRICAO, vnd.ID_CLIENTE, vnd.CLIENTE, vnd.ID_USUARIO, usr.XNOME AS "
        "USUARIO, " +
            percentual + " AS PR_COMISSAO, COALESCE(rec.VALOR,vnd.V_TOTAL)*(" + percentual +
            "/100) AS VL_OPERACAO_COMISSAO, CAST(rec.DATAHORA AS DATE) AS REC_DATA, CAST(rec.DATAHORA AS "
            "TIME) AS REC_HORA, rec.VALOR AS REC_VALOR, rec.VALOR*(" +
            percentual +
            "/100) AS REC_VL_COMISSAO, fma.ID_FMAPGTO AS ID_FMAPGTO, fma.DESCRICAO AS FMAPGTO FROM "
            "FINANCEIRO_RECEITAS rec LEFT JOIN VIEW_GRID_VENDA vnd ON vnd.ID_OPERACAO = rec.ID_OPERACAO "
            "LEFT JOIN FINANCEIRO_FORMAS_PAGAMENTO fma ON fma.ID_FMAPGTO = rec.ID_FMAPGTO LEFT JOIN PESSOAS "
            "usr ON usr.ID_PESSOA = vnd.ID_USUARIO " +
            Dataset01SQL + "ORDER BY vnd.ID_USUARIO ASC, fma.DESCRICAO ASC, fma.ID_FMAPGTO;",
        "Em ordem crescente por usuário, forma de pagamento; ");
}

// Entries and exits per cost centre in the period; a plan's totals take in every plan
// whose code begins with its code.
bool TDataReport::ExecutaConsulta019() {
    if (F019CtrCstoAgrupar == 0) {
        Dataset01SQL += " ORDER BY ID_UNICO ASC, pln.PLANO ASC";
        Pesquisa += "Em ordem crescente por descrição; ";
    } else if (F019CtrCstoAgrupar == 1) {
        Dataset01SQL += " ORDER BY 6 ASC, 7 ASC, pln.PLANO ASC";
        Pesquisa += "Em ordem crescente por valores; ";
    }
    const std::string s = DataSQL(F019Data01);
    const std::string e = DataSQL(F019Data02);
    const std::string sufixo = QuotedStr("%");
    std::string sql =
        "SELECT 1 AS ID_UNICO, pln.ID_PLANO, pln.CODIGO, pln.DESCRICAO, pln.PLANO, (SELECT SUM(COALESCE(VALOR,0)) "
        "FROM   (   SELECT COALESCE(SUM(COALESCE(rec.VALOR,0)),0) AS VALOR FROM FINANCEIRO_RECEITAS rec   LEFT JOIN "
        "FINANCEIRO_RECEITA_PLANOS  rp ON rp.ID_RECEITA = rec.ID_RECEITA   LEFT JOIN FINANCEIRO_PLANO_DE_CONTAS p  ON "
        "p.ID_PLANO = rp.ID_PLANO   WHERE (p.CODIGO LIKE pln.CODIGO||" +
        sufixo + ") ";
    sql += "  AND (CAST(rec.DATAHORA AS DATE) BETWEEN " + s + " AND " + e + ")";
    sql += "  UNION ALL ";
    sql += "  SELECT COALESCE(SUM(COALESCE(cta.VALOR,0)),0) AS VALOR FROM FINANCEIRO_CTA_RECEBER cta ";
    sql += "  LEFT JOIN FINANCEIRO_PLANO_DE_CONTAS p  ON p.ID_PLANO = cta.ID_CTRCSTO ";
    sql += "  WHERE (p.CODIGO LIKE pln.CODIGO||" + sufixo + ") ";
    sql += "  AND (CAST(cta.VENCIMENTO AS DATE) BETWEEN " + s + " AND " + e + ")";
    sql += "  )) AS VL_ENTRADA, ";
    sql += "(SELECT SUM(COALESCE(VALOR,0)) FROM   ( ";
    sql += "  SELECT COALESCE(SUM(COALESCE(dsp.VALOR,0)),0) AS VALOR FROM FINANCEIRO_DESPESAS dsp ";
    sql += "  LEFT JOIN FINANCEIRO_DESPESA_PLANOS  dp ON dp.ID_DESPESA = dsp.ID_DESPESA ";
    sql += "  LEFT JOIN FINANCEIRO_PLANO_DE_CONTAS p  ON p.ID_PLANO = dp.ID_PLANO ";
    sql += "  WHERE (p.CODIGO LIKE pln.CODIGO||" + sufixo + ") ";
    sql += "  AND (CAST(dsp.DATAHORA AS DATE) BETWEEN " + s + " AND " + e + ") ";
    sql += "  UNION ALL ";
    sql += "  SELECT COALESCE(SUM(COALESCE(cta.VALOR,0)),0) AS VALOR FROM FINANCEIRO_CTA_PAGAR cta ";
    sql += "  LEFT JOIN FINANCEIRO_PLANO_DE_CONTAS p  ON p.ID_PLANO = cta.ID_CTRCSTO ";
    sql += "  WHERE (p.CODIGO LIKE pln.CODIGO||" + sufixo + ") ";
    sql += "  AND (CAST(cta.VENCIMENTO AS DATE) BETWEEN " + s + " AND " + e + ")";
    sql += "  )) AS VL_SAIDA ";
    sql += "FROM VIEW_GRID_FINANCEIRO_PLANOS pln " + Dataset01SQL + ";";
    return ConsultaRelatorio(1, sql);
}

// Every entry and exit of the cost centres, in time order.
bool TDataReport::ExecutaConsulta020() {
    return ConsultaOrdenada(
        "SELECT 1 AS ID_UNICO, ID_MOVIMENTO, ID_EMITENTE, DATAHORA, DESCRICAO, VL_ENTRADA, VL_SAIDA, ID_PLANO, "
        "CD_PLANO, PLANO  FROM   (   SELECT rec.ID_RECEITA AS ID_MOVIMENTO, rec.ID_EMITENTE, rec.DATAHORA, "
        "rec.DESCRICAO, rec.VALOR AS VL_ENTRADA, 0 AS VL_SAIDA, plr.ID_PLANO, plr.CODIGO AS CD_PLANO, "
        "plr.DESCRICAO AS PLANO   FROM FINANCEIRO_RECEITAS rec   LEFT JOIN FINANCEIRO_RECEITA_PLANOS  rpl ON "
        "rpl.ID_RECEITA = rec.ID_RECEITA   LEFT JOIN FINANCEIRO_PLANO_DE_CONTAS plr ON plr.ID_PLANO = "
        "rpl.ID_PLANO   UNION ALL   SELECT cta.ID_CTARECEBER AS ID_MOVIMENTO, cta.ID_EMITENTE, "
        "CAST(cta.VENCIMENTO AS TIMESTAMP) AS DATAHORA, cta.HISTORICO AS DESCRICAO, cta.VALOR AS VL_ENTRADA, 0 "
        "AS VL_SAIDA, plr.ID_PLANO, plr.CODIGO AS CD_PLANO, plr.DESCRICAO AS PLANO   FROM FINANCEIRO_CTA_RECEBER "
        "cta   LEFT JOIN FINANCEIRO_PLANO_DE_CONTAS plr ON plr.ID_PLANO = cta.ID_CTRCSTO   UNION ALL   SELECT "
        "desp.ID_DESPESA AS ID_MOVIMENTO, desp.ID_EMITENTE, desp.DATAHORA, desp.DESCRICAO, 0 AS VL_ENTRADA, "
        "desp.VALOR AS VL_SAIDA, pld.ID_PLANO, pld.CODIGO AS CD_PLANO, pld.DESCRICAO AS PLANO   FROM "
        "FINANCEIRO_DESPESAS desp   LEFT JOIN FINANCEIRO_DESPESA_PLANOS  dpl ON dpl.ID_DESPESA = desp.ID_DESPESA "
        "  LEFT JOIN FINANCEIRO_PLANO_DE_CONTAS pld ON pld.ID_PLANO = dpl.ID_PLANO   UNION ALL   SELECT "
        "cta.ID_CTAPAGAR AS ID_MOVIMENTO, cta.ID_EMITENTE, CAST(cta.VENCIMENTO AS TIMESTAMP) AS DATAHORA, "
        "cta.HISTORICO AS DESCRICAO, 0 AS VL_ENTRADA, cta.VALOR AS VL_SAIDA, plr.ID_PLANO, plr.CODIGO AS "
        "CD_PLANO, plr.DESCRICAO AS PLANO   FROM FINANCEIRO_CTA_PAGAR cta   LEFT JOIN FINANCEIRO_PLANO_DE_CONTAS "
        "plr ON plr.ID_PLANO = cta.ID_CTRCSTO   ) " +
            Dataset01SQL + " ORDER BY DATAHORA;",
        "Em ordem crescente por data e hora; ");
}

// Provision of the fixed accounts to pay (4) and to receive (3).
bool TDataReport::ExecutaConsulta022() {
    return ConsultaOrdenada(
        "SELECT TP_CTAFIXA,ID_CTAFIXA,ID_CTAPRAZO,DESCRICAO,EMISSAO,VENCIMENTO,VLR_CONTA,VLR_PREVISTO,VLR_ABATIDO,"
        "VLR_PENDENTE FROM ( SELECT 4 AS TP_CTAFIXA,ID_CTAFIXA,ID_CTAPAGAR   AS "
        "ID_CTAPRAZO,DESCRICAO,EMISSAO,VENCIMENTO,VLR_CONTA,VLR_PREVISTO,VLR_PAGO     AS VLR_ABATIDO,VLR_PAGAR   "
        "AS VLR_PENDENTE FROM VIEW_GRID_FINANCEIRO_CTA_PAGAR UNION ALL SELECT 3 AS TP_CTAFIXA,ID_CTAFIXA,"
        "ID_CTARECEBER AS ID_CTAPRAZO,DESCRICAO,EMISSAO,VENCIMENTO,VLR_CONTA,VLR_PREVISTO,VLR_RECEBIDO AS "
        "VLR_ABATIDO,VLR_RECEBER AS VLR_PENDENTE FROM VIEW_GRID_FINANCEIRO_CTA_RECEB) WHERE (ID_CTAFIXA IS NOT "
        "NULL) " +
            Dataset01SQL + " ORDER BY VENCIMENTO; ",
        "Em ordem crescente por vencimento; ");
}

// The group history is read by its caller.
bool TDataReport::ExecutaConsulta023() { return true; }

// The receipt of one financial movement, from the current row of the first dataset,
// which the caller has filled: 1 money received, 2 money paid.
bool TDataReport::ExecutaConsulta030() {
    const bool receita = FinTipoMovimento == 1;
    if (FinTipoMovimento == 1 || FinTipoMovimento == 2) {
        const std::string sql =
            "SELECT p.ID_PESSOA AS ID_EMITENTE, p.NOME, p.CNPJCPF, p.ENDERECO, p.FONE1, emit.LOGO_NFE AS IMAGEM, " +
            std::string(receita ? "r.ID_RECEITA" : "r.ID_DESPESA") +
            " AS ID_MOVIMENTO, r.DATAHORA, r.VALOR, COALESCE(c.XNOME,part.NOME) AS PARTICIPANTE, CAST('' AS "
            "VARCHAR(128)) AS EXTENSO1, CAST('' AS VARCHAR(128)) AS EXTENSO2, CAST('' AS VARCHAR(128)) AS "
            "REFERENTE1, CAST('' AS VARCHAR(128)) AS REFERENTE2, CAST('' AS VARCHAR(128)) AS RODAPE " +
            (receita ? "FROM FINANCEIRO_RECEITAS r " : "FROM FINANCEIRO_DESPESAS r ") +
            "LEFT JOIN VIEW_DADOS_PESSOA p ON p.ID_PESSOA = COALESCE(r.ID_EMITENTE,1) "
            "LEFT JOIN VIEW_DADOS_PESSOA c ON c.ID_PESSOA = r.ID_PARTICIPANTE "
            "LEFT JOIN OPERACAO_PARTICIPANTE part ON part.ID_OPERACAO = r.ID_OPERACAO "
            "LEFT JOIN EMITENTES emit ON emit.ID_PESSOA = p.ID_PESSOA " +
            Dataset01SQL + ";";
        if (!Consulta(cdsPrintRecibo, QryPrintRecibo, sql)) return false;
    }

    db::ClientDataSet& recibo = cdsPrintRecibo;
    if (recibo.IsEmpty())
        recibo.Append();
    else
        recibo.Edit();
    recibo.FieldByName("DATAHORA").SetValue(cdsRelatorio01.FieldByName("DATAHORA").Value());
    recibo.FieldByName("VALOR").SetValue(cdsRelatorio01.FieldByName("VALOR").Value());
    // The second line goes on where the first one ends.
    const std::string descricao = cdsRelatorio01.FieldByName("DESCRICAO").AsString();
    recibo.FieldByName("REFERENTE1").SetAsString(Linha(Copia(descricao, 1, 87), 121));
    recibo.FieldByName("REFERENTE2").SetAsString(Linha(Copia(descricao, 88, 98), 148));

    // Nobody is there to be asked for a missing name: the receipt is not made.
    const std::string nome = recibo.FieldByName("PARTICIPANTE").AsString();
    if (platform::Trim(nome).empty()) {
        recibo.Cancel();
        AdicionaLog(receita ? "=Nome do cliente não informado;" : "=Nome do pagador não informado;");
        return false;
    }
    recibo.FieldByName("PARTICIPANTE").SetAsString(Linha(Copia(nome, 1, 84), 111));
    recibo.FieldByName("CNPJCPF").SetAsString(Linha(recibo.FieldByName("CNPJCPF").AsString(), 100));
    const std::string extenso = Extenso(recibo.FieldByName("VALOR").AsFloat());
    recibo.FieldByName("EXTENSO1").SetAsString(Linha(platform::AnsiUpperCase(Copia(extenso, 1, 83)), 110));
    recibo.FieldByName("EXTENSO2").SetAsString(Linha(platform::AnsiUpperCase(Copia(extenso, 84, 98)), 148));

    const platform::TDateTime hoje = platform::Now();
    const std::string local = Base().Parametro("RelatorioReciboLocal", LocalPadraoRecibo()).AsString();
    recibo.FieldByName("RODAPE").SetAsString(local + ", " + platform::FormatDateTime("dd", hoje) + " DE " +
                                             platform::AnsiUpperCase(platform::FormatDateTime("mmmm", hoje)) +
                                             " DE " + platform::FormatDateTime("yyyy", hoje));
    recibo.Post();
    dscPrintRecibo.DataSet = &cdsPrintRecibo;
    return true;
}

// The own company's town, upper-cased, where the installation names no other place.
std::string TDataReport::LocalPadraoRecibo() {
    const TAux::TPessoa& empresa = Base().Empresa();
    if (empresa.Enderecos.empty()) return {};
    return platform::AnsiUpperCase(empresa.Enderecos.front().Municipio.Municipio);
}

bool TDataReport::ExecutaConsulta051() {
    return ConsultaRelatorio(1, "SELECT * FROM VIEW_GRID_PESSOAS " + Dataset01SQL + "; ");
}

namespace {

// Firebird takes at most 1,500 values in one IN list ("Too many values (more than 1500)
// in member list"): a longer list of ids goes as lists of at most kIdsPorLista joined by
// OR, all in brackets.
constexpr std::size_t kIdsPorLista = 1400;

// Past this many orders the statements below, which carry the list up to four times, would
// outgrow the largest request the engine takes (480 KB was taken, 960 KB refused); the
// orders are then selected again by the report's own selection.
constexpr std::size_t kIdsNoTexto = 10000;

// FCampo among the orders FIds, found by the report's selection FSelecao.
std::string Pertence(const std::string& FCampo, const std::vector<std::string>& FIds, const std::string& FSelecao) {
    if (FIds.size() > kIdsNoTexto)
        return FCampo + " IN (SELECT ID_OPERACAO FROM VIEW_GRID_VENDA_PEDIDOS " + FSelecao + ")";
    std::string texto;
    for (std::size_t i = 0; i < FIds.size(); ++i) {
        if (i % kIdsPorLista != 0) texto += ",";
        else texto += (i == 0 ? "" : ") OR ") + FCampo + " IN (";
        texto += FIds[i];
    }
    texto += ")";
    return FIds.size() > kIdsPorLista ? "(" + texto + ")" : texto;
}

} // namespace

// Sales orders, then the totals of the orders found by payment description and by form
// of payment.
bool TDataReport::ExecutaConsulta055() {
    const std::string selecao = Dataset01SQL;  // it becomes the list of the orders found
    if (!ConsultaRelatorio(1, "SELECT * FROM VIEW_GRID_VENDA_PEDIDOS " + selecao + ";")) return false;
    std::vector<std::string> ids = {"-1"};
    std::string lista = "(-1";
    for (cdsRelatorio01.First(); !cdsRelatorio01.Eof(); cdsRelatorio01.Next()) {
        ids.push_back(std::to_string(cdsRelatorio01.FieldByName("ID_OPERACAO").AsInteger()));
        lista += "," + ids.back();
    }
    cdsRelatorio01.First();
    Dataset01SQL = lista + ")";
    if (!ConsultaRelatorio(2, "SELECT PGTO_DESCRICAO,SUM(V_PAGAMENTO) AS VALOR FROM VIEW_GRID_VENDA_PEDIDOS WHERE (" +
                                  Pertence("ID_OPERACAO", ids, selecao) + ") AND (V_PAGAMENTO <> 0) GROUP BY 1;"))
        return false;
    return ConsultaRelatorio(
        3, "SELECT fin.ID_FMAPGTO, fma.DESCRICAO AS FMAPGTO, SUM(fin.VALOR) AS VALOR FROM  (SELECT rec.ID_FMAPGTO, "
           "rec.VALOR FROM FINANCEIRO_RECEITAS    rec WHERE " +
               Pertence("rec.ID_OPERACAO", ids, selecao) +
               " AND rec.ID_CTARECEBER IS NULL UNION ALL   SELECT dsp.ID_FMAPGTO, dsp.VALOR FROM FINANCEIRO_DESPESAS  "
               "  dsp WHERE " +
               Pertence("dsp.ID_OPERACAO", ids, selecao) +
               " AND dsp.ID_CTAPAGAR   IS NULL UNION ALL   SELECT ctr.ID_FMAPGTO, ctr.VALOR FROM "
               "FINANCEIRO_CTA_RECEBER ctr WHERE " +
               Pertence("ctr.ID_OPERACAO", ids, selecao) +
               " UNION ALL   SELECT ctp.ID_FMAPGTO, ctp.VALOR FROM FINANCEIRO_CTA_PAGAR   ctp WHERE " +
               Pertence("ctp.ID_OPERACAO", ids, selecao) +
               ") fin LEFT JOIN FINANCEIRO_FORMAS_PAGAMENTO fma ON fma.ID_FMAPGTO = fin.ID_FMAPGTO GROUP BY 1,2 ORDER "
               "BY 2;");
}

// ICMS rates in use by active products with an NCM code, their rates by state, and the
// codes themselves.
bool TDataReport::ExecutaConsulta081() {
    return ConsultaRelatorio(1, "SELECT * FROM VIEW_GRID_ESTOQUE_TAXAS_ICMS /*WHERE ATIVO = 1*/ WHERE ID_TAXAICMS IN "
                                "(SELECT DISTINCT ID_TAXAICMS FROM VIEW_GRID_ESTOQUE_PRODUTOS WHERE NCM IS NOT NULL "
                                "AND ATIVO = 1) ORDER BY DESCRICAO; ") &&
           ConsultaRelatorio(2, "SELECT * FROM VIEW_GRID_ESTOQUE_TAXAS_ICMS_UF ORDER BY ID_TAXAICMS; ") &&
           ConsultaRelatorio(3, "SELECT DISTINCT NCM, ID_TAXAICMS FROM VIEW_GRID_ESTOQUE_PRODUTOS WHERE NCM IS NOT "
                                "NULL AND ATIVO = 1 ORDER BY NCM; ");
}
