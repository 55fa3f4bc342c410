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
    // Packs the files of the work folder by BackupTpZip into FArquivo + ".zip" beside it;
    // FArquivoZip gets the archive's path (empty when no archive is made). False, with
    // the work folder kept and nothing of the archive left, when the archive failed.
    bool Compacta(const std::string& FPastaTrabalho, const std::string& FArquivo, std::string& FArquivoZip);
    // Kind 2: zip volumes of BackupAnexoTamanho kilobytes (FArquivoZip the last of them).
    bool CompactaVolumes(const std::string& FPastaTrabalho, const std::string& FArquivoZip);
    // The three follow-up schedules of a recorded backup, in their order.
    bool RegistraSeguimentos(int FIdBackup, bool FExterno, const std::string& FExtCaminho, bool FEmail, bool FXml,
                             bool FNuvem);

    std::string FPathBackup;  // the work folder, then the folder of the archive
};
