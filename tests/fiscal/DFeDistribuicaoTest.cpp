// The daily download of the documents addressed to the company, against the faked
// distribution service over TLS with the company's certificate.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "DFeFixture.h"
#include "UmaskDoEscopo.h"
#include "fiscal/DistribuicaoDFe.h"
#include "platform/Base64.h"
#include "platform/FileIO.h"

namespace {

namespace fs = std::filesystem;
using dfe::Chave;
using dfe::Item;
using dfe::NSU;
using dfe::Pagina;

// The tests read back the issuer CNPJ, series and number passed to Chave. Key A gives NF_SERIE "1"
// and NF_NUMERO 1234, so these arguments must stay in step with the expected manifest fields
// below.
const std::string kChaveA = Chave("11222333000181", 1, 1234);
const std::string kChaveB = Chave("44555666000172", 2, 4321);

// Adds to DFeFixture the row counters and log readers that the tests below use to check what a
// download run stored or left untouched.
class DFeDistribuicao : public DFeFixture {
protected:
    // Row counts of the manifest, event and query tables. After a failed run they show that
    // nothing was stored.
    int Manifestos() { return Conta("SELECT COUNT(*) FROM NFCOMPRA_MANIFESTO"); }
    int Eventos() { return Conta("SELECT COUNT(*) FROM NFCOMPRA_MANIFESTO_EVENTO"); }
    int Consultas() { return Conta("SELECT COUNT(*) FROM DFE_CONSULTA"); }
    // Reads the whole LogDFe.txt from the Log folder under the exec folder, capped at 64 MiB. It
    // returns an empty string when the file does not exist, so a run that wrote no record reads as
    // empty.
    std::string LogDFe() const {
        const fs::path arquivo = install.ExecFolder() / "Log" / "LogDFe.txt";
        return fs::exists(arquivo) ? platform::ReadWholeFile(arquivo.string(), 64 * 1024 * 1024) : std::string();
    }
    // Counts matches that may overlap, because each search resumes one character past the last
    // match: "aa" occurs twice in "aaa".
    static int Ocorrencias(const std::string& texto, const std::string& trecho) {
        int total = 0;
        for (auto at = texto.find(trecho); at != std::string::npos; at = texto.find(trecho, at + 1)) ++total;
        return total;
    }
};

TEST_F(DFeDistribuicao, TwoPagesUpToTheLargestNSUAreStoredAndTheNSURecorded) {
    // Each Pagina gives the last NSU the answer reports, then the largest NSU. Page one (102 <
    // 104) leaves more to fetch, so a second query starts from 102. Page two (104 = 104) ends the
    // run.
    servico.Responde({
        Pagina(102, 104, {Item(101, "resNFe_v1.01.xsd", dfe::ResNFe(kChaveA)),
                          Item(102, "resEvento_v1.01.xsd", dfe::ResEvento(kChaveA))}),
        Pagina(104, 104, {Item(103, "procNFe_v4.00.xsd", dfe::ProcNFe(kChaveB)),
                          Item(104, "procEventoNFe_v1.00.xsd", dfe::ProcEventoNFe(kChaveB))}),
    });
    // Marks the log before the run, so the line checks and LogNovo on failure concern this run
    // only.
    MarcaLog();
    EXPECT_TRUE(Baixa()) << LogNovo();

    // The service was asked from the recorded NSU, then from the one it answered.
    const auto pedidos = servico.Pedidos();
    // Asserted rather than expected, because the loop and the NSU list below both depend on there
    // being exactly two requests.
    ASSERT_EQ(pedidos.size(), 2u);
    // NSU() renders the number zero-padded to fifteen digits, e.g. NSU(105) is "000000000000105",
    // as the kept file names further down show. Requests are compared as those strings.
    EXPECT_EQ(NSUsPedidos(), (std::vector<std::string>{NSU(100), NSU(102)}));
    // Every request of the run must carry the same distNSU parameters, the company's CNPJ and the
    // certificate's subject. The cUFAutor of 52 reappears as CUF in the query rows.
    for (const auto& pedido : pedidos) {
        EXPECT_EQ(pedido.erro, "");
        EXPECT_EQ(pedido.tipo, "distNSU");
        EXPECT_EQ(pedido.tpAmb, 1);
        EXPECT_EQ(pedido.cUFAutor, "52");
        EXPECT_EQ(pedido.CNPJ, dfe::kCNPJEmpresa);
        EXPECT_EQ(pedido.certificado, std::string("LOJA EXEMPLO LTDA:") + dfe::kCNPJEmpresa);
    }

    // After the last page, the recorded NSU is the page's largest, 104. It is also kept in
    // CONFIG_PARAMETRO under NFTMaximoNSU.
    EXPECT_EQ(UltimoNSURegistrado(), NSU(104));
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM CONFIG_PARAMETRO WHERE PARAMETRO = 'NFTMaximoNSU' AND VALOR = '" + NSU(104) +
                    "'"),
              1);
    // One DFE_CONSULTA row per query, both with status 138 and largest NSU 104. Their last NSUs
    // are 102 and 104, so the IN clause matches two rows.
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM DFE_CONSULTA WHERE TIPO = 0 AND ID_EMITENTE = 1 AND CUF = 52 AND CNPJ = '" +
                    std::string(dfe::kCNPJEmpresa) + "' AND RETORNO_COD = 138 AND NSU_MAXIMO = 104 AND "
                    "NSU_ULTIMO IN (102, 104)"),
              2);

    // The summary and the full NF-e, whose fields come from the document itself.
    auto a = Abre("SELECT * FROM NFCOMPRA_MANIFESTO WHERE NF_CHAVE = '" + kChaveA + "'");
    // Asserted so that FieldByName is never read from an empty result.
    ASSERT_FALSE(a->IsEmpty());
    EXPECT_EQ(a->FieldByName("ID_EMITENTE").AsInteger(), 1);
    EXPECT_EQ(a->FieldByName("NF_SERIE").AsString(), "1");
    EXPECT_EQ(a->FieldByName("NF_NUMERO").AsInteger(), 1234);
    EXPECT_EQ(a->FieldByName("NF_TIPO").AsInteger(), 1);
    EXPECT_EQ(a->FieldByName("NF_NSU").AsString(), NSU(101));
    EXPECT_EQ(a->FieldByName("EMIT_NOME").AsString(), "FORNECEDOR A LTDA");
    EXPECT_EQ(a->FieldByName("EMIT_CNPJ").AsString(), "11222333000181");
    EXPECT_EQ(a->FieldByName("EMIT_IEST").AsString(), "101234567");
    // Issue date and issue time are kept in separate columns, so each is checked through its own
    // format.
    EXPECT_EQ(platform::FormatDateTime("dd/MM/yyyy", a->FieldByName("DT_EMISSAO").AsDateTime()), "10/03/2024");
    EXPECT_EQ(platform::FormatDateTime("hh:mm:ss", a->FieldByName("HR_EMISSAO").AsDateTime()), "14:25:00");
    EXPECT_DOUBLE_EQ(a->FieldByName("VL_TOTAL").AsFloat(), 1530.75);
    EXPECT_EQ(a->FieldByName("TP_SITUACAO").AsString(), "1");
    EXPECT_EQ(platform::FormatDateTime("dd/MM/yyyy hh:mm:ss", a->FieldByName("DH_INCLUSAO").AsDateTime()),
              "10/03/2024 14:26:01");
    // A summary carries no full document, so its XML flag stays 0. The full NF-e below has 1 and
    // an archived copy.
    EXPECT_EQ(a->FieldByName("XML").AsInteger(), 0);

    auto b = Abre("SELECT * FROM NFCOMPRA_MANIFESTO WHERE NF_CHAVE = '" + kChaveB + "'");
    ASSERT_FALSE(b->IsEmpty());
    EXPECT_EQ(b->FieldByName("NF_SERIE").AsString(), "2");
    EXPECT_EQ(b->FieldByName("NF_NUMERO").AsInteger(), 4321);
    EXPECT_EQ(b->FieldByName("EMIT_NOME").AsString(), "FORNECEDOR B S/A");
    EXPECT_EQ(b->FieldByName("EMIT_CNPJ").AsString(), "44555666000172");
    EXPECT_DOUBLE_EQ(b->FieldByName("VL_TOTAL").AsFloat(), 99.90);
    EXPECT_EQ(b->FieldByName("TP_SITUACAO").AsString(), "1");
    EXPECT_EQ(b->FieldByName("XML").AsInteger(), 1);
    // Archived byte for byte, and saved in the component's download folder.
    EXPECT_EQ(Arquivado(kChaveB), dfe::ProcNFe(kChaveB));
    // The full NF-e is also written as <key>-nfe.xml under the company name, Terceiros and a
    // year/month/day folder taken from the document.
    EXPECT_TRUE(fs::exists(Documentos() + "LOJA EXEMPLO LTDA/Terceiros/2024/03/12/" + kChaveB + "-nfe.xml"));

    // The events, the full one linked to its manifest row.
    auto cancelamento = Abre("SELECT * FROM NFCOMPRA_MANIFESTO_EVENTO WHERE NF_CHAVE = '" + kChaveA + "'");
    ASSERT_FALSE(cancelamento->IsEmpty());
    // The summary event becomes a cancellation row: type 110111, body 91, sequence 1. Its original
    // text is kept in EVENTO_XML, and it is tied to key A's manifest row.
    EXPECT_EQ(cancelamento->FieldByName("TP_EVENTO").AsString(), "110111");
    EXPECT_EQ(cancelamento->FieldByName("CD_ORGAO").AsString(), "91");
    EXPECT_EQ(cancelamento->FieldByName("DS_EVENTO").AsString(), "Cancelamento");
    EXPECT_EQ(cancelamento->FieldByName("NR_SEQUENCIA").AsInteger(), 1);
    EXPECT_EQ(cancelamento->FieldByName("EVENTO_PROTOCOLO").AsString(), "135240000000009");
    EXPECT_EQ(cancelamento->FieldByName("EVENTO_XML").AsString(), dfe::ResEvento(kChaveA));
    EXPECT_EQ(cancelamento->FieldByName("ID_NFCMANIFESTO").AsInteger(),
              a->FieldByName("ID_NFCMANIFESTO").AsInteger());
    auto correcao = Abre("SELECT * FROM NFCOMPRA_MANIFESTO_EVENTO WHERE NF_CHAVE = '" + kChaveB + "'");
    ASSERT_FALSE(correcao->IsEmpty());
    // The full event is a correction with sequence 2. Its registration time comes from the
    // document, and it is linked to key B's manifest row.
    EXPECT_EQ(correcao->FieldByName("TP_EVENTO").AsString(), "110110");
    EXPECT_EQ(correcao->FieldByName("NR_SEQUENCIA").AsInteger(), 2);
    EXPECT_EQ(correcao->FieldByName("CNPJCPF").AsString(), "44555666000172");
    EXPECT_EQ(correcao->FieldByName("DS_EVENTO").AsString(), "Carta de Correcao");
    EXPECT_EQ(platform::FormatDateTime("dd/MM/yyyy hh:mm:ss", correcao->FieldByName("DH_REGISTRO").AsDateTime()),
              "13/03/2024 09:15:04");
    EXPECT_EQ(correcao->FieldByName("ID_NFCMANIFESTO").AsInteger(), b->FieldByName("ID_NFCMANIFESTO").AsInteger());

    // Schema file names map to schema tags, e.g. "resNFe_v1.01.xsd" becomes schresNFe. Items are
    // logged from 0 ("-Item = 0") while records count from 1.
    EsperaLinhas({"ComandoDFeDistribuicaoConsulta:", "-Tipo consulta = tdidfeConsulta;", "-Prepara: Verificação;",
                  "-Verifica: Último NSU registrado;", "-NSU registrado = " + NSU(100) + ";",
                  "-NSU à consultar = " + NSU(100) + ";", "-Verifica: Máximo de consultas permitidas;",
                  "-Verifica: Dados do emitente;", "-Verifica: Conexão de internet;", "-Verifica: Web service;",
                  "-Prepara: Consulta da distribuição de DFe;", "-Consulta nº 1;", "-NSU = " + NSU(100) + ";",
                  "-Executa: Consulta da distribuição de DFe;", "-Verifica: Retorno da consulta;", "-Consulta = 1;",
                  "-FStatus = 138;", "-FMotivo = Documento(s) localizado(s);", "-FUltimoNSU = " + NSU(102) + ";",
                  "-FMaximoNSU = " + NSU(104) + ";", "-Verifica: Documento(s) retornado(s) pela consulta;",
                  "-Resultado = 2 registro(s) encontrado(s);", "-Registro nº 1;", "-Schema = schresNFe;",
                  "-Executa: Registro do item;", "DFeDistribuicaoRegistraResumoNFe:", "-Item = 0;",
                  "DFeDistribuicaoRegistraResumoNFe;", "-Grava: Log XML;", "-Registro nº 2;",
                  "-Schema = schresEvento;", "DFeDistribuicaoRegistraResumoEventoNFe:", "-Item = 1;",
                  "-Registra: Retorno da consulta;", "-Verifica: Status de retorno da consulta;",
                  "-Verifica: Consulta necessária;", "-Consulta nº 2;", "-Schema = schprocNFe;",
                  "DFeDistribuicaoRegistraProcessoNFe:", "ArquivaXML:", "DFeDistribuicaoRegistraProcessoNFe;",
                  "-Schema = schprocEventoNFe;", "DataOperacao.DFeDistribuicaoRegistraProcessoEventoNFe:",
                  "DataOperacao.DFeDistribuicaoRegistraProcessoEventoNFe;", "-Verifica: Máximo de consultas;",
                  "=\"ComandoDFeDistribuicaoConsulta\" executado com sucesso;"});
    SemSenhaNoLog();
}

TEST_F(DFeDistribuicao, OnePageWithEveryKindOfItemAndARecordOfEachInLogDFe) {
    // Item compresses and encodes whatever XML it is given, so even "" yields content. Clearing
    // conteudo afterwards sends a docZip with no text at all.
    fakes::DocumentoDFe vazio = Item(105, "resNFe_v1.01.xsd", "");
    vazio.conteudo = "";
    servico.Responde({Pagina(106, 106,
                             {Item(101, "resNFe_v1.01.xsd", dfe::ResNFe(kChaveA)),
                              Item(102, "resEvento_v1.01.xsd", dfe::ResEvento(kChaveA)),
                              Item(103, "procNFe_v4.00.xsd", dfe::ProcNFe(kChaveB)),
                              Item(104, "procEventoNFe_v1.00.xsd", dfe::ProcEventoNFe(kChaveB)), vazio,
                              Item(106, "resCTe_v1.00.xsd", "<resCTe><chCTe>1</chCTe></resCTe>")})});
    MarcaLog();
    // The empty item brought no document: it is kept as it came, and the run says so.
    EXPECT_FALSE(Baixa()) << LogNovo();
    EXPECT_EQ(Manifestos(), 2);
    EXPECT_EQ(Eventos(), 2);
    // The CT-e summary at 106 is logged and counted in the NSU, but it adds no manifest or event
    // row.
    EXPECT_EQ(UltimoNSURegistrado(), NSU(106));
    EsperaLinhas({"-Registro nº 5;", "-Schema = schresNFe;", "-Executa: Registro do item;",
                  "=Erro: Item de NSU " + NSU(105) + " ilegível: Conteúdo compactado vazio;",
                  "=Item não gravado, guardado como recebido = ", "-Grava: Log XML;", "-Registro nº 6;",
                  "-Schema = schresCTe;", "-Executa: Registro do item;", "-Grava: Log XML;",
                  "-Verifica: Máximo de consultas;", "=1 item(ns) recebido(s) e não gravado(s)"});

    // Five records: the empty item has none. Each one as its lines say, CR LF, and a
    // blank line and one more line break after the XML.
    const std::string log = LogDFe();
    // Records for NSUs 101 to 104 and 106. The empty item at 105 writes none, as the last check
    // confirms.
    EXPECT_EQ(Ocorrencias(log, "\r\nXML: "), 5);
    // A record is the schema name without prefix, the NSU, then four key and id fields (blank
    // where they do not apply), the XML, and three CR LF pairs. Changing the writer's layout
    // breaks these exact searches.
    EXPECT_NE(log.find("resNFe\r\nNSU: " + NSU(101) + "\r\nresDFe.chDFe: " + kChaveA +
                       "\r\nresEvento.chDFe: \r\nprocEvento.Id: \r\nprocEvento.chDFe: \r\nXML: " +
                       dfe::ResNFe(kChaveA) + "\r\n\r\n\r\n"),
              std::string::npos)
        << log;
    // The event Id is "ID", the event type, the key and a two-digit sequence, e.g. ID110110<key
    // B>02 for sequence 2.
    EXPECT_NE(log.find("procEventoNFe\r\nNSU: " + NSU(104) + "\r\nresDFe.chDFe: \r\nresEvento.chDFe: " + kChaveB +
                       "\r\nprocEvento.Id: ID110110" + kChaveB + "02\r\nprocEvento.chDFe: " + kChaveB + "\r\nXML: "),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("resCTe\r\nNSU: " + NSU(106)), std::string::npos) << log;
    EXPECT_EQ(log.find("NSU: " + NSU(105)), std::string::npos) << log;
}

TEST_F(DFeDistribuicao, EveryFolderARunMakesIsTheOwnersAndTheGroupsWhateverTheUmask) {
    // Lists every directory under the install root. Comparing the list before and after the run
    // gives exactly the folders the run created.
    const auto pastas = [this] {
        std::set<fs::path> todas;
        for (const auto& entrada : fs::recursive_directory_iterator(install.Root()))
            if (entrada.is_directory()) todas.insert(entrada.path());
        return todas;
    };
    // Removing Arquivos forces the run to create DFeNaoGravados itself, so its permissions are
    // among those checked.
    fs::remove_all(install.ExecFolder() / "Arquivos");
    const std::set<fs::path> antes = pastas();
    fakes::DocumentoDFe vazio = Item(103, "resNFe_v1.01.xsd", "");
    vazio.conteudo = "";
    servico.Responde({Pagina(103, 103, {Item(101, "procNFe_v4.00.xsd", dfe::ProcNFe(kChaveB)),
                                        Item(102, "resNFe_v1.01.xsd", dfe::ResNFe(kChaveA)), vazio})});
    // UmaskDoEscopo(0) is held for the run, so the modes checked below cannot come from a
    // restrictive umask.
    const testsupport::UmaskDoEscopo umask(0);
    MarcaLog();
    EXPECT_FALSE(Baixa()) << LogNovo();  // the empty item is kept as it came

    std::set<fs::path> feitas;
    for (const fs::path& pasta : pastas())
        if (!antes.count(pasta)) feitas.insert(pasta);
    EXPECT_TRUE(feitas.count(install.ExecFolder() / "Arquivos" / "DFeNaoGravados")) << LogNovo();
    EXPECT_GE(feitas.size(), 3u);  // also the downloaded NF-e's dated folders
    // The mode must be exactly 0750 (owner rwx, group r-x, others nothing) on every new folder,
    // not merely at most that.
    for (const fs::path& pasta : feitas)
        EXPECT_EQ(fs::status(pasta).permissions(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec)
            << pasta;
}

TEST_F(DFeDistribuicao, NothingFoundIsSuccessAndTheServiceIsLeftAloneForAnHour) {
    // Both forms of certificate file the suite's users export sign in.
    for (const auto forma : {fakes::PfxForm::Modern, fakes::PfxForm::LegacyRc2}) {
        Certificado(forma, dfe::kSenhaCertificado);
        // Nada(130) answers status 137 with NSU 130. The run succeeds and records 130 even though
        // no document came.
        servico.Responde({dfe::Nada(130)});
        MarcaLog();
        EXPECT_TRUE(Baixa()) << LogNovo();
        EsperaLinhas({"-FStatus = 137;", "-Registra: Retorno da consulta;", "-Verifica: Status de retorno da consulta;",
                      "-Retorno = 137 - Nenhum documento localizado;",
                      "=\"ComandoDFeDistribuicaoConsulta\" executado com sucesso;"});
        EXPECT_EQ(UltimoNSURegistrado(), NSU(130));
        EXPECT_EQ(servico.Pedidos().back().certificado, std::string("LOJA EXEMPLO LTDA:") + dfe::kCNPJEmpresa);

        // Asked again within the hour, the service would answer 656: no query.
        const auto pedidos = servico.Pedidos().size();
        MarcaLog();
        EXPECT_TRUE(Baixa());
        EXPECT_EQ(servico.Pedidos().size(), pedidos);
        EsperaLinhas({"-Verifica: Intervalo desde a última consulta;",
                      "-Última consulta sem documentos novos há menos de uma hora",
                      "=\"ComandoDFeDistribuicaoConsulta\" executado com sucesso;"});
        // Moves past the rest interval, so the next certificate form gets a real query.
        PassaUmaHora();
    }
    // One 137 row per certificate form. The runs skipped within the hour add no row.
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM DFE_CONSULTA WHERE RETORNO_COD = 137 AND NSU_ULTIMO = 130"), 2);

    // A page that reached the largest NSU rests the service as well; one that did not,
    // does not.
    servico.Responde({Pagina(140, 140, {Item(140, "resNFe_v1.01.xsd", dfe::ResNFe(kChaveA))})});
    // The page reached its largest NSU (140 = 140), so the following run skips the query just as
    // after a 137.
    EXPECT_TRUE(Baixa());
    const auto pedidos = servico.Pedidos().size();
    EXPECT_TRUE(Baixa());
    EXPECT_EQ(servico.Pedidos().size(), pedidos);
    PassaUmaHora();
    // With a limit of "2" the run makes one query. 150 < 160 leaves documents to fetch, so it
    // fails. The next run is not rested, queries again and ends at 160 = 160, for two requests in
    // total.
    MaxConsultas("2");
    servico.Responde({Pagina(150, 160, {Item(150, "resNFe_v1.01.xsd", dfe::ResNFe(kChaveB))})});
    EXPECT_FALSE(Baixa());
    servico.Responde({Pagina(160, 160)});
    EXPECT_TRUE(Baixa());
    EXPECT_EQ(servico.Pedidos().size(), pedidos + 2);
    SemSenhaNoLog();
}

TEST_F(DFeDistribuicao, AQueryWithoutAnswerFailsAndStoresNothing) {
    // One failure case: a name for messages, the arrangement that causes it, and the log lines it
    // must produce.
    struct Caso {
        const char* nome;
        std::function<void()> arranjo;
        std::vector<std::string> linhas;
    };
    const Caso casos[] = {
        {"no certificate", [this] { Executa({"DELETE FROM CONFIG_CERTIFICADO"}); },
         {"=Erro: Certificado digital não configurado;",
          "-Não foi possível executar o procedimento de consulta de documento(s) destinado(s);"}},
        {"wrong password", [this] { Certificado(fakes::PfxForm::LegacyRc2, "Errada#991"); },
         {"=Erro: Senha do certificado digital incorreta;",
          "-Não foi possível executar o procedimento de consulta de documento(s) destinado(s);"}},
        {"refused connection", [this] { ServicoFora(); },
         {"=EDistribuicaoDFe: ", "-Consulta = 1;", "-FStatus = 0;", "-FUltimoNSU = ;"}},
        {"time-out",
         [this] {
             // A 700 ms limit against a page delayed 5000 ms. The message names the 700 ms of
             // silence.
             Parametro("NFeWebServTimeOut", "700");
             fakes::PaginaDFe lenta = Pagina(110, 110);
             lenta.atrasoMs = 5000;
             servico.Responde({lenta});
         },
         {"=EDistribuicaoDFe: Operation timed out: no data sent or received for 700 milliseconds;",
          "-FStatus = 0;"}},
        {"trickle",
         [this] {
             // The trickle is never silent for the 100 ms limit, so it must be cut by a
             // whole-answer deadline. That is why the expected message is "timed out after" rather
             // than the silence message.
             Parametro("NFeWebServTimeOut", "100");
             fakes::DocumentoDFe item = Item(101, "resNFe_v1.01.xsd", "");
             item.conteudo = std::string(2000, 'A');
             fakes::PaginaDFe gotejada = Pagina(110, 110, {item});
             gotejada.gotejamentoMs = 5;  // never silent for 100 ms, 12 s for the whole answer
             servico.Responde({gotejada});
         },
         {"=EDistribuicaoDFe: Operation timed out after ", "-FStatus = 0;"}},
        {"service error", [this] {
             fakes::PaginaDFe erro = Pagina(110, 110);
             // An HTTP 500 with an otherwise normal page must fail with the status in the message.
             erro.httpStatus = 500;
             servico.Responde({erro});
         },
         {"=EDistribuicaoDFe: Resposta HTTP 500 Internal Server Error do serviço de distribuição;"}},
        {"answer too large", [this] {
             fakes::DocumentoDFe enorme = Item(101, "resNFe_v1.01.xsd", "");
             // 11 MiB of content pushes the answer past the 10485760-byte (10 MiB) limit that the
             // log line quotes.
             enorme.conteudo = std::string(11 * 1024 * 1024, 'A');
             servico.Responde({Pagina(101, 101, {enorme})});
         },
         {"=EDistribuicaoDFe: Resposta maior que o limite de 10485760 bytes;"}},
    };
    // Every case must fail without the success line. It must leave the recorded NSU at 100, with
    // no query row and no manifest stored.
    for (const auto& caso : casos) {
        caso.arranjo();
        MarcaLog();
        EXPECT_FALSE(Baixa()) << caso.nome;
        EsperaLinhas(caso.linhas);
        EXPECT_EQ(LogNovo().find("\"ComandoDFeDistribuicaoConsulta\" executado com sucesso"), std::string::npos)
            << caso.nome;
        EXPECT_EQ(UltimoNSURegistrado(), NSU(100)) << caso.nome;
        EXPECT_EQ(Consultas(), 0) << caso.nome;
        EXPECT_EQ(Manifestos(), 0) << caso.nome;
        // Reset for the next case.
        GravaParametroIni("DFE", "UrlDistribuicaoProducao", servico.Url());
        Parametro("NFeWebServTimeOut", "20000");
        Certificado(fakes::PfxForm::Modern, dfe::kSenhaCertificado);
        servico.Responde(std::vector<fakes::PaginaDFe>{});
    }
    SemSenhaNoLog();
    // The wrong password given to the certificate must not appear in the installation's log
    // either.
    EXPECT_EQ(install.LogText().find("Errada#991"), std::string::npos);
}

TEST_F(DFeDistribuicao, TheQueriesOfARunAreLimitedByMaxConsultas) {
    // One limit case: the MaxConsultas value, the queued pages, the expected result, the number of
    // requests, the NSU recorded and a line the log must contain.
    struct Caso {
        const char* maxConsultas;
        std::vector<fakes::PaginaDFe> paginas;
        bool resultado;
        std::size_t pedidos;
        long long nsu;
        const char* linha;
    };
    // A limit of "3" with three pages short of 150 makes two queries, records 120 and fails.
    // Limits of "0", "1" and NULL allow one query. They succeed only when that page already
    // reached its largest NSU.
    const Caso casos[] = {
        // Three allowed, plus one: two queries, more to fetch.
        {"3",
         {Pagina(110, 150), Pagina(120, 150), Pagina(130, 150)},
         false,
         2,
         120,
         "-Número máximo de consultas atingido;"},
        // The second query reached the largest NSU: nothing more is needed.
        {"3", {Pagina(110, 120), Pagina(120, 120)}, true, 2, 120, "executado com sucesso;"},
        // 0, 1 or none: one query.
        {"0", {Pagina(110, 150), Pagina(120, 150)}, false, 1, 110, "-Número máximo de consultas atingido;"},
        {"1", {Pagina(110, 150)}, false, 1, 110, "-Número máximo de consultas atingido;"},
        {"NULL", {Pagina(110, 150)}, false, 1, 110, "-Número máximo de consultas atingido;"},
        {"1", {Pagina(110, 110)}, true, 1, 110, "executado com sucesso;"},
        {"NULL", {Pagina(110, 110)}, true, 1, 110, "executado com sucesso;"},
    };
    for (const auto& caso : casos) {
        // Each case starts from NSU 100 with no query rows. Otherwise an earlier case's answer
        // could rest the service and skip the query.
        UltimoNSU(100);
        MaxConsultas(caso.maxConsultas);
        Executa({"DELETE FROM DFE_CONSULTA"});
        servico.Responde(caso.paginas);
        const auto antes = servico.Pedidos().size();
        MarcaLog();
        EXPECT_EQ(Baixa(), caso.resultado) << caso.maxConsultas << " " << caso.paginas.size();
        // Pedidos accumulates across cases, so only the difference counts for this case.
        EXPECT_EQ(servico.Pedidos().size() - antes, caso.pedidos) << caso.maxConsultas;
        EXPECT_EQ(UltimoNSURegistrado(), NSU(caso.nsu)) << caso.maxConsultas;
        EXPECT_NE(LogNovo().find(caso.linha), std::string::npos) << caso.maxConsultas << "\n" << LogNovo();
    }
}

TEST_F(DFeDistribuicao, AServiceThatDoesNotMoveTheNSUOnIsNotAskedAgainAndAgain) {
    // Every request gets the same page 110/150. The second query, from 110, returns 110 again, and
    // the run must stop there instead of looping.
    servico.Responde([](const fakes::PedidoDFe&) { return Pagina(110, 150); });
    MarcaLog();
    EXPECT_FALSE(Baixa());
    EXPECT_EQ(NSUsPedidos(), (std::vector<std::string>{NSU(100), NSU(110)}));
    EsperaLinhas({"=O serviço respondeu sem avançar o NSU (" + NSU(110) + ");"});
    EXPECT_EQ(UltimoNSURegistrado(), NSU(110));
}

TEST_F(DFeDistribuicao, ARefusalIsRecordedAndFails) {
    // A refusal with status 656, last NSU 100 and largest 0. It is recorded as a query row, but
    // the NSU stays at 100.
    fakes::PaginaDFe recusa = Pagina(100, 0);
    recusa.cStat = 656;
    recusa.xMotivo = "Rejeicao: Consumo Indevido";
    servico.Responde({recusa});
    MarcaLog();
    EXPECT_FALSE(Baixa());
    EsperaLinhas({"-Falha ao realizar a consulta = 656 - Rejeicao: Consumo Indevido;"});
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM DFE_CONSULTA WHERE RETORNO_COD = 656"), 1);
    EXPECT_EQ(UltimoNSURegistrado(), NSU(100));
}

TEST_F(DFeDistribuicao, AfterARefusalForExcessiveUseTheServiceIsLeftAloneForAnHour) {
    // Every retry of the day would ask from NSU 0, the very query that earned the refusal.
    Parametro("DFeUltimoNSUzeradoDia", "1");
    fakes::PaginaDFe recusa = Pagina(0, 0);
    recusa.cStat = 656;
    recusa.xMotivo = "Rejeicao: Consumo Indevido";
    servico.Responde({recusa});
    EXPECT_FALSE(Baixa());
    // Both retries within the hour fail without a request or a new query row, so Pedidos stays 1
    // and Consultas 1.
    for (int tentativa = 0; tentativa < 2; ++tentativa) {
        MarcaLog();
        EXPECT_FALSE(Baixa());
        EsperaLinhas({"-Verifica: Intervalo desde a última consulta;",
                      "=Última consulta recusada por consumo indevido (656) há menos de uma hora: nenhuma consulta "
                      "agora;",
                      "--"});
        EXPECT_EQ(servico.Pedidos().size(), 1u);
    }
    EXPECT_EQ(Consultas(), 1);

    // Once the hour has passed, the service is asked again and a 137 answer gives success.
    PassaUmaHora();
    servico.Responde({dfe::Nada(130)});
    EXPECT_TRUE(Baixa());
    EXPECT_EQ(servico.Pedidos().size(), 2u);
}

TEST_F(DFeDistribuicao, AnAnswerTimeAheadOfTheClockRestsTheServiceNoLongerThanAnHourFromNow) {
    fakes::PaginaDFe recusa = Pagina(0, 0);
    recusa.cStat = 656;
    recusa.xMotivo = "Rejeicao: Consumo Indevido";
    // Runs once after a 137 answer and once after a 656 refusal. The first Baixa's result is not
    // checked; it only leaves a query row.
    for (const auto& resposta : {dfe::Nada(130), recusa}) {
        Executa({"DELETE FROM DFE_CONSULTA"});
        servico.Responde({resposta});
        Baixa();
        // The database's clock was set back a day since that answer.
        Executa({"UPDATE DFE_CONSULTA SET DATAHORA = DATEADD(1 DAY TO CURRENT_TIMESTAMP)"});
        const auto pedidos = servico.Pedidos().size();
        servico.Responde({dfe::Nada(130)});
        MarcaLog();
        EXPECT_TRUE(Baixa()) << resposta.cStat << "\n" << LogNovo();
        EXPECT_EQ(servico.Pedidos().size(), pedidos + 1) << resposta.cStat;
    }
}

TEST_F(DFeDistribuicao, AnArchiveFailingMidPageHoldsTheNSUAndARerunStoresThePageOnce) {
    // A database exception and a trigger on the XML table refuse any archive of key B. This makes
    // the full NF-e fail in the middle of the page.
    ExecutaXml("CREATE EXCEPTION E_ARQUIVO_RECUSADO 'Arquivo recusado pelo teste'");
    ExecutaXml("CREATE TRIGGER XML_RECUSA FOR XML ACTIVE BEFORE INSERT OR UPDATE POSITION 0 AS BEGIN "
               "IF (NEW.CHAVE = '" + kChaveB + "') THEN EXCEPTION E_ARQUIVO_RECUSADO; END");
    const fakes::PaginaDFe pagina =
        Pagina(104, 104, {Item(101, "resNFe_v1.01.xsd", dfe::ResNFe(kChaveA)),
                          Item(102, "procNFe_v4.00.xsd", dfe::ProcNFe(kChaveB)),
                          Item(103, "resEvento_v1.01.xsd", dfe::ResEvento(kChaveA)),
                          Item(104, "procEventoNFe_v1.00.xsd", dfe::ProcEventoNFe(kChaveB))});
    servico.Responde({pagina});
    MarcaLog();
    // The failure holds the NSU at 100, yet the answer's query row is kept. Both events are
    // stored, and B's manifest keeps XML flag 0.
    EXPECT_FALSE(Baixa());
    EsperaLinhas({"DFeDistribuicaoRegistraProcessoNFe:", "=Erro: ", "Arquivo recusado pelo teste",
                  "=Não foi possível arquivar o XML da chave " + kChaveB + ";", "DFeDistribuicaoRegistraProcessoNFe;",
                  "DataOperacao.DFeDistribuicaoRegistraProcessoEventoNFe:",
                  "=Documento(s) da consulta não gravado(s): o NSU registrado continua " + NSU(100) + ";"});
    EXPECT_EQ(UltimoNSURegistrado(), NSU(100));
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM DFE_CONSULTA WHERE NSU_ULTIMO = 104"), 1);  // the answer is recorded
    EXPECT_EQ(Eventos(), 2);
    // Reads B's XML flag, not a count: 0 while the archive is refused, 1 after the rerun.
    EXPECT_EQ(Conta("SELECT XML FROM NFCOMPRA_MANIFESTO WHERE NF_CHAVE = '" + kChaveB + "'"), 0);

    ExecutaXml("DROP TRIGGER XML_RECUSA");
    // The service asked for an hour of rest: the page waits for it, the run is no success.
    MarcaLog();
    // Within the hour the rerun makes no request, since Pedidos stays 1. It fails with a message
    // naming NSU 104 as still pending.
    EXPECT_FALSE(Baixa());
    EsperaLinhas(
        {"=Documento(s) até o NSU " + NSU(104) + " ainda não gravado(s): nova consulta depois do intervalo;"});
    EXPECT_EQ(servico.Pedidos().size(), 1u);

    PassaUmaHora();
    servico.Responde({pagina});
    MarcaLog();
    EXPECT_TRUE(Baixa()) << LogNovo();
    // After the hour the page is asked for again from the held NSU 100. Storing it again leaves
    // two manifests and two events, not duplicates, and archives B.
    EXPECT_EQ(NSUsPedidos(), (std::vector<std::string>{NSU(100), NSU(100)}));
    EXPECT_EQ(UltimoNSURegistrado(), NSU(104));
    EXPECT_EQ(Manifestos(), 2);
    EXPECT_EQ(Eventos(), 2);
    EXPECT_EQ(Conta("SELECT XML FROM NFCOMPRA_MANIFESTO WHERE NF_CHAVE = '" + kChaveB + "'"), 1);
    EXPECT_EQ(Arquivado(kChaveB), dfe::ProcNFe(kChaveB));
}

TEST_F(DFeDistribuicao, AfterTheFirstRunOfADayTheDownloadStartsAgainFromZeroButTheNSUNeverGoesBack) {
    platform::TDateTime agora = platform::EncodeDateTime(2024, 3, 15, 9, 0, 0, 0);
    // The clock closure captures agora by reference, so assigning agora below moves the code's
    // clock. SetClock({}) at the end restores it.
    platform::SetClock([&] { return agora; });
    Parametro("DFeUltimoNSUzeradoDia", "1");
    UltimoNSU(500);

    servico.Responde({dfe::Nada(500)});
    // The day's first run starts from the recorded 500.
    EXPECT_TRUE(Baixa());  // the day's first run goes on from the recorded NSU
    PassaUmaHora();

    agora = platform::EncodeDateTime(2024, 3, 15, 14, 0, 0, 0);
    // A later run the same day asks from 0. It stores the document at 200 but keeps the recorded
    // NSU at 500, because the 450 reached is lower.
    servico.Responde({Pagina(200, 450, {Item(200, "resNFe_v1.01.xsd", dfe::ResNFe(kChaveA))}), Pagina(450, 450)});
    MarcaLog();
    EXPECT_TRUE(Baixa()) << LogNovo();
    EsperaLinhas({"-NSU registrado = " + NSU(500) + ";", "-NSU à consultar = " + NSU(0) + ";",
                  "-NSU registrado mantido = " + NSU(500) + ";"});
    EXPECT_EQ(UltimoNSURegistrado(), NSU(500));
    EXPECT_EQ(Manifestos(), 1);
    PassaUmaHora();

    agora = platform::EncodeDateTime(2024, 3, 16, 8, 0, 0, 0);
    servico.Responde({dfe::Nada(520)});
    EXPECT_TRUE(Baixa());
    // The next day's first run asks from 500 again. This gives the request sequence 500, 0, 200,
    // 500, and the NSU moves on to 520.
    EXPECT_EQ(NSUsPedidos(), (std::vector<std::string>{NSU(500), NSU(0), NSU(200), NSU(500)}));
    EXPECT_EQ(UltimoNSURegistrado(), NSU(520));
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM SISTEMA_REGISTRO WHERE REGISTRO = 'ULTIMONSU20240315'"), 2);
    platform::SetClock({});
}

TEST_F(DFeDistribuicao, AnItemThatCannotBeStoredIsKeptAsItCameAndTheRunSaysSo) {
    std::string chaveRuim = kChaveA;
    chaveRuim[23] = 'A';  // in the series
    fakes::DocumentoDFe quebrado = Item(105, "resNFe_v1.01.xsd", "");
    quebrado.conteudo = "H4sIAAAA";  // gzip cut short
    // The cancellation of a purchase NF-e sent with a document type declaration.
    const std::string comDoctype = "<!DOCTYPE resEvento [<!ENTITY e \"x\">]>" + dfe::ResEvento(kChaveA);
    // Each refused item keeps its NSU, schema and XML, so the files kept for it can be compared
    // with what was sent. The reasons are a bad key in a summary and in an event, a 97-character
    // issuer name against a 96 limit, a five-digit event type, a document type declaration, and a
    // document over the size limit.
    const struct {
        long long nsu;
        std::string schema, xml;
    } recusados[] = {
        {101, "resNFe_v1.01.xsd", dfe::ResNFe(chaveRuim)},
        {102, "resEvento_v1.01.xsd", dfe::ResEvento(chaveRuim)},
        {103, "resNFe_v1.01.xsd", dfe::ResNFe(kChaveB, std::string(97, 'N'))},
        {104, "resEvento_v1.01.xsd", dfe::ResEvento(kChaveB, "11011")},
        {106, "resEvento_v1.01.xsd", comDoctype},
        {107, "procNFe_v4.00.xsd", std::string(11 * 1024 * 1024, ' ') + dfe::ProcNFe(kChaveB)},  // over the limit
    };
    std::vector<fakes::DocumentoDFe> docs;
    for (const auto& r : recusados) docs.push_back(Item(r.nsu, r.schema, r.xml));
    // Inserting the broken gzip at index 4 places NSU 105 between 104 and 106, keeping the page in
    // NSU order.
    docs.insert(docs.begin() + 4, quebrado);
    // Two good items follow the bad ones. Storing them (one manifest, one event) and recording 109
    // shows that bad items do not stop the page.
    docs.push_back(Item(108, "resNFe_v1.01.xsd", dfe::ResNFe(kChaveA)));
    docs.push_back(Item(109, "resEvento_v1.01.xsd", dfe::ResEvento(kChaveA)));
    servico.Responde({Pagina(109, 109, docs)});
    MarcaLog();
    EXPECT_FALSE(Baixa()) << LogNovo();
    const fs::path pasta = install.ExecFolder() / "Arquivos" / "DFeNaoGravados";
    EsperaLinhas({"DFeDistribuicaoRegistraResumoNFe:", "=Erro: Chave de acesso inválida: \"" + chaveRuim + "\";",
                  "=Item não gravado, guardado como recebido = " + (pasta / NSU(101)).string() + ".xml;",
                  "DFeDistribuicaoRegistraResumoEventoNFe:", "=Erro: Chave de acesso inválida: \"" + chaveRuim + "\";",
                  "DFeDistribuicaoRegistraResumoNFe:", "=Erro: EMIT_NOME com mais de 96 caracteres",
                  "DFeDistribuicaoRegistraResumoEventoNFe:", "=Erro: Tipo de evento inválido: \"11011\";",
                  "=Erro: Item de NSU " + NSU(105) + " ilegível: ", "=Erro: Item de NSU " + NSU(106) + " ilegível: ",
                  "=Erro: Item de NSU " + NSU(107) + " ilegível: Documento descompactado maior que",
                  "=7 item(ns) recebido(s) e não gravado(s), guardado(s) como recebido(s) em " + pasta.string() + "/;",
                  "--"});
    EXPECT_EQ(LogNovo().find("\"ComandoDFeDistribuicaoConsulta\" executado com sucesso"), std::string::npos);
    // The good items are stored and the page's NSU recorded: the others are kept.
    EXPECT_EQ(Manifestos(), 1);
    EXPECT_EQ(Eventos(), 1);
    EXPECT_EQ(UltimoNSURegistrado(), NSU(109));
    // The bad key reached no statement and no file name.
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM NFCOMPRA_MANIFESTO WHERE NF_CHAVE = '" + chaveRuim + "'"), 0);

    // Each kept item reads again as it was sent.
    for (const auto& r : recusados) {
        // Each kept file is a docZip element with the NSU and schema attributes and the received
        // text. Decoding and decompressing that text must give back exactly the XML sent.
        const auto documento =
            fiscal::XmlDocument::Parse(platform::ReadWholeFile((pasta / (NSU(r.nsu) + ".xml")).string(), 1 << 20));
        const fiscal::XmlElement docZip = documento.Find("docZip");
        EXPECT_EQ(docZip.Attribute("NSU"), NSU(r.nsu));
        EXPECT_EQ(docZip.Attribute("schema"), r.schema);
        EXPECT_EQ(fiscal::DescompactaGZip(platform::Base64Decode(docZip.Text()), 64 << 20), r.xml) << r.nsu;
    }
    // The broken gzip is kept as its undecoded text, since it never decompresses.
    const auto mantido = fiscal::XmlDocument::Parse(platform::ReadWholeFile((pasta / (NSU(105) + ".xml")).string(), 4096));
    EXPECT_EQ(mantido.Find("docZip").Text(), "H4sIAAAA");
    // Seven files: the six refused items plus the broken gzip. The two good items leave none.
    EXPECT_EQ(std::distance(fs::directory_iterator(pasta), fs::directory_iterator()), 7);
    // Fiscal documents: readable by the owner and the group only, as the logs.
    for (const auto& guardado : fs::directory_iterator(pasta))
        EXPECT_EQ(guardado.status().permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
            << guardado.path();

    // An item that cannot be kept either holds its page's NSU: the page is asked for again.
    fs::remove_all(pasta);
    testsupport::WriteFile(pasta, "no folder here");
    PassaUmaHora();
    UltimoNSU(100);
    servico.Responde({Pagina(109, 109, docs)});
    MarcaLog();
    EXPECT_FALSE(Baixa());
    EsperaLinhas({"=Documento(s) da consulta não gravado(s): o NSU registrado continua " + NSU(100) + ";"});
    EXPECT_EQ(UltimoNSURegistrado(), NSU(100));
}

TEST_F(DFeDistribuicao, TwoUnreadableItemsOfOneNSUAreBothKeptAndKeptOnceWhenReceivedAgain) {
    // Both items share NSU 105 and neither can be read. The second is kept with a "-2" suffix
    // instead of overwriting the first.
    fakes::DocumentoDFe primeiro = Item(105, "resNFe_v1.01.xsd", "");
    primeiro.conteudo = "H4sIAAAA";  // gzip cut short
    fakes::DocumentoDFe segundo = Item(105, "resEvento_v1.01.xsd", "");
    segundo.conteudo = "bm90IGd6aXA=";  // not gzip
    const fs::path pasta = install.ExecFolder() / "Arquivos" / "DFeNaoGravados";
    // Reads the docZip text of both kept files, first then "-2", in a fixed order for comparison.
    const auto conteudos = [&] {
        std::vector<std::string> textos;
        for (const char* nome : {"000000000000105.xml", "000000000000105-2.xml"})
            textos.push_back(fiscal::XmlDocument::Parse(platform::ReadWholeFile((pasta / nome).string(), 4096))
                                 .Find("docZip")
                                 .Text());
        return textos;
    };
    servico.Responde({Pagina(105, 105, {primeiro, segundo})});
    MarcaLog();
    EXPECT_FALSE(Baixa());
    EsperaLinhas({"=Item não gravado, guardado como recebido = " + (pasta / NSU(105)).string() + ".xml;",
                  "=Item não gravado, guardado como recebido = " + (pasta / NSU(105)).string() + "-2.xml;",
                  "=2 item(ns) recebido(s) e não gravado(s), guardado(s) como recebido(s) em " + pasta.string() + "/;"});
    EXPECT_EQ(conteudos(), (std::vector<std::string>{"H4sIAAAA", "bm90IGd6aXA="}));

    // The same page again (every later run of a day starts from NSU 0): nothing more to keep.
    PassaUmaHora();
    UltimoNSU(100);
    servico.Responde({Pagina(105, 105, {primeiro, segundo})});
    // After the hour, with NSU reset to 100, the same page comes again. The kept files are
    // unchanged and still two, so no third copy is made.
    EXPECT_FALSE(Baixa());
    EXPECT_EQ(conteudos(), (std::vector<std::string>{"H4sIAAAA", "bm90IGd6aXA="}));
    EXPECT_EQ(std::distance(fs::directory_iterator(pasta), fs::directory_iterator()), 2);
}

TEST_F(DFeDistribuicao, UnreadableItemsWithoutANumericNSUAreKeptOnceEveryRunOfTheDayAlsoNearTheFoldersLimit) {
    platform::TDateTime agora = platform::EncodeDateTime(2024, 3, 15, 9, 0, 0, 0);
    platform::SetClock([&] { return agora; });
    Parametro("DFeUltimoNSUzeradoDia", "1");  // every later run of the day reads the page again
    UltimoNSU(100);
    // Nonnumeric NSUs ("10A" and empty) are kept under names starting with "NSU-invalido-". These
    // names must be the same every run, so rereading the page adds nothing.
    fakes::DocumentoDFe primeiro = Item(0, "resNFe_v1.01.xsd", "");
    primeiro.nsu = "10A";
    primeiro.conteudo = "H4sIAAAA";  // gzip cut short
    fakes::DocumentoDFe segundo = Item(0, "resEvento_v1.01.xsd", "");
    segundo.nsu = "";
    segundo.conteudo = "bm90IGd6aXA=";  // not gzip
    const fs::path pasta = install.ExecFolder() / "Arquivos" / "DFeNaoGravados";
    const auto guardados = [&] {
        std::vector<std::string> nomes;
        for (const auto& arquivo : fs::directory_iterator(pasta))
            if (arquivo.path().filename().string().rfind("NSU-invalido-", 0) == 0)
                nomes.push_back(arquivo.path().string());
        std::sort(nomes.begin(), nomes.end());
        return nomes;
    };
    std::vector<std::string> primeiraVez;
    for (int execucao = 1; execucao <= 3; ++execucao) {
        SCOPED_TRACE(execucao);
        // The third run fills the folder to four bytes short of its limit. Already kept items must
        // be recognized without writing, with no "não guardado" message and no held NSU.
        if (execucao == 3) {
            // The folder a few bytes short of its 256 MiB: room for no new item.
            std::uintmax_t ocupado = 0;
            // The filler makes the total exactly 4 bytes under 256 MiB. If the kept files hold 600
            // bytes, enchimento is 268435456 - 600 - 4 = 268434852 bytes.
            for (const auto& arquivo : fs::directory_iterator(pasta)) ocupado += arquivo.file_size();
            testsupport::WriteFile(pasta / "enchimento", "");
            fs::resize_file(pasta / "enchimento", 256 * 1024 * 1024 - ocupado - 4);
        }
        servico.Responde({Pagina(105, 105, {primeiro, segundo})});
        MarcaLog();
        EXPECT_FALSE(Baixa());
        const std::vector<std::string> agoraGuardados = guardados();
        ASSERT_EQ(agoraGuardados.size(), 2u);
        if (execucao == 1) primeiraVez = agoraGuardados;
        // Every run must find the very names of the first run.
        EXPECT_EQ(agoraGuardados, primeiraVez);
        EsperaLinhas({"=Item não gravado, guardado como recebido = ",
                      "=Item não gravado, guardado como recebido = ",
                      "=2 item(ns) recebido(s) e não gravado(s), guardado(s) como recebido(s) em " + pasta.string() + "/;"});
        EXPECT_EQ(LogNovo().find("não guardado;"), std::string::npos);
        EXPECT_EQ(LogNovo().find("=Documento(s) da consulta não gravado(s)"), std::string::npos);
        EXPECT_EQ(UltimoNSURegistrado(), NSU(105));
        PassaUmaHora();
        // TDateTime counts days, so adding 1/24 moves the clock one hour, matching PassaUmaHora.
        agora.value += 1.0 / 24;
    }
    // The first run asks from the recorded 100, the two later runs of the day from 0. Each still
    // records 105.
    EXPECT_EQ(NSUsPedidos(), (std::vector<std::string>{NSU(100), NSU(0), NSU(0)}));
    platform::SetClock({});
}

TEST_F(DFeDistribuicao, FifteenDigitNSUsAreStoredAndComparedWhole) {
    // These NSUs exceed 32-bit range. The requests, the recorded NSU and the query-row columns
    // must all keep all fifteen digits.
    UltimoNSU(999999999999990LL);
    servico.Responde({Pagina(999999999999995LL, 999999999999999LL), dfe::Nada(999999999999999LL)});
    EXPECT_TRUE(Baixa());
    EXPECT_EQ(NSUsPedidos(), (std::vector<std::string>{"999999999999990", "999999999999995"}));
    EXPECT_EQ(UltimoNSURegistrado(), "999999999999999");
    // Only the 137 answer has both last and largest at 999999999999999. The first page's last NSU
    // is 999999999999995, so exactly one row matches.
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM DFE_CONSULTA WHERE NSU_ULTIMO = 999999999999999 AND NSU_MAXIMO = "
                    "999999999999999"),
              1);
}

} // namespace
