#pragma once
// The file module: keeps the suite's programs current. It asks the vendor web API which
// version of a program is current, downloads a newer one (from the central machine's
// shared program folder, over HTTP or through the browser), installs it with a way back,
// records versions, and cleans old logs.
//
// Folders: EXEC is the executable's folder, DEST = EXEC + "Temp/Download/" the download
// folder, DOWNLOADS the user's downloads folder (PastaUsuarioDownloads).
#include <cstdint>
#include <string>

#include "foundation/UnitDataAux.h"
#include "platform/DateTime.h"

class TDataArquivo : public TDataModulo {
public:
    TDataArquivo();

    // The file the last successful download mode delivered (full path).
    std::string FDownloadFile;
    // Set when an HTTP download ends: complete, or not.
    bool FDownloadOK = false;
    bool FDownloadFail = false;
    // How long the HTTP and browser modes wait for their file, in seconds.
    int FTempoEsperaDownload = 300;

    // Asks the vendor web API for the current version of the program file FArquivo
    // (FVersao: the version asked about, empty from the daily task). When the installed
    // file is older, registers a download schedule (cmdArquivoBaixar with "ARQUIVO" and
    // "URL") for this machine. True, with the day marker "EXECATUALIZACAOARQUIVOS" +
    // yyyyMMdd, when the answer was understood.
    bool ComandoVerificaAtualizacaoArquivo(const std::string& FArquivo, const std::string& FVersao);

    // Fetches FArquivo by the chosen modes (an empty set: the parameter DownloadModo, 0
    // trying the share, HTTP and the browser in turn) and installs it at once, or
    // registers an installation schedule (cmdArquivoInstalar) when that fails.
    bool ComandoExecutaDownloadArquivo(const std::string& FArquivo, const std::string& FCaminho,
                                       const TAux::TDownloadModos& FDownloadModos);

    // Installs DEST + the file name of FArquivo: a zip is unpacked first and the newest
    // of its executable, the previous download and the installed program is kept. An
    // executable is installed only when newer than the installed one, after closing the
    // program that runs it (SIGTERM, or stopping its service), by swapping it in with a
    // way back. The running program's own update is swapped in the same way and its
    // service restarted; FFinalizar then becomes true. FVersao is logged only.
    bool ComandoExecutaInstalacaoArquivo(const std::string& FArquivo, const std::string& FVersao, bool& FFinalizar);
    // Unpacks every pending zip of the suite's programs, then installs every download
    // newer than its installed program (on a machine that is not the central one, only
    // when the file register holds the downloaded version). False when any of them failed.
    bool ComandoVerificaInstalacaoArquivos();
    // Records FVersao of FArquivo in SISTEMA_ARQUIVOS with FDataHora (0: now), and the day
    // marker "EXECINSTALACAOARQUIVOS" + yyyyMMdd.
    bool ComandoExecutaRegistroArquivo(const std::string& FArquivo, const std::string& FVersao,
                                       platform::TDateTime FDataHora);
    // Deletes this program's daily logs dated before the seven days ahead of today; other
    // files of the log folder stay.
    bool ComandoExecutaLimpezaLog();

protected:
    std::string_view FormaErroPreparacao() const override { return "-Erro = "; }

private:
    bool DownloadArquivoRede(const std::string& FArquivo, const std::string& FCaminho);
    bool DownloadArquivoHTTP(const std::string& FArquivo, const std::string& FCaminho);
    bool DownloadArquivoNavegador(const std::string& FArquivo, const std::string& FCaminho);

    // The end of an HTTP download: sets FDownloadOK or FDownloadFail.
    void DownloadAfterDownload(const std::string& FArquivo, bool FCompleto);
    // The steps every mode shares: the file name checked, the download folder created and
    // an earlier package moved aside (".zip" -> ".zip.old"). False after its log line.
    bool PreparaDestino(const std::string& FArquivo);
    // The zip.old step alone.
    bool MoveZipAnterior(const std::string& FArquivo);

    // Swaps DEST + FArquivo in place of FInstalado, keeping the previous program as
    // DEST + name + ".old" and moving it back when the new one cannot be put in place.
    // The new file runs with the mode of the one it replaces. True only when the new file
    // is in place.
    bool SubstituiArquivo(const std::string& FArquivo, const std::string& FInstalado);
    // What an installation did: put the new file in place, found nothing newer to put
    // there, or failed (refused, or the file could not be put in place).
    enum class TResultadoInstalacao { Instalado, NadaInstalado, Falha };
    // ComandoExecutaInstalacaoArquivo, telling an installation from nothing to install.
    TResultadoInstalacao InstalaArquivo(const std::string& FArquivo, const std::string& FVersao, bool& FFinalizar);
    // Unpacks DEST + FArquivoZip and keeps the newest executable; FArquivo becomes the
    // executable to install, or stays the zip when the installed program is as new. A
    // package refused once unpacked takes back every file and folder it unpacked.
    bool ExtraiPacote(const std::string& FArquivoZip, std::string& FArquivo);
    // Closes the program that runs the file to be replaced; false when it stays open.
    bool FechaPrograma(const std::string& FArquivo);
    // The running program's own update: the checked file swapped in and the service
    // restarted.
    bool AtualizaProprioPrograma(const std::string& FArquivo, bool& FFinalizar);
};

// Where a program file of the suite is installed: EXEC + the name, or the running
// executable itself for the running program's own name (whatever its extension).
std::string ArquivoInstalado(const std::string& FArquivo);
// Whether FArquivo is the running program's own file (names compared without extension).
bool ArquivoProprio(const std::string& FArquivo);
