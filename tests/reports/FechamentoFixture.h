#pragma once
// A month of fiscal documents of February 2024 and the settings the monthly closing
// gives the report module for each of its reports; shared by the generation tests and
// the closing's bench. Header only.
#include <string>
#include <vector>

#include "reports/UnitDataReport.h"

namespace fechamento {

// The reports the monthly closing prints.
inline const std::vector<int> kRelatorios = {2, 3, 4, 21, 36, 50};

// The company, its town, the natures, three products and a customer.
inline std::vector<std::string> Cadastros() {
    return {"INSERT INTO CIDADES (CMUN, XMUN, CUF, UF) VALUES (5300108, 'Brasília', 53, 'DF')",
            "INSERT INTO PESSOAS (ID_PESSOA, XNOME, CNPJCPF, XLGR, NRO, CMUN) VALUES (1, 'LOJA EXEMPLO LTDA', "
            "'11222333000181', 'Rua das Flores', '10', 5300108)",
            "INSERT INTO PESSOAS (ID_PESSOA, XNOME, CNPJCPF) VALUES (2, 'CLIENTE UM', '12345678909')",
            "INSERT INTO FISCAL_NATUREZAS (ID_NATUREZA, TP_OPERACAO, DESCRICAO, CFOPD, ESTOQUE) VALUES (1, 1, "
            "'VENDA', '5102', 1)",
            "INSERT INTO FISCAL_NATUREZAS (ID_NATUREZA, TP_OPERACAO, DESCRICAO, CFOPD, ESTOQUE) VALUES (2, 0, "
            "'COMPRA', '1102', 1)",
            "INSERT INTO PRODUTOS (ID_PRODUTO, XPROD, UN) VALUES (10, 'ARROZ', 'KG')",
            "INSERT INTO PRODUTOS (ID_PRODUTO, XPROD, UN) VALUES (11, 'FEIJAO', 'KG')",
            "INSERT INTO PRODUTOS (ID_PRODUTO, XPROD, UN) VALUES (12, 'OLEO', 'UN')"};
}

// `quantos` operations from `primeiro` on, each with `itens` items and a fiscal document
// of kind `tipo` (1 NF-e, 2 NFC-e, both in the fiscal module's tables, 3 purchase) in
// February 2024: situations 100, 101 and 102 in turn, amounts with cents that do not add
// up evenly, purchases with nature 2. The first item has no CFOP of its own (the
// nature's applies); the others, keyed from 1,000,000 up, carry 5102 and 5405 in turn.
inline std::string Documentos(int primeiro, int quantos, int tipo, int itens = 1) {
    const std::string natureza = tipo == 3 ? "2" : "1";
    const std::string retorno =
        "DECODE(MOD(:i, 3), 0, '100 - Autorizado o uso', 1, '101 - Cancelamento homologado', "
        "'102 - Inutilização homologada')";
    const std::string documento =
        tipo == 1   ? "INSERT INTO NFE (ID_NFE, ID_OPERACAO, NF_NUMERO, NF_SERIE, DATAHORA, NF_STATUS, NF_MOTIVO) "
                      "VALUES (:i, :i, :i, 1, :dh, 100 + MOD(:i, 3), " + retorno + "); "
        : tipo == 2 ? "INSERT INTO NFCE (ID_NFCE, ID_OPERACAO, NUMERO, SERIE, DATAHORA, ID_STATUSNFCE, MOTIVO) "
                      "VALUES (:i, :i, :i, 1, :dh, 100 + MOD(:i, 3), " + retorno + "); "
                    : "INSERT INTO DOCUMENTO_FISCAL (ID_DOCUMENTO, TP_DOCUMENTO, ID_OPERACAO, ID_EMITENTE, NUMERO, "
                      "SERIE, DATAHORA, DATAHORA_ENTRADA, ID_RETORNO, RETORNO) VALUES (:i, " + std::to_string(tipo) +
                          ", :i, 1, :i, 1, :dh, :dh, 100 + MOD(:i, 3), " + retorno + "); ";
    std::string outrosItens;
    for (int k = 1; k < itens; ++k)
        outrosItens += "INSERT INTO OPERACAO_ITEM (ID_OPERITEM, ID_OPERACAO, ID_PRODUTO, CFOP, QUANTIDADE, "
                       "VL_PRODUTO, VL_TOTALITEM) VALUES (:i + " + std::to_string(k * 1000000) +
                       ", :i, 10 + MOD(:i + " + std::to_string(k) + ", 3), " + (k % 2 == 1 ? "5102" : "5405") +
                       ", 1, :v, :v); ";
    return "EXECUTE BLOCK AS DECLARE i INTEGER = " + std::to_string(primeiro) +
           "; DECLARE dh TIMESTAMP; DECLARE v NUMERIC(15,2); BEGIN WHILE (i < " +
           std::to_string(primeiro + quantos) +
           ") DO BEGIN "
           "dh = DATEADD(MOD(i, 29) DAY TO TIMESTAMP '2024-02-01 10:00:00'); "
           "v = MOD(i * 7919, 100000) / 100.00; "
           "INSERT INTO OPERACAO (ID_OPERACAO, NUMERO, DATAHORA, ID_NATUREZA, ID_EMITENTE, ID_PARTICIPANTE) "
           "VALUES (:i, :i, :dh, " + natureza + ", 1, 2); "
           "INSERT INTO OPERACAO_TOTAL (ID_OPERACAO, V_MERCADORIA, V_DESCACRE, V_OPERACAO) "
           "VALUES (:i, :v, -MOD(:i, 7), :v - MOD(:i, 7)); "
           "INSERT INTO OPERACAO_ITEM (ID_OPERITEM, ID_OPERACAO, ID_PRODUTO, QUANTIDADE, VL_PRODUTO, VL_TOTALITEM) "
           "VALUES (:i, :i, 10 + MOD(:i, 3), 1.5 + MOD(:i, 4), :v, :v); " +
           outrosItens + documento + "i = i + 1; END END";
}

// The selection, grouping and file the monthly closing of February 2024 gives report
// `id` (already selected), the file in `pasta`.
inline void AjustaComoFechamento(TDataReport& modulo, int id, const std::string& pasta) {
    const std::string periodoPesquisa = "'01/02/2024' e '29/02/2024'; ";
    const std::string periodoSql = "'01.02.2024' AND '29.02.2024') ";
    const std::string movimento = "WHERE (COALESCE(OPERACAO_DATAENTRADA,OPERACAO_DATA) BETWEEN " + periodoSql;
    std::string titulo;
    switch (id) {
        case 2:
        case 3:
            modulo.Pesquisa = "Emissão entre " + periodoPesquisa + "Em ordem crescente por Situação; ";
            modulo.Grupo01Agrupar = true;
            modulo.Grupo01Campo = "RETORNO";
            modulo.Dataset01SQL = "WHERE (EMISSAO_DT BETWEEN " + periodoSql + "ORDER BY RETORNO, NUMERO ";
            titulo = id == 2 ? "002 - Resumo de NFCe " : "003 - Resumo de NFe ";
            break;
        case 4:
            modulo.Pesquisa = "Entrada entre " + periodoPesquisa + "Em ordem crescente por Entrada; ";
            modulo.Dataset01SQL = "WHERE (ENTRADA_DT BETWEEN " + periodoSql + "ORDER BY ENTRADA_DT ";
            titulo = "004 - Resumo de NF de terceiros ";
            break;
        case 21:
            modulo.Pesquisa = "Data entre " + periodoPesquisa + "Somente documentos autorizados; " +
                              "Em ordem crescente por natureza, produto; ";
            modulo.Dataset01SQL = "WHERE (OPERACAO_DATA BETWEEN " + periodoSql +
                                  " AND (DOCUMENTO_SITUACAO IN (2,100,150))  GROUP BY 1,2,3,4,5 ORDER BY 2,1,4,3 ";
            titulo = "021 - Resumo de movimentação de produtos ";
            break;
        case 36:
            modulo.Pesquisa = "Entrada\\Emissão entre " + periodoPesquisa +
                              "Em ordem crescente por Situação; Somente operações fiscais; Somente documentos "
                              "autorizados; Agrupado em ordem crescente por CFOP; ";
            modulo.Grupo01Agrupar = true;
            modulo.Grupo01Campo = "NATUREZA_CFOP";
            modulo.Dataset01SQL = movimento + " AND (ID_DOCUMENTO IS NOT NULL)  AND (DOCUMENTO_SITUACAO IN (2,100,150)) "
                                              " GROUP BY 1,2,3,4,5,6,7,8,9,11,12 ORDER BY NATUREZA_CFOP ";
            titulo = "036 - Movimentação fiscal de mercadorias por CFOP ";
            break;
        case 50:
            modulo.Pesquisa = "Entrada\\Emissão entre " + periodoPesquisa +
                              "Em ordem crescente por Situação; Somente operações fiscais; Agrupado em ordem "
                              "crescente por Natureza; ";
            modulo.Grupo01Agrupar = true;
            modulo.Grupo01Campo = "NATUREZA_DESCRICAO";
            modulo.Dataset01SQL =
                movimento + "AND (ID_DOCUMENTO IS NOT NULL) ORDER BY NATUREZA_DESCRICAO, NATUREZA_CFOP ";
            titulo = "050 - Resumo de movimentações ";
            break;
    }
    modulo.Arquivo = pasta + titulo + "2024-02";
    modulo.GerarPDF = true;
}

} // namespace fechamento
