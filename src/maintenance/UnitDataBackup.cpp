#include "maintenance/UnitDataBackup.h"

#include <algorithm>
#include <filesystem>

#include "db/Services.h"
#include "db/Transaction.h"
#include "foundation/uAux.h"
#include "foundation/uAuxVCL.h"
#include "maintenance/UnitDataArquivoPassos.h"
#include "maintenance/VolumesZip.h"
#include "platform/DateTime.h"
#include "platform/FileIO.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/ZipWriter.h"
#include "schedules/UnitDataAgendamento.h"

namespace fs = std::filesystem;
using platform::FormatDateTime;

namespace {

// The engine's backup and restore run as this user, with the built-in password.
constexpr const char* kUsuarioBanco = "SYSDBA";

bool Existe(const std::string& caminho) {
    std::error_code erro;
    return fs::exists(caminho, erro);
}

// Below this a backup or a database cannot be whole.
bool TamanhoValido(const std::string& FRotulo, const std::string& FArquivo) {
    AdicionaLog("-Verifica: Arquivo " + FRotulo + " gerado;");
    if (!Existe(FArquivo)) {
        AdicionaLog("-Arquivo " + FRotulo + " = " + FArquivo + " não existente;");
        return false;
    }
    const std::int64_t tamanho = TamanhoArquivo(FArquivo);
    AdicionaLog("-Tamanho arquivo " + FRotulo + " = " + std::to_string(tamanho) + ";");
    if (tamanho >= 2) return true;
    AdicionaLog("-Tamanho do arquivo " + FRotulo + " inválido;");
    return false;
}

// The parent folder of the work folder (which may end with a delimiter).
std::string PastaAcima(const std::string& FPasta) {
    return fs::path(platform::ExcludeTrailingPathDelimiter(FPasta)).parent_path().string();
}

// "BACKUP" + the plan's identifier with at least three digits.
std::string MarcadorBackup(int FIdConfig) { return "BACKUP" + volumes::ComZeros(FIdConfig, 3); }

// The archive and its volumes, so that nothing of an earlier set is taken for this run's.
bool ApagaConjunto(const std::string& FArquivoZip) {
    std::string erro;
    bool apagado = true;
    for (const std::string& volume : volumes::Volumes(FArquivoZip)) {
        if (arquivo::ApagaArquivo(volume, erro)) continue;
        AdicionaLog("-Não foi possível apagar " + volume + ": " + erro + ";");
        apagado = false;
    }
    if (arquivo::ApagaArquivo(FArquivoZip, erro)) return apagado;
    AdicionaLog("-Não foi possível apagar " + FArquivoZip + ": " + erro + ";");
    return false;
}

// Moves the archive FDe with its volumes to the base name of FPara (.zNN volumes first,
// the last volume at the end). False after the line with the cause.
bool MoveConjunto(const std::string& FDe, const std::string& FPara) {
    std::string erro;
    for (const std::string& volume : volumes::Volumes(FDe)) {
        const std::string destino = NameOnly(FPara) + fs::path(volume).extension().string();
        if (!arquivo::MoveArquivo(volume, destino, erro)) {
            AdicionaLog("-Erro = " + erro + ";");
            return false;
        }
    }
    if (arquivo::MoveArquivo(FDe, FPara, erro)) return true;
    AdicionaLog("-Erro = " + erro + ";");
    return false;
}

// The previous backup of the name FArquivoZip makes way as ".old", the one before it
// deleted: an archive as NAME.old, a set of volumes whole as NAME.old.z01 ... NAME.old.zip
// (a set opens only under one base name). Volumes without their last one belong to no
// backup and go. False when the name is not free afterwards.
bool GuardaAnterior(const std::string& FArquivoZip) {
    if (!Existe(FArquivoZip)) return ApagaConjunto(FArquivoZip);
    const std::string old = NameOnly(FArquivoZip) + ".old";
    const std::string oldConjunto = old + ".zip";
    std::string erro;
    if (Existe(old)) {
        AdicionaLog("-Deleta = " + old + ";");
        if (!arquivo::ApagaArquivo(old, erro)) AdicionaLog("-Erro = " + erro + ";");
    }
    if (Existe(oldConjunto)) {
        AdicionaLog("-Deleta = " + oldConjunto + ";");
        ApagaConjunto(oldConjunto);
    }
    if (volumes::Volumes(FArquivoZip).empty()) {
        AdicionaLog("-Move para = " + old + ";");
        if (arquivo::MoveArquivo(FArquivoZip, old, erro)) return true;
        AdicionaLog("-Erro = " + erro + ";");
        return false;
    }
    AdicionaLog("-Move para = " + oldConjunto + ";");
    return MoveConjunto(FArquivoZip, oldConjunto);
}

// The regular files directly in the folder (sub-folders stay out), by name.
std::vector<fs::path> ArquivosDaPasta(const std::string& FPasta) {
    std::vector<fs::path> arquivos;
    for (const auto& entrada : fs::directory_iterator(FPasta))
        if (entrada.is_regular_file()) arquivos.push_back(entrada.path());
    std::sort(arquivos.begin(), arquivos.end());
    return arquivos;
}

} // namespace

TDataBackup::TDataBackup() : TDataModulo("DataBackup") {
    qryBackup.SetSQL("SELECT * FROM SYSTEM_BACKUP");
    cdsBackup.SetProvider(&qryBackup, {"ID_BACKUP"});
    qryConfigBackup.SetSQL("SELECT * FROM CONFIG_BACKUP");
    cdsConfigBackup.SetProvider(&qryConfigBackup, {"ID_CONFIGBACKUP"});
}

void TDataBackup::ApplicationEventsException(const std::exception& E) { AdicionaLog(E.what()); }

std::string TDataBackup::PastaBackup() {
    std::string pasta = PastaUsuarioDocumentos();
    if (FDataBase->Parametro("MatrizBancoUnico", 1).AsInteger() != 1) {
        // The company's name is one folder, whatever it holds.
        const std::string empresa = CorrectFileName(FDataBase->FEmpresa.Nome);
        if (!empresa.empty()) pasta += empresa + platform::PathDelim;
    }
    return pasta + "Backup" + platform::PathDelim;
}

bool TDataBackup::GbakBackup(const std::string& FArquivoFDB, const std::string& FArquivoFBK) {
    AdicionaLog("GbakBackup:");
    bool resultado = false;
    try {
        AdicionaLog("-ArquivoFDB = " + FArquivoFDB + ";");
        AdicionaLog("-ArquivoFBK = " + FArquivoFBK + ";");
        if (Existe(FArquivoFBK))
            AdicionaLog("-Arquivo FBK = " + FArquivoFBK + " jà existente, o sistema irá substituir;");
        AdicionaLog("-Executa: GBak;");
        try {
            db::BackupDatabase(FArquivoFDB, FArquivoFBK, kUsuarioBanco, SenhaBancoPadrao());
        } catch (const db::DatabaseError& e) {
            // The engine's failure leaves no file, and the check below says so.
            AdicionaLog(LinhaErro("-Erro = ", e));
        }
        resultado = TamanhoValido("FBK", FArquivoFBK);
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("-Erro = ", e));
    }
    AdicionaLog("GbakBackup;");
    return resultado;
}

bool TDataBackup::GbakRestore(const std::string& FArquivoFBK, const std::string& FArquivoFDB) {
    AdicionaLog("GbakRestore:");
    bool resultado = false;
    try {
        AdicionaLog("-FArquivoFBK = " + FArquivoFBK + ";");
        AdicionaLog("-FArquivoFDB = " + FArquivoFDB + ";");
        AdicionaLog("Verifica: Arquivo FDB;");
        const db::DatabaseLocation destino = db::LocateDatabase(FArquivoFDB);
        const bool local = destino.server.empty();
        if (local && Existe(destino.path)) {
            AdicionaLog("-Arquivo FDB = " + FArquivoFDB + " jà existente;");
        } else {
            AdicionaLog("-Executa: GbakRestore;");
            bool restaurado = false;
            try {
                db::RestoreDatabase(FArquivoFBK, FArquivoFDB, kUsuarioBanco, SenhaBancoPadrao());
                restaurado = true;
            } catch (const db::DatabaseError& e) {
                AdicionaLog(LinhaErro("-Erro = ", e));
            }
            // A server's database is not a file here: the engine's word is all there is. A
            // file the engine left behind after a failure is no database either.
            const bool arquivoValido = !local || TamanhoValido("FDB", destino.path);
            resultado = restaurado && arquivoValido;
        }
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("-Erro = ", e));
    }
    AdicionaLog("GbakRestore;");
    return resultado;
}

bool TDataBackup::SalvaBanco(const std::string& FBanco, const std::string& FNomeFbk, const std::string& FRotulo,
                             const std::string& FFalhaBackup, const std::string& FFalhaCopia,
                             std::vector<std::string>& FEscritos) {
    const std::string pasta = WithDelim(FPathBackup);
    const db::DatabaseLocation local = db::LocateDatabase(FBanco);
    switch (FDataBase->Parametro("BackupGbak", 1).AsInteger()) {
    case 1: {
        AdicionaLog("-BackupGbak = 1;");
        const std::string fbk = pasta + FNomeFbk;
        FEscritos.push_back(fbk);
        if (GbakBackup(FBanco, fbk)) return true;
        AdicionaLog(FFalhaBackup + pasta + arquivo::NomeDoArquivo(FBanco) + ";");
        // A server that cannot back the database up: the file itself, when it lies here.
        if (local.server.empty()) return false;
        AdicionaLog("-Tentativa de arquivo local;");
        AdicionaLog("-Arquivo " + FRotulo + " = " + local.path + ";");
        return GbakBackup(local.path, fbk);
    }
    case 2: {
        AdicionaLog("-BackupGbak = 2;");
        const std::string origem = platform::NativePath(local.path);
        AdicionaLog("-Arquivo " + FRotulo + " = " + origem + ";");
        const std::string destino = pasta + arquivo::NomeDoArquivo(origem);
        if (!Existe(destino)) FEscritos.push_back(destino);
        try {
            platform::CopyFileNew(origem, destino, platform::FileAccess::OwnerAndGroup);
            return true;
        } catch (const std::exception& e) {
            AdicionaLog(FFalhaCopia + destino + ";");
            AdicionaLog(LinhaErro("-Erro = ", e));
            return false;
        }
    }
    default:
        return true;
    }
}

bool TDataBackup::CompactaVolumes(const std::string& FPastaTrabalho, const std::string& FArquivoZip) {
    const std::string programa = FDataBase->CaminhoExecWinRAR();
    const int tamanho = FDataBase->Parametro("BackupAnexoTamanho", 25000).AsInteger();
    // The set is written in a folder of its own inside the work folder and takes the
    // archive's place only complete and checked: the previous set of the name stays whole
    // until then, and what a failed archiver leaves (its temporary file on a full disk)
    // goes with that folder.
    const fs::path pastaVolumes = fs::path(FPastaTrabalho) / ".volumes";
    const std::string provisorio = (pastaVolumes / fs::path(FArquivoZip).filename()).string();
    std::error_code erro;
    fs::remove_all(pastaVolumes, erro);
    if (!erro) platform::CreateFolders(pastaVolumes.string(), erro);
    if (erro) {
        AdicionaLog("-Não foi possível criar o diretório " + pastaVolumes.string() + ": " + erro.message() + ";");
        return false;
    }
    // Info-ZIP in place of the Windows archiver: volumes of `tamanho` KB, names without folders.
    std::vector<std::string> argumentos = {"-q", "-j", "-s", std::to_string(tamanho) + "k", provisorio};
    for (const fs::path& arquivo : ArquivosDaPasta(FPastaTrabalho)) argumentos.push_back(arquivo.string());
    const bool escrito = volumes::EscreveConjunto(programa, argumentos, provisorio, "=Erro ao executar comando no WinRAR");
    const std::size_t total = volumes::Volumes(provisorio).size() + 1;
    AdicionaLog("-Verifica: Backup existente;");
    const bool colocado = escrito && GuardaAnterior(FArquivoZip) && MoveConjunto(provisorio, FArquivoZip);
    if (escrito && !colocado) ApagaConjunto(FArquivoZip);  // a part of the set moved in is no backup
    fs::remove_all(pastaVolumes, erro);
    if (erro) AdicionaLog("-Não foi possível remover o diretório " + pastaVolumes.string() + ": " + erro.message() + ";");
    if (colocado) AdicionaLog("-Volumes = " + std::to_string(total) + ";");
    return colocado;
}

bool TDataBackup::Compacta(const std::string& FPastaTrabalho, const std::string& FArquivo, int FTipo,
                           std::string& FArquivoZip) {
    AdicionaLog("-Prepara: Arquivo(s) ZIP;");
    AdicionaLog("-BackupTpZip = " + std::to_string(FTipo) + ";");
    FArquivoZip.clear();
    const std::string arquivoZip = WithDelim(PastaAcima(FPastaTrabalho)) + FArquivo + ".zip";
    if (FTipo == 1) {
        try {
            platform::ZipWriter zip(arquivoZip, platform::FileAccess::OwnerAndGroup);
            for (const fs::path& arquivo : ArquivosDaPasta(FPastaTrabalho))
                zip.AddFile(arquivo.filename().string(), arquivo.string());
            zip.Close();
        } catch (const std::exception& e) {
            AdicionaLog("-Não foi possível gerar o arquivo ZIP. " + arquivoZip + ";");
            AdicionaLog(LinhaErro("-Erro = ", e));
            return false;
        }
        // Read as the suite reads it after every archive; nothing here depends on it.
        FDataBase->Parametro("BackupEmailAuto", 1);
    } else if (FTipo == 2) {
        if (!CompactaVolumes(FPastaTrabalho, arquivoZip)) return false;
    } else {
        return true;  // no archive: the work folder with the saved databases is the backup
    }
    FArquivoZip = arquivoZip;
    AdicionaLog("-Local = " + arquivoZip + ";");
    return true;
}

bool TDataBackup::RegistraSeguimentos(int FIdBackup, bool FExterno, const std::string& FExtCaminho, bool FEmail,
                                      bool FXml, bool FNuvem) {
    const auto registra = [&](const std::string& FLinha, TComando FComando) {
        AdicionaLog(FLinha);
        return RegistraSeguimentoBackup(
            *this, FDataBase->FEquipamento.IdEquipamento, FComando, [&](TDataAgendamento& FAgenda, int FIdAgendamento) {
                return FAgenda.RegistraAgendamentoParametroInteger(FIdAgendamento, "ID_BACKUP", FIdBackup) &&
                       (FComando != cmdBackupGerarCopia ||
                        FAgenda.RegistraAgendamentoParametroString(FIdAgendamento, "EXTCAMINHO", FExtCaminho));
            });
    };
    return (!FNuvem || FXml || registra("-Registra: Agendamento para envio à nuvem;", cmdBackupEnviarNuvem)) &&
           (!FEmail || registra("-Registra: Agendamento para envio por email;", cmdBackupEnviarEmail)) &&
           (!FExterno ||
            registra("-Registra: Agendamento para geração de cópia do backup gerado;", cmdBackupGerarCopia));
}

bool TDataBackup::ComandoExecutaBackup(const std::string& FCaminho, const std::string& FArquivo, bool FDados,
                                       bool FXml, bool FExterno, const std::string& FExtCaminho, bool FEmail,
                                       const std::string& FEndereco, int FID_CONFIGBACKUP, bool FNuvem) {
    AdicionaLog("DataBackup.ComandoExecutaBackup:");
    bool resultado = false;
    try {
        AdicionaLog("-Caminho = " + FCaminho + ";");
        AdicionaLog("-Arquivo = " + FArquivo + ";");
        AdicionaLog("-DADOS = " + BoolToSimNao(FDados) + ";");
        AdicionaLog("-XML = " + BoolToSimNao(FXml) + ";");
        AdicionaLog("-Externo = " + BoolToSimNao(FExterno) + ";");
        AdicionaLog("-Dir. externo = " + FExtCaminho + ";");
        AdicionaLog("-Email = " + std::to_string(BoolToInt(FEmail)) + ";");
        AdicionaLog("-Endereço = " + FEndereco + ";");
        AdicionaLog("-Id. da configuração = " + std::to_string(FID_CONFIGBACKUP) + ";");
        AdicionaLog("-Nuvem = " + BoolToSimNao(FNuvem) + ";");
        resultado = ExecutaBackup(FCaminho, FArquivo, FDados, FXml, FExterno, FExtCaminho, FEmail, FID_CONFIGBACKUP,
                                  FNuvem);
        if (resultado) AdicionaLog("-DataBackup.ComandoExecutaBackup = OK;");
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("-Erro = ", e));
    }
    AdicionaLog("DataBackup.ComandoExecutaBackup;");
    return resultado;
}

bool TDataBackup::ExecutaBackup(const std::string& FCaminho, const std::string& FArquivo, bool FDados, bool FXml,
                                bool FExterno, const std::string& FExtCaminho, bool FEmail, int FID_CONFIGBACKUP,
                                bool FNuvem) {
    AdicionaLog("-Verifica: Arquivo do backup;");
    std::string nome(platform::Trim(FArquivo));
    if (nome.empty()) {
        nome = FormatDateTime("yyyyMMddhhmmss", platform::Now());
        AdicionaLog("-Arquivo = " + nome + ";");
    }
    // The name becomes a folder that the run deletes again: never a path.
    if (!arquivo::NomeSimples(nome)) {
        AdicionaLog("-Nome de arquivo não aceito: " + nome + ";");
        return false;
    }

    AdicionaLog("-Verifica: Caminho do backup;");
    if (!platform::Trim(FCaminho).empty()) {
        FPathBackup = WithDelim(platform::NativePath(FCaminho)) + nome;
    } else {
        const platform::TDateTime hoje = platform::Now();
        FPathBackup = PastaBackup() + FormatDateTime("yyyy", hoje) + platform::PathDelim + FormatDateTime("MM", hoje) +
                      platform::PathDelim + FormatDateTime("dd", hoje) + platform::PathDelim + nome +
                      platform::PathDelim;
    }
    const std::string pastaTrabalho = FPathBackup;
    AdicionaLog("-Caminho = " + pastaTrabalho + ";");
    const bool pastaCriada = !Existe(pastaTrabalho);
    std::error_code erroPasta;
    platform::CreateFolders(pastaTrabalho, erroPasta);
    if (erroPasta) AdicionaLog("-Não foi possível criar o diretório;");

    // A set of volumes makes way for its successor only once that one is complete.
    const int tipoZip = FDataBase->Parametro("BackupTpZip", 1).AsInteger();
    if (tipoZip != 2) {
        AdicionaLog("-Verifica: Backup existente;");
        GuardaAnterior(WithDelim(PastaAcima(pastaTrabalho)) + nome + ".zip");
    }

    // What the database steps wrote is taken back when one of them fails: a half backup
    // is none, and a copy left behind would refuse the next run's copy.
    std::vector<std::string> escritos;
    const auto desfaz = [&] {
        std::string erro;
        for (const std::string& escrito : escritos) arquivo::ApagaArquivo(escrito, erro);
        std::error_code ignorado;
        if (pastaCriada) fs::remove(pastaTrabalho, ignorado);  // only while empty
        return false;
    };

    AdicionaLog("-Prepara: Backup DADOS;");
    if (FDados) {
        const std::string banco = qryConfigBackup.GetConnection()->Params.Value("Database");
        AdicionaLog("-Arquivo DADOS = " + banco + ";");
        if (!SalvaBanco(banco, "DADOS.FBK", "DADOS", "-Não foi possível gerar o backup dos dados. ",
                        "-Não foi possível copiar o arquivo dos dados. ", escritos))
            return desfaz();
    }

    AdicionaLog("-Prepara: Backup XML;");
    if (FXml) {
        // The XML database is the one the XML connection opens.
        const std::string banco = QryXmlDB.GetConnection()->Params.Value("Database");
        if (platform::Trim(banco).empty()) {
            AdicionaLog("-Banco de dados XML não configurado;");
            return desfaz();
        }
        AdicionaLog("-Arquivo XML = " + banco + ";");
        if (!SalvaBanco(banco, "XML.FBK", "XML", "-Não foi possível gerar o backup dos arquivos XML. ",
                        "-Não foi possível copiar os arquivos XML. ", escritos))
            return desfaz();
    }

    std::string arquivoZip;
    if (!Compacta(pastaTrabalho, nome, tipoZip, arquivoZip)) {
        AdicionaLog("-Backup mantido em " + pastaTrabalho + ";");
        return false;
    }
    // With an archive the work folder has served; without one it is the backup.
    if (!arquivoZip.empty()) {
        FPathBackup = PastaAcima(pastaTrabalho);
        DeleteDir(platform::ExcludeTrailingPathDelimiter(pastaTrabalho));
    }

    AdicionaLog("-Registra: Execução do backup;");
    // The marker says the plan's backup ran: it is written with the row that finds that
    // backup, or not at all.
    db::TransactionScope transacao(*qryBackup.GetConnection());
    if (!FDataBase->ExecutaAux("INSERT INTO SISTEMA_REGISTRO (REGISTRO) VALUES (" +
                               QuotedStr(MarcadorBackup(FID_CONFIGBACKUP)) + ");"))
        return false;

    Consulta(cdsBackup, qryBackup, "SELECT * FROM SYSTEM_BACKUP WHERE ID_BACKUP = -1;");
    const int idBackup = FDataBase->NovoID("GEN_ID_BACKUP", 1);
    cdsBackup.Append();
    cdsBackup.FieldByName("ID_BACKUP").SetAsInteger(idBackup);
    cdsBackup.FieldByName("PATH").SetAsString(arquivoZip.empty() ? pastaTrabalho : arquivoZip);
    cdsBackup.FieldByName("CHECK_BASE").SetAsInteger(1);
    cdsBackup.FieldByName("DATAHORA").SetAsDateTime(platform::Now());
    cdsBackup.Post();
    if (!AplicaAtualizacoes(cdsBackup)) {
        AdicionaLog("-Não foi possível gravar o registro de execução do backup;");
        AdicionaLog("-Erro = " + FReconcile + ";");
        return false;  // follow-ups would name a backup nobody can find
    }
    transacao.Commit();
    return RegistraSeguimentos(idBackup, FExterno, FExtCaminho, FEmail, FXml, FNuvem);
}
