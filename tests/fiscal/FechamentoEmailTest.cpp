// The closing's e-mail through the fake SMTP server: subject, body, recipients and the
// package as attachments.
#include <gtest/gtest.h>

#include <filesystem>

#include "FakeSmtp.h"
#include "SuporteFixture.h"

namespace {

namespace fs = std::filesystem;
using fakes::FakeSmtp;

// Each test starts with the company (person 1) holding three e-mail addresses and the accountant
// (person 20) holding one. It also has a mail configuration that points at a fake SMTP server on
// the loopback address, so every message the module sends can be read back.
class FechamentoEmailTest : public SuporteFixture {
protected:
    // The base SetUp runs first so that the database and person 1 exist before these rows are
    // written. The port and credentials in CONFIG_MAIL must match the ones the fake server was
    // built with, or the send tests would see an authentication failure.
    void SetUp() override {
        SuporteFixture::SetUp();
        // Three addresses of the company, one of its accountant (person 20).
        Executa({"UPDATE PESSOAS SET IE = '10.987.654-3' WHERE ID_PESSOA = 1",
                 "INSERT INTO PESSOA_EMAILS (ID_PESEMAIL, ID_PESSOA, EMAIL) VALUES (1, 1, 'financeiro@loja.test')",
                 "INSERT INTO PESSOA_EMAILS (ID_PESEMAIL, ID_PESSOA, EMAIL) VALUES (2, 1, 'socio@loja.test')",
                 "INSERT INTO PESSOA_EMAILS (ID_PESEMAIL, ID_PESSOA, EMAIL) VALUES (3, 1, 'gerente@loja.test')",
                 "INSERT INTO PESSOAS (ID_PESSOA, XNOME) VALUES (20, 'ESCRITÓRIO CONTÁBIL')",
                 "INSERT INTO PESSOA_EMAILS (ID_PESEMAIL, ID_PESSOA, EMAIL) VALUES (4, 20, 'contador@escritorio.test')",
                 "INSERT INTO CONTABILIDADE (ID_CONTRIBUINTE, ID_PESSOA) VALUES (1, 20)",
                 "INSERT INTO CONFIG_MAIL (ID_CONFIGMAIL, FROMMAIL, HOST, FPASSWORD, PORT, READ_CONFIRM, SET_SSL, "
                 "SET_TLS, USERNAME, USARTHREAD) VALUES (1, 'conta@loja.test', '127.0.0.1', 'senha-da-conta', " +
                     std::to_string(servidor.port()) + ", 0, 0, 0, 'conta@loja.test', 0)"});
    }

    // This is static because it builds the options for the member initializer of servidor, before
    // any fixture state exists. The user and password here must equal USERNAME and FPASSWORD in
    // SetUp, and the refusal test relies on changing only the database side.
    static FakeSmtp::Options Opcoes() {
        FakeSmtp::Options opcoes;
        opcoes.user = "conta@loja.test";
        opcoes.password = "senha-da-conta";
        // The fake server picks its port at or below this value, so the number std::to_string
        // writes into the INSERT always fits the column.
        opcoes.portMax = 32767;  // CONFIG_MAIL.PORT is a SMALLINT
        return opcoes;
    }

    // The closing of February 2024 with one NF-e, by the closing command: its identifier.
    int FechamentoDeFevereiro() {
        // One authorised NF-e dated inside February gives the package both a report and an NF-e
        // zip, which makes the two registered files the send test expects.
        NFe(1, "10.02.2024 10:00:00");
        // EXPECT is used rather than ASSERT because gtest's fatal assertions can only be used in
        // functions that return void, and this one returns the identifier.
        EXPECT_TRUE(Suporte()->ComandoExecutaFechamentoMensal("02/2024", true));
        // Only one closing exists at this point, so the single value read is that closing's
        // identifier.
        return Conta("SELECT ID_FECHAMENTO FROM SISTEMA_FECHAMENTO");
    }

    // Members are built by the constructor, before gtest calls SetUp, so the server is already
    // listening when SetUp reads its port.
    FakeSmtp servidor{Opcoes()};
};

TEST_F(FechamentoEmailTest, TheClosingGoesToTheCompanyAndItsAccountantWithItsFiles) {
    const int id = FechamentoDeFevereiro();
    // These are the file paths recorded for the closing, in their registered order; the
    // attachments are later compared against them one by one.
    const auto arquivos = ArquivosRegistrados(id);
    ASSERT_EQ(arquivos.size(), 2u);

    auto modulo = Suporte();
    // This marks the current end of the log so that EsperaLinhas and LogNovo look only at what the
    // send writes.
    MarcaLog();
    ASSERT_TRUE(modulo->ComandoEnviaEmailFechamentoMensal(id));
    // The list is a selection of log lines in the order they must appear. The e-mail index counts
    // from 0 within each person, so the company's third address is "Email 2" and the accountant's
    // only one is "Email 0".
    EsperaLinhas({"ComandoEnviaEmailFechamentoMensal:", "-Id. fechamento = " + std::to_string(id) + ";",
                  "-Prepara: Dados da empresa;", "-Emitente = 1 - LOJA EXEMPLO LTDA;",
                  "-Email 2 = gerente@loja.test;", "-Prepara: Dados do contador;",
                  "-Contador = 20 - ESCRITÓRIO CONTÁBIL;", "-Email 0 = contador@escritorio.test;",
                  "=\"ComandoEnviaEmailFechamentoMensal\" executado com sucesso;", "--"});

    // Exactly one message reaches the server: one mail covers every recipient, not one mail per
    // address.
    const auto mails = servidor.mails();
    ASSERT_EQ(mails.size(), 1u);
    const auto& mail = mails[0];
    EXPECT_EQ(mail.subject, "02/2024 - LOJA EXEMPLO LTDA");
    // The envelope recipients are the company's addresses in the order of their rows, followed by
    // the accountant's address.
    EXPECT_EQ(mail.rcptTo, (std::vector<std::string>{"financeiro@loja.test", "socio@loja.test", "gerente@loja.test",
                                                      "contador@escritorio.test"}));
    // The company's first address goes in To, and every other recipient, the accountant included,
    // goes in Cc.
    EXPECT_NE(mail.Header("To").find("<financeiro@loja.test>"), std::string::npos);
    for (const char* copia : {"socio@loja.test", "gerente@loja.test", "contador@escritorio.test"})
        EXPECT_NE(mail.Header("Cc").find(copia), std::string::npos) << copia;
    // The body carries the month, the company's names, its CNPJ and the IE set in SetUp. On a
    // failure the whole body is printed to help find which piece is missing.
    for (const char* trecho : {"Fechamento mensal referente ao mês de 02/2024.", "LOJA EXEMPLO LTDA - LOJA DA PRAÇA",
                               "CNPJ: 12345678000195", "Inscrição: 10.987.654-3"})
        EXPECT_NE(mail.body.find(trecho), std::string::npos) << trecho << "\n" << mail.body;
    ASSERT_EQ(mail.attachments.size(), 2u);
    // Attachments follow the registered order. Each is named by the file's base name only and
    // carries the file's exact bytes.
    for (std::size_t i = 0; i < arquivos.size(); ++i) {
        EXPECT_EQ(mail.attachments[i].name, fs::path(arquivos[i]).filename().string());
        EXPECT_EQ(mail.attachments[i].bytes, testsupport::ReadFile(arquivos[i])) << arquivos[i];
    }
    EXPECT_EQ(mail.attachments[0].name, "002 - Resumo de NFCe 2024-02.pdf");
    EXPECT_EQ(mail.attachments[1].name, "202402 NFe Autorizadas.zip");
}

// No closing has identifier 77, so the command stops at the check of the closing's data.
TEST_F(FechamentoEmailTest, AMissingClosingSendsNothing) {
    auto modulo = Suporte();
    MarcaLog();
    EXPECT_FALSE(modulo->ComandoEnviaEmailFechamentoMensal(77));
    EsperaLinhas({"-Id. fechamento = 77;", "-Verifica: Dados do fechamento;", "-Registro de fechamento não encontrado;",
                  "--"});
    // The lookup fails before any connection is made, so the server sees no session at all.
    EXPECT_EQ(servidor.sessions(), 0);
}

TEST_F(FechamentoEmailTest, AFileOutsideTheClosingsFolderFailsTheEmail) {
    // The closing's folder lies under the installation's Temp folder, and only files inside it may
    // be sent.
    const std::string pasta = Exec() + "Temp/202402/";
    fs::create_directories(pasta);
    testsupport::WriteFile(pasta + "pacote.zip", "PK-pacote");
    // This folder is outside the installation, so a path to it can never be inside the closings'
    // folder.
    testsupport::TempFolder fora;
    testsupport::WriteFile(fora.path() / "segredo.txt", "segredo");
    // Closing 5 lists one file inside its folder, one in the unrelated temporary folder, and one
    // whose path starts with the folder but climbs out of it through "../..".
    Executa({"INSERT INTO SISTEMA_FECHAMENTO (ID_FECHAMENTO, REFERENCIA, DATAHORA, ARQUIVO) VALUES (5, '022024', "
             "CURRENT_TIMESTAMP, '" + pasta + "')",
             "INSERT INTO SISTEMA_FECHAMENTO_ARQUIVO (ID_FECHAMENTO, ARQUIVO) VALUES (5, '" + pasta + "pacote.zip')",
             "INSERT INTO SISTEMA_FECHAMENTO_ARQUIVO (ID_FECHAMENTO, ARQUIVO) VALUES (5, '" +
                 (fora.path() / "segredo.txt").string() + "')",
             "INSERT INTO SISTEMA_FECHAMENTO_ARQUIVO (ID_FECHAMENTO, ARQUIVO) VALUES (5, '" + pasta +
                 "../../Config.ini')"});
    MarcaLog();
    // Both outside paths are reported before the send gives up. The check does not stop at the
    // first one, and it does not take the "../.." path as inside just because it starts with the
    // folder's text.
    EXPECT_FALSE(Suporte()->ComandoEnviaEmailFechamentoMensal(5));
    EsperaLinhas({"=Arquivo fora da pasta dos fechamentos: " + (fora.path() / "segredo.txt").string() + ";",
                  "=Arquivo fora da pasta dos fechamentos: " + pasta + "../../Config.ini;", "-Email não enviado;",
                  "--"});
    // A rejected path is never looked up again under the current closings' folder.
    EXPECT_EQ(LogNovo().find("procurado em"), std::string::npos);
    EXPECT_EQ(servidor.sessions(), 0);
}

TEST_F(FechamentoEmailTest, AMovedInstallationsPendingEmailTakesItsFilesFromTheClosingsFolderHere) {
    const int id = FechamentoDeFevereiro();
    // These are the paths where the files really are, which is the lookup target once the recorded
    // paths point elsewhere.
    const auto aqui = ArquivosRegistrados(id);
    ASSERT_EQ(aqui.size(), 2u);
    // Recorded by the installation at its former place.
    const std::string antiga = "/antiga/instalacao/";
    // The installation root is rewritten in both tables so the closing and its file list appear to
    // have been recorded from /antiga/instalacao/.
    for (const char* tabela : {"SISTEMA_FECHAMENTO", "SISTEMA_FECHAMENTO_ARQUIVO"})
        Executa({std::string("UPDATE ") + tabela + " SET ARQUIVO = REPLACE(ARQUIVO, '" + Exec() + "', '" + antiga +
                 "')"});
    const std::string relatorio = antiga + "Temp/202402/202402 Relatórios/002 - Resumo de NFCe 2024-02.pdf";
    // The rewrite must have touched the first registered file, or the relocation below would not
    // be exercised.
    ASSERT_EQ(ArquivosRegistrados(id)[0], relatorio);

    MarcaLog();
    ASSERT_TRUE(Suporte()->ComandoEnviaEmailFechamentoMensal(id));
    // A recorded path that does not exist is looked up by the same relative place under this
    // installation, and each substitution is logged with its old and new paths.
    EsperaLinhas({"-Arquivo " + relatorio + " procurado em " + aqui[0] + ";",
                  "-Arquivo " + antiga + "Temp/202402/202402 NFe Autorizadas.zip procurado em " + aqui[1] + ";",
                  "=\"ComandoEnviaEmailFechamentoMensal\" executado com sucesso;"});
    const auto mails = servidor.mails();
    ASSERT_EQ(mails.size(), 1u);
    const auto& anexos = mails[0].attachments;
    ASSERT_EQ(anexos.size(), 2u);
    // The attachments come from the files found here, in the recorded order.
    for (std::size_t i = 0; i < aqui.size(); ++i) {
        EXPECT_EQ(anexos[i].name, fs::path(aqui[i]).filename().string());
        EXPECT_EQ(anexos[i].bytes, testsupport::ReadFile(aqui[i]));
    }

    // A file that is not here either: nothing goes.
    fs::remove(aqui[1]);
    MarcaLog();
    // Once one file is found in neither place, the whole mail is refused rather than sent with a
    // missing attachment.
    EXPECT_FALSE(Suporte()->ComandoEnviaEmailFechamentoMensal(id));
    EsperaLinhas({"=Arquivo do fechamento não encontrado: " + aqui[1] + ";", "-Email não enviado;"});
    // The count stays at the one message from the earlier send.
    EXPECT_EQ(servidor.mails().size(), 1u);
}

TEST_F(FechamentoEmailTest, ANewerClosingOfTheMonthTakesThePlaceOfTheOlderOnesPendingEmail) {
    // This returns the closing identifier held by the e-mail schedule not yet executed, or 0
    // through COALESCE when no such schedule exists.
    const auto pendente = [this] {
        return Conta("SELECT COALESCE(MAX(par.VINTEGER), 0) FROM TAREFA_AGENDAMENTO agd JOIN "
                     "TAREFA_AGENDAMENTO_PARAMETRO par ON par.ID_AGENDAMENTO = agd.ID_AGENDAMENTO WHERE "
                     "agd.COMANDO = 'cmdFechamentoMensalEnviarEmail' AND agd.EXECUCAO IS NULL");
    };
    const std::string chave = NFCe(1, "05.02.2024 10:00:00", 100);
    // The first closing, with e-mail, leaves a pending schedule that points at it.
    ASSERT_TRUE(Suporte()->ComandoExecutaFechamentoMensal("02/2024", true));
    const int primeiro = Conta("SELECT MAX(ID_FECHAMENTO) FROM SISTEMA_FECHAMENTO");
    EXPECT_EQ(pendente(), primeiro);

    // Cancelled since: the second closing rebuilds the month's folder without the
    // authorised zip the first one recorded.
    Executa({"UPDATE NFCE SET ID_STATUSNFCE = 101 WHERE ID_NFCE = 1"});
    Evento(1, 1, "110111", chave, "06.02.2024 10:00:00", testenota::EventoCancelamento(chave));
    MarcaLog();
    ASSERT_TRUE(Suporte()->ComandoExecutaFechamentoMensal("02/2024", true));
    const int segundo = Conta("SELECT MAX(ID_FECHAMENTO) FROM SISTEMA_FECHAMENTO");
    // Registering the new closing first removes the older closing's pending schedule for the same
    // month, and then schedules its own.
    EsperaLinhas({"-Registra: Fechamento;", "-Envio pendente do fechamento " + std::to_string(primeiro) + " retirado;",
                  "-Registra: Agendamento para envio por email;", "ComandoExecutaFechamentoMensal = OK;"});
    EXPECT_EQ(Fechamentos(), 2);
    EXPECT_EQ(AgendamentosEmail(), 1);
    EXPECT_EQ(pendente(), segundo);
    // The removed schedule's parameter row goes with it, so only the new schedule's parameter
    // remains.
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM TAREFA_AGENDAMENTO_PARAMETRO"), 1);

    // The first closing's list names a file that is gone: nothing leaves.
    const std::string perdido = Pasta("202402") + "202402 NFCe Autorizadas.zip";
    MarcaLog();
    // Sending the superseded closing by hand fails at the file check and does not connect to the
    // server.
    EXPECT_FALSE(Suporte()->ComandoEnviaEmailFechamentoMensal(primeiro));
    EsperaLinhas({"-Verifica: Arquivo(s) para envio;", "=Arquivo do fechamento não encontrado: " + perdido + ";",
                  "-Email não enviado;", "--"});
    EXPECT_EQ(LogNovo().find("executado com sucesso"), std::string::npos);
    EXPECT_EQ(servidor.sessions(), 0);

    // The current closing still sends, with its two files.
    ASSERT_TRUE(Suporte()->ComandoEnviaEmailFechamentoMensal(segundo));
    ASSERT_EQ(servidor.mails().size(), 1u);
    EXPECT_EQ(servidor.mails()[0].attachments.size(), 2u);

    // A sent e-mail stays as it was; a closing that sends nothing leaves none pending.
    Executa({"UPDATE TAREFA_AGENDAMENTO SET EXECUCAO = CURRENT_TIMESTAMP"});
    ASSERT_TRUE(Suporte()->ComandoExecutaFechamentoMensal("02/2024", true));
    EXPECT_EQ(AgendamentosEmail(), 2);
    // A run without e-mail removes the pending schedule from 191 and adds none. That leaves only
    // the executed schedule (count 1) and nothing pending.
    ASSERT_TRUE(Suporte()->ComandoExecutaFechamentoMensal("02/2024", false));
    EXPECT_EQ(AgendamentosEmail(), 1);
    EXPECT_EQ(pendente(), 0);
    // Another month's pending e-mail is its own.
    ASSERT_TRUE(Suporte()->ComandoExecutaFechamentoMensal("01/2024", true));
    ASSERT_TRUE(Suporte()->ComandoExecutaFechamentoMensal("02/2024", true));
    EXPECT_EQ(AgendamentosEmail(), 3);
}

TEST_F(FechamentoEmailTest, AServerThatRefusesLeavesTheClosingForTheNextAttempt) {
    // Closing 6 lists no files. The password is changed only in the database, so the fake server
    // refuses to log in.
    Executa({"INSERT INTO SISTEMA_FECHAMENTO (ID_FECHAMENTO, REFERENCIA, DATAHORA, ARQUIVO) VALUES (6, '022024', "
             "CURRENT_TIMESTAMP, '" + Exec() + "Temp/202402/')",
             "UPDATE CONFIG_MAIL SET FPASSWORD = 'outra-senha'"});
    MarcaLog();
    EXPECT_FALSE(Suporte()->ComandoEnviaEmailFechamentoMensal(6));
    // The error text after "=Erro: " comes from the mail layer and is not fixed, so only its
    // prefix is checked.
    EsperaLinhas({"-Executa: Envio do email;", "=Erro: ", "-Email não enviado;", "--"});
    EXPECT_TRUE(servidor.mails().empty());
    // A failed send does not delete the closing row, so the same identifier can be sent again
    // later.
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM SISTEMA_FECHAMENTO WHERE ID_FECHAMENTO = 6"), 1);
}

} // namespace
