#pragma once
// The e-mail module: builds one e-mail in memory (the EMAIL and EMAIL_ANEXO sets) and
// sends it over SMTP with the account of CONFIG_MAIL, or the built-in account of
// Config.ini when that one is blank. Created per e-mail, prepared, filled, sent once and
// freed:
//   NovoEmail; RegistraTexto / RegistraAssunto / RegistraEndereco / RegistraEndCopia /
//   RegistraAnexo; EnviaEmail.
#include <future>
#include <string>
#include <vector>

#include "foundation/UnitDataAux.h"
#include "platform/SmtpClient.h"

// The standard e-mail footer; the report module's default body.
extern const std::string EmailRodapeHTML;

// The e-mail address check: empty for a usable address (one "@", a dotted domain, no
// blanks or special characters), else why it is not. An empty address is not usable.
std::string ValidarEmail(const std::string& FEmail);

// The SMTP component: account settings, the message being handed to it, and the send.
// Recipients and attachments accumulate until Clear.
class TMail {
public:
    std::string Host = "127.0.0.1";
    std::string Port = "25";
    std::string Username;
    std::string Password;
    std::string From;
    std::string FromName;
    bool SetSSL = false;  // TLS from the first byte
    bool SetTLS = false;  // STARTTLS
    bool ReadingConfirmation = false;
    bool UseThread = false;
    bool IsHTML = false;
    int Attempts = 3;
    // Reaching the server and opening the session; then the longest silence (an
    // unanswered command, a message upload that stands still).
    static constexpr long kTempoConexaoPadraoMs = 10000, kTempoSilencioPadraoMs = 60000;
    long TempoConexaoMs = kTempoConexaoPadraoMs;
    long TempoSilencioMs = kTempoSilencioPadraoMs;

    std::string Subject;
    std::string Body;
    std::vector<platform::MailAddress> To;
    std::vector<platform::MailAddress> Cc;
    std::vector<std::string> Bcc;
    std::vector<platform::MailAttachment> Attachments;

    void AddAddress(const std::string& FEmail, const std::string& FName) { To.push_back({FEmail, FName}); }
    void AddCC(const std::string& FEmail, const std::string& FName) { Cc.push_back({FEmail, FName}); }
    void AddBCC(const std::string& FEmail) { Bcc.push_back(FEmail); }
    void AddAttachment(const std::string& FArquivo, const std::string& FDescricao) {
        Attachments.push_back({FArquivo, FDescricao});
    }
    void ClearAttachments() { Attachments.clear(); }
    // Recipients, attachments, subject and body; the account stays.
    void Clear();

    platform::SmtpAccount Conta() const;
    platform::MailMessage Mensagem() const;
    // Raises platform::SmtpError.
    void Send() const;
};

class TDataEmail : public TDataModulo {
public:
    TDataEmail();
    ~TDataEmail() override;

    TMail MAIL;

    db::SQLQuery qryEmail{this, "qryEmail"};
    db::ClientDataSet cdsEmail{this, "cdsEmail"};
    db::SQLQuery qryEmailAnexo{this, "qryEmailAnexo"};
    db::ClientDataSet cdsEmailAnexo{this, "cdsEmailAnexo"};
    db::SQLQuery qryConfigMail{this, "qryConfigMail"};
    db::ClientDataSet cdsConfigMail{this, "cdsConfigMail"};

    // Nothing in the system sets it; the test send then runs in the background.
    bool& UsarThread() { return FUsarThread; }

    // Opens both sets empty; a Registra operation before it registers nothing.
    void NovoEmail();
    void RegistraTexto(const std::string& FTexto, bool FAdicionar);
    void RegistraAssunto(const std::string& FAssunto);
    void RegistraEndereco(const std::string& FEndereco);
    // Appends a copy address on a line of its own.
    void RegistraEndCopia(const std::string& FEndereco);
    // The main address when there is none yet, else a copy address.
    void AdicionaEndereco(const std::string& FEndereco);
    // Registers an existing file to go as an attachment named FNome.
    void RegistraAnexo(const std::string& FNome, const std::string& FArquivo);

    // Sends the e-mail built so far; false (logged) when the account cannot be loaded or
    // the send fails.
    bool EnviaEmail();
    // Loads the account of CONFIG_MAIL row 1 into MAIL; with FPadraoSeEmBranco, a blank
    // user or password gives the built-in account instead.
    bool ConfiguraEmail(bool FPadraoSeEmBranco);
    // An empty e-mail to FPara through CONFIG_MAIL as it is (no built-in account).
    bool EnviaEmailTeste(const std::string& FPara);

    // Checks the e-mail before it is stored (addresses, subject) and stamps DATAHORA.
    bool DadosEmailOK();
    // Stores the e-mail and its attachments in one transaction.
    bool GravaDadosEmail();

private:
    // Puts the e-mail record in edit (the first edit creates it).
    void EditaEmail();
    // Gives the e-mail its key before its row is written, and the attachments that key.
    // Reading the generator back after the insert would give the key of an e-mail that
    // another program stored meanwhile.
    void NumeraEmail();

    bool FUsarThread = false;
    std::future<void> FEnvioTeste;
};
