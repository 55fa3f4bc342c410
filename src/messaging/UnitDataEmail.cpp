/*
 * Keeps one e-mail in the EMAIL and EMAIL_ANEXO client sets, then hands it to the platform SMTP
 * sender through TMail. The Registra calls write fields of the current e-mail record, cut to each
 * column's width, and register attachment rows. DadosEmailOK checks and posts the record, and
 * GravaDadosEmail numbers it and stores both sets in one transaction. EnviaEmail loads the account
 * into MAIL with ConfiguraEmail, copies subject, body, addresses and attachments from the sets,
 * and sends. Each public operation logs its steps and catches exceptions, so failures surface only
 * as a false result or a log line.
 */
#include "messaging/UnitDataEmail.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <stdexcept>

#include "foundation/uAuxVCL.h"
#include "platform/DateTime.h"
#include "platform/Paths.h"
#include "platform/Regional.h"
#include "platform/Text.h"
#include "platform/TextCase.h"

const std::string EmailRodapeHTML =
    "<!DOCTYPE html><html><body><small style=\"font-family:verdana;\"><p>Este email foi enviado pelo sistema "
    "Gestoran - Brelix Tecnologia em Informática</p></small></body></html>";

namespace {

// Config.ini keys of the built-in account (section CREDENCIAIS); the installation writes
// their values.
constexpr const char* kSecaoCredenciais = "CREDENCIAIS";
constexpr const char* kChaveHost = "SmtpHost";
constexpr const char* kChaveRemetente = "SmtpRemetente";
constexpr const char* kChaveSenha = "SmtpSenha";
// Goes with the built-in account, which ConfiguraEmail sets to SetSSL, so Conta asks for TLS from
// the first byte.
constexpr const char* kPortaPadrao = "465";

// Config.ini keys of the time-outs (section EMAIL), in milliseconds.
constexpr const char* kSecaoEmail = "EMAIL";
constexpr const char* kChaveTempoConexao = "TempoConexao";
constexpr const char* kChaveTempoSilencio = "TempoSilencio";

// A time-out setting; a missing, blank or non-positive value keeps the default.
long TempoLimite(const char* chave, long padrao) {
    // A value that is not a number reads as 0 and keeps the default: "abc" gives 0, so
    // TempoConexao falls back to 10000.
    const long valor = platform::StrToIntDef(ParametroIni(kSecaoEmail, chave, "", false), 0);
    return valor > 0 ? valor : padrao;
}

std::string Trim(const std::string& texto) { return std::string(platform::Trim(texto)); }

bool EmBranco(const std::string& texto) { return platform::Trim(texto).empty(); }

// The first `largura` characters of a UTF-8 text.
std::string Corta(const std::string& texto, int largura) { return platform::Utf8Left(texto, largura); }

// A text field keeps what its width holds; the rest is lost.
void GravaTexto(db::Field& campo, const std::string& texto) {
    // A size of 0 or less writes the whole text; with size 5, "abcdefg" is stored as "abcde".
    campo.SetAsString(campo.Size() > 0 ? Corta(texto, campo.Size()) : texto);
}

// The copy list keeps only the lines that fit whole: a cut line would name another
// mailbox, or one the server refuses, which fails the whole send.
void GravaLinhasInteiras(db::Field& campo, const std::string& texto) {
    std::string cabe = texto;
    while (campo.Size() > 0 && Corta(cabe, campo.Size()) != cabe) {
        const auto quebra = cabe.rfind("\r\n");
        cabe = quebra == std::string::npos ? std::string() : cabe.substr(0, quebra);
    }
    campo.SetAsString(cabe);
}

// The lines of a text as a string list splits them (CR LF, LF or CR).
std::vector<std::string> Linhas(const std::string& texto) {
    std::vector<std::string> linhas;
    std::string linha;
    for (std::size_t i = 0; i < texto.size(); ++i) {
        if (texto[i] == '\r' || texto[i] == '\n') {
            linhas.push_back(linha);
            linha.clear();
            // A CR LF pair counts as one break, so "a\r\nb" gives two lines, not three.
            if (texto[i] == '\r' && i + 1 < texto.size() && texto[i + 1] == '\n') ++i;
        } else {
            linha.push_back(texto[i]);
        }
    }
    // A final empty line is not added: "a\r\n" gives {"a"}, while "a\r\n\r\nb" keeps the blank
    // middle line. An empty text gives no lines.
    if (!linha.empty()) linhas.push_back(linha);
    return linhas;
}

// Whether a body holds markup: a tag ("<p>", "</b>", "<!DOCTYPE", "<br/>") somewhere.
// A text without one is plain, whatever the account's setting says.
bool PareceHTML(const std::string& texto) {
    for (std::size_t abre = texto.find('<'); abre != std::string::npos; abre = texto.find('<', abre + 1)) {
        // A '<' at the very end is judged by a blank, so it is never a tag.
        const char seguinte = abre + 1 < texto.size() ? texto[abre + 1] : ' ';
        // "3 < 5 > 2" is plain because '<' is followed by a blank. "x<y>" counts as markup because
        // a letter follows and a '>' comes later.
        if ((std::isalpha(static_cast<unsigned char>(seguinte)) || seguinte == '/' || seguinte == '!') &&
            texto.find('>', abre) != std::string::npos)
            return true;
    }
    return false;
}

bool EnderecosValidos(const std::string& texto) {
    for (const auto& linha : Linhas(texto))
        if (!EmBranco(linha) && !ValidarEmail(linha).empty()) return false;
    return true;
}

} // namespace

std::string ValidarEmail(const std::string& FEmail) {
    // The checks run on the trimmed address, and each message quotes that trimmed form.
    const std::string email = Trim(FEmail);
    const auto arroba = email.find('@');
    // There must be exactly one '@', and not in the first place. An empty address fails here.
    if (arroba == std::string::npos || arroba == 0 || email.find('@', arroba + 1) != std::string::npos)
        return "Email inválido: " + email;
    const std::string dominio = email.substr(arroba + 1);
    const auto ponto = dominio.find('.');
    if (ponto == std::string::npos || ponto == 0 || dominio.back() == '.' || dominio.find("..") != std::string::npos)
        return "Domínio inválido: " + email;
    const auto invalido = [](unsigned char c) {
        return c <= ' ' || c == 0x7F || c == '<' || c == '>' || c == '(' || c == ')' || c == ',' || c == ';' ||
               c == ':' || c == '\\' || c == '"' || c == '[' || c == ']';
    };
    // This runs only after the '@' and domain checks pass. Any control byte, blank, DEL or one of
    // these delimiters anywhere rejects the address.
    if (std::any_of(email.begin(), email.end(), invalido)) return "Caractere inválido: " + email;
    return {};
}

// ---- TMail ----

void TMail::Clear() {
    Subject.clear();
    Body.clear();
    To.clear();
    Cc.clear();
    Bcc.clear();
    Attachments.clear();
}

platform::SmtpAccount TMail::Conta() const {
    platform::SmtpAccount conta;
    conta.host = Host;
    // A port that is not a number becomes 0.
    conta.port = platform::StrToIntDef(Port, 0);
    conta.userName = Username;
    conta.password = Password;
    // SetSSL is tested first, so with both switches on the session uses TLS from the first byte.
    // STARTTLS is used only when SetSSL is off.
    conta.security = SetSSL   ? platform::SmtpSecurity::ImplicitTls
                     : SetTLS ? platform::SmtpSecurity::StartTls
                              : platform::SmtpSecurity::Plain;
    conta.attempts = Attempts;
    conta.connectTimeoutMs = TempoConexaoMs;
    conta.silenceTimeoutMs = TempoSilencioMs;
    return conta;
}

platform::MailMessage TMail::Mensagem() const {
    platform::MailMessage mensagem;
    mensagem.from = {From, FromName};
    mensagem.to = To;
    mensagem.cc = Cc;
    mensagem.bcc = Bcc;
    mensagem.subject = Subject;
    mensagem.body = Body;
    // A plain body sent as HTML would lose its line breaks: it goes as the text it is.
    mensagem.html = IsHTML && PareceHTML(Body);
    mensagem.readingConfirmation = ReadingConfirmation;
    mensagem.attachments = Attachments;
    return mensagem;
}

// Builds the account and the message from the current fields at each call. Any SmtpError from
// SendMail passes to the caller.
void TMail::Send() const { platform::SendMail(Conta(), Mensagem()); }

// ---- TDataEmail ----

TDataEmail::TDataEmail() : TDataModulo("DataEmail") {
    qryEmail.SetSQL("SELECT * FROM EMAIL");
    cdsEmail.SetProvider(&qryEmail, {"ID_EMAIL"});
    // Filtering on a null ID_EMAIL opens the attachment set without any stored e-mail's
    // attachments.
    qryEmailAnexo.SetSQL("SELECT * FROM EMAIL_ANEXO WHERE ID_EMAIL IS NULL;");
    cdsEmailAnexo.SetProvider(&qryEmailAnexo, {"ID_EMAILANEXO"});
    qryConfigMail.SetSQL("SELECT * FROM CONFIG_MAIL");
    cdsConfigMail.SetProvider(&qryConfigMail, {"ID_CONFIGMAIL"});
}

// A test send still running in the background ends before the module goes.
TDataEmail::~TDataEmail() {
    // Waiting here keeps the background task from outliving the module whose log it writes to.
    if (FEnvioTeste.valid()) FEnvioTeste.wait();
}

void TDataEmail::EditaEmail() {
    // A record already in edit or insert keeps its pending changes; Edit is called only from
    // browse.
    if (cdsEmail.State() == db::DataSetState::Edit || cdsEmail.State() == db::DataSetState::Insert) return;
    cdsEmail.Edit();
}

void TDataEmail::NovoEmail() {
    AdicionaLog("NovoEmail:");
    try {
        AdicionaLog("-Prepara: Novo registro de email;");
        Consulta(cdsEmail, qryEmail, "SELECT * FROM EMAIL WHERE ID_EMAIL IS NULL; ");
        Consulta(cdsEmailAnexo, qryEmailAnexo, "SELECT * FROM EMAIL_ANEXO WHERE ID_EMAIL IS NULL; ");
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("=Erro: ", e));
    }
    AdicionaLog("--");
}

void TDataEmail::RegistraTexto(const std::string& FTexto, bool FAdicionar) {
    AdicionaLog("RegistraTexto:");
    try {
        AdicionaLog("-Texto = " + ValorLog(FTexto) + ";");
        AdicionaLog("-Adicionar = " + BoolToSimNao(FAdicionar) + ";");
        AdicionaLog("-Registra: Texto do email;");
        EditaEmail();
        db::Field& texto = cdsEmail.FieldByName("TEXTO");
        // With FAdicionar the new text goes after the stored one, and the sum is cut to the column
        // width. The end of a long appended text is lost.
        GravaTexto(texto, FAdicionar ? texto.AsString() + FTexto : FTexto);
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("=Erro: ", e));
    }
    AdicionaLog("--");
}

void TDataEmail::RegistraAssunto(const std::string& FAssunto) {
    AdicionaLog("RegistraAssunto:");
    try {
        AdicionaLog("-Assunto = " + FAssunto + ";");
        AdicionaLog("-Registra: Assunto do email;");
        EditaEmail();
        GravaTexto(cdsEmail.FieldByName("ASSUNTO"), FAssunto);
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("=Erro: ", e));
    }
    AdicionaLog("--");
}

void TDataEmail::RegistraEndereco(const std::string& FEndereco) {
    AdicionaLog("RegistraEndereco:");
    try {
        AdicionaLog("-Endereco = " + FEndereco + ";");
        AdicionaLog("-Registra: Endereço para envio;");
        EditaEmail();
        GravaTexto(cdsEmail.FieldByName("PARA"), FEndereco);
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("=Erro: ", e));
    }
    AdicionaLog("--");
}

void TDataEmail::RegistraEndCopia(const std::string& FEndereco) {
    AdicionaLog("RegistraEndCopia:");
    try {
        AdicionaLog("-Endereco = " + FEndereco + ";");
        AdicionaLog("-Registra: Endereco para envio de cópia;");
        EditaEmail();
        db::Field& copia = cdsEmail.FieldByName("CC");
        const std::string atual = copia.AsString();
        // The first copy address is written alone, and later ones follow a CR LF. When the list
        // outgrows the column, the newest addresses are the ones dropped.
        GravaLinhasInteiras(copia, EmBranco(atual) ? FEndereco : atual + "\r\n" + FEndereco);
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("=Erro: ", e));
    }
    AdicionaLog("--");
}

void TDataEmail::AdicionaEndereco(const std::string& FEndereco) {
    AdicionaLog("AdicionaEndereco:");
    try {
        AdicionaLog("-Endereco = " + FEndereco + ";");
        AdicionaLog("-Adiciona: Endereço para envio;");
        // The choice depends only on whether PARA is blank, so spaces alone in PARA still count as
        // no main address.
        if (EmBranco(cdsEmail.FieldByName("PARA").AsString()))
            RegistraEndereco(FEndereco);
        else
            RegistraEndCopia(FEndereco);
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("=Erro: ", e));
    }
    AdicionaLog("--");
}

void TDataEmail::RegistraAnexo(const std::string& FNome, const std::string& FArquivo) {
    AdicionaLog("RegistraAnexo:");
    try {
        AdicionaLog("-Nome = " + FNome + ";");
        AdicionaLog("-Arquivo = " + FArquivo + ";");
        AdicionaLog("-Verifica: Anexo;");
        std::error_code erro;
        // The error_code overload does not throw. A missing or unreadable path is only logged and
        // adds no row.
        if (!std::filesystem::is_regular_file(FArquivo, erro)) {
            AdicionaLog("=Arquivo para anexo não encontrado;");
        } else {
            AdicionaLog("-Adiciona: Arquivo ao registro de anexos;");
            // This ID_EMAIL is only a running number (1, 2, …) for the rows held so far.
            // NumeraEmail replaces it with the e-mail's key before storing.
            const int numero = cdsEmailAnexo.RecordCount() + 1;
            cdsEmailAnexo.Append();
            cdsEmailAnexo.FieldByName("ID_EMAIL").SetAsInteger(numero);
            GravaTexto(cdsEmailAnexo.FieldByName("NOME"), FNome);
            GravaTexto(cdsEmailAnexo.FieldByName("ARQUIVO"), FArquivo);
            GravaTexto(cdsEmailAnexo.FieldByName("ENDERECO"),
                       platform::IncludeTrailingPathDelimiter(std::filesystem::path(FArquivo).parent_path().string()));
            cdsEmailAnexo.Post();
        }
        AdicionaLog("-Posiciona: Último registro;");
        cdsEmail.Last();
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("=Erro: ", e));
    }
    AdicionaLog("--");
}

bool TDataEmail::ConfiguraEmail(bool FPadraoSeEmBranco) {
    AdicionaLog("ConfiguraEmail:");
    bool resultado = false;
    try {
        // Only a failed query skips the load. When row 1 is absent, MAIL gets blank texts, port
        // "0" and every switch off, and the result is still true.
        if (Consulta(cdsConfigMail, qryConfigMail, "SELECT * FROM CONFIG_MAIL WHERE ID_CONFIGMAIL = 1;")) {
            const bool temLinha = !cdsConfigMail.IsEmpty();
            const auto texto = [&](const char* coluna) {
                return temLinha ? cdsConfigMail.FieldByName(coluna).AsString() : std::string();
            };
            // Only the lowest byte of the 0/1 columns is the switch.
            const auto chave = [&](const char* coluna) {
                return temLinha && (cdsConfigMail.FieldByName(coluna).AsInteger() & 0xFF) != 0;
            };
            MAIL.Username = texto("USERNAME");
            MAIL.Password = RegistraSegredo(texto("FPASSWORD"));
            MAIL.Host = texto("HOST");
            // PORT is read as a number and stored as text, because Conta parses it back with
            // StrToIntDef.
            MAIL.Port = std::to_string(temLinha ? cdsConfigMail.FieldByName("PORT").AsInteger() : 0);
            MAIL.From = texto("FROMMAIL");
            MAIL.SetSSL = chave("SET_SSL");
            MAIL.SetTLS = chave("SET_TLS");
            MAIL.ReadingConfirmation = chave("READ_CONFIRM");
            MAIL.UseThread = chave("USARTHREAD");
            // The time-outs come from Config.ini, not from CONFIG_MAIL, so the built-in account
            // below uses them as well.
            MAIL.TempoConexaoMs = TempoLimite(kChaveTempoConexao, TMail::kTempoConexaoPadraoMs);
            MAIL.TempoSilencioMs = TempoLimite(kChaveTempoSilencio, TMail::kTempoSilencioPadraoMs);

            const TAux::TPessoa& empresa = FDataBase->Empresa();
            // The trade name is used unless it is blank; then the legal name is used.
            MAIL.FromName = NomeFormatado(EmBranco(empresa.Fantasia) ? empresa.Nome : empresa.Fantasia);
            MAIL.IsHTML = FDataBase->Parametro("EmailIsHTML", true).AsBoolean();

            // A blank user or password replaces the whole account, not just the missing field. The
            // host, sender and secret come from Config.ini, with port 465 and both TLS switches
            // on.
            if (FPadraoSeEmBranco && (EmBranco(MAIL.Username) || EmBranco(MAIL.Password))) {
                const std::string remetente = ParametroIni(kSecaoCredenciais, kChaveRemetente, "", false);
                MAIL.Username = remetente;
                MAIL.From = remetente;
                MAIL.Password = RegistraSegredo(ParametroIni(kSecaoCredenciais, kChaveSenha, "", false));
                MAIL.Host = ParametroIni(kSecaoCredenciais, kChaveHost, "", false);
                MAIL.Port = kPortaPadrao;
                MAIL.SetSSL = true;
                MAIL.SetTLS = true;
                MAIL.ReadingConfirmation = false;
                MAIL.UseThread = false;
            }
            AdicionaLog("-ConfiguraEmail = OK;");
            resultado = true;
        }
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("=Erro: ", e));
    }
    AdicionaLog("ConfiguraEmail;");
    return resultado;
}

bool TDataEmail::EnviaEmail() {
    AdicionaLog("EnviaEmail:");
    AdicionaLog("-Prepara: Parâmetro(s) de envio;");
    bool resultado = false;
    // ConfiguraEmail(true) allows the built-in account, unlike the test send.
    if (!ConfiguraEmail(true)) {
        AdicionaLog("=Não foi possível configurar o componente de envio. Verifique suas configurações de email;");
        AdicionaLog("--");
        return false;
    }
    try {
        AdicionaLog("-Prepara: Corpo do email;");
        MAIL.Subject = cdsEmail.FieldByName("ASSUNTO").AsString();
        MAIL.Body = cdsEmail.FieldByName("TEXTO").AsString();

        AdicionaLog("-Prepara: Endereço(s) principal;");
        const std::string para = cdsEmail.FieldByName("PARA").AsString();
        // The whole PARA field goes as one address, and it is also used as the display name.
        MAIL.AddAddress(para, para);
        AdicionaLog("-Adicionado endereço para envio: " + para + ";");

        AdicionaLog("-Prepara: Endereço(s) para envio de cópia(s);");
        for (const auto& linha : Linhas(cdsEmail.FieldByName("CC").AsString())) {
            if (EmBranco(linha)) continue;
            // Each non-blank line of CC becomes one trimmed copy address.
            MAIL.AddCC(Trim(linha), Trim(linha));
            AdicionaLog("Adicionado* endereço para envio de cópia: " + Trim(linha));
        }
        AdicionaLog("-Prepara: Endereço(s) para envio de cópia(s) oculta(s);");
        for (const auto& linha : Linhas(cdsEmail.FieldByName("CCO").AsString())) {
            if (EmBranco(linha)) continue;
            MAIL.AddBCC(Trim(linha));
            AdicionaLog("Adicionado* endereço para envio de cópia oculta: " + Trim(linha));
        }

        AdicionaLog("-Prepara: Anexo(s);");
        // The attachments are rebuilt from cdsEmailAnexo, starting from its first row.
        MAIL.ClearAttachments();
        for (cdsEmailAnexo.First(); !cdsEmailAnexo.Eof(); cdsEmailAnexo.Next()) {
            const std::string arquivo = cdsEmailAnexo.FieldByName("ARQUIVO").AsString();
            AdicionaLog("-Anexo: " + arquivo + ";");
            MAIL.AddAttachment(arquivo, cdsEmailAnexo.FieldByName("NOME").AsString());
        }

        AdicionaLog("-Executa: Envio do email;");
        MAIL.Send();  // always synchronous, whatever UsarThread says

        AdicionaLog("-Executa: Registro do envio;");
        const db::Field& id = cdsEmail.FieldByName("ID_EMAIL");
        // The ENVIADO flag is set only after Send returns. A send error jumps to the catch, and
        // the row stays unmarked. A null key updates ID_EMAIL = 0.
        FDataBase->ExecutaAux("UPDATE EMAIL SET ENVIADO = 1 WHERE ID_EMAIL = " +
                              std::to_string(id.IsNull() ? 0 : id.AsInteger()) + ";");
        AdicionaLog("=\"EnviaEmail\" executado com sucesso;");
        resultado = true;
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("=Erro: ", e));
    }
    AdicionaLog("--");
    return resultado;
}

bool TDataEmail::EnviaEmailTeste(const std::string& FPara) {
    AdicionaLog("EnviaEmailTeste:");
    bool resultado = false;
    try {
        // Clear drops the recipients, attachments, subject and body of earlier calls but keeps the
        // account fields. ConfiguraEmail then reloads them from CONFIG_MAIL alone.
        MAIL.Clear();
        ConfiguraEmail(false);
        MAIL.AddAddress(FPara, FPara);
        if (FUsarThread) {
            // Only one background test runs at a time. A new one first waits for the last.
            if (FEnvioTeste.valid()) FEnvioTeste.wait();
            // The account and message are captured by value when the task starts, so later changes
            // to MAIL do not reach it. Errors are only logged from the task.
            FEnvioTeste = std::async(std::launch::async, [conta = MAIL.Conta(), mensagem = MAIL.Mensagem()] {
                try {
                    platform::SendMail(conta, mensagem);
                } catch (const std::exception& e) {
                    AdicionaLog(LinhaErro("=Erro: ", e));
                }
            });
        } else {
            MAIL.Send();
        }
        // In background mode this line and the true result mean the send was started, not that it
        // was delivered.
        AdicionaLog("-Email de teste enviado para " + FPara + ";");
        resultado = true;
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("=Erro: ", e));
    }
    AdicionaLog("--");
    return resultado;
}

bool TDataEmail::DadosEmailOK() {
    AdicionaLog("DadosEmailOK:");
    bool resultado = false;
    try {
        AdicionaLog("-Verifica: Data e hora do envio;");
        EditaEmail();
        // DATAHORA is stamped before any check. A failed check leaves the record in edit, stamped
        // but not posted.
        cdsEmail.FieldByName("DATAHORA").SetAsDateTime(platform::Now());

        const std::string para = cdsEmail.FieldByName("PARA").AsString();
        AdicionaLog("-Verifica: Endereço para envio informado;");
        if (EmBranco(para)) {
            AdicionaLog("=Email para envio não informado;");
        } else {
            AdicionaLog("-Verifica: Endereço(s) para envio;");
            if (!EnderecosValidos(para)) {
                AdicionaLog("=Email para envio inválido;");
            } else {
                AdicionaLog("-Verifica: Endereço(s) de cópia(s) para envio;");
                if (!EnderecosValidos(cdsEmail.FieldByName("CC").AsString())) {
                    AdicionaLog("=Email para envio de cópia inválido;");
                } else {
                    AdicionaLog("-Verifica: Assunto;");
                    db::Field& assunto = cdsEmail.FieldByName("ASSUNTO");
                    // A blank subject is accepted only when there is an attachment. The subject
                    // then takes the NOME of the attachment row under the cursor.
                    if (EmBranco(assunto.AsString()) && cdsEmailAnexo.IsEmpty()) {
                        AdicionaLog("=Assunto não informado;");
                    } else {
                        if (EmBranco(assunto.AsString()))
                            GravaTexto(assunto, cdsEmailAnexo.FieldByName("NOME").AsString());
                        // Post happens only after every check passed, so GravaDadosEmail receives
                        // a checked record.
                        cdsEmail.Post();
                        AdicionaLog("=\"DadosEmailOK\" executado com sucesso;");
                        resultado = true;
                    }
                }
            }
        }
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("=Erro: ", e));
    }
    AdicionaLog("--");
    return resultado;
}

void TDataEmail::NumeraEmail() {
    EditaEmail();
    db::Field& id = cdsEmail.FieldByName("ID_EMAIL");
    // A key already set and positive is kept, so numbering the same e-mail again draws no new
    // value.
    if (id.IsNull() || id.AsInteger() <= 0) id.SetAsInteger(FDataBase->NovoID("GEN_ID_EMAIL", 1));
    cdsEmail.Post();
    // An attachment set that was never opened has nothing to relink.
    if (!cdsEmailAnexo.Active()) return;
    for (cdsEmailAnexo.First(); !cdsEmailAnexo.Eof(); cdsEmailAnexo.Next()) {
        db::Field& anexo = cdsEmailAnexo.FieldByName("ID_EMAIL");
        // Each attachment row whose ID_EMAIL is null or differs gets the e-mail's key. For
        // example, running numbers 1 and 2 both become the e-mail's key.
        if (anexo.IsNull() || anexo.AsInteger() != id.AsInteger()) {
            cdsEmailAnexo.Edit();
            anexo.SetAsInteger(id.AsInteger());
            cdsEmailAnexo.Post();
        }
    }
}

bool TDataEmail::GravaDadosEmail() {
    AdicionaLog("GravaDadosEmail:");
    bool resultado = false;
    db::SQLConnection* conexao = QryDadosDB.GetConnection();
    try {
        if (!conexao) throw db::DatabaseError("DataEmail: sem conexão");
        // The transaction wraps numbering and both updates. Any throw, including a failed
        // AplicaAtualizacoes with the FReconcile text, rolls all of it back.
        conexao->StartTransaction();
        NumeraEmail();
        // The e-mail is applied before its attachments, so the rows that carry its key are stored
        // after the e-mail row.
        if (!AplicaAtualizacoes(cdsEmail)) throw db::DatabaseError("Email: " + FReconcile);
        if (!AplicaAtualizacoes(cdsEmailAnexo)) throw db::DatabaseError("EmailAnexo: " + FReconcile);
        conexao->Commit();
        AdicionaLog("=\"GravaDadosEmail\" executado com sucesso;");
        resultado = true;
    } catch (const std::exception& e) {
        if (conexao && conexao->InTransaction()) conexao->Rollback();
        // The error is recorded as EDatabaseError for database errors and as Exception for
        // anything else, with the exception's text.
        GravaERRO(dynamic_cast<const db::DatabaseError*>(&e) ? "EDatabaseError" : "Exception", e.what());
    }
    AdicionaLog("--");
    return resultado;
}
