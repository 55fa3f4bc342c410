// The backup module's delivery and restore commands: a recorded backup mailed, uploaded
// to the vendor's cloud, copied into an external folder; databases restored from a zip
// archive or a backup file.
#include "maintenance/UnitDataBackup.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "db/Services.h"
#include "foundation/uAux.h"
#include "foundation/uAuxVCL.h"
#include "maintenance/UnitDataArquivoPassos.h"
#include "maintenance/UnitDataClientBrelixDW.h"
#include "maintenance/VolumesZip.h"
#include "messaging/UnitDataEmail.h"
#include "platform/FileIO.h"
#include "platform/Paths.h"
#include "platform/Text.h"

namespace fs = std::filesystem;
using platform::FormatDateTime;

namespace {

bool Existe(const std::string& caminho) {
    std::error_code erro;
    return fs::exists(caminho, erro);
}

// One command's entry and exit lines around its work; an exception is its "-Erro = " line
// and a false result.
template <typename TTrabalho>
bool Comando(const std::string& FNome, TTrabalho FTrabalho) {
    AdicionaLog(FNome + ":");
    bool resultado = false;
    try {
        resultado = FTrabalho();
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("-Erro = ", e));
        resultado = false;
    }
    AdicionaLog(FNome + ";");
    return resultado;
}

// The same file or database path: one file by the system's own word when both exist,
// else the same path once made absolute and free of "." and "..".
bool MesmoArquivo(const std::string& FUm, const std::string& FOutro) {
    std::error_code erro;
    if (fs::equivalent(FUm, FOutro, erro)) return true;
    const fs::path um = fs::weakly_canonical(fs::absolute(FUm, erro), erro);
    const fs::path outro = fs::weakly_canonical(fs::absolute(FOutro, erro), erro);
    return !um.empty() && um == outro;
}

// Removes the files a command wrote before it failed (extracted files: the archive still
// holds them; copies: the backup still has them).
void ApagaEscritos(const std::vector<std::string>& FEscritos) {
    std::string erro;
    for (const auto& arquivo : FEscritos)
        if (!arquivo::ApagaArquivo(arquivo, erro)) AdicionaLog("-Erro = " + erro + ";");
}

// Whether the backup FArquivoZip, whose files ArquivosDoConjunto gave as FArquivos, reads
// whole before any of it goes out: every entry of its archive to its end against its CRC.
// A set is read as the archive its volumes make, joined for that in a working folder of
// the program's Temp, where it does not stay.
bool BackupLegivel(const std::string& FArquivoZip, const std::vector<std::string>& FArquivos) {
    std::string falha;
    if (FArquivos.size() == 1) {
        if (ZipLegivel(FArquivoZip, falha)) return true;
        AdicionaLog("-Arquivo de backup não legível: " + falha + ";");
        return false;
    }
    const std::string unido = PastaTrabalho("BackupEntrega") + arquivo::NomeDoArquivo(FArquivoZip);
    const bool legivel = volumes::JuntaLegivel(FArquivos, unido);
    std::error_code erro;
    fs::remove(unido, erro);
    return legivel;
}

// Extracts FArquivoZip into FPasta writing over nothing; FExtraidos gets the files
// written. False after its "-Erro = " line; FEntradas holds the archive's entries.
bool Extrai(const std::string& FArquivoZip, const std::string& FPasta, bool FApagaZip,
            std::vector<std::string>& FEntradas, std::vector<std::string>& FExtraidos) {
    std::vector<std::string> extraidos;
    try {
        const bool primeira = ExtraiZip(FArquivoZip, FPasta, FApagaZip, FEntradas,
                                        {.SemSobrescrever = true,
                                         .LimitaTamanho = true,
                                         .Acesso = platform::FileAccess::OwnerAndGroup,
                                         .Extraidos = &extraidos});
        FExtraidos.insert(FExtraidos.end(), extraidos.begin(), extraidos.end());
        if (!primeira) AdicionaLog("-Erro = Primeira entrada não extraída como arquivo: " + FEntradas.front() + ";");
        return primeira;
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("-Erro = ", e));
        return false;
    }
}

} // namespace

bool TDataBackup::LeBackup(int FIdBackup, TBackupRegistrado& FBackup) {
    AdicionaLog("-Prepara: Dados do backup;");
    if (!FDataBase->ConsultaAux("SELECT * FROM SYSTEM_BACKUP WHERE ID_BACKUP = " + std::to_string(FIdBackup) + "; "))
        return false;
    db::SQLQuery& qryAux = FDataBase->qryAux;
    if (qryAux.IsEmpty()) {
        AdicionaLog("-Backup não encontrado no registro;");
        return false;
    }
    FBackup.Path = platform::NativePath(qryAux.FieldByName("PATH").AsString());
    FBackup.DataHora = qryAux.FieldByName("DATAHORA").AsDateTime();
    return true;
}

bool TDataBackup::ComandoEnviaBackupEmail(int FIdBackup) {
    return Comando("ComandoEnviaBackupEmail", [&] {
        AdicionaLog("-Id. do backup = " + std::to_string(FIdBackup) + ";");
        TBackupRegistrado backup;
        if (!LeBackup(FIdBackup, backup)) return false;
        // A mail without its backup, with part of a set or with a set that no longer reads
        // whole, delivers nothing.
        std::vector<std::string> arquivos;
        if (!volumes::ArquivosDoConjunto(backup.Path, arquivos) || !BackupLegivel(backup.Path, arquivos)) return false;

        AdicionaLog("-Prepara: Dados do email;");
        std::string assunto = "Backup " + FormatDateTime("dd/MM/yyyy hh:mm", backup.DataHora);
        std::string endereco(platform::Trim(FDataBase->Parametro("BackupEmail", std::string()).AsString()));
        if (endereco.empty() &&
            FDataBase->ConsultaAux("SELECT FIRST 1 EMAIL FROM PESSOA_EMAILS WHERE ID_PESSOA = 1 ORDER BY ID_PESEMAIL;") &&
            !FDataBase->qryAux.IsEmpty())
            endereco = FDataBase->qryAux.Fields(0).AsString();
        if (!ValidarEmail(endereco).empty()) {
            AdicionaLog("-Email \"" + endereco + "\" inválido;");
            return false;
        }
        std::string empresa;
        if (FDataBase->ConsultaAux("SELECT XNOME FROM PESSOAS WHERE ID_PESSOA = 1;") && !FDataBase->qryAux.IsEmpty())
            empresa = FDataBase->qryAux.Fields(0).AsString();
        assunto += " - " + empresa;

        AdicionaLog("-Executa: Envio do email;");
        TDataEmail email;
        email.PreparaModulo(QryDados.GetConnection(), QryXml.GetConnection(), QryDadosDB.GetConnection(),
                            QryXmlDB.GetConnection());
        email.NovoEmail();
        email.RegistraTexto("", true);
        email.RegistraAssunto(assunto);
        email.RegistraEndereco(endereco);
        for (const std::string& anexo : arquivos) email.RegistraAnexo(arquivo::NomeDoArquivo(anexo), anexo);
        if (!email.EnviaEmail()) {
            AdicionaLog("-Email não enviado;");
            return false;
        }
        AdicionaLog("ComandoEnviaBackupEmail = OK;");
        return true;
    });
}

bool TDataBackup::ComandoEnviaBackupNuvem(int FIdBackup) {
    return Comando("ComandoEnviaBackupNuvem", [&] {
        AdicionaLog("-Id. do backup = " + std::to_string(FIdBackup) + ";");
        TBackupRegistrado backup;
        if (!LeBackup(FIdBackup, backup)) return false;
        AdicionaLog("-Executa: Comando de envio do backup;");
        if (!ComandoEnviaBackupNuvem(backup.Path)) return false;
        AdicionaLog("ComandoEnviaBackupNuvem = OK;");
        return true;
    });
}

bool TDataBackup::ComandoEnviaBackupNuvem(const std::string& FArquivo) {
    return Comando("ComandoEnviaBackupNuvem", [&] {
        AdicionaLog("-Arquivo = " + FArquivo + ";");
        AdicionaLog("-Executa: Upload do arquivo de backup;");
        TDataClientBrelixDW nuvem;
        nuvem.PreparaModulo(QryDados.GetConnection(), QryXml.GetConnection(), QryDadosDB.GetConnection(),
                            QryXmlDB.GetConnection());
        if (!nuvem.EnviaBackupNuvemParticionado(FArquivo)) {
            AdicionaLog("-Upload do(s) arquivo(s) não concluído;");
            return false;
        }
        AdicionaLog("-ComandoEnviaBackupNuvem = OK;");
        return true;
    });
}

bool TDataBackup::ComandoGeraCopiaBackup(int FIdBackup, const std::string& FLocalCopia) {
    return Comando("DataBackup.ComandoGeraCopiaBackup", [&] {
        AdicionaLog("-Id. do backup = " + std::to_string(FIdBackup) + ";");
        AdicionaLog("-Local da cópia = " + FLocalCopia + ";");
        TBackupRegistrado backup;
        if (!LeBackup(FIdBackup, backup)) return false;

        AdicionaLog("-Verifica: Local de destino;");
        // The company's name is one folder, whatever it holds.
        const std::string empresa = NomePasta(FDataBase->RazaoFromId(1));
        std::string destino = WithDelim(platform::NativePath(FLocalCopia)) +
                              (empresa.empty() ? "" : empresa + platform::PathDelim) + "Backup" + platform::PathDelim;
        for (const char* parte : {"yyyy", "MM", "dd"})
            destino += FormatDateTime(parte, backup.DataHora) + platform::PathDelim;
        AdicionaLog("-Destino final da cópia = " + destino + ";");
        std::error_code erro;
        // A blank folder would put the copy wherever the program happens to run.
        if (platform::Trim(FLocalCopia).empty()) erro = std::make_error_code(std::errc::invalid_argument);
        else platform::CreateFolders(destino, erro);
        if (erro) {
            AdicionaLog("-Não foi possível verificar o local de destino final da cópia;");
            AdicionaLog("-Erro = " + erro.message() + ";");
            return false;
        }

        AdicionaLog("-Executa: Cópia externa do backup;");
        std::vector<std::string> arquivos;
        if (!volumes::ArquivosDoConjunto(backup.Path, arquivos) || !BackupLegivel(backup.Path, arquivos)) return false;
        // Every volume of a set under its own name; a copy that stops midway takes back
        // the volumes it wrote, so that neither a part nor a retry's refusal stays there.
        std::vector<std::string> copiados;
        for (const std::string& origem : arquivos) {
            const std::string copia = destino + arquivo::NomeDoArquivo(origem);
            try {
                platform::CopyFileNew(origem, copia, platform::FileAccess::OwnerAndGroup);
                copiados.push_back(copia);
            } catch (const std::exception& e) {
                AdicionaLog("-Não foi possível gerar cópia do arquivo \"" + origem + "\" em \"" + copia + "\";");
                AdicionaLog(LinhaErro("-Erro = ", e));
                ApagaEscritos(copiados);
                return false;
            }
        }
        AdicionaLog("-DataBackup.ComandoGeraCopiaBackup = OK;");
        return true;
    });
}

bool TDataBackup::ComandoRestauraBackup(const std::string& FArquivoZIP, const std::string& FLocalFDB, bool FDados,
                                        bool FXml) {
    return Comando("ComandoRestauraBackup.zip", [&] {
        AdicionaLog("-FArquivoZIP = " + FArquivoZIP + ";");
        AdicionaLog("-FLocalFDB = " + FLocalFDB + ";");
        AdicionaLog("-FDados = " + BoolToSimNao(FDados) + ";");
        AdicionaLog("-FXml = " + BoolToSimNao(FXml) + ";");

        AdicionaLog("-Verifica: Arquivo ZIP;");
        const std::string zip = platform::NativePath(FArquivoZIP);
        if (!Existe(zip)) {
            AdicionaLog("-ArquivoZIP não encontrado;");
            return false;
        }

        AdicionaLog("-Verifica: Diretório FDB;");
        const std::string pasta = WithDelim(platform::NativePath(FLocalFDB));
        std::error_code erro;
        // A blank folder would restore wherever the program happens to run.
        if (pasta.empty()) erro = std::make_error_code(std::errc::invalid_argument);
        else platform::CreateFolders(pasta, erro);
        if (erro) {
            AdicionaLog("-Não foi possível verificar o diretório de destino;");
            AdicionaLog("-Erro = " + erro.message() + ";");
            return false;
        }

        // What this command extracted, and only that, goes again when it fails.
        std::vector<std::string> extraidos;
        const auto falha = [&](const std::string& FLinha) {
            AdicionaLog(FLinha);
            ApagaEscritos(extraidos);
            return false;
        };
        AdicionaLog("-Executa: Descompactação;");
        std::vector<std::string> entradas;
        if (!Extrai(zip, pasta, false, entradas, extraidos))
            return falha("-Não foi possível descompactar o arquivo ZIP. " + zip + ";");
        AdicionaLog("-Arquivo extraído = " + entradas.front() + ";");

        // One level of nesting: a first entry that is itself a zip archive.
        if (fs::path(entradas.front()).extension() == ".zip") {
            AdicionaLog("-Arquivo extraído também é ZIP, executa descompactação do mesmo;");
            std::string interno = entradas.front();
            std::replace(interno.begin(), interno.end(), '\\', platform::PathDelim);
            interno = pasta + interno;
            std::vector<std::string> entradasInternas;
            if (!Extrai(interno, pasta, true, entradasInternas, extraidos))
                return falha("-Não foi possível descompactar o arquivo ZIP secundario. " + interno + ";");
            AdicionaLog("-Arquivo extraído = " + entradasInternas.front() + ";");
        }

        AdicionaLog("-Executa: Restauração DADOS;");
        if (FDados && !RestauraArquivo(pasta + "DADOS.FBK", pasta + "DADOS.FDB", true))
            return falha("-Não foi possível restaurar o arquivo de DADOS. " + pasta + "DADOS.FBK;");
        AdicionaLog("-Executa: Restauração XML;");
        if (FXml && !RestauraArquivo(pasta + "XML.FBK", pasta + "XML.FDB", true))
            return falha("-Não foi possível restaurar o arquivo de XML. " + pasta + "XML.FBK;");
        AdicionaLog("ComandoRestauraBackup.zip = OK;");
        return true;
    });
}

bool TDataBackup::ComandoRestauraBackup(const std::string& FArquivoFBK, const std::string& FArquivoFDB) {
    // The caller's backup file is the caller's: it stays.
    return RestauraArquivo(platform::NativePath(FArquivoFBK), platform::NativePath(FArquivoFDB), false);
}

bool TDataBackup::BancoDoServico(const std::string& FArquivoFDB) {
    const std::string bancos[] = {
        QryDados.GetConnection()->Params.Value("Database"), QryXml.GetConnection()->Params.Value("Database"),
        QryDadosDB.GetConnection()->Params.Value("Database"), QryXmlDB.GetConnection()->Params.Value("Database")};
    for (const std::string& banco : bancos) {
        const db::DatabaseLocation local = db::LocateDatabase(banco);
        if (!platform::Trim(banco).empty() && local.server.empty() && MesmoArquivo(local.path, FArquivoFDB))
            return true;
    }
    return false;
}

bool TDataBackup::RestauraArquivo(const std::string& FArquivoFBK, const std::string& FArquivoFDB, bool FApagaBackup) {
    return Comando("ComandoRestauraBackup.fbk", [&] {
        AdicionaLog("-FArquivoFBK = " + FArquivoFBK + ";");
        AdicionaLog("-FArquivoFDB = " + FArquivoFDB + ";");

        AdicionaLog("-Verifica: Arquivo FBK;");
        if (!Existe(FArquivoFBK)) {
            AdicionaLog("-ArquivoFBK não encontrado;");
            return false;
        }

        AdicionaLog("-Verifica: Arquivo FDB;");
        // A database on a server is written by that server where it says: nothing of it
        // (its folder, a previous database) lies here.
        const bool noServidor = !db::LocateDatabase(FArquivoFDB).server.empty();
        std::error_code erro;
        const fs::path pasta = fs::path(FArquivoFDB).parent_path();
        if (!noServidor && !pasta.empty()) platform::CreateFolders(pasta.string(), erro);
        if (erro) {
            AdicionaLog("-Não foi possível criar o diretório de destino;");
            AdicionaLog("-Erro = " + erro.message() + ";");
            return false;
        }
        // The service's connections would go on writing into the file moved aside.
        if (BancoDoServico(FArquivoFDB)) {
            AdicionaLog("-Banco de dados em uso pelo serviço: " + FArquivoFDB + ". Restauração recusada;");
            return false;
        }
        const std::string old = NameOnly(FArquivoFDB) + ".old";
        const bool substitui = !noServidor && Existe(FArquivoFDB);
        std::string falha;
        if (substitui) {
            if (Existe(old)) {
                AdicionaLog("-Deleta = " + old + ";");
                if (!arquivo::ApagaArquivo(old, falha)) {
                    AdicionaLog("-Erro = " + falha + ";");
                    return false;
                }
            }
            AdicionaLog("-Move para = " + old + ";");
            if (!arquivo::MoveArquivo(FArquivoFDB, old, falha)) {
                AdicionaLog("-Erro = " + falha + ";");
                return false;
            }
        }

        AdicionaLog("-Executa: Restauração;");
        if (!GbakRestore(FArquivoFBK, FArquivoFDB)) {
            AdicionaLog("-Não foi possível restaurar o backup dos dados. " + FArquivoFBK + ";");
            // Half a database is none: the previous one comes back in its place.
            if (substitui) {
                if (!arquivo::ApagaArquivo(FArquivoFDB, falha)) AdicionaLog("-Erro = " + falha + ";");
                if (arquivo::MoveArquivo(old, FArquivoFDB, falha))
                    AdicionaLog("-Banco de dados anterior restabelecido = " + FArquivoFDB + ";");
                else
                    AdicionaLog("-Erro = " + falha + ";");
            }
            return false;
        }
        AdicionaLog("-Executa: Limpeza;");
        if (FApagaBackup && !arquivo::ApagaArquivo(FArquivoFBK, falha)) AdicionaLog("-Erro = " + falha + ";");
        if (substitui && !arquivo::ApagaArquivo(old, falha)) AdicionaLog("-Erro = " + falha + ";");
        AdicionaLog("ComandoRestauraBackup.fbk = OK;");
        return true;
    });
}
