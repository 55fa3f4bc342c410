/*
 * Drives the cloud client's phone and invoice calls against a fake cloud server and a test
 * database, checking the parameters sent, the rows written back and the log text. A test usually
 * seeds phone rows with Fone, sets answer or resposta to shape the fake server's reply, calls one
 * client method, and then reads cloud.Calls(), Tipos() and the log. The OnePostTelefone tests
 * cover the number list sent, how each answered whatsapp value becomes a stored type, and the
 * failure paths. Those paths must leave every row untouched and keep the log short and free of
 * credentials. VerificaWhatsappFones, the row-to-JSON helpers, and the invoice list and document
 * downloads are checked the same way.
 */
#include "CloudClientFixture.h"

#include "TempFolder.h"
#include "db/ScriptRunner.h"
#include "maintenance/DataSetJson.h"

#include <algorithm>
#include <filesystem>

using TiposPorFone = std::map<int, int>;

namespace {

// Counts non-overlapping occurrences of part in text, resuming each search just past the previous
// match: in "aaaa", "aa" is found at 0 and 2, giving 2. It is only called here with non-empty
// parts.
int Ocorrencias(const std::string& text, const std::string& part) {
    int count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

} // namespace

class PostTelefoneTest : public CloudClientFixture {};

// Seven rows reduce to five distinct digit strings: rows 1 and 2 both give 6198765432, row 3 is
// dropped for having 7 digits, and row 5 becomes 551133334444. The answer mixes a number
// containing a space, whatsapp values 0, 2 and -1, and 99999999999, which no row holds.
TEST_F(PostTelefoneTest, SendsEachDistinctNumberOnceAndStoresTheTypesOfTheAnswer) {
    Fone(1, 1, "(61) 9876-5432", 0);   // the same ten digits in two forms, two people
    Fone(2, 2, "6198765432", 1);
    Fone(3, 2, "9876543", 1);          // 7 digits: not sent, keeps its type
    Fone(4, 3, "11 98765-4321", 1);
    Fone(5, 3, "+55 (11) 3333-4444", 0);
    Fone(6, 3, "0800 123 4567", 2);
    Fone(7, 3, "61987650000", 0);
    answer = Responde(R"([{"numero":"11987654321","whatsapp":0},{"numero":"5511333344 44","whatsapp":2},)"
                      R"({"numero":"6198765432","whatsapp":1},{"numero":"08001234567","whatsapp":-1},)"
                      R"({"numero":"99999999999","whatsapp":1},{"numero":"61987650000","whatsapp":1}])");
    MarcaLog();

    EXPECT_TRUE(Cliente()->OnePostTelefone());

    const auto calls = cloud.Calls();
    ASSERT_EQ(calls.size(), 1u);
    const auto& call = calls[0];
    EXPECT_EQ(call.event, "PostTelefone");
    EXPECT_EQ(call.serverEventName, "TDataServerMethods.EventosOne");
    EXPECT_EQ(call.Param("CNPJ").Text(), kCnpj);
    EXPECT_EQ(call.Param("REGISTRO").Text(), kRegistro);
    EXPECT_EQ(call.Param("JSONDATA").direction, "odOUT");
    // One element per digit string, in the order the database returns them.
    const std::string sent = call.Param("JSONDATA").Text();
    // No space anywhere in the sent text: the list is compact and the numbers carry only digits.
    EXPECT_EQ(sent.find(' '), std::string::npos);
    auto elements = nlohmann::json::parse(sent);
    // Sorting makes the comparison independent of the order the database returns rows; every
    // element goes out with whatsapp 0.
    std::sort(elements.begin(), elements.end());
    EXPECT_EQ(elements, nlohmann::json::parse(R"([{"numero":"08001234567","whatsapp":0},{"numero":"11987654321","whatsapp":0},)"
                                              R"({"numero":"551133334444","whatsapp":0},{"numero":"61987650000","whatsapp":0},)"
                                              R"({"numero":"6198765432","whatsapp":0}])"));
    // whatsapp 1 gives WhatsApp (3), any other value "other" (4); a number the database
    // does not hold changes nothing and the loop goes on.
    EXPECT_EQ(Tipos(), (TiposPorFone{{1, 3}, {2, 3}, {3, 1}, {4, 4}, {5, 4}, {6, 4}, {7, 3}}));

    const std::string log = LogNovo();
    for (const char* line : {"PostTelefone:", "-Prepara: Numeros;", "-Executa: Envio de requisição;",
                             "-CNPJ = 12345678000195;", "-Verifica: Mensagem de erro;", "-Verifica: Dados de retorno;",
                             "-FJsonRetorno;", "-Registra: Fones de retorno;", "-numero: 99999999999;",
                             "-whatsapp: -1;", "-Result = OK;", "-PostTelefone = OK;", "PostTelefone;"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
    // Six "-numero: " lines, one per answer element including the unmatched 99999999999, so each
    // element is logged whether or not a row took it.
    EXPECT_EQ(Ocorrencias(log, "-numero: "), 6);
}

// The only row, "123", is too short to send, so the list is empty and is serialised as "[]"; the
// call still happens, returns true and leaves the row at 1.
TEST_F(PostTelefoneTest, AnEmptyListTravelsAsAnEmptyArray) {
    Fone(1, 1, "123", 1);
    answer = Responde("[]");
    EXPECT_TRUE(Cliente()->OnePostTelefone());
    ASSERT_EQ(cloud.Calls().size(), 1u);
    EXPECT_EQ(cloud.Calls()[0].Param("JSONDATA").Text(), "[]");
    EXPECT_EQ(Tipos(), (TiposPorFone{{1, 1}}));
}

TEST_F(PostTelefoneTest, FailuresLeaveTheRowsAsTheyWere) {
    Fone(1, 1, "(61) 9876-5432", 1);
    Fone(2, 1, "11987654321", 1);
    // Each case pairs a failure mode with the handler that produces it and a fragment the log must
    // then contain.
    struct Case {
        const char* name;
        std::function<fakes::CloudAnswer(const fakes::CloudCall&)> answer;
        std::string logLine;
    };
    const Case cases[] = {
        {"Result false", Responde(R"([{"numero":"6198765432","whatsapp":1}])", false), "-Result = False;"},
        {"server error result",
         [](const fakes::CloudCall&) {
             fakes::CloudAnswer a;
             a.eventResult = R"("Empresa sem registro")";
             return a.Set("RESULT", true);
         },
         "=Erro no retorno da requisição (Empresa sem registro);"},
        {"server error result forging a line",
         [](const fakes::CloudCall&) {
             fakes::CloudAnswer a;
             // The expected line shows CR, LF and NUL from the server message written as the
             // escapes \r, \n and \x00. This keeps the message on one log line, so it cannot start
             // a line that looks like a real one.
             a.eventResult = R"("Falha\r\n2000-01-01 00:00:00.000: -RegistraFonesRetorno = OK;\u0000")";
             return a.Set("RESULT", true);
         },
         "=Erro no retorno da requisição (Falha\\r\\n2000-01-01 00:00:00.000: -RegistraFonesRetorno = OK;\\x00);"},
        {"not JSON",
         [](const fakes::CloudCall&) {
             fakes::CloudAnswer a;
             a.rawBody = "<html>Service Unavailable</html>";
             return a;
         },
         "=Erro: Resposta do servidor em formato inesperado"},
        {"answer not a list", Responde(R"({"numero":"6198765432"})"), "=Erro: Retorno não é uma lista JSON"},
        {"number list nested 100,000 levels deep", Responde(std::string(100000, '[') + std::string(100000, ']')),
         "=Erro: Retorno não é uma lista JSON (JSON com mais de 128 níveis): [[[["},
        {"event result nested 100,000 levels deep",
         [](const fakes::CloudCall&) {
             fakes::CloudAnswer a;
             a.eventResult = std::string(100000, '[') + std::string(100000, ']');
             return a.Set("RESULT", true);
         },
         "=Erro: Resposta do servidor em formato inesperado (JSON com mais de 128 níveis): {"},
        {"answer larger than the limit",
         [](const fakes::CloudCall&) {
             fakes::CloudAnswer a;
             // One byte over platform::kMaxHttpResponseBytes; the expected log line states that
             // limit.
             a.rawBody = std::string(platform::kMaxHttpResponseBytes + 1, 'x');
             return a;
         },
         "=Erro: Resposta maior que o limite de 16777216 bytes;"},
    };
    for (const auto& c : cases) {
        answer = c.answer;
        MarcaLog();
        EXPECT_FALSE(Cliente()->OnePostTelefone()) << c.name;
        const std::string log = LogNovo();
        EXPECT_NE(log.find(c.logLine), std::string::npos) << c.name << "\n" << log.substr(0, 4000);
        // Every failure must keep the log under twice kTamanhoMaximoValorLog, which fails if a
        // long or deeply nested body is written whole.
        EXPECT_LT(log.size(), 2 * kTamanhoMaximoValorLog) << c.name << ": the answer reached the log whole";
        LinhasInteiras();
        EXPECT_NE(log.find("PostTelefone;"), std::string::npos) << c.name;
        // Both rows keep type 1 in every case, so no failure path writes a row.
        EXPECT_EQ(Tipos(), (TiposPorFone{{1, 1}, {2, 1}})) << c.name;
    }
}

TEST_F(PostTelefoneTest, AnElementWithoutWhatsappStopsButKeepsWhatWasStoredBefore) {
    Fone(1, 1, "6198765432", 1);
    Fone(2, 1, "11987654321", 1);
    Fone(3, 1, "21987654321", 1);
    answer = Responde(R"([{"numero":"6198765432","whatsapp":1},{"numero":"11987654321"},)"
                      R"({"numero":"21987654321","whatsapp":1}])");
    MarcaLog();
    // Elements are applied in order: row 1 gets 3 from the first element, and the second element,
    // which lacks whatsapp, stops the loop. Row 3 therefore stays 1, and row 1's change is not
    // undone.
    EXPECT_FALSE(Cliente()->OnePostTelefone());
    EXPECT_EQ(Tipos(), (TiposPorFone{{1, 3}, {2, 1}, {3, 1}}));
    EXPECT_NE(LogNovo().find("=Erro: Elemento de retorno sem \"whatsapp\";"), std::string::npos);
}

TEST_F(PostTelefoneTest, UnreachableOrRefusingCloud) {
    Fone(1, 1, "6198765432", 1);
    {   // the cloud refuses the login
        GravaParametroIni("CREDENCIAIS", "NuvemSenha", "SenhaErrada-7");
        MarcaLog();
        EXPECT_FALSE(Cliente()->OnePostTelefone());
        EXPECT_NE(LogNovo().find("=Erro no retorno da requisição (HTTP/1.1 401 Unauthorized);"), std::string::npos);
    }
    {   // nothing listens
        int porta = 0;
        { fakes::FakeCloud gone("u", "p"); porta = gone.Port(); }
        ApontaNuvem(porta);
        MarcaLog();
        EXPECT_FALSE(Cliente()->OnePostTelefone());
        const std::string log = LogNovo();
        // The cause on the same line as the refusal.
        const auto linha = log.find("=Requisição não enviada; ");
        ASSERT_NE(linha, std::string::npos) << log;
        // Only the text up to the next CRLF after the refusal is searched, so the cause must sit
        // on that same line.
        EXPECT_NE(log.substr(linha, log.find("\r\n", linha) - linha).find("(Connection refused);"), std::string::npos)
            << log;
        // No error-message check appears in the log because no answer came back.
        EXPECT_EQ(log.find("-Verifica: Mensagem de erro;"), std::string::npos);
    }
    EXPECT_EQ(Tipos(), (TiposPorFone{{1, 1}}));
}

TEST_F(PostTelefoneTest, ANumberEditedDuringTheCallKeepsItsType) {
    Fone(1, 1, "6198765432", 1);
    Fone(2, 2, "6198765432", 1);
    // This handler runs while OnePostTelefone waits on the call. It edits row 1 through a second
    // connection, so the database changes between reading the list and applying the answer.
    answer = [this](const fakes::CloudCall&) {
        // Someone changes row 1 to another number while the cloud works on the list.
        db::SQLConnection outra("ConOutra");
        ConfiguraConexao(outra, "DADOS");
        db::SQLQuery edicao(nullptr, "qryEdicao");
        edicao.SetConnection(&outra);
        edicao.SetSQL("UPDATE PESSOA_FONES SET NUMERO = '1133334444' WHERE ID_PESFONE = 1");
        edicao.ExecSQL();
        return fakes::CloudAnswer().Set("JSONDATA", R"([{"numero":"6198765432","whatsapp":1}])").Set("RESULT", true);
    };
    EXPECT_TRUE(Cliente()->OnePostTelefone());
    // Row 1 was sent as 6198765432 but no longer holds that number, so it keeps 1; only row 2,
    // which still matches, gets 3.
    EXPECT_EQ(Tipos(), (TiposPorFone{{1, 1}, {2, 3}}));
}

TEST_F(PostTelefoneTest, ALongAnswerIsLoggedCutWithItsLength) {
    // A 200000-digit number matches no row and serves only to make the answer long.
    const std::string longo(200000, '9');
    Fone(1, 1, "6198765432", 1);
    const std::string lista = R"([{"numero":")" + longo + R"(","whatsapp":1},{"numero":"6198765432","whatsapp":1}])";
    answer = Responde(lista);
    MarcaLog();
    EXPECT_TRUE(Cliente()->OnePostTelefone());
    EXPECT_EQ(Tipos(), (TiposPorFone{{1, 3}}));
    const std::string log = LogNovo();
    // A long value is logged as its first kTamanhoMaximoValorLog bytes, then "...", then its full
    // length in bytes. This holds both for the whole answer and for a single number.
    EXPECT_NE(log.find("-FJsonRetorno = " + lista.substr(0, kTamanhoMaximoValorLog) + "... (" +
                       std::to_string(lista.size()) + " bytes);\r\n"),
              std::string::npos);
    EXPECT_NE(log.find("-numero: " + longo.substr(0, kTamanhoMaximoValorLog) + "... (200000 bytes);\r\n"),
              std::string::npos);
    EXPECT_LT(log.size(), 3 * kTamanhoMaximoValorLog);
}

TEST_F(PostTelefoneTest, ACompanyWithoutVendorRegistrationSendsAnEmptyRegistro) {
    // Emptying PESSOA_REGISTRO leaves the company without a registration. REGISTRO is then sent
    // empty, and the log shows "-Registro = ;" instead of the masked "***".
    Executa({"DELETE FROM PESSOA_REGISTRO"});
    Fone(1, 1, "6198765432", 1);
    struct Case { const char* what; bool result; bool sucesso; int tipo; };
    const Case cases[] = {
        {"the cloud refuses it", false, false, 1},
        {"the cloud takes it", true, true, 3},
    };
    // The empty registration does not by itself stop the call; whether the row is stored still
    // follows the server's Result, giving 1 for false and 3 for true.
    for (const auto& c : cases) {
        answer = Responde(R"([{"numero":"6198765432","whatsapp":1}])", c.result);
        MarcaLog();
        EXPECT_EQ(Cliente()->OnePostTelefone(), c.sucesso) << c.what;
        EXPECT_EQ(cloud.Calls().back().Param("REGISTRO").Text(), "") << c.what;
        EXPECT_EQ(cloud.Calls().back().Param("CNPJ").Text(), kCnpj) << c.what;
        EXPECT_NE(LogNovo().find("-Registro = ;"), std::string::npos) << c.what;
        EXPECT_EQ(Tipos(), (TiposPorFone{{1, c.tipo}})) << c.what;
    }
}

TEST_F(PostTelefoneTest, TheVendorIdentificationAndTheLoginNeverReachTheLog) {
    Fone(1, 1, "6198765432", 1);
    EXPECT_TRUE(Cliente()->OnePostTelefone());
    // The whole log is searched, not only the part written since a mark, for the registration, the
    // password and the user.
    const std::string log = install.LogText();
    EXPECT_NE(log.find("-Registro = ***;"), std::string::npos);
    for (const char* secret : {kRegistro, kSenha, kUsuario}) EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    EXPECT_EQ(MascaraSegredos(std::string("login ") + kSenha), "login ***");  // masked wherever it appears
}

TEST_F(PostTelefoneTest, TheDemosSampleDataGivesARequestWithNumbers) {
    // Both tables are emptied so only the demo script's company and phones remain. The expected
    // JSONDATA is compared unsorted, so it also fixes the order in which the rows come back.
    Executa({"DELETE FROM PESSOA_REGISTRO", "DELETE FROM PESSOAS"});
    db::ScriptRunner script(dbx);
    script.SetScript(testsupport::ReadFile(std::filesystem::path(BRELIX_SCRIPTS_DIR) / "demo-dados.sql"));
    ASSERT_TRUE(script.ExecuteAll());

    EXPECT_TRUE(Cliente()->OnePostTelefone());
    const auto calls = cloud.Calls();
    ASSERT_EQ(calls.size(), 1u);
    const auto& call = calls[0];
    EXPECT_EQ(call.Param("CNPJ").Text(), "11222333000181");
    EXPECT_EQ(call.Param("REGISTRO").Text(), "DEMO-0001");
    EXPECT_EQ(call.Param("JSONDATA").Text(), R"([{"numero":"11987654321","whatsapp":0},)"
                                             R"({"numero":"6133334444","whatsapp":0},)"
                                             R"({"numero":"61998765432","whatsapp":0}])");
}

class VerificaWhatsappFonesTest : public CloudClientFixture {};

// Every row is sent as digits, keeping duplicates and short numbers, and the answer is matched
// against the stored text exactly. Row 1 matches "(61) 9876-5432" and gets 3, and row 3 matches
// "123" with whatsapp 0 and gets 4. Row 2 matches nothing, because the answered text carries extra
// characters.
TEST_F(VerificaWhatsappFonesTest, SendsEveryStoredFormAndMatchesTheTextAsItCame) {
    Fone(1, 1, "(61) 9876-5432", 0);
    Fone(2, 2, "6198765432", 0);
    Fone(3, 2, "123", 0);
    answer = Responde(R"([{"numero":"(61) 9876-5432","whatsapp":1},{"numero":"123","whatsapp":0},)"
                      R"({"numero":"6198765432' OR '1'='1","whatsapp":1}])");
    MarcaLog();

    EXPECT_TRUE(Cliente()->VerificaWhatsappFones());

    ASSERT_EQ(cloud.Calls().size(), 1u);
    EXPECT_EQ(cloud.Calls()[0].serverEventName, "TDataServerMethods.EventosPessoa");
    EXPECT_EQ(cloud.Calls()[0].Param("JSONDATA").direction, "odINOUT");
    EXPECT_EQ(cloud.Calls()[0].Param("JSONDATA").Text(),
              R"([{"numero":"6198765432","whatsapp":0},{"numero":"123","whatsapp":0},{"numero":"6198765432","whatsapp":0}])");
    // Only the row stored exactly as answered changes; the answer's text never becomes SQL.
    EXPECT_EQ(Tipos(), (TiposPorFone{{1, 3}, {2, 0}, {3, 4}}));
    const std::string log = LogNovo();
    // This event writes no "-FJsonRetorno;" line, and its log registers the rows before the result
    // check.
    EXPECT_EQ(log.find("-FJsonRetorno;"), std::string::npos);
    EXPECT_LT(log.find("-Registra: Fones de retorno;"), log.find("-Verifica: Resultado;"));
    EXPECT_NE(log.find("-VerificaWhatsappFones = OK;"), std::string::npos);
}

TEST_F(VerificaWhatsappFonesTest, ResultFalseStoresNothing) {
    Fone(1, 1, "6198765432", 0);
    answer = Responde(R"([{"numero":"6198765432","whatsapp":1}])", false);
    MarcaLog();
    // With Result false the call returns false and the row keeps 0, yet the method still logs OK.
    EXPECT_FALSE(Cliente()->VerificaWhatsappFones());
    EXPECT_EQ(Tipos(), (TiposPorFone{{1, 0}}));
    const std::string log = LogNovo();
    EXPECT_NE(log.find("-Verifica: Resultado;\r\n"), std::string::npos);
    EXPECT_NE(log.find("-Result = False;"), std::string::npos);
    EXPECT_NE(log.find("-VerificaWhatsappFones = OK;"), std::string::npos);
}

class DataSetJsonTest : public CloudClientFixture {};

TEST_F(DataSetJsonTest, RowsBecomeObjectsWithLowerCamelCaseMembersInColumnOrder) {
    // Constant columns cover each mapped type: SMALLINT becomes a number, VARCHAR a string with
    // its quote escaped, DOUBLE PRECISION a number, NULL becomes null, DATE is written as
    // yyyy-mm-dd, and TIMESTAMP gets a T and milliseconds.
    const auto query = Abre("SELECT CAST(7 AS SMALLINT) AS ID_PESSOA, CAST('a\"b' AS VARCHAR(10)) AS NOME_FANTASIA, "
                            "CAST(2.5 AS DOUBLE PRECISION) AS VALOR, CAST(NULL AS INTEGER) AS VAZIO, "
                            "CAST('2024-03-01' AS DATE) AS DATA, CAST('2024-03-01 10:20:30.400' AS TIMESTAMP) AS DATA_HORA "
                            "FROM RDB$DATABASE");
    EXPECT_EQ(DataSetToJsonArray(*query),
              R"([{"idPessoa":7,"nomeFantasia":"a\"b","valor":2.5,"vazio":null,"data":"2024-03-01",)"
              R"("dataHora":"2024-03-01T10:20:30.400"}])");
    // A query with no rows gives "[]", not an empty string.
    EXPECT_EQ(DataSetToJsonArray(*Abre("SELECT 1 AS X FROM RDB$DATABASE WHERE 1 = 0")), "[]");

    // Names split at underscores: the first word is lowercased and later words are capitalised. A
    // name without underscores is only lowercased, so DataHora gives datahora, and a leading
    // underscore is dropped.
    const std::pair<const char*, const char*> names[] = {
        {"NUMERO", "numero"}, {"ID_PESSOA", "idPessoa"}, {"ID_REG_FATURA", "idRegFatura"}, {"DataHora", "datahora"}, {"_X", "x"}};
    for (const auto& [column, member] : names) EXPECT_EQ(LowerCamelCase(column), member);
}

// The invoice events: outputs count only when the server's Result is true.
class FaturasNuvemTest : public CloudClientFixture {
protected:
    // Both invoice events return the member resposta as it stands when the call arrives, so each
    // test sets it before calling; the lambdas capture this, not a copy.
    FaturasNuvemTest() {
        cloud.On("TDataServerMethods.EventosRegistro", "ConsultaFaturasEmpresa",
                 [this](const fakes::CloudCall&) { return resposta; });
        cloud.On("TDataServerMethods.EventosRegistro", "BaixaDocumentoFatura",
                 [this](const fakes::CloudCall&) { return resposta; });
    }
    fakes::CloudAnswer resposta;
};

TEST_F(FaturasNuvemTest, TheInvoiceListIsTakenOnlyWithResultTrue) {
    const std::string lista = R"([{"idwFatura":"F1","valor":10.5}])";
    resposta = fakes::CloudAnswer().Set("JSONDATA", lista).Set("RESULT", true);
    // json starts with a known value so the Result false part below can show that it is left
    // alone.
    std::string json = "anterior";
    MarcaLog();
    EXPECT_TRUE(Cliente()->ConsultaFaturasEmpresa(json));
    EXPECT_EQ(json, lista);
    const auto calls = cloud.Calls();
    ASSERT_EQ(calls.size(), 1u);
    const auto& call = calls[0];
    EXPECT_EQ(call.serverEventName, "TDataServerMethods.EventosRegistro");
    EXPECT_EQ(call.Param("CNPJ").Text(), kCnpj);
    EXPECT_EQ(call.Param("REGISTRO").Text(), kRegistro);
    EXPECT_EQ(call.Param("JSONDATA").direction, "odOUT");
    EmOrdem({"ConsultaFaturasEmpresa:", "-Prepara: Parâmetros;", "-Executa: Envio de requisição;",
             "-CNPJ = 12345678000195;", "-Registro = ***;", "-Verifica: Mensagem de erro;",
             "-Verifica: Dados de retorno;", "-Verifica: Resultado;", "-Result = OK;", "-ConsultaFaturasEmpresa = OK;",
             "ConsultaFaturasEmpresa;"});

    // Result false: the text the server sent anyway is not taken.
    resposta = fakes::CloudAnswer().Set("JSONDATA", "[]").Set("RESULT", false);
    json = "anterior";
    MarcaLog();
    EXPECT_FALSE(Cliente()->ConsultaFaturasEmpresa(json));
    EXPECT_EQ(json, "anterior");
    EmOrdem({"-Verifica: Resultado;", "-Result = False;", "-ConsultaFaturasEmpresa = OK;", "ConsultaFaturasEmpresa;"});
}

TEST_F(FaturasNuvemTest, TheDocumentArrivesWithItsBytesIntact) {
    std::string pdf = "%PDF-1.4\n";
    // 70000 bytes of i*7%256 cover every byte value, NUL included, because 7 and 256 share no
    // factor. The document must come back byte for byte, sent as ovBlob.
    for (int i = 0; i < 70000; ++i) pdf.push_back(static_cast<char>(i * 7 % 256));
    resposta = fakes::CloudAnswer().Set("ARQUIVO", pdf).Set("RESULT", true);
    std::string documento;
    MarcaLog();
    EXPECT_TRUE(Cliente()->BaixaDocumentoFatura("FAT-42", documento));
    EXPECT_EQ(documento, pdf);
    const auto calls = cloud.Calls();
    ASSERT_EQ(calls.size(), 1u);
    const auto& call = calls[0];
    EXPECT_EQ(call.event, "BaixaDocumentoFatura");
    EXPECT_EQ(call.Param("IDWREGFATURA").direction, "odINOUT");
    EXPECT_EQ(call.Param("IDWREGFATURA").Text(), "FAT-42");
    EXPECT_EQ(call.Param("ARQUIVO").valueType, "ovBlob");
    EmOrdem({"BaixaDocumentoFatura:", "-Registro = ***;", "-IdwRegFatura = FAT-42;", "-Result = OK;",
             "-BaixaDocumentoFatura = OK;", "BaixaDocumentoFatura;"});

    resposta = fakes::CloudAnswer().Set("ARQUIVO", pdf).Set("RESULT", false);
    // documento is cleared first, so staying empty shows the Result false answer was not copied
    // in.
    documento.clear();
    EXPECT_FALSE(Cliente()->BaixaDocumentoFatura("FAT-42", documento));
    EXPECT_TRUE(documento.empty());
}
