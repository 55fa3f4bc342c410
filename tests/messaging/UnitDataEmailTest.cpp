/*
 * Drives the TDataEmail e-mail module end to end against an in-process fake SMTP server and the
 * DataAuxFixture database. Each test writes an account row into CONFIG_MAIL and builds a prepared
 * module with Modulo(). It opens a message with NovoEmail, fills it with the Registra* calls, and
 * then sends, checks or stores it. Results are read from the mails and commands the fake captured,
 * from the EMAIL tables, and from the log written after MarcaLog(). NovoEmail must come before any
 * Registra call, and MarcaLog must come before the steps whose log lines are checked.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "../foundation/DataAuxFixture.h"
#include "FakeSmtp.h"
#include "TempFolder.h"
#include "TestCertificate.h"
#include "foundation/uAuxVCL.h"
#include "messaging/UnitDataEmail.h"
#include "platform/TlsTrust.h"

namespace {

using fakes::FakeSmtp;

// Password of the account row that Conta writes and that the fake demands; several tests check it
// never reaches the log.
constexpr const char* kSenhaConta = "senha-da-conta-9";
constexpr const char* kSenhaPadrao = "pazurtelmobikvow";  // the installation's built-in account

class EmailTest : public DataAuxFixture {
protected:
    // Config.ini gets CRLF lines whose CREDENCIAIS section supplies the host, sender and password
    // of the built-in account that ConfiguraEmail falls back to.
    void SetUp() override {
        testsupport::WriteFile(install.ConfigIni(), std::string("[CREDENCIAIS]\r\nSenhaBanco=") +
                                                        testsupport::kSenhaBanco +
                                                        "\r\nSmtpHost=smtp.padrao.test\r\n"
                                                        "SmtpRemetente=envio@padrao.test\r\nSmtpSenha=" +
                                                        kSenhaPadrao + "\r\n");
        // The fantasy name becomes the sender's display name: the tests expect it recased as "Loja
        // da Praça".
        Executa({"INSERT INTO PESSOAS (ID_PESSOA, XNOME, XFANT) VALUES (1, 'LOJA EXEMPLO LTDA', 'LOJA DA PRAÇA')"});
        // Makes the client trust the generated test certificate the fake presents; TearDown clears
        // it so the setting does not leak into other fixtures.
        platform::SetCaBundleFile(certificado.certFile);
    }
    void TearDown() override { platform::SetCaBundleFile({}); }

    // Fake server options whose credentials match the row Conta writes, so authentication succeeds
    // unless a test changes them.
    FakeSmtp::Options Servidor(FakeSmtp::Security seguranca) const {
        FakeSmtp::Options opcoes;
        opcoes.security = seguranca;
        opcoes.certFile = certificado.certFile;
        opcoes.keyFile = certificado.keyFile;
        opcoes.user = "conta@loja.test";
        opcoes.password = kSenhaConta;
        opcoes.portMax = 32767;  // CONFIG_MAIL.PORT is a SMALLINT
        return opcoes;
    }

    // CONFIG_MAIL row 1 pointing at the fake.
    void Conta(const FakeSmtp& servidor, int ssl, int tls) {
        // SET_SSL and SET_TLS take the integers as given, so a test can store values such as 257;
        // READ_CONFIRM and USARTHREAD are kept at 0.
        Executa({"INSERT INTO CONFIG_MAIL (ID_CONFIGMAIL, FROMMAIL, HOST, FPASSWORD, PORT, READ_CONFIRM, SET_SSL, "
                 "SET_TLS, USERNAME, USARTHREAD) VALUES (1, 'conta@loja.test', '127.0.0.1', '" +
                 std::string(kSenhaConta) + "', " + std::to_string(servidor.port()) + ", 0, " + std::to_string(ssl) +
                 ", " + std::to_string(tls) + ", 'conta@loja.test', 0)"});
    }

    // EXPECT rather than ASSERT, since gtest's ASSERT macros only work in functions returning
    // void; a module that failed to prepare is still returned and the test fails later.
    std::unique_ptr<TDataEmail> Modulo() {
        auto modulo = std::make_unique<TDataEmail>();
        EXPECT_TRUE(modulo->PreparaModulo(&fd, &fdXml, &dbx, &dbxXml));
        return modulo;
    }

    // Writes the file into the temporary folder and returns its full path, which is what
    // RegistraAnexo takes and what the "-Anexo:" log lines show.
    std::string Arquivo(const std::string& nome, const std::string& bytes) {
        testsupport::WriteFile(pasta.path() / nome, bytes);
        return (pasta.path() / nome).string();
    }

    // The lines in this order somewhere in the new log.
    void EsperaLinhas(const std::vector<std::string>& linhas) {
        // Only text logged since the last MarcaLog is searched.
        const std::string log = LogNovo();
        size_t at = 0;
        for (const auto& linha : linhas) {
            // Each search starts where the previous match ended, so order is enforced and other
            // lines may sit between; with a log "A;x;B;" the list {"A;","B;"} passes but
            // {"B;","A;"} fails.
            const auto achou = log.find(linha, at);
            // An ASSERT in a helper only leaves the helper: the remaining lines go unchecked but
            // the test goes on.
            ASSERT_NE(achou, std::string::npos) << linha << "\n" << log;
            at = achou + linha.size();
        }
    }

    testsupport::TempFolder pasta;
    // Declared after pasta because members are built in declaration order, and the certificate
    // files are written into that folder.
    fakes::TestCertificate certificado = fakes::MakeTestCertificate(pasta.path());
};

TEST_F(EmailTest, SendsRecipientsSubjectBodyAndAttachmentsAsTheyWereRegistered) {
    FakeSmtp servidor(Servidor(FakeSmtp::Security::ImplicitTls));
    Conta(servidor, 1, 1);
    std::string binario;
    // Every byte value 0 to 255, so the attachment comparison shows no byte is altered on the way.
    for (int i = 0; i < 256; ++i) binario.push_back(static_cast<char>(i));
    // The content holds a line with just ".", which ends the DATA section in SMTP, so an exact
    // byte match shows such a line is carried intact.
    const std::string pdf = Arquivo("relatorio.pdf", "%PDF-1.4\r\n.\r\n" + binario);
    const std::string xml = Arquivo("notas.xml", "<?xml version=\"1.0\"?><nfe>ação</nfe>");

    auto modulo = Modulo();
    MarcaLog();
    modulo->NovoEmail();
    modulo->RegistraTexto("<p>Segue o fechamento de março.</p>", false);
    // The second call appends (true) the footer to the first text, as the body check below
    // confirms.
    modulo->RegistraTexto(EmailRodapeHTML, true);
    modulo->RegistraAssunto("Fechamento mensal - março/2024 (notas e relatório)");
    modulo->RegistraEndereco("contador@escritorio.test");
    modulo->RegistraEndCopia("socio@loja.test");
    modulo->RegistraEndCopia(" gerente@loja.test ");
    modulo->RegistraAnexo("Relatório de março.pdf", pdf);
    modulo->RegistraAnexo("notas.xml", xml);
    // No operation fills the blind copies; the stored field is sent all the same.
    modulo->cdsEmail.FieldByName("CCO").SetAsString("arquivo@loja.test");
    ASSERT_TRUE(modulo->EnviaEmail());

    const auto mails = servidor.mails();
    ASSERT_EQ(mails.size(), 1u);
    const auto& mail = mails[0];
    EXPECT_TRUE(mail.tls);
    EXPECT_EQ(mail.authPassword, kSenhaConta);
    EXPECT_EQ(mail.mailFrom, "conta@loja.test");
    // Envelope order: the main address, then copies as registered, then the blind copy last.
    EXPECT_EQ(mail.rcptTo, (std::vector<std::string>{"contador@escritorio.test", "socio@loja.test",
                                                      "gerente@loja.test", "arquivo@loja.test"}));
    EXPECT_NE(mail.Header("To").find("<contador@escritorio.test>"), std::string::npos);
    EXPECT_NE(mail.Header("Cc").find("<gerente@loja.test>"), std::string::npos);
    // The blind copy goes only in the envelope, never in the message text.
    EXPECT_EQ(mail.data.find("arquivo@loja.test"), std::string::npos);
    EXPECT_EQ(fakes::DecodeHeaderWords(mail.Header("From")), "Loja da Praça <conta@loja.test>");
    EXPECT_EQ(mail.subject, "Fechamento mensal - março/2024 (notas e relatório)");
    EXPECT_EQ(mail.bodyContentType.rfind("text/html", 0), 0u);  // EmailIsHTML defaults to true
    EXPECT_EQ(mail.body, "<p>Segue o fechamento de março.</p>" + EmailRodapeHTML);
    ASSERT_EQ(mail.attachments.size(), 2u);
    EXPECT_EQ(mail.attachments[0].name, "Relatório de março.pdf");
    EXPECT_EQ(mail.attachments[0].bytes, testsupport::ReadFile(pdf));
    EXPECT_EQ(mail.attachments[1].name, "notas.xml");
    EXPECT_EQ(mail.attachments[1].bytes, testsupport::ReadFile(xml));

    // EnviaEmail configures the account before anything else, then body, addresses, attachments,
    // the send and the record update. This e-mail was never stored, so the update targets ID 0,
    // touches no row, and the send still counts as a success.
    EsperaLinhas({"EnviaEmail:", "-Prepara: Parâmetro(s) de envio;", "ConfiguraEmail:", "-ConfiguraEmail = OK;",
                  "ConfiguraEmail;", "-Prepara: Corpo do email;", "-Prepara: Endereço(s) principal;",
                  "-Adicionado endereço para envio: contador@escritorio.test;",
                  "-Prepara: Endereço(s) para envio de cópia(s);",
                  "Adicionado* endereço para envio de cópia: socio@loja.test",
                  "Adicionado* endereço para envio de cópia: gerente@loja.test",
                  "-Prepara: Endereço(s) para envio de cópia(s) oculta(s);",
                  "Adicionado* endereço para envio de cópia oculta: arquivo@loja.test", "-Prepara: Anexo(s);",
                  "-Anexo: " + pdf + ";", "-Anexo: " + xml + ";", "-Executa: Envio do email;",
                  "-Executa: Registro do envio;", "UPDATE EMAIL SET ENVIADO = 1 WHERE ID_EMAIL = 0;",
                  "-RowsAffected = 0;", "=\"EnviaEmail\" executado com sucesso;"});
    EXPECT_EQ(LogNovo().find(kSenhaConta), std::string::npos);
}

// EmailIsHTML (on by default) applies to bodies with markup; a plain one, as the monthly
// closing writes it, keeps its lines.
TEST_F(EmailTest, APlainBodyKeepsItsLineBreaksAndMarkupGoesAsHtml) {
    FakeSmtp servidor(Servidor(FakeSmtp::Security::Plain));
    Conta(servidor, 0, 0);
    // Angle brackets alone ("a < b e c > d") do not make a body HTML; tags do. The CRLF lines of
    // the plain bodies must arrive unchanged.
    const struct {
        std::string corpo;
        const char* tipo;
    } casos[] = {
        {"Fechamento mensal referente ao mês de 03/2024.\r\n\r\nLOJA EXEMPLO LTDA\r\nCNPJ: 12345678000195\r\n", "text/plain"},
        {"Valores: a < b e c > d\r\nfim", "text/plain"},
        {"<p>Segue o relatório.</p>" + EmailRodapeHTML, "text/html"},
        {"Linha 1<br/>Linha 2", "text/html"},
    };
    // One server serves every case; back() is the mail of the current case.
    for (const auto& caso : casos) {
        auto modulo = Modulo();
        modulo->NovoEmail();
        modulo->RegistraTexto(caso.corpo, true);
        modulo->RegistraAssunto("Fechamento");
        modulo->RegistraEndereco("contador@escritorio.test");
        ASSERT_TRUE(modulo->EnviaEmail()) << caso.corpo;
        const auto mail = servidor.mails().back();
        EXPECT_EQ(mail.bodyContentType.rfind(caso.tipo, 0), 0u) << mail.bodyContentType << " for " << caso.corpo;
        EXPECT_EQ(mail.body, caso.corpo);
    }
}

TEST_F(EmailTest, TheAccountSwitchesChooseHowTheServerIsReached) {
    // ssl and tls are the values stored in the row; cifrado says whether the fake must see an
    // encrypted session.
    struct Caso { int ssl, tls; FakeSmtp::Security servidor; bool cifrado; };
    const Caso casos[] = {
        {0, 0, FakeSmtp::Security::Plain, false},
        {0, 1, FakeSmtp::Security::StartTls, true},
        {1, 0, FakeSmtp::Security::ImplicitTls, true},
        {257, 256, FakeSmtp::Security::ImplicitTls, true},  // only the lowest byte counts
    };
    for (const auto& c : casos) {
        FakeSmtp servidor(Servidor(c.servidor));
        // Each case has a server on a new port; the old row is deleted so row 1 can be inserted
        // again pointing at it.
        Executa({"DELETE FROM CONFIG_MAIL"});
        Conta(servidor, c.ssl, c.tls);
        auto modulo = Modulo();
        modulo->NovoEmail();
        modulo->RegistraEndereco("cliente@destino.test");
        modulo->RegistraAssunto("Teste");
        ASSERT_TRUE(modulo->EnviaEmail()) << c.ssl << "/" << c.tls;
        ASSERT_EQ(servidor.mails().size(), 1u);
        EXPECT_EQ(servidor.mails()[0].tls, c.cifrado);
    }
}

TEST_F(EmailTest, AMissingAttachmentIsOnlyLoggedAndTheRestGoes) {
    FakeSmtp servidor(Servidor(FakeSmtp::Security::Plain));
    Conta(servidor, 0, 0);
    const std::string existe = Arquivo("existe.txt", "conteúdo");
    auto modulo = Modulo();
    modulo->NovoEmail();
    modulo->RegistraEndereco("cliente@destino.test");
    MarcaLog();
    // A missing file only writes the error line and leaves the e-mail positioned on its last
    // record; it does not end the registration.
    modulo->RegistraAnexo("sumiu.pdf", (pasta.path() / "sumiu.pdf").string());
    EsperaLinhas({"RegistraAnexo:", "-Nome = sumiu.pdf;", "-Verifica: Anexo;", "=Arquivo para anexo não encontrado;",
                  "-Posiciona: Último registro;", "--"});
    modulo->RegistraAnexo("existe.txt", existe);
    // Only the file that exists is sent.
    ASSERT_TRUE(modulo->EnviaEmail());
    const auto mails = servidor.mails();
    ASSERT_EQ(mails.size(), 1u);
    ASSERT_EQ(mails[0].attachments.size(), 1u);
    EXPECT_EQ(mails[0].attachments[0].name, "existe.txt");
    EXPECT_EQ(mails[0].attachments[0].bytes, "conteúdo");
}

TEST_F(EmailTest, ARefusalOrALostConnectionGivesFalseWithTheError) {
    // recusados lists addresses the fake refuses at RCPT; derrubaEm names the command after which
    // it closes the connection.
    struct Caso { const char* what; std::set<std::string> recusados; std::string derrubaEm; };
    const Caso casos[] = {
        {"rejected RCPT", {"copia@destino.test"}, ""},
        {"connection dropped at DATA", {}, "DATA"},
        {"connection dropped at MAIL", {}, "MAIL"},
    };
    for (const auto& c : casos) {
        auto opcoes = Servidor(FakeSmtp::Security::Plain);
        opcoes.rejectRecipients = c.recusados;
        opcoes.dropAfterCommand = c.derrubaEm;
        FakeSmtp servidor(opcoes);
        Executa({"DELETE FROM CONFIG_MAIL"});
        Conta(servidor, 0, 0);
        auto modulo = Modulo();
        modulo->NovoEmail();
        modulo->RegistraEndereco("cliente@destino.test");
        modulo->RegistraEndCopia("copia@destino.test");
        MarcaLog();
        EXPECT_FALSE(modulo->EnviaEmail()) << c.what;
        // Even when only one recipient is refused, no mail is accepted.
        EXPECT_TRUE(servidor.mails().empty()) << c.what;
        EsperaLinhas({"-Executa: Envio do email;", "=Erro: ", "--"});
        const std::string log = LogNovo();
        EXPECT_EQ(log.find("executado com sucesso"), std::string::npos) << c.what;
        // A failed send neither logs success nor marks the record as sent.
        EXPECT_EQ(log.find("UPDATE EMAIL"), std::string::npos) << c.what;
        EXPECT_EQ(log.find(kSenhaConta), std::string::npos) << c.what;
    }
}

TEST_F(EmailTest, ARecipientTextWithALineBreakCannotInjectCommandsOrHeaders) {
    FakeSmtp servidor(Servidor(FakeSmtp::Security::Plain));
    Conta(servidor, 0, 0);
    struct Caso { std::string para, copia; };
    // Line breaks as CRLF, LF or lone CR in the main address, and CRLF or LF in a copy, with
    // commands or headers after the break.
    const Caso casos[] = {
        {"cliente@destino.test\r\nRCPT TO:<intruso@evil.test>", ""},
        {"cliente@destino.test\nBcc: intruso@evil.test", ""},
        {"cliente@destino.test\rDATA", ""},
        {"cliente@destino.test", "copia@destino.test\r\nRCPT TO:<intruso@evil.test>"},
        {"cliente@destino.test", "copia@destino.test\n.\r\nMAIL FROM:<intruso@evil.test>"},
    };
    for (const auto& c : casos) {
        auto modulo = Modulo();
        modulo->NovoEmail();
        modulo->RegistraEndereco(c.para);
        if (!c.copia.empty()) modulo->RegistraEndCopia(c.copia);
        MarcaLog();
        // Refused before any connection: sessions() below stays 0 across all the cases.
        EXPECT_FALSE(modulo->EnviaEmail()) << c.para << c.copia;
        EsperaLinhas({"=Erro: "});
    }
    EXPECT_EQ(servidor.sessions(), 0);

    // The copy list holds one address per line: a break there starts another copy
    // address, which goes as a recipient of its own and never as a command.
    auto modulo = Modulo();
    modulo->NovoEmail();
    modulo->RegistraEndereco("cliente@destino.test");
    // Unlike the refused copy cases above, this one is sent: the lone CR splits the field, and
    // "DATA" becomes a recipient of its own.
    modulo->RegistraEndCopia("copia@destino.test\rDATA");
    ASSERT_TRUE(modulo->EnviaEmail());
    ASSERT_EQ(servidor.mails().size(), 1u);
    EXPECT_EQ(servidor.mails()[0].rcptTo,
              (std::vector<std::string>{"cliente@destino.test", "copia@destino.test", "DATA"}));
    const auto comandos = servidor.commands();
    // Only the real DATA command is issued; the split text was sent as an RCPT argument.
    EXPECT_EQ(std::count(comandos.begin(), comandos.end(), "DATA"), 1);
}

// A body of megabytes keeps a part of itself on its log line, as every value does.
TEST_F(EmailTest, AHugeBodyKeepsAPartOfItselfOnItsLogLine) {
    auto modulo = Modulo();
    modulo->NovoEmail();
    MarcaLog();
    // One MiB of text; nothing is sent, only the log line is checked.
    modulo->RegistraTexto(std::string(1024 * 1024, 'a'), false);
    EXPECT_NE(LogNovo().find("-Texto = aaaa"), std::string::npos);
    // The longest line stays within the value cap plus 128 for the stamp, words and size.
    EXPECT_LE(MaiorLinha(), kTamanhoMaximoValorLog + 128);  // the value, its stamp, words and size
}

TEST_F(EmailTest, StoredFieldsKeepTheirWidth) {
    FakeSmtp servidor(Servidor(FakeSmtp::Security::Plain));
    Conta(servidor, 0, 0);
    // The parameter turns EmailIsHTML off, so the body goes as text/plain (checked below).
    Executa({"INSERT INTO CONFIG_PARAMETRO (ID_PARAMETRO, PARAMETRO, VALOR) VALUES (-1, 'EmailIsHTML', 'False')"});
    const std::string corpo = std::string(2040, 'a') + "çãõéíóú" + std::string(100, 'b');  // 2147 characters
    const std::string assunto = std::string(120, 's') + "ção" + std::string(30, 't');      // 153 characters
    const std::string copia = std::string(240, 'c') + "@destino.test";                    // 253 characters
    const std::string anexoNome = std::string(125, 'n') + "ção.txt";                        // 132 characters
    const std::string anexo = Arquivo("a.txt", "x");

    auto modulo = Modulo();
    modulo->NovoEmail();
    modulo->RegistraTexto(corpo, false);
    modulo->RegistraAssunto(assunto);
    modulo->RegistraEndereco("cliente@destino.test");
    modulo->RegistraEndCopia(copia);  // 253
    modulo->RegistraEndCopia(copia);  // 508 with the line break
    modulo->RegistraEndCopia(copia);  // would pass 512: the line is lost whole, never cut
    modulo->RegistraAnexo(anexoNome, anexo);
    // The third copy would make 508 + 2 + 253 = 763 characters, over 512, so only two copies are
    // kept.
    EXPECT_EQ(modulo->cdsEmail.FieldByName("CC").AsString(), copia + "\r\n" + copia);
    ASSERT_TRUE(modulo->EnviaEmail());

    const auto mails = servidor.mails();
    ASSERT_EQ(mails.size(), 1u);
    // The cap counts characters: 2040 'a', the seven accented letters each counting one, then one
    // 'b' make 2048.
    EXPECT_EQ(mails[0].body, corpo.substr(0, 2040) + "çãõéíóú" + std::string(1, 'b'));  // 2,048 characters
    // 120 + 3 + 5 = 128 characters; the rest of the 't' run is dropped.
    EXPECT_EQ(mails[0].subject, std::string(120, 's') + "ção" + std::string(5, 't'));    // 128 characters
    EXPECT_EQ(mails[0].rcptTo, (std::vector<std::string>{"cliente@destino.test", copia, copia}));
    ASSERT_EQ(mails[0].attachments.size(), 1u);
    // 125 + 3 = 128 characters, so the ".txt" extension is lost.
    EXPECT_EQ(mails[0].attachments[0].name, std::string(125, 'n') + "ção");  // 128 characters
    EXPECT_EQ(mails[0].bodyContentType.rfind("text/plain", 0), 0u);

    // The main address is cut to its width like any stored text.
    auto longo = Modulo();
    longo->NovoEmail();
    longo->RegistraEndereco(std::string(120, 'p') + "@destino.test");
    // 120 'p' plus "@destino.test" is 133 characters; 128 keeps 120 + "@destino".
    const std::string cortado = std::string(120, 'p') + "@destino";
    EXPECT_EQ(longo->cdsEmail.FieldByName("PARA").AsString(), cortado);
    ASSERT_TRUE(longo->EnviaEmail());
    ASSERT_EQ(servidor.mails().size(), 2u);
    // The cut address is the one sent to the server.
    EXPECT_EQ(servidor.mails()[1].rcptTo, std::vector<std::string>{cortado});
}

// Another program stores an e-mail right after ours (here a trigger does it inside the
// same insert): the attachments still belong to ours.
TEST_F(EmailTest, AttachmentsAreLinkedToTheirOwnEmailWhenAnotherIsStoredMeanwhile) {
    // The IS DISTINCT FROM test keeps the trigger from firing again on its own insert.
    Executa({"CREATE TRIGGER EMAIL_OUTRO_PROGRAMA FOR EMAIL ACTIVE AFTER INSERT POSITION 10 AS BEGIN "
             "IF (NEW.ASSUNTO IS DISTINCT FROM 'de outro programa') THEN "
             "INSERT INTO EMAIL (PARA, ASSUNTO) VALUES ('outro@destino.test', 'de outro programa'); END"});
    const std::string anexo = Arquivo("boleto.pdf", "pdf");
    auto modulo = Modulo();
    modulo->NovoEmail();
    modulo->RegistraEndereco("cliente@destino.test");
    modulo->RegistraAssunto("Boletos");
    modulo->RegistraAnexo("Boleto 1.pdf", anexo);
    modulo->RegistraAnexo("Boleto 2.pdf", anexo);
    ASSERT_TRUE(modulo->DadosEmailOK());
    // DadosEmailOK runs before GravaDadosEmail, as in the other storing test.
    ASSERT_TRUE(modulo->GravaDadosEmail());

    db::SQLQuery query(nullptr, "qryConfere");
    query.SetConnection(&dbx);
    // Grouped and ordered by PARA, so our e-mail comes first and the trigger's second.
    query.SetSQL("SELECT e.PARA, COUNT(a.ID_EMAILANEXO) FROM EMAIL e "
                 "LEFT JOIN EMAIL_ANEXO a ON a.ID_EMAIL = e.ID_EMAIL GROUP BY 1 ORDER BY 1");
    query.Open();
    ASSERT_EQ(query.RecordCount(), 2);
    EXPECT_EQ(query.Fields(0).AsString(), "cliente@destino.test");
    EXPECT_EQ(query.Fields(1).AsInteger(), 2);
    query.Next();
    EXPECT_EQ(query.Fields(0).AsString(), "outro@destino.test");
    // The trigger's row gets no attachments.
    EXPECT_EQ(query.Fields(1).AsInteger(), 0);

    query.Close();
    query.SetSQL("SELECT ID_EMAIL FROM EMAIL WHERE PARA = 'cliente@destino.test'");
    query.Open();
    // The ID kept in cdsEmail is our row's, not the one inserted meanwhile.
    EXPECT_EQ(query.Fields(0).AsInteger(), modulo->cdsEmail.FieldByName("ID_EMAIL").AsInteger());
}

TEST_F(EmailTest, AddressesOfCopiesGoOnLinesOfTheirOwn) {
    auto modulo = Modulo();
    modulo->NovoEmail();
    // The first address fills PARA; each further one goes into CC on a line of its own, joined by
    // CRLF.
    modulo->AdicionaEndereco("a@destino.test");
    modulo->AdicionaEndereco("b@destino.test");
    modulo->AdicionaEndereco("c@destino.test");
    EXPECT_EQ(modulo->cdsEmail.FieldByName("PARA").AsString(), "a@destino.test");
    EXPECT_EQ(modulo->cdsEmail.FieldByName("CC").AsString(), "b@destino.test\r\nc@destino.test");
}

TEST_F(EmailTest, NothingIsRegisteredBeforeANewEmail) {
    auto modulo = Modulo();
    MarcaLog();
    // Without NovoEmail the dataset is closed: the call only logs the error and registers nothing.
    modulo->RegistraTexto("texto", false);
    EsperaLinhas({"RegistraTexto:", "-Texto = texto;", "-Adicionar = Não;", "-Registra: Texto do email;", "=Erro: ",
                  "--"});
    EXPECT_FALSE(modulo->cdsEmail.Active());
}

TEST_F(EmailTest, ABlankAccountFallsBackToTheBuiltInOne) {
    struct Caso {
        const char* what;
        std::vector<std::string> linha;  // CONFIG_MAIL rows
        bool padraoSeEmBranco;
        bool embutida;
    };
    const std::string colunas = "INSERT INTO CONFIG_MAIL (ID_CONFIGMAIL, FROMMAIL, HOST, FPASSWORD, PORT, READ_CONFIRM, "
                                "SET_SSL, SET_TLS, USERNAME, USARTHREAD) VALUES ";
    // Fallback happens with no row 1, a user of blanks only, or a NULL password; a complete row,
    // or a blank user with the fallback off, keeps the stored values.
    const Caso casos[] = {
        {"no row 1", {colunas + "(2, 'x@y.test', 'h', 'p', 25, 1, 0, 0, 'u', 1)"}, true, true},
        {"blank user", {colunas + "(1, 'x@y.test', 'smtp.loja.test', 'p', 587, 1, 0, 1, '  ', 1)"}, true, true},
        {"null password", {colunas + "(1, 'x@y.test', 'smtp.loja.test', NULL, 587, 1, 0, 1, 'u', 1)"}, true, true},
        {"complete", {colunas + "(1, 'x@y.test', 'smtp.loja.test', 'p', 587, 1, 0, 1, 'u', 1)"}, true, false},
        {"blank user, no fallback", {colunas + "(1, 'x@y.test', 'smtp.loja.test', 'p', 587, 1, 0, 1, '', 1)"}, false,
         false},
    };
    for (const auto& c : casos) {
        Executa({"DELETE FROM CONFIG_MAIL"});
        for (const auto& sql : c.linha) Executa({sql});
        auto modulo = Modulo();
        MarcaLog();
        ASSERT_TRUE(modulo->ConfiguraEmail(c.padraoSeEmBranco)) << c.what;
        const TMail& mail = modulo->MAIL;
        // The display name comes from the registered company whichever account is used.
        EXPECT_EQ(mail.FromName, "Loja da Praça") << c.what;
        EXPECT_TRUE(mail.IsHTML) << c.what;
        if (c.embutida) {
            // The built-in account uses the ini's host and sender, port 465, SSL and TLS on, and
            // read confirmation and threading off.
            EXPECT_EQ(mail.Host, "smtp.padrao.test") << c.what;
            EXPECT_EQ(mail.Port, "465") << c.what;
            EXPECT_EQ(mail.Username, "envio@padrao.test") << c.what;
            EXPECT_EQ(mail.From, "envio@padrao.test") << c.what;
            EXPECT_EQ(mail.Password, kSenhaPadrao) << c.what;
            EXPECT_TRUE(mail.SetSSL && mail.SetTLS) << c.what;
            EXPECT_FALSE(mail.ReadingConfirmation || mail.UseThread) << c.what;
        } else {
            // Taken from the row: port 587, SSL 0, TLS 1, READ_CONFIRM 1, USARTHREAD 1.
            EXPECT_EQ(mail.Host, "smtp.loja.test") << c.what;
            EXPECT_EQ(mail.Port, "587") << c.what;
            EXPECT_EQ(mail.From, "x@y.test") << c.what;
            EXPECT_FALSE(mail.SetSSL) << c.what;
            EXPECT_TRUE(mail.SetTLS && mail.ReadingConfirmation && mail.UseThread) << c.what;
        }
        EsperaLinhas({"ConfiguraEmail:", "-ConfiguraEmail = OK;", "ConfiguraEmail;"});
        // Reading the built-in password never writes it to the log.
        EXPECT_EQ(LogNovo().find(kSenhaPadrao), std::string::npos) << c.what;
    }

    // Without any row and without the fallback the account stays blank.
    Executa({"DELETE FROM CONFIG_MAIL"});
    auto modulo = Modulo();
    ASSERT_TRUE(modulo->ConfiguraEmail(false));
    // With no row and no fallback, the port reads as "0" and all text fields stay empty.
    EXPECT_EQ(modulo->MAIL.Host, "");
    EXPECT_EQ(modulo->MAIL.Port, "0");
    EXPECT_EQ(modulo->MAIL.Username, "");
    EXPECT_FALSE(modulo->MAIL.SetSSL || modulo->MAIL.SetTLS);
}

TEST_F(EmailTest, TheAccountsPasswordIsMaskedWhereverItAppearsOnceRead) {
    Executa({"INSERT INTO CONFIG_MAIL (ID_CONFIGMAIL, FROMMAIL, HOST, FPASSWORD, PORT, USERNAME) VALUES (1, "
             "'conta@loja.test', 'smtp.loja.test', '" + std::string(kSenhaConta) + "', 587, 'conta@loja.test')"});
    const std::string texto = std::string("conta ") + kSenhaConta + ", padrão " + kSenhaPadrao;
    // The default account's password may be known already (the registry is the process's),
    // so only the account's own is looked at before the fallback is read.
    ASSERT_TRUE(Modulo()->ConfiguraEmail(true));
    EXPECT_EQ(MascaraSegredos(std::string("conta ") + kSenhaConta), "conta ***");
    // With the row gone, the next ConfiguraEmail(true) falls back and reads the built-in password,
    // so both are masked.
    Executa({"DELETE FROM CONFIG_MAIL"});
    ASSERT_TRUE(Modulo()->ConfiguraEmail(true));
    EXPECT_EQ(MascaraSegredos(texto), "conta ***, padrão ***");
}

TEST_F(EmailTest, ASilentServerFailsTheSendWithinTheTimeOutAndSaysWhich) {
    struct Caso {
        const char* what;
        const char* conexao;  // Config.ini, section EMAIL
        const char* silencio;
        std::string linha;
    };
    // TempoConexao and TempoSilencio are milliseconds. With a 5000 connect limit, 1000 of silence
    // ends the send first; with no silence value, the 700 connect limit does.
    const Caso casos[] = {
        {"silence first", "5000", "1000", "=Erro: Operation timed out: the server was silent for 1000 milliseconds;"},
        {"connect first", "700", "", "=Erro: Connection timed out: the server did not answer within 700 milliseconds;"},
    };
    for (const auto& c : casos) {
        // The listener accepts connections and never answers, so only the time limits end the
        // send.
        fakes::SilentListener servidor(32767);  // CONFIG_MAIL.PORT is a SMALLINT
        GravaParametroIni("EMAIL", "TempoConexao", c.conexao);
        GravaParametroIni("EMAIL", "TempoSilencio", c.silencio);
        Executa({"DELETE FROM CONFIG_MAIL",
                 "INSERT INTO CONFIG_MAIL (ID_CONFIGMAIL, FROMMAIL, HOST, FPASSWORD, PORT, USERNAME) VALUES (1, "
                 "'conta@loja.test', '127.0.0.1', 'p', " + std::to_string(servidor.port()) + ", 'conta@loja.test')"});
        auto modulo = Modulo();
        modulo->NovoEmail();
        modulo->RegistraEndereco("cliente@dest.test");
        MarcaLog();
        const auto inicio = std::chrono::steady_clock::now();
        EXPECT_FALSE(modulo->EnviaEmail()) << c.what;
        // Four seconds is well above both limits, so a send waiting past its limit fails this
        // check.
        EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(4)) << c.what;
        EsperaLinhas({"-Executa: Envio do email;", c.linha, "--"});
    }
}

TEST_F(EmailTest, TheTestSendUsesTheAccountAsItIs) {
    FakeSmtp servidor(Servidor(FakeSmtp::Security::StartTls));
    Conta(servidor, 0, 1);
    auto modulo = Modulo();
    MarcaLog();
    // The test send goes to the given address with an empty subject, using the account exactly as
    // stored.
    EXPECT_TRUE(modulo->EnviaEmailTeste("destino@cliente.test"));
    EsperaLinhas({"EnviaEmailTeste:", "-Email de teste enviado para destino@cliente.test;", "--"});
    ASSERT_EQ(servidor.mails().size(), 1u);
    EXPECT_EQ(servidor.mails()[0].rcptTo, std::vector<std::string>{"destino@cliente.test"});
    EXPECT_EQ(servidor.mails()[0].subject, "");

    // A blank account is not replaced by the built-in one: the send fails.
    Executa({"DELETE FROM CONFIG_MAIL"});
    auto semConta = Modulo();
    MarcaLog();
    // Unlike ConfiguraEmail(true), the test send has no fallback, so a missing row fails it.
    EXPECT_FALSE(semConta->EnviaEmailTeste("destino@cliente.test"));
    EsperaLinhas({"EnviaEmailTeste:", "=Erro: ", "--"});
}

TEST_F(EmailTest, AnEmailIsCheckedAndStoredWithItsAttachments) {
    const std::string anexo = Arquivo("boleto.pdf", "pdf");
    auto modulo = Modulo();
    modulo->NovoEmail();
    modulo->RegistraEndereco("cliente@destino.test");
    modulo->RegistraEndCopia("copia@destino.test");
    modulo->RegistraAnexo("Boleto 03-2024.pdf", anexo);
    modulo->RegistraAnexo("Segunda via.pdf", anexo);
    MarcaLog();
    ASSERT_TRUE(modulo->DadosEmailOK());
    // No subject was registered, so the check fills it with the last attachment's name.
    EXPECT_EQ(modulo->cdsEmail.FieldByName("ASSUNTO").AsString(), "Segunda via.pdf");  // the last attachment's name
    ASSERT_TRUE(modulo->GravaDadosEmail()) << LogNovo();

    db::SQLQuery query(nullptr, "qryConfere");
    query.SetConnection(&dbx);
    query.SetSQL("SELECT e.ID_EMAIL, e.PARA, e.CC, e.ASSUNTO, e.ENVIADO, e.DATAHORA, COUNT(a.ID_EMAILANEXO) "
                 "FROM EMAIL e LEFT JOIN EMAIL_ANEXO a ON a.ID_EMAIL = e.ID_EMAIL "
                 "GROUP BY 1, 2, 3, 4, 5, 6");
    query.Open();
    ASSERT_EQ(query.RecordCount(), 1);
    EXPECT_EQ(query.Fields(0).AsInteger(), modulo->cdsEmail.FieldByName("ID_EMAIL").AsInteger());
    EXPECT_GT(query.Fields(0).AsInteger(), 0);
    EXPECT_EQ(query.Fields(1).AsString(), "cliente@destino.test");
    EXPECT_EQ(query.Fields(2).AsString(), "copia@destino.test");
    // Stored but not sent: ENVIADO is 0 and DATAHORA is set.
    EXPECT_EQ(query.Fields(4).AsInteger(), 0);
    EXPECT_FALSE(query.Fields(5).IsNull());
    EXPECT_EQ(query.Fields(6).AsInteger(), 2);

    struct Caso { std::string para, copia, assunto; bool anexo; const char* recusa; };
    // Refusals: no main address, a doubled "@", a domain without a dot, a copy without "@", and an
    // empty subject with no attachment to name it.
    const Caso casos[] = {
        {"", "", "Assunto", false, "=Email para envio não informado;"},
        {"cliente@@destino.test", "", "Assunto", false, "=Email para envio inválido;"},
        {"cliente@destino", "", "Assunto", false, "=Email para envio inválido;"},
        {"cliente@destino.test", "copia destino.test", "Assunto", false, "=Email para envio de cópia inválido;"},
        {"cliente@destino.test", "", "", false, "=Assunto não informado;"},
    };
    for (const auto& c : casos) {
        auto outro = Modulo();
        outro->NovoEmail();
        outro->RegistraEndereco(c.para);
        if (!c.copia.empty()) outro->RegistraEndCopia(c.copia);
        outro->RegistraAssunto(c.assunto);
        MarcaLog();
        // Each refusal logs its own reason before the closing line.
        EXPECT_FALSE(outro->DadosEmailOK()) << c.recusa;
        EsperaLinhas({c.recusa, "--"});
    }
}

} // namespace
