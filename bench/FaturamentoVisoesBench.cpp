// The monthly closing's six report queries (2, 3, 4, 21, 36, 50) as the report module runs
// them on the billing and stock views (ExecutaConsulta, every row read into its dataset),
// beside the floor: the same rows by hand-written joins on the tables, prepared once and
// fetched through the bare Firebird API. Run at two sizes, so that a cost per row that
// grows with the rows shows.
#include <cstdio>
#include <string>
#include <vector>

#include "BareFirebird.h"
#include "Comparison.h"
#include "Conexoes.h"
#include "FechamentoFixture.h"
#include "TestDatabase.h"

namespace {

constexpr int kRodadas = 3;
constexpr int kTamanhos[] = {5000, 20000};
// Items per operation: the first without a CFOP, so that the billing lists' CFOP is the
// first item's that has one, and each item is a row of the movement reports.
constexpr int kItens = 3;

const std::string kPeriodo = " BETWEEN '01.02.2024' AND '29.02.2024' ";

// The columns every billing list shows, for one kind of document in its own table.
struct TabelaDocumento {
    std::string tabela, chave, numero, serie, chaveAcesso, status, motivo, protocolo, emitente, entrada, filtro,
        ordem;
};

std::string Faturamento(const TabelaDocumento& t) {
    return "SELECT d." + t.chave + ", d.ID_OPERACAO, d." + t.numero + ", d." + t.serie + ", d." + t.chaveAcesso +
           ", d.DATAHORA, CAST(d.DATAHORA AS DATE) AS EMISSAO_DT, CAST(d.DATAHORA AS TIME), CAST(" + t.entrada +
           " AS DATE) AS ENTRADA_DT, CAST(" + t.entrada +
           " AS TIME), opr.ID_NATUREZA, nat.DESCRICAO, " + t.emitente +
           ", emt.XNOME, emt.CNPJCPF, opr.ID_PARTICIPANTE, COALESCE(par.XNOME, opp.NOME), par.CNPJCPF, d." +
           t.status + ", COALESCE(d." + t.motivo + ", CAST(d." + t.status + " AS VARCHAR(11))) AS RETORNO, d." +
           t.protocolo +
           ", tot.V_MERCADORIA, tot.V_SERVICO, tot.V_FRETE, tot.V_SEGURO, tot.V_OUTROS, tot.V_DESCACRE, "
           "tot.V_OPERACAO, opr.ID_USUARIO, usr.XNOME, "
           "COALESCE((SELECT FIRST 1 i.CFOP FROM OPERACAO_ITEM i WHERE i.ID_OPERACAO = opr.ID_OPERACAO "
           "AND i.CFOP IS NOT NULL ORDER BY i.ID_OPERITEM + 0), CAST(NULLIF(ONLYNUMBER(nat.CFOPD), '') AS INTEGER)) "
           "FROM " + t.tabela + " d "
           "LEFT JOIN OPERACAO opr ON opr.ID_OPERACAO = d.ID_OPERACAO "
           "LEFT JOIN FISCAL_NATUREZAS nat ON nat.ID_NATUREZA = opr.ID_NATUREZA "
           "LEFT JOIN PESSOAS emt ON emt.ID_PESSOA = " + t.emitente + " "
           "LEFT JOIN PESSOAS par ON par.ID_PESSOA = opr.ID_PARTICIPANTE "
           "LEFT JOIN OPERACAO_PARTICIPANTE opp ON opp.ID_OPERACAO = opr.ID_OPERACAO "
           "LEFT JOIN PESSOAS usr ON usr.ID_PESSOA = opr.ID_USUARIO "
           "LEFT JOIN OPERACAO_TOTAL tot ON tot.ID_OPERACAO = opr.ID_OPERACAO "
           "WHERE " + t.filtro + " ORDER BY " + t.ordem;
}

// Every fiscal document of an operation, from whichever table holds it, ranked as the
// operations take their latest one: the highest kind, then the highest key.
const std::string kDocumentos =
    "(SELECT ID_OPERACAO, ID_NFCE AS ID_DOCUMENTO, 2 AS TP_DOCUMENTO, NUMERO, SERIE, CHAVE, "
    "ID_STATUSNFCE AS SITUACAO, CAST(NULL AS TIMESTAMP) AS ENTRADA, "
    "CAST(8589934592 AS BIGINT) + ID_NFCE AS ORDEM FROM NFCE "
    "UNION ALL SELECT ID_OPERACAO, ID_NFE, 1, NF_NUMERO, NF_SERIE, NF_CHAVE, NF_STATUS, NULL, "
    "CAST(4294967296 AS BIGINT) + ID_NFE FROM NFE "
    "UNION ALL SELECT ID_OPERACAO, ID_DOCUMENTO, TP_DOCUMENTO, NUMERO, SERIE, CHAVE, ID_RETORNO, "
    "DATAHORA_ENTRADA, CAST(4294967296 AS BIGINT) * TP_DOCUMENTO + ID_DOCUMENTO FROM DOCUMENTO_FISCAL)";

// The operations' items with their operation's latest document: a document is kept when no
// other document of its operation ranks above it.
const std::string kItensComDocumento =
    "FROM OPERACAO opr "
    "JOIN " + kDocumentos + " doc ON doc.ID_OPERACAO = opr.ID_OPERACAO AND doc.ORDEM = "
    "(SELECT MAX(ult.ORDEM) FROM " + kDocumentos + " ult WHERE ult.ID_OPERACAO = doc.ID_OPERACAO) "
    "JOIN OPERACAO_ITEM itm ON itm.ID_OPERACAO = opr.ID_OPERACAO "
    "LEFT JOIN OPERACAO_ITEM_TEMPORARIO tmp ON tmp.ID_OPERITEM = itm.ID_OPERITEM "
    "LEFT JOIN PRODUTOS prd ON prd.ID_PRODUTO = itm.ID_PRODUTO "
    "LEFT JOIN PRODUTOS_GRUPOS grp ON grp.ID_GRUPO = prd.ID_GRUPO "
    "LEFT JOIN FISCAL_NATUREZAS nat ON nat.ID_NATUREZA = opr.ID_NATUREZA "
    "LEFT JOIN PESSOAS emt ON emt.ID_PESSOA = opr.ID_EMITENTE "
    "LEFT JOIN PESSOAS par ON par.ID_PESSOA = opr.ID_PARTICIPANTE "
    "LEFT JOIN OPERACAO_PARTICIPANTE opp ON opp.ID_OPERACAO = opr.ID_OPERACAO "
    "LEFT JOIN PESSOAS usr ON usr.ID_PESSOA = opr.ID_USUARIO ";
const std::string kCfop = "COALESCE(itm.CFOP, CAST(NULLIF(ONLYNUMBER(nat.CFOPD), '') AS INTEGER))";
const std::string kTipoDescricao =
    "DECODE(doc.TP_DOCUMENTO, 1, 'NFe', 2, 'NFCe', 3, 'NF de terceiros', 4, 'CTe')";
const std::string kMovimento = "COALESCE(CAST(doc.ENTRADA AS DATE), CAST(opr.DATAHORA AS DATE))" + kPeriodo;

// Every tenth operation gets a second, later document in another situation, so that the
// operation's latest document decides the movement reports' rows: an NFC-e after an NFC-e
// (the higher key), an NFC-e after an NF-e (the higher kind), a purchase after a purchase.
std::vector<std::string> SegundosDocumentos() {
    const std::string situacao = "100 + MOD(ID_OPERACAO + 1, 3)";
    return {"INSERT INTO NFCE (ID_NFCE, ID_OPERACAO, NUMERO, SERIE, DATAHORA, ID_STATUSNFCE, MOTIVO) "
            "SELECT 500000 + ID_OPERACAO, ID_OPERACAO, 500000 + ID_OPERACAO, 2, DATAHORA, " + situacao +
                ", 'segundo documento' FROM OPERACAO WHERE MOD(ID_OPERACAO, 10) = 0 AND ID_OPERACAO < 200000",
            "INSERT INTO DOCUMENTO_FISCAL (ID_DOCUMENTO, TP_DOCUMENTO, ID_OPERACAO, ID_EMITENTE, NUMERO, SERIE, "
            "DATAHORA, DATAHORA_ENTRADA, ID_RETORNO, RETORNO) "
            "SELECT 500000 + ID_OPERACAO, 3, ID_OPERACAO, 1, 500000 + ID_OPERACAO, 2, DATAHORA, DATAHORA, " +
                situacao +
                ", 'segundo documento' FROM OPERACAO WHERE MOD(ID_OPERACAO, 10) = 0 AND ID_OPERACAO > 200000"};
}

struct Consulta {
    int relatorio;
    std::string piso;
};

std::vector<Consulta> Consultas() {
    return {
        {2, Faturamento({"NFCE", "ID_NFCE", "NUMERO", "SERIE", "CHAVE", "ID_STATUSNFCE", "MOTIVO", "PROTOCOLO",
                         "opr.ID_EMITENTE", "NULL", "CAST(d.DATAHORA AS DATE)" + kPeriodo, "RETORNO, d.NUMERO"})},
        {3, Faturamento({"NFE", "ID_NFE", "NF_NUMERO", "NF_SERIE", "NF_CHAVE", "NF_STATUS", "NF_MOTIVO",
                         "NF_PROTOCOLO", "opr.ID_EMITENTE", "NULL", "CAST(d.DATAHORA AS DATE)" + kPeriodo,
                         "RETORNO, d.NF_NUMERO"})},
        {4, Faturamento({"DOCUMENTO_FISCAL", "ID_DOCUMENTO", "NUMERO", "SERIE", "CHAVE", "ID_RETORNO", "RETORNO",
                         "PROTOCOLO", "d.ID_EMITENTE", "d.DATAHORA_ENTRADA",
                         "d.TP_DOCUMENTO = 3 AND CAST(d.DATAHORA_ENTRADA AS DATE)" + kPeriodo, "ENTRADA_DT"})},
        {21, "SELECT opr.ID_NATUREZA, nat.DESCRICAO, itm.ID_PRODUTO, IIF(itm.ID_PRODUTO IS NULL, tmp.PRODUTO, "
             "prd.XPROD), COALESCE(prd.UN, tmp.UN), SUM(IIF(nat.ESTOQUE = 1, itm.QUANTIDADE, 0)), "
             "SUM(COALESCE(itm.VL_TOTALITEM, 0)) " +
                 kItensComDocumento + "WHERE CAST(opr.DATAHORA AS DATE)" + kPeriodo + "AND doc.SITUACAO IN (2,100,150) GROUP BY 1,2,3,4,5 ORDER BY 2,1,4,3"},
        {36, "SELECT CAST(opr.DATAHORA AS DATE), opr.ID_NATUREZA, " + kCfop +
                 " AS NATUREZA_CFOP, nat.DESCRICAO, doc.NUMERO, "
                 "opr.ID_EMITENTE, emt.XNOME, opr.ID_PARTICIPANTE, COALESCE(par.XNOME, opp.NOME), "
                 "SUM(COALESCE(itm.VL_TOTALITEM, 0)), CAST(doc.ENTRADA AS DATE), " +
                 kTipoDescricao + " " + kItensComDocumento + "WHERE " + kMovimento +
                 "AND doc.SITUACAO IN (2,100,150) GROUP BY 1,2,3,4,5,6,7,8,9,11,12 ORDER BY 3"},
        {50, "SELECT opr.ID_OPERACAO, opr.NUMERO, CAST(opr.DATAHORA AS DATE), CAST(opr.DATAHORA AS TIME), "
             "CAST(doc.ENTRADA AS DATE), opr.ID_NATUREZA, nat.DESCRICAO AS NATUREZA_DESCRICAO, " +
                 kCfop + " AS NATUREZA_CFOP, nat.TP_OPERACAO, doc.ID_DOCUMENTO, doc.TP_DOCUMENTO, " + kTipoDescricao +
                 ", doc.NUMERO, doc.SERIE, doc.CHAVE, doc.SITUACAO, opr.ID_EMITENTE, emt.XNOME, opr.ID_PARTICIPANTE, COALESCE(par.XNOME, opp.NOME), par.CNPJCPF, "
                 "opr.ID_USUARIO, usr.XNOME, itm.ID_OPERITEM, itm.NR_ITEM, itm.ID_PRODUTO, "
                 "IIF(itm.ID_PRODUTO IS NULL, tmp.PRODUTO, prd.XPROD), COALESCE(prd.UN, tmp.UN), prd.ID_GRUPO, "
                 "grp.DESCRICAO, IIF(nat.ESTOQUE = 1, itm.QUANTIDADE, 0), itm.QUANTIDADE, itm.VL_UNITARIO, "
                 "itm.VL_PRODUTO, itm.VL_DESCONTO, itm.VL_TOTALITEM " +
                 kItensComDocumento + "WHERE " + kMovimento + "ORDER BY NATUREZA_DESCRICAO, NATUREZA_CFOP"},
    };
}

// A hand-written query prepared once; each run fetches every row in the statement's own
// message format, as the engine gives it.
class Piso {
public:
    Piso(const bare::Attachment& dados, const std::string& sql)
        : transacao_(bare::Begin(dados.get())), consulta_(bare::Prepare(dados.get(), transacao_, sql)),
          formato_(consulta_->getOutputMetadata(&status_)), linha_(formato_->getMessageLength(&status_)) {}
    ~Piso() {
        formato_->release();
        consulta_->free(&status_);
        transacao_->commit(&status_);
    }
    Piso(const Piso&) = delete;
    Piso& operator=(const Piso&) = delete;

    int Linhas() {
        auto* cursor = consulta_->openCursor(&status_, transacao_, nullptr, nullptr, formato_, 0);
        int linhas = 0;
        while (cursor->fetchNext(&status_, linha_.data()) == Firebird::IStatus::RESULT_OK) ++linhas;
        cursor->close(&status_);
        return linhas;
    }

private:
    bare::Status status_;
    Firebird::ITransaction* transacao_;
    Firebird::IStatement* consulta_;
    Firebird::IMessageMetadata* formato_;
    std::vector<unsigned char> linha_;
};

// One size: `documentos` of each kind; false when our rows and the floor's differ.
bool Mede(int documentos) {
    testsupport::TestInstallation instalacao;
    testsupport::Conexoes conexoes;
    auto& [fd, fdXml, dbx, dbxXml] = conexoes;
    for (const std::string& sql : fechamento::Cadastros()) conexoes.Executa(sql);
    for (int tipo : {2, 1, 3})
        conexoes.Executa(fechamento::Documentos(1 + (tipo - 1) * 100000, documentos, tipo, kItens));
    for (const std::string& sql : SegundosDocumentos()) conexoes.Executa(sql);

    const bare::Attachment dados(instalacao.Database("DADOS").string(), "SYSDBA", testsupport::kSenhaBanco);
    bench::Rounds todas;
    for (const auto& [relatorio, sql] : Consultas()) {
        Piso piso(dados, sql);
        int nossas = -1, dele = -1;
        const auto rodadas = bench::Alternate(
            kRodadas,
            [&] {
                TDataReport modulo;
                modulo.PreparaModulo(&fd, &fdXml, &dbx, &dbxXml);
                modulo.SetIdentificador(relatorio);
                fechamento::AjustaComoFechamento(modulo, relatorio, instalacao.Root().string() + "/");
                nossas = modulo.ExecutaConsulta(relatorio) ? modulo.cdsRelatorio01.RecordCount() : -1;
            },
            [&] { dele = piso.Linhas(); });
        if (nossas != dele) {
            std::fprintf(stderr, "report %d: %d rows through the report module, %d by the floor (see %s)\n", relatorio,
                         nossas, dele, instalacao.LogFile().c_str());
            return false;
        }
        bench::PrintTimes(std::to_string(documentos) + " documents of each kind, report " + std::to_string(relatorio) +
                              " (" + std::to_string(nossas) + " rows)",
                          rodadas, 1, "ms");
        for (std::size_t i = 0; i < rodadas.ours.size(); ++i) {
            if (todas.ours.size() <= i) todas.ours.push_back(0), todas.floor.push_back(0);
            todas.ours[i] += rodadas.ours[i];
            todas.floor[i] += rodadas.floor[i];
        }
    }
    bench::PrintTimes(std::to_string(documentos) + " documents of each kind, the six queries", todas, 1, "s");
    return true;
}

} // namespace

int main() {
    try {
        for (const int documentos : kTamanhos)
            if (!Mede(documentos)) return 1;
    } catch (const Firebird::FbException& falha) {
        std::fprintf(stderr, "floor failed: %s\n", bare::Describe(falha).c_str());
        return 1;
    }
    return 0;
}
