#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "OperacaoFixture.h"

namespace {

namespace fs = std::filesystem;

// An access key: state 52, March 2024, the company's CNPJ, the model, series 1, number 1234.
std::string Chave(const std::string& modelo) {
    return "52" "2403" "12345678000195" + modelo + "001" "000001234" "1" "12345678" "9";
}

// A signed document as the tax authority returns it: the details a parser would write
// back differently (declaration, quotes, blanks between attributes, a character
// reference, an empty element, CR LF, a comment, Latin-1 bytes) must all survive.
const std::string kAssinado =
    "<?xml version='1.0' encoding='ISO-8859-1'?>\r\n"
    "<nfeProc  xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao='4.00'>"
    "<NFe><infNFe Id=\"NFe" + Chave("55") + "\" versao=\"4.00\"><emit><xNome>PADARIA S\xC3O JO\xC3O</xNome></emit>"
    "<infAdic><infCpl></infCpl></infAdic></infNFe><!-- assinado -->\r\n"
    "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignatureValue>QUJD&#13;\nREVG</SignatureValue>"
    "</Signature></NFe></nfeProc>\r\n";

class ArquivoXmlTest : public OperacaoFixture {
protected:
    std::string Arquivo(const std::string& nome, const std::string& bytes) {
        testsupport::WriteFile(pasta.path() / nome, bytes);
        return (pasta.path() / nome).string();
    }

    void Arquiva(TDataOperacao& modulo, const std::string& chave, const std::string& bytes) {
        ASSERT_TRUE(modulo.ArquivaXML(chave, Arquivo("entrada.xml", bytes), true));
    }

    testsupport::TempFolder pasta;
};

TEST_F(ArquivoXmlTest, StoresTheFilesBytesAndKeepsOrReplacesAnArchivedKey) {
    auto modulo = Modulo();
    const std::string chave = Chave("55");
    MarcaLog();
    ASSERT_TRUE(modulo->ArquivaXML(chave, Arquivo("a.xml", kAssinado), false));
    EXPECT_EQ(Arquivado(chave), kAssinado);
    EsperaLinhas({"ArquivaXML:", "-Chave:" + chave + ";", "-PathXml:" + (pasta.path() / "a.xml").string() + ";",
                  "-Substituir:Não;", "ArquivaXML;"});

    EXPECT_TRUE(modulo->ArquivaXML(chave, Arquivo("b.xml", "<outro/>"), false));
    EXPECT_EQ(Arquivado(chave), kAssinado);
    EXPECT_TRUE(modulo->ArquivaXML(chave, Arquivo("b.xml", "<outro/>"), true));
    EXPECT_EQ(Arquivado(chave), "<outro/>");
}

TEST_F(ArquivoXmlTest, AMissingOrOversizedFileIsRefused) {
    auto modulo = Modulo();
    const std::string ausente = (pasta.path() / "nao-existe.xml").string();
    MarcaLog();
    EXPECT_FALSE(modulo->ArquivaXML(Chave("55"), ausente, true));
    EsperaLinhas({"-not FileExists(" + ausente + ");", "ArquivaXML;"});
    EXPECT_EQ(LogNovo().find("ConsultaXml:"), std::string::npos);
    EXPECT_EQ(Arquivado(Chave("55")), "<ausente>");

    // Nor does a file larger than any fiscal document reach the database.
    const std::string grande = Arquivo("grande.xml", std::string(fiscal::kMaxXmlBytes + 1, ' '));
    MarcaLog();
    EXPECT_FALSE(modulo->ArquivaXML(Chave("55"), grande, true));
    EsperaLinhas({"=Erro: Arquivo maior que o permitido (10485760 bytes): " + grande + ";", "ArquivaXML;"});
    EXPECT_EQ(Arquivado(Chave("55")), "<ausente>");
}

TEST_F(ArquivoXmlTest, KeysThatCouldNameOtherFilesAreRefused) {
    auto modulo = Modulo();
    const std::string arquivo = Arquivo("a.xml", "<a/>");
    const std::string hostis[] = {"../../etc/passwd", Chave("55") + "/../x", "5224'; DELETE FROM XML; --", "",
                                  "12 34", "1234dfe", "DFe", std::string(65, '1'), Chave("55") + "\r\n-Forjada;"};
    for (const auto& chave : hostis) {
        MarcaLog();
        EXPECT_FALSE(modulo->ArquivaXML(chave, arquivo, true)) << chave;
        EXPECT_NE(LogNovo().find("=Chave inválida: \""), std::string::npos) << chave;
        EXPECT_EQ(LogNovo().find("\n-Forjada;"), std::string::npos);
        EXPECT_EQ(modulo->ChaveToArquivoXML(chave, (pasta.path() / "saida.xml").string()), "") << chave;
        EXPECT_EQ(modulo->StringFromXML(chave), "") << chave;
    }
    for (const auto& valida : {Chave("55") + "DFe", std::string(64, '7'), std::string("110111") + Chave("65") + "01"})
        EXPECT_TRUE(modulo->ArquivaXML(valida, arquivo, true)) << valida;
    EXPECT_FALSE(fs::exists(pasta.path() / "saida.xml"));
}

TEST_F(ArquivoXmlTest, ExtractsToTheFolderOfTheKeysModelOrToTheGivenFile) {
    auto modulo = Modulo();
    Arquiva(*modulo, Chave("55"), "<nfe55/>");
    Arquiva(*modulo, Chave("65"), "<nfce65/>");

    MarcaLog();
    const std::string nfe = modulo->ChaveToArquivoXML(Chave("55"), " ");
    EXPECT_EQ(nfe, Documentos() + "LOJA EXEMPLO LTDA/" + Chave("55") + "-nfe.xml");
    EXPECT_EQ(testsupport::ReadFile(nfe), "<nfe55/>");
    EsperaLinhas({"-Chave = " + Chave("55") + ";", "-Consulta: Registro;", "-Prepara: Componente;", "ConfiguraNFe:",
                  "-ArquivoXML = " + nfe + ";", "-Arquivo XML = " + nfe + ";"});

    const std::string nfce = modulo->ChaveToArquivoXML(Chave("65"), "");
    EXPECT_EQ(nfce, Exec() + "Arquivos/LOJA EXEMPLO LTDA/NFCe/NFCe/" + Chave("65") + "-nfe.xml");
    EXPECT_EQ(testsupport::ReadFile(nfce), "<nfce65/>");

    const std::string dado = (pasta.path() / "202403 NFe Autorizadas" / "sub" / (Chave("55") + "-NFe.xml")).string();
    EXPECT_EQ(modulo->ChaveToArquivoXML(Chave("55"), dado), dado);
    EXPECT_EQ(testsupport::ReadFile(dado), "<nfe55/>");
    // Fiscal documents: readable by the owner and the group only, as the logs.
    for (const auto& arquivo : {nfe, nfce, dado})
        EXPECT_EQ(fs::status(arquivo).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
            << arquivo;
}

TEST_F(ArquivoXmlTest, AKeyNotArchivedOrWithoutAFolderGivesNoFile) {
    auto modulo = Modulo();
    MarcaLog();
    EXPECT_EQ(modulo->ChaveToArquivoXML(Chave("55"), ""), "");
    EsperaLinhas({"-Consulta: Registro;", "-Registro não encontrado;"});
    EXPECT_EQ(LogNovo().find("ConfiguraNFe:"), std::string::npos);
    EXPECT_EQ(modulo->ArquivoFromXML(Chave("55")), "");
    EXPECT_EQ(modulo->StringFromXML(Chave("55")), "");

    // A CT-e key leaves the component as it is: never configured, it names no folder.
    Arquiva(*modulo, Chave("57"), "<cte/>");
    MarcaLog();
    EXPECT_EQ(modulo->ChaveToArquivoXML(Chave("57"), ""), "");
    EsperaLinhas({"=Pasta de documentos do componente não configurada;"});
    EXPECT_FALSE(fs::exists(Chave("57") + "-nfe.xml"));
}

TEST_F(ArquivoXmlTest, AnArchiveThatCannotBeReadOrADocumentThatCannotBeWrittenIsAnErrorNotAMissingOne) {
    auto modulo = Modulo();
    Arquiva(*modulo, Chave("55"), "<nfe55/>");
    const std::string arquivo = Arquivo("arquivo", "ocupa o nome");
    const std::string umaPasta = (pasta.path() / "pasta.xml").string();
    fs::create_directories(umaPasta);
    const struct {
        std::string destino;
        std::string erro;
    } casos[] = {
        {arquivo + "/doc.xml", "Não foi possível criar a pasta " + arquivo},
        {umaPasta, "Não foi possível gravar o arquivo " + umaPasta},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.destino);
        try {
            modulo->ChaveToArquivoXML(Chave("55"), caso.destino);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()).rfind(caso.erro, 0), 0u) << e.what();
        }
    }
    EXPECT_EQ(testsupport::ReadFile(arquivo), "ocupa o nome");
    EXPECT_TRUE(fs::is_empty(umaPasta));

    // The archive's read fails: no line says the document is not there.
    ExecutaXml("ALTER TABLE XML DROP ARQUIVO");
    MarcaLog();
    try {
        modulo->ChaveToArquivoXML(Chave("55"), (pasta.path() / "lido.xml").string());
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Não foi possível ler o XML arquivado da chave " + Chave("55") + ": ", 0),
                  0u)
            << e.what();
    }
    EXPECT_EQ(LogNovo().find("-Registro não encontrado;"), std::string::npos);
    EXPECT_FALSE(fs::exists(pasta.path() / "lido.xml"));
}

TEST_F(ArquivoXmlTest, ASignedDocumentReachesTheArchiveByteForByte) {
    auto modulo = Modulo();
    MarcaLog();
    const std::string temp = modulo->StringToXML(kAssinado);
    ASSERT_EQ(temp, Exec() + "Temp/temp.xml");
    EXPECT_EQ(testsupport::ReadFile(temp), kAssinado);
    EsperaLinhas({"StringToXML:", "-StringToXML = " + temp + ";", "StringToXML;"});
    ASSERT_TRUE(modulo->ArquivaXML(Chave("55"), temp, true));
    EXPECT_EQ(Arquivado(Chave("55")), kAssinado);

    // Written back out, and read by the module's document.
    ASSERT_TRUE(modulo->ConfiguraNFe(0, 1));
    EXPECT_EQ(modulo->StringFromXML(Chave("55")), kAssinado);
    EXPECT_EQ(modulo->ArqXML.Root().Name(), "nfeProc");
    EXPECT_EQ(modulo->ArqXML.Find("emit").Text("xNome"), "PADARIA SÃO JOÃO");
}

TEST_F(ArquivoXmlTest, TextThatIsNoDocumentLeavesNoScratchFile) {
    auto modulo = Modulo();
    const std::pair<std::string, std::string> casos[] = {
        {"<nfeProc><NFe>", "=Erro: XML inválido: "},
        {"<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;&a;\">]><r>&b;</r>",
         "=Erro: XML com declaração de tipo de documento (DOCTYPE) não é aceito;"},
        {"", "=Erro: XML vazio;"},
    };
    for (const auto& [texto, linha] : casos) {
        testsupport::WriteFile(Exec() + "Temp/temp.xml", "<anterior/>");
        MarcaLog();
        EXPECT_EQ(modulo->StringToXML(texto), "");
        EsperaLinhas({"StringToXML:", linha, "StringToXML;"});
        // The last call's document is gone: nobody archives it under a new key.
        EXPECT_FALSE(fs::exists(Exec() + "Temp/temp.xml"));
    }
}

TEST_F(ArquivoXmlTest, TheArchiveKeyOfAnNFCeFollowsItsSituation) {
    const auto nfce = [](int id, const std::string& chave, int status) {
        return "INSERT INTO NFCE (ID_NFCE, NUMERO, CHAVE, ID_STATUSNFCE) VALUES (" + std::to_string(id) + ", " +
               std::to_string(id) + ", " + chave + ", " + std::to_string(status) + ")";
    };
    const auto evento = [](int id, int idNFCe, const std::string& tipo, const std::string& arquivo, int confirmado) {
        return "INSERT INTO NFCE_EVENTO (ID_NFCEEVENTO, ID_NFCE, TP_EVENTO, ID_ARQUIVO, CONFIRMADO) VALUES (" +
               std::to_string(id) + ", " + std::to_string(idNFCe) + ", '" + tipo + "', '" + arquivo + "', " +
               std::to_string(confirmado) + ")";
    };
    Executa({
        nfce(1, "'K1'", 100), evento(11, 1, "110111", "E1", 1),
        // Authorised without key: the first event, confirmed ones first, trimmed ...
        nfce(2, "NULL", 100), evento(21, 2, "110110", "E2-PENDENTE", 0), evento(22, 2, "110110", " E2 ", 1),
        // ... or, when that one has no file, the first event that has one.
        nfce(3, "''", 150), evento(31, 3, "110110", "", 1), evento(32, 3, "110110", "E3", 0),
        nfce(4, "NULL", 100),
        // Cancelled: the cancellation event's file, else its key.
        nfce(5, "'K5'", 101), evento(51, 5, "110110", "X5", 1), evento(52, 5, "110111", "C5", 1),
        nfce(6, "'K6'", 101), evento(61, 6, "102", "I6", 1),
        // Voided: the voiding event's file.
        nfce(7, "'K7'", 102), evento(71, 7, "102", "I7", 1),
        // Any other situation: its key.
        nfce(8, "'K8'", 204), evento(81, 8, "102", "I8", 1),
    });
    auto modulo = Modulo();
    const std::pair<int, std::string> casos[] = {{1, "K1"}, {2, "E2"}, {3, "E3"}, {4, ""},  {5, "C5"},
                                                 {6, "K6"}, {7, "I7"}, {8, "K8"}, {99, ""}};
    for (const auto& [id, chave] : casos) EXPECT_EQ(modulo->IdArquivoFromNFCe(id), chave) << id;
}

TEST_F(ArquivoXmlTest, ADocumentReceivedGoesToTheThirdPartiesFolderOfItsMonth) {
    auto modulo = Modulo();
    const std::string evento = "110111" + Chave("55") + "01";
    Arquiva(*modulo, Chave("55"), "<nfeProc/>");
    Arquiva(*modulo, evento, "<procEventoNFe/>");
    Arquiva(*modulo, Chave("55") + "DFe", "<baixado/>");
    const std::string mes = Documentos() + "LOJA EXEMPLO LTDA/Terceiros/2024/03/";

    MarcaLog();
    EXPECT_EQ(modulo->ArquivoFromXML(Chave("55")), mes + Chave("55") + ".xml");
    EsperaLinhas({"-Verifica: Dados do DFe; ", "-Prepara: XML arquivado; "});
    EXPECT_EQ(testsupport::ReadFile(mes + Chave("55") + ".xml"), "<nfeProc/>");
    EXPECT_EQ(modulo->ArquivoFromXML(evento), mes + "Cancelamento/" + evento + ".xml");
    EXPECT_EQ(testsupport::ReadFile(mes + "Cancelamento/" + evento + ".xml"), "<procEventoNFe/>");
    EXPECT_EQ(modulo->ArquivoFromXML(Chave("55") + "DFe"), mes + Chave("55") + "DFe.xml");

    EXPECT_EQ(modulo->ArquivoFromXML("sem digitos"), "");
    MarcaLog();
    EXPECT_EQ(modulo->ArquivoFromXML("5224"), "");
    EsperaLinhas({"=Chave de acesso incompleta: 5224;"});
    EXPECT_EQ(modulo->ArquivoFromXML("5224/../../" + Chave("55")), "");

    // A file that cannot be written gives no path.
    fs::remove(mes + Chave("55") + ".xml");
    fs::create_directories(mes + Chave("55") + ".xml");
    MarcaLog();
    EXPECT_EQ(modulo->ArquivoFromXML(Chave("55")), "");
    EsperaLinhas({"=Erro: Não foi possível gravar o arquivo " + mes + Chave("55") + ".xml"});
}

} // namespace
