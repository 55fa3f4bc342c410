#include "maintenance/UnitDataSistema.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CloudClientFixture.h"
#include "platform/DateTime.h"
#include "platform/FileIO.h"

namespace fs = std::filesystem;
using platform::EncodeDateTime;
using platform::TDateTime;

namespace {

// The notices module on the test installation, with the invoice events of the fake cloud
// answered from the test and a clock the test sets.
class SistemaTest : public CloudClientFixture {
protected:
    SistemaTest() {
        platform::SetClock([this] { return agora; });
        cloud.On("TDataServerMethods.EventosRegistro", "ConsultaFaturasEmpresa",
                 [this](const fakes::CloudCall&) { return faturas; });
        cloud.On("TDataServerMethods.EventosRegistro", "BaixaDocumentoFatura",
                 [this](const fakes::CloudCall&) { return documento; });
    }
    ~SistemaTest() override { platform::SetClock({}); }

    std::unique_ptr<TDataSistema> Sistema() {
        auto sistema = std::make_unique<TDataSistema>();
        EXPECT_TRUE(sistema->PreparaModulo(&fd, &fdXml, &dbx, &dbxXml));
        return sistema;
    }

    static fakes::CloudAnswer Lista(const std::string& json) {
        return fakes::CloudAnswer().Set("JSONDATA", json).Set("RESULT", true);
    }

    // REGISTRO_FATURA as "id|identification|description|situation|due|cents", by id.
    std::vector<std::string> Faturas() {
        std::vector<std::string> linhas;
        const auto query = Abre("SELECT * FROM REGISTRO_FATURA ORDER BY IDW_REGFATURA");
        for (; !query->Eof(); query->Next())
            linhas.push_back(query->FieldByName("IDW_REGFATURA").AsString() + "|" +
                             query->FieldByName("IDENTIFICACAO").AsString() + "|" +
                             query->FieldByName("DESCRICAO").AsString() + "|" +
                             query->FieldByName("SITUACAO").AsString() + "|" +
                             platform::FormatDateTime("dd/MM/yyyy hh:mm:ss", query->FieldByName("VENCIMENTO").AsDateTime()) +
                             "|" + std::to_string(std::llround(query->FieldByName("VLR_CONTA").AsFloat() * 100)));
        return linhas;
    }

    static std::string Fatura(const std::string& id, const std::string& vencimento, const std::string& valor,
                              const std::string& descricao = "Mensalidade") {
        return R"({"idwFatura":")" + id + R"(","identificacao":"2024/03","descricao":")" + descricao +
               R"(","situacao":"Aberta","vencimento":")" + vencimento + R"(","valor":)" + valor + "}";
    }

    TDateTime agora = EncodeDateTime(2024, 3, 15, 9, 30, 0, 123);
    fakes::CloudAnswer faturas = Lista("[]");
    fakes::CloudAnswer documento;
};

} // namespace

TEST_F(SistemaTest, ANoticeGetsItsIdentifierIsDatedWhenRegisteredAndIsCutToItsColumns) {
    auto sistema = Sistema();
    int id = 0;
    MarcaLog();
    EXPECT_FALSE(sistema->RegistraAviso(id, 0, "Assunto", "Mensagem", agora));
    EXPECT_EQ(id, 0);
    EmOrdem({"RegistraAviso:", "=Destinatário do aviso não informado;", "RegistraAviso;"});
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM SISTEMA_AVISO"), 0);

    // 129 and 1,025 characters, the last kept one an accented letter (two bytes here).
    const std::string assunto = std::string(127, 'a') + "çX";
    const std::string mensagem = std::string(1023, 'm') + "ãZ";
    MarcaLog();
    EXPECT_TRUE(sistema->RegistraAviso(id, 7, assunto, mensagem, EncodeDateTime(2020, 1, 1, 0, 0, 0, 0)));
    EXPECT_GT(id, 0);
    EmOrdem({"RegistraAviso:", "RegistraAviso = OK", "RegistraAviso;"});
    const auto aviso = Abre("SELECT * FROM SISTEMA_AVISO WHERE ID_AVISO = " + std::to_string(id));
    EXPECT_EQ(aviso->FieldByName("ID_USUARIO").AsInteger(), 7);
    EXPECT_EQ(aviso->FieldByName("ASSUNTO").AsString(), std::string(127, 'a') + "ç");
    EXPECT_EQ(aviso->FieldByName("MENSAGEM").AsString(), std::string(1023, 'm') + "ã");
    EXPECT_EQ(aviso->FieldByName("DATAHORA").AsDateTime(), agora);

    // Each notice asked with 0 gets its own identifier; a given one is used as it is.
    int outro = 0;
    EXPECT_TRUE(sistema->RegistraAviso(outro, 7, "b", "c", agora));
    EXPECT_NE(outro, id);
    int dado = 500;
    EXPECT_TRUE(sistema->RegistraAviso(dado, 8, "b", "c", agora));
    EXPECT_EQ(dado, 500);
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM SISTEMA_AVISO WHERE ID_AVISO = 500 AND ID_USUARIO = 8"), 1);
    // That identifier again: the write-back is refused, and says why.
    MarcaLog();
    EXPECT_FALSE(sistema->RegistraAviso(dado, 9, "b", "c", agora));
    EmOrdem({"RegistraAviso:", "=Erro: ", "RegistraAviso;"});
}

TEST_F(SistemaTest, TheInvoiceListIsMirroredIntoTheTable) {
    Executa({"INSERT INTO REGISTRO_FATURA (IDW_REGFATURA, DESCRICAO) VALUES ('VELHA', 'paga e retirada')"});
    // F1 twice: the later element's values stay.
    faturas = Lista("[" + Fatura("F1", "2024-03-10T00:00:00.000Z", "199.9") + "," +
                    Fatura("F2", "2024-04-10", "0") + "," +
                    Fatura("F1", "2024-03-10T00:00:00.000Z", "189.9", "Mensalidade corrigida") + "]");
    MarcaLog();
    EXPECT_TRUE(Sistema()->VerificaRegistroFaturas());
    EXPECT_EQ(Faturas(), (std::vector<std::string>{
                             "F1|2024/03|Mensalidade corrigida|Aberta|10/03/2024 00:00:00|18990",
                             "F2|2024/03|Mensalidade|Aberta|10/04/2024 00:00:00|0",
                         }));
    EmOrdem({"VerificaRegistroFaturas:", "ConsultaFaturasEmpresa:", "-ConsultaFaturasEmpresa = OK;",
             "GravaRegistroFaturas:", "-FJson = [{", "GravaRegistroFaturas = OK;", "GravaRegistroFaturas;",
             "-VerificaRegistroFaturas = OK;", "VerificaRegistroFaturas;"});

    // An empty list empties the table.
    faturas = Lista("[]");
    EXPECT_TRUE(Sistema()->VerificaRegistroFaturas());
    EXPECT_TRUE(Faturas().empty());
}

TEST_F(SistemaTest, DueDatesAreTheCalendarDayWrittenWhateverTheOffset) {
    const std::pair<const char*, const char*> casos[] = {
        {"2024-03-10", "10/03/2024 00:00:00"},
        {"2024-03-10T00:00:00Z", "10/03/2024 00:00:00"},           // UTC midnight: still the 10th
        {"2024-03-10T00:00:00.000-03:00", "10/03/2024 00:00:00"},
        {"2024-03-10T23:30:15+0100", "10/03/2024 23:30:15"},
        {"2024-02-29T12:00", "29/02/2024 12:00:00"},
        {"2024-03-10 08:05:09.5", "10/03/2024 08:05:09"},
    };
    for (const auto& [texto, esperado] : casos) {
        faturas = Lista("[" + Fatura("F1", texto, "1") + "]");
        EXPECT_TRUE(Sistema()->VerificaRegistroFaturas()) << texto;
        EXPECT_EQ(Faturas(), (std::vector<std::string>{"F1|2024/03|Mensalidade|Aberta|" + std::string(esperado) + "|100"}))
            << texto;
    }
}

TEST_F(SistemaTest, AListThatCannotBeStoredWholeLeavesTheTableAsItWas) {
    Executa({"INSERT INTO REGISTRO_FATURA (IDW_REGFATURA, DESCRICAO, VLR_CONTA) VALUES ('VELHA', 'anterior', 5)"});
    const std::vector<std::string> antes = Faturas();
    const std::string boa = Fatura("F1", "2024-03-10", "10");
    struct Caso {
        const char* nome;
        std::string json;
        const char* causa;
    };
    const Caso casos[] = {
        {"third without valor", "[" + boa + "," + Fatura("F2", "2024-03-10", "1") + R"(,{"idwFatura":"F3","identificacao":"x","descricao":"x","situacao":"x","vencimento":"2024-03-10"}])",
         "Fatura 3 sem \"valor\""},
        {"not an array", boa, "não é um array JSON"},
        {"invalid JSON", "[" + boa + ",{\"idwFatura\":", "parse error"},
        {"element not an object", "[" + boa + R"(,"F2"])", "Fatura 2 não é um objeto JSON"},
        {"valor as text", "[" + Fatura("F1", "2024-03-10", "\"10,00\"") + "]", "\"valor\" não é um número"},
        {"not a date", "[" + Fatura("F1", "10/03/2024", "1") + "]", "\"vencimento\" não é uma data ISO 8601"},
        {"no such day", "[" + Fatura("F1", "2024-02-30", "1") + "]", "\"vencimento\" não é uma data ISO 8601"},
        {"a megabyte for a date", "[" + Fatura("F1", "2024-03-10" + std::string(1 << 20, '0'), "1") + "]",
         "\"vencimento\" não é uma data ISO 8601"},
        {"nested too deep", std::string(200, '[') + std::string(200, ']'), "níveis"},
        {"identifier longer than its column", "[" + boa + "," + Fatura(std::string(200, 'X'), "2024-03-10", "1") + "]",
         "truncation"},
    };
    for (const auto& caso : casos) {
        faturas = Lista(caso.json);
        MarcaLog();
        EXPECT_FALSE(Sistema()->VerificaRegistroFaturas()) << caso.nome;
        EXPECT_EQ(Faturas(), antes) << caso.nome;
        EXPECT_NE(LogNovo().find(caso.causa), std::string::npos) << caso.nome << "\n" << LogNovo();
        EmOrdem({"GravaRegistroFaturas:", "GravaRegistroFaturas;", "-Não foi possível registrar os dados consultados;",
                 "VerificaRegistroFaturas;"});
        EXPECT_EQ(LogNovo().find("GravaRegistroFaturas = OK;"), std::string::npos) << caso.nome;
    }

    // The cloud's refusal: nothing to store.
    faturas = Lista("[]").Set("RESULT", false);
    MarcaLog();
    EXPECT_FALSE(Sistema()->VerificaRegistroFaturas());
    EXPECT_EQ(Faturas(), antes);
    EmOrdem({"-Não foi possível executar a consulta de faturas;", "VerificaRegistroFaturas;"});
    EXPECT_EQ(LogNovo().find("GravaRegistroFaturas:"), std::string::npos);
}

TEST_F(SistemaTest, TheInvoiceDocumentIsSavedWithItsBytesIntact) {
    std::string pdf = "%PDF-1.4\r\n";
    for (int i = 0; i < 200000; ++i) pdf.push_back(static_cast<char>(i * 31 % 256));
    documento = fakes::CloudAnswer().Set("ARQUIVO", pdf).Set("RESULT", true);

    // A named file replaces the one there, and nothing else is left in its folder.
    const fs::path pasta = install.Root() / "faturas";
    fs::create_directories(pasta);
    std::ofstream(pasta / "f1.pdf") << "anterior";
    std::string local = (pasta / "f1.pdf").string();
    MarcaLog();
    EXPECT_TRUE(Sistema()->BaixaDocumentoFatura("F1", local));
    EXPECT_EQ(local, (pasta / "f1.pdf").string());
    EXPECT_EQ(platform::ReadWholeFile(local, 1 << 20), pdf);
    const auto logsMode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    EXPECT_EQ(fs::status(local).permissions() & fs::perms::all, logsMode);
    EXPECT_EQ(std::distance(fs::directory_iterator(pasta), fs::directory_iterator()), 1);
    EmOrdem({"BaixaDocumentoFatura:", "-FIdwRegFatura = F1;", "-FLocal = " + local + ";", "-BaixaDocumentoFatura = OK;",
             "BaixaDocumentoFatura;"});
    EXPECT_EQ(cloud.Calls().back().Param("IDWREGFATURA").Text(), "F1");

    // A blank name: the downloads folder (made when missing), "Fatura", the time stamp.
    const fs::path baixados = install.Root() / "Baixados";
    GravaParametroIni("EXECUCAO", "PastaUsuarioDownloads", baixados.string());
    std::string padrao = "  ";
    EXPECT_TRUE(Sistema()->BaixaDocumentoFatura("F1", padrao));
    EXPECT_EQ(padrao, (baixados / "Fatura20240315093000123.pdf").string());
    EXPECT_EQ(platform::ReadWholeFile(padrao, 1 << 20), pdf);
    EXPECT_EQ(fs::status(padrao).permissions() & fs::perms::all, logsMode);
}

TEST_F(SistemaTest, AMissingFolderOrARefusedDocumentGivesFalse) {
    documento = fakes::CloudAnswer().Set("ARQUIVO", "%PDF").Set("RESULT", true);
    std::string local = (install.Root() / "nao-existe" / "f1.pdf").string();
    MarcaLog();
    EXPECT_FALSE(Sistema()->BaixaDocumentoFatura("F1", local));
    // The cloud client's own OK line comes before the save; the module writes none after it.
    EmOrdem({"BaixaDocumentoFatura:", "-BaixaDocumentoFatura = OK;", "BaixaDocumentoFatura;", "=Erro: ",
             "BaixaDocumentoFatura;"});
    EXPECT_EQ(LogNovo().find("-BaixaDocumentoFatura = OK;", LogNovo().find("=Erro: ")), std::string::npos);
    EXPECT_FALSE(fs::exists(install.Root() / "nao-existe"));

    // Refused by the cloud: the file already there stays as it was.
    const fs::path existente = install.Root() / "f1.pdf";
    std::ofstream(existente) << "anterior";
    documento = fakes::CloudAnswer().Set("ARQUIVO", "%PDF").Set("RESULT", false);
    local = existente.string();
    MarcaLog();
    EXPECT_FALSE(Sistema()->BaixaDocumentoFatura("F1", local));
    EmOrdem({"-Não foi possível executar a impressao da fatura;", "BaixaDocumentoFatura;"});
    EXPECT_EQ(platform::ReadWholeFile(local, 100), "anterior");
}
