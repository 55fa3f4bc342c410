// The column templates of the suite's list screens. Three layouts are known whole: the
// accounts to receive and to pay and the accounts of both kinds, which lay out reports 11
// to 13. The grids of the other screens that reports read take the columns of the view
// their report reads; the rest keep their number of columns, with the default search
// field where the screen has one.
#include "reports/UnitDataGridModelos.h"

namespace {

// The columns of every fiscal-document list after the document's key.
const std::string kDocumentoFiscal =
    " ID_OPERACAO NUMERO SERIE CHAVE EMISSAO EMISSAO_DT EMISSAO_HR ENTRADA_DT ENTRADA_HR ID_NATUREZA NATUREZA"
    " ID_EMITENTE EMITENTE EMITENTE_CNPJ ID_PARTICIPANTE PARTICIPANTE CNPJCPF ID_RETORNO RETORNO PROTOCOLO"
    " V_MERCADORIA V_SERVICO V_FRETE V_SEGURO V_OUTROS V_DESCACRE V_TOTAL ID_USUARIO USUARIO CFOP";

// Money received and paid, in the cash, bank and movement lists alike.
const std::string kMovimentoFinanceiro =
    "ID_MOVIMENTO TP_MOVIMENTO MOVIMENTO ID_EMITENTE EMITENTE ID_CTAMVTO CTAMVTO TP_CTAMVTO DATAHORA DATA HORA"
    " DESCRICAO VL_ENTRADA VL_SAIDA VALOR ID_FMAPGTO FMAPGTO ID_OPERACAO ID_PESSOA NOME ID_CTAPRAZO";

// The visible columns of the accounts to pay and to receive: alike but for the amount
// settled and its date.
std::vector<TModeloColuna> ColunasConta(TModeloColuna valorQuitado, TModeloColuna dataQuitacao) {
    return {{"DESCRICAO", "Descrição", 400},
            {"IDENTIFICACAO", "Identificação", 100},
            {"VENCIMENTO", "Vencimento", 80, taCenter, taCenter},
            {"VLR_CONTA", "Valor original", 80, taLeftJustify, taRightJustify},
            std::move(valorQuitado),
            std::move(dataQuitacao),
            {"DOCUMENTO_DESC", "Documento", 240}};
}

std::vector<TModeloGrid> Modelos() {
    std::vector<TModeloGrid> modelos = {
        {"GridEstGrupos", 3},
        {"GridEstSetores", 3},
        {"GridEstUnidades", 3},
        {"GridEstMarcas", 1},
        {"GridFinCentrCustos", 11, false, "ID_PLANO CODIGO DESCRICAO PLANO TIPO ATIVO"},
        {"GridFinCtasMvto", 9},
        {"GridServIdentificadores", 10},
        {"GridFinFmasPgto", 14},
        {"GridPesUsuarios", 11},
        {"GridEstNCM", 13, false,
         "NCM DESCRICAO EX ALIQ_NACIONAL ALIQ_IMPORTADO ALIQ_ESTADUAL ALIQ_MUNICIPAL VIGENCIA_INICIO VIGENCIA_FIM "
         "VERSAO QTD_PRODUTOS"},
        {"GridEstTaxasICMS", 15, false, "ID_TAXAICMS TAXAICMS DESCRICAO CST CSOSN ALIQUOTA REDUCAO_BC ATIVO"},
        {"GridEstTaxasIPI", 4},
        {"GridPesProtocolos", 8},
        {"GridPesClientes", 77, false, "XNOME"},
        {"GridPesFornecedores", 38, false, "XNOME"},
        {"GridEstOperacoes", 34, false,
         "ID_OPERACAO NUMERO DATA HORA DATAHORA ID_NATUREZA NATUREZA TP_OPERACAO CFOP ID_EMITENTE EMITENTE "
         "ID_PARTICIPANTE PARTICIPANTE CNPJCPF ID_USUARIO USUARIO ID_EQUIPAMENTO V_MERCADORIA V_SERVICO V_FRETE "
         "V_SEGURO V_OUTROS V_DESCACRE V_OPERACAO ID_DOCUMENTO TP_DOCUMENTO DOCUMENTO_NUMERO DOCUMENTO_SITUACAO "
         "QTD_ITENS"},
        {"GridEstNaturezas", 16, false, "CFOPD"},
        {"GridEstProdutos", 47, false,
         "ID_PRODUTO PRODUTO UN CEAN ID_GRUPO GRUPO NCM ID_TAXAICMS TAXAICMS PRC_CUSTO PRC_VENDA QTD_ESTOQUE "
         "QTD_RESERVADA QTD_DISPONIVEL QTD_MINIMA ATIVO CADASTRO"},
        {"GridCompMDe", 16, false, "DT_EMISSAO"},
        {"GridCompNFC", 48, false, std::string("ID_NFCOMPRA") + kDocumentoFiscal},
        {"GridVendConsignados", 21, false, "DATA"},
        {"GridVendNFCe", 33, false, std::string("ID_NFCE") + kDocumentoFiscal},
        {"GridVendNFe", 58, false, std::string("ID_NFE") + kDocumentoFiscal},
        {"GridServOrdens", 33, false, "DATA"},
        {"GridServNFSe", 20, false, "EMISSAO_DT"},
        {"GridServObjetos", 14},
        {"GridServServicos", 20, false, "PRODUTO"},
        {"GridTranspCTe", 35, false, std::string("ID_CTE") + kDocumentoFiscal},
        {"GridFinCaixa", 29, false, kMovimentoFinanceiro},
        {"GridFinBancos", 34, false, kMovimentoFinanceiro},
        {"GridFinCtasReceber", 48, false,
         "ID_CTARECEBER ID_EMITENTE EMITENTE DESCRICAO OBSERVACAO IDENTIFICACAO PARCELA TP_DOCIMPRESSO DOCIMPRESSO "
         "BOLETO_SEU_NUMERO BOLETO_NOSSO_NUMERO BOLETO_COD_BARRAS BOLETO_SITUACAO PROMISSORIA_NUMERO EMISSAO "
         "VENCIMENTO ID_FMAPGTO FMAPGTO VLR_CONTA VLR_PREVISTO VLR_RECEBIDO DATA_RECEBIMENTO VLR_DESCONTO "
         "VLR_ACRESCIM VLR_JUROS VLR_RECEBER ID_PESSOA NOME CNPJCPF ENDERECO FONE1 EMAIL1 ID_CTAMVTO CTAMVTO "
         "ID_CTRCSTO CTRCSTO CD_CTRCSTO ID_CTAFIXA CTAFIXA ID_PORTADOR PORTADOR SITUACAO DOCUMENTO ID_DOCUMENTO "
         "NR_DOCUMENTO TP_DOCUMENTO DOCUMENTO_DESC CRIADO",
         ColunasConta({"VLR_RECEBIDO", "Valor Recebido", 80, taLeftJustify, taRightJustify},
                      {"DATA_RECEBIMENTO", "Data do recebto.", kLarguraColunaPadrao, taCenter, taCenter})},
        {"GridFinCtasPagar", 46, false,
         "ID_CTAPAGAR ID_EMITENTE EMITENTE DESCRICAO OBSERVACAO IDENTIFICACAO PARCELA TP_DOCIMPRESSO DOCIMPRESSO "
         "BOLETO_NOSSO_NUMERO BOLETO_COD_BARRAS PROMISSORIA_NUMERO EMISSAO VENCIMENTO ID_FMAPGTO FMAPGTO VLR_CONTA "
         "VLR_PREVISTO VLR_PAGO DATA_PAGAMENTO VLR_DESCONTO VLR_ACRESCIM VLR_JUROS VLR_PAGAR ID_PESSOA NOME "
         "CNPJCPF ENDERECO FONE1 EMAIL1 ID_CTAMVTO CTAMVTO ID_CTRCSTO CTRCSTO CD_CTRCSTO ID_CTAFIXA CTAFIXA "
         "ID_PORTADOR PORTADOR SITUACAO DOCUMENTO ID_DOCUMENTO NR_DOCUMENTO TP_DOCUMENTO DOCUMENTO_DESC CRIADO",
         ColunasConta({"VLR_PAGO", "Valor Pago", 80, taLeftJustify, taRightJustify},
                      {"DATA_PAGAMENTO", "Data do pagto.", 84, taCenter, taCenter})},
        {"GridFinVendas", 29, false,
         "ID_OPERACAO NUMERO DATA HORA ID_EMITENTE EMITENTE ID_CLIENTE CLIENTE ID_USUARIO USUARIO ID_NATUREZA "
         "NATUREZA V_MERCADORIA V_SERVICO V_DESCACRE V_TOTAL PGTO_DESCRICAO V_PAGAMENTO ITEM_DESCRICAO QTD_ITENS"},
        {"GridFinMensalidades", 19, false, "NOME"},
        {"GridPesProtPendentes", 5},
        {"GridFinConciliacao", 9},
        {"GridPessoas", 13, false,
         "ID_PESSOA NOME FANTASIA CNPJCPF IE ENDERECO BAIRRO CEP MUNICIPIO UF FONE1 EMAIL1 CLIENTE"},
        {"GridServServProd", 44},
        {"GridEstProdutosUnd", 19},
        {"GridFinancCtasPagamentos", 11},
        {"GridFinancCtasRecebimentos", 11},
        {"GridEmitentes", 5},
        {"GridFinMovto", 34, false, kMovimentoFinanceiro},
        {"GridServServicosUnd", 19},
        {"GridEstMovimentacoesOld", 54},
        {"GridEstProducao", 6, false, "DATA"},
        {"GridOperacaoItens", 36},
        {"GridCidades", 4},
        {"GridVendOrcamentos", 22, false, "DATA"},
        {"GridServOrcamentos", 28, false, "DATA"},
        {"GridVendPedidos", 24, false,
         "ID_PEDIDO NUMERO ID_OPERACAO OPERACAO_NUMERO DATA HORA DATAHORA ID_EMITENTE EMITENTE ID_CLIENTE CLIENTE "
         "ID_USUARIO VENDEDOR V_MERCADORIA V_SERVICO V_DESCACRE V_TOTAL PGTO_DESCRICAO V_PAGAMENTO ITEM_DESCRICAO "
         "QTD_ITENS"},
        {"GridTranspMDFe", 19, false, "EMISSAO_DT"},
        {"GridFinBolRemessas", 5},
        {"GridFinBolRetornos", 5},
        {"GridPesContabilidades", 8},
        {"GridPesMotoristas", 9},
        {"GridServOrdOtica", 45, false, "DATA"},
        {"GridTranspVeiculos", 14},
        {"GridEstEntregas", 32, false, "DATA"},
        {"GridPesTransportadoras", 8},
        {"GridEstTaxasPISCOFINS", 15},
        {"GridAuxiliar", 5},
        {"GridPesqTpOperacao", 5},
        {"GridPesqPessoa", 12},
        {"GridPesqNatureza", 16},
        {"GridPesqEmitente", 5},
        {"GridPesqTpDocto", 5},
        {"GridPesqUsuario", 11},
        {"GridPesqSituacao", 3},
        {"GridFiscSituacoes", 3},
        {"GridPesFones", 8},
        {"GridPesEmails", 8},
        {"GridFiscPlanosRFB", 6},
        {"GridPesqRelModelo", 5},
        {"GridViewItensBkp", 49},
        {"GridPesqRelOrdenar", 2},
        {"GridVendRequisicoes", 22, false, "DATA"},
        {"GridCompRequisicoes", 22, false, "DATA"},
        {"GridCompPedidos", 25, false, "DATA"},
        {"GridCompOrcamentos", 22, false, "DATA"},
        {"GridPesqCST", 2},
        {"GridPesqCSOSN", 2},
        {"GridXmlMercadorias", 46},
        {"GridEstMovimentacoes", 115, true,
         "ID_OPERACAO OPERACAO_NUMERO OPERACAO_DATA OPERACAO_HORA OPERACAO_DATAENTRADA ID_NATUREZA "
         "NATUREZA_DESCRICAO NATUREZA_CFOP NATUREZA_TIPO ID_DOCUMENTO DOCUMENTO_TIPO DOCUMENTO_TIPODESCRICAO "
         "DOCUMENTO_NUMERO DOCUMENTO_SERIE DOCUMENTO_CHAVE DOCUMENTO_SITUACAO ID_EMITENTE EMITENTE_NOME "
         "ID_PARTICIPANTE PARTICIPANTE_NOME PARTICIPANTE_CNPJCPF ID_USUARIO USUARIO_NOME ID_OPERITEM ITEM_NUMERO "
         "ID_PRODUTO PRODUTO_NOME PRODUTO_UNIDADE ID_GRUPO GRUPO_DESCRICAO MOVIMENTO_QUANTIDADE ITEM_QUANTIDADE "
         "ITEM_VALORUNITARIO ITEM_VALORPRODUTO ITEM_VALORDESCONTO ITEM_VALORTOTAL"},
        {"GridFinCtasPrazo", 48, true,
         "ID_CTAPRAZO ID_EMITENTE EMITENTE TP_CTAPRAZO IDENTIFICACAO DESCRICAO OBSERVACAO MVTO_DESCRICAO PARCELA "
         "TP_DOCIMPRESSO DOCIMPRESSO BOLETO_NOSSO_NUMERO BOLETO_COD_BARRAS PROMISSORIA_NUMERO ID_FMAPGTO FMAPGTO "
         "ID_CTAMVTO CTAMVTO ID_CTRCSTO CD_CTRCSTO CTRCSTO ID_OPERACAO ID_PESSOA CNPJCPF NOME ENDERECO FONE1 "
         "EMAIL1 ID_CTAFIXA CTAFIXA ID_PORTADOR PORTADOR SITUACAO ID_DOCUMENTO NR_DOCUMENTO TP_DOCUMENTO "
         "DOCUMENTO_DESC CRIADO EMISSAO VENCIMENTO VLR_CONTA VLR_DESCONTO VLR_ACRESCIM VLR_JUROS VLR_PREVISTO "
         "VLR_QUITADO DATA_QUITACAO VLR_QUITAR",
         {{"TP_CTAPRAZO", "Tipo de conta à prazo"},
          {"IDENTIFICACAO", "Identificação"},
          {"DESCRICAO", "Descrição", 200},
          {"PARCELA", "Parcelamento", 80},
          {"FMAPGTO", "Forma de pagamento", 200},
          {"CTAMVTO", "Conta de movimentação", 200},
          {"NOME", "Pessoa: Nome", 200},
          {"VENCIMENTO", "Vencimento", 80, taCenter, taCenter},
          {"VLR_CONTA", "Valor: Origem R$", 100, taLeftJustify, taRightJustify},
          {"VLR_QUITADO", "Valor: Quitado R$", 100, taLeftJustify, taRightJustify},
          {"DATA_QUITACAO", "Data: Quitação", 80, taCenter, taCenter},
          {"VLR_QUITAR", "Valor: Restante R$", 100, taLeftJustify, taRightJustify}}},
        {"GridHistorico", 5, true},
        {"GridGruposUsuario", 5},
        {"GridTrpPesagens", 55, true,
         "ID_PESAGEM NUMERO ID_OPERACAO DATA_ENTRADA HORA_ENTRADA DATA_SAIDA HORA_SAIDA PLACA ID_MOTORISTA "
         "MOTORISTA ID_PESSOA NOME CNPJCPF ID_PRODUTO PRODUTO PESO_ENTRADA PESO_SAIDA PESO_LIQUIDO OBSERVACAO"},
        {"GridEstLocais", 7, true},
        {"GridViewItens", 17, true},
    };
    return modelos;
}

} // namespace

const std::vector<TModeloGrid>& ModelosGrid() {
    static const std::vector<TModeloGrid> modelos = Modelos();
    return modelos;
}
