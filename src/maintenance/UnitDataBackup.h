#pragma once
// The backup module: the engine's backup (or a plain copy) of DADOS and XML into a work
// folder, packed into one zip archive or a set of zip volumes beside it, recorded in
// SYSTEM_BACKUP and the marker store, with the follow-up schedules that upload, mail and
// copy it; the backup plans of CONFIG_BACKUP for the backup schedule creator; and the
// engine's restore of a backup file. Created for one job, prepared, freed
// (docs/backup.md).
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/UnitDataAux.h"
#include "platform/DateTime.h"

class TDataBackup : public TDataModulo {
public:
    TDataBackup();

    // One row per finished run: ID_BACKUP (GEN_ID_BACKUP), PATH, CHECK_BASE, DATAHORA.
    db::SQLQuery qryBackup{this, "qryBackup"};
    db::ClientDataSet cdsBackup{this, "cdsBackup"};
    // The user's backup plans; this module never writes them.
    db::SQLQuery qryConfigBackup{this, "qryConfigBackup"};
    db::ClientDataSet cdsConfigBackup{this, "cdsConfigBackup"};

    // The exception's message as one log line.
    void ApplicationEventsException(const std::exception& E);

    // The engine's backup of the database FArquivoFDB (a Database text: a file on this
    // machine, or a server path, which that server backs up) into FArquivoFBK, a file
    // replaced when it exists. True only when the engine reported success and the file
    // holds at least 2 bytes; a failed backup leaves no file there.
    bool GbakBackup(const std::string& FArquivoFDB, const std::string& FArquivoFBK);
    // The engine's restore of FArquivoFBK into the new database FArquivoFDB; an existing
    // database is never replaced. True when the engine reported success and (for a file
    // on this machine) the database holds at least 2 bytes; a failed restore leaves no
    // database file there.
    bool GbakRestore(const std::string& FArquivoFBK, const std::string& FArquivoFDB);

    // One backup run. FCaminho: the folder the work folder goes in (blank: the dated
    // folder under PastaBackup); FArquivo: the run's name, one plain file name (blank: the
    // start time as yyyyMMddhhmmss); FDados, FXml: the databases; FExterno with
    // FExtCaminho, FEmail, FNuvem: the follow-ups to register; FEndereco is only logged;
    // FID_CONFIGBACKUP: the plan (0 for none), in the marker "BACKUP" + at least three
    // digits. True when the archive, the marker, the SYSTEM_BACKUP row and the follow-ups
    // are there. A run that fails in a database step takes back what it wrote; one that
    // fails to make the archive keeps the work folder with the saved databases.
    bool ComandoExecutaBackup(const std::string& FCaminho, const std::string& FArquivo, bool FDados, bool FXml,
                              bool FExterno, const std::string& FExtCaminho, bool FEmail, const std::string& FEndereco,
                              int FID_CONFIGBACKUP, bool FNuvem);

    // The folder every backup lies under: Documents + "Backup/", or, when MatrizBancoUnico
    // is not 1, Documents + the own company's name (one plain folder name) + "/Backup/".
    std::string PastaBackup();

    // ---- Delivery and restore (UnitDataBackupEntrega.cpp) ----
    // A backup is the SYSTEM_BACKUP row FIdBackup (its PATH and DATAHORA). Each command
    // logs every failure and returns whether its work was done.

    // Mails the archive to BackupEmail (blank: the own company's first address), subject
    // "Backup dd/MM/yyyy hh:mm - " + the company's name.
    bool ComandoEnviaBackupEmail(int FIdBackup);
    // Uploads the archive to the cloud, one volume now and the others by the schedules
    // the upload registers; the second form sends one such later volume.
    bool ComandoEnviaBackupNuvem(int FIdBackup);
    bool ComandoEnviaBackupNuvem(const std::string& FArquivo);
    // Copies the archive into FLocalCopia + company + "/Backup/yyyy/MM/dd/" (the backup's
    // day) under its own name; a copy already there is never replaced, and an interrupted
    // copy leaves nothing under that name.
    bool ComandoGeraCopiaBackup(int FIdBackup, const std::string& FLocalCopia);
    // Extracts the archive FArquivoZIP (and a zip that is its first entry) into the folder
    // FLocalFDB, writing over nothing, then restores DADOS.FBK into DADOS.FDB (FDados) and
    // XML.FBK into XML.FDB (FXml) there. A failure takes back what it extracted.
    bool ComandoRestauraBackup(const std::string& FArquivoZIP, const std::string& FLocalFDB, bool FDados, bool FXml);
    // Restores the backup file FArquivoFBK into the database FArquivoFDB, which an existing
    // database makes way for as FArquivoFDB + ".old" and gets back when the restore fails.
    // A database the service's connections use is refused. The backup file stays.
    bool ComandoRestauraBackup(const std::string& FArquivoFBK, const std::string& FArquivoFDB);

protected:
    std::string_view FormaErroPreparacao() const override { return "-Erro = "; }

private:
    // Saves one database into the work folder by BackupGbak (1 the engine's backup to
    // FNomeFbk, retried on this machine for a server path; 2 a copy of the file; other
    // values nothing). FRotulo names it in the log ("DADOS", "XML"); FFalhaBackup and
    // FFalhaCopia begin the failure lines. Files it writes go to FEscritos.
    bool SalvaBanco(const std::string& FBanco, const std::string& FNomeFbk, const std::string& FRotulo,
                    const std::string& FFalhaBackup, const std::string& FFalhaCopia,
                    std::vector<std::string>& FEscritos);
    // Steps of ComandoExecutaBackup after its argument lines.
    bool ExecutaBackup(const std::string& FCaminho, const std::string& FArquivo, bool FDados, bool FXml,
                       bool FExterno, const std::string& FExtCaminho, bool FEmail, int FID_CONFIGBACKUP, bool FNuvem);
    // Packs the files of the work folder by the archive kind FTipo (BackupTpZip) into
    // FArquivo + ".zip" beside it; FArquivoZip gets the archive's path (empty when no
    // archive is made). False, with the work folder kept and nothing of the archive left,
    // when the archive failed.
    bool Compacta(const std::string& FPastaTrabalho, const std::string& FArquivo, int FTipo,
                  std::string& FArquivoZip);
    // Kind 2: zip volumes of BackupAnexoTamanho kilobytes (FArquivoZip the last of them),
    // which take the place of the previous set of the name once complete.
    bool CompactaVolumes(const std::string& FPastaTrabalho, const std::string& FArquivoZip);
    // The three follow-up schedules of a recorded backup, in their order.
    bool RegistraSeguimentos(int FIdBackup, bool FExterno, const std::string& FExtCaminho, bool FEmail, bool FXml,
                             bool FNuvem);

    // A backup's row: false (logged) when the lookup failed or found none.
    struct TBackupRegistrado {
        std::string Path;
        platform::TDateTime DataHora;
    };
    bool LeBackup(int FIdBackup, TBackupRegistrado& FBackup);
    // Restores FArquivoFBK into FArquivoFDB as the .fbk command does; FApagaBackup deletes
    // the backup file after a restore that succeeded (one the zip command extracted).
    bool RestauraArquivo(const std::string& FArquivoFBK, const std::string& FArquivoFDB, bool FApagaBackup);
    // Whether FArquivoFDB is the database of one of the module's connections.
    bool BancoDoServico(const std::string& FArquivoFDB);

    std::string FPathBackup;  // the work folder, then the folder of the archive
};
