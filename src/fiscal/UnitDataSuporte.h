#pragma once
// The support module: the monthly closing package for the company's accountant. One
// closing builds, in the month's own folder under Temp, a PDF of each configured report,
// the XML (optionally with its DANFE or DANFCE) of every NF-e and NFC-e of the month in
// one folder per situation, each folder zipped; then it records the closing with its
// files and registers the one-shot schedule that e-mails them to the company and its
// accountant.
//
// Life: create, PreparaModulo with the caller's four connections (it prepares its own
// fiscal module on them), run one command, destroy.
#include <memory>
#include <string>
#include <vector>

#include "fiscal/UnitDataOperacao.h"
#include "foundation/UnitDataAux.h"
#include "foundation/uAux.h"
#include "platform/DateTime.h"

class TDataSuporte final : public TDataModulo {
public:
    TDataSuporte();
    ~TDataSuporte() override;

    // Builds and records the closing of FMes (its digits: two of month, four of year, as
    // in "05/2024"; blank: the month before today). The month's folder is emptied first,
    // so the package holds this run's files only. The closing row, its file rows, the
    // closing marker and, with FEnviarEmail, the e-mail schedule are written together or
    // not at all. False (the cause logged) when any part fails.
    bool ComandoExecutaFechamentoMensal(const std::string& FMes, bool FEnviarEmail);
    // E-mails the files of closing FIdFechamento: to the company's first address, copies
    // to its other addresses and to every address of its accountant. A file recorded in the
    // closings' folder of an installation that has moved since is taken from the same
    // place in this one's. False (logged), with nothing sent, when the closing is missing,
    // a recorded file is missing or lies outside the closings' folder; False when the
    // e-mail is not sent.
    bool ComandoEnviaEmailFechamentoMensal(int FIdFechamento);

    // The package built by this module so far: Nome the file's name, Caminho its full path.
    const TAux::TArquivos& Arquivos() const { return FArquivos; }

protected:
    // Creates and prepares the module's own fiscal module.
    bool PreparaModuloComplemento() override;

private:
    // The parts of a closing, for the period from FDataIni to FDataFin (the first and the
    // last moment of the month). Each logs its cause and gives false when it fails.
    bool GeraFechamentoPDF(platform::TDateTime FDataIni, platform::TDateTime FDataFin);
    bool GeraFechamentoNFe(platform::TDateTime FDataIni, platform::TDateTime FDataFin);
    bool GeraFechamentoNFCe(platform::TDateTime FDataIni, platform::TDateTime FDataFin);

    // Zips the folder FPasta (without its trailing delimiter) into FPasta + ".zip", the
    // entries without folder names, replacing a zip of an earlier run, and adds the zip to
    // the package. A folder that is missing or empty gives no zip (FSemZip is logged). False,
    // with the archiver's error line, when it cannot be started, reports an error, writes
    // no zip of a folder that holds files, or writes one that does not read whole or lacks
    // a file of the folder (named in the line); then neither the zip nor the archiver's
    // temporary file stays.
    bool CompactaPasta(const std::string& FPasta, const std::string& FSemZip);
    // One document's XML from the archive into FPasta as FChave + FSufixo, and, when
    // FImprime, its printout beside it. A key that is not all digits is logged and
    // skipped, as is a key without a row in the archive or a document without printout.
    // False when the folder cannot be created; raises when the archive cannot be read,
    // holds the key's row without content, or an archived XML cannot be written (the
    // package would lack it).
    bool ExportaDocumento(const std::string& FChave, const std::string& FPasta, const std::string& FSufixo,
                          bool FImprime);
    void AdicionaArquivo(const std::string& FCaminho);
    // Writes the closing's marker, its rows and, with FEnviarEmail, the e-mail schedule in
    // one transaction; raises with the cause, and writes nothing, when any of it fails.
    void RegistraFechamento(const std::string& FReferencia, platform::TDateTime FMesFechado, bool FEnviarEmail);
    // The pending e-mail schedules of the earlier closings of month FReferencia, whose
    // files this closing (FIdFechamento) has replaced: they are withdrawn, so a month has
    // one pending e-mail. Raises with the cause when they cannot be read.
    std::vector<int> EnviosPendentes(const std::string& FReferencia, int FIdFechamento);
    // The informative lines of the company and its accountant.
    void LogaEmpresaContador(const TAux::TPessoa& FContador);
    TAux::TPessoa Contador();

    std::unique_ptr<TDataOperacao> FDataOper;
    std::string FPathTemp;    // the closing folder, with a trailing delimiter
    std::string FExecWinRAR;  // the archiver
    std::string FMesPasta;    // "yyyyMM" of the closing month, the prefix of its folders
    TAux::TArquivos FArquivos;
};
