#pragma once
// The system's own data: user notices (SISTEMA_AVISO) addressed to a person of the
// suite's register, and the mirror of the vendor's invoices for the own company
// (REGISTRO_FATURA), whose documents are fetched from the vendor's cloud and saved as
// PDF files. Created per job, prepared, used and freed.
#include <memory>
#include <string>

#include "db/ClientDataSet.h"
#include "db/Query.h"
#include "foundation/UnitDataAux.h"
#include "platform/DateTime.h"

class TDataClientBrelixDW;

class TDataSistema : public TDataModulo {
public:
    TDataSistema();
    ~TDataSistema() override;

    db::FDQuery QryAviso{this, "QryAviso"};
    db::ClientDataSet CdsAviso{this, "CdsAviso"};

    // Stores one notice for the person FIdUsuario (refused for 0 or less). FIdAviso comes
    // back with the identifier used: a new one when it was 0 or less. The notice is dated
    // when it is registered; FDataHora is not used. Subject and message are cut to their
    // columns (128 and 1,024 characters). Errors of the generator and of the dataset reach
    // the caller; a refused write-back gives false.
    bool RegistraAviso(int& FIdAviso, int FIdUsuario, const std::string& FAssunto, const std::string& FMensagem,
                       platform::TDateTime FDataHora);
    // Fetches the own company's invoices from the vendor's cloud and mirrors them into
    // REGISTRO_FATURA in one transaction: afterwards the table holds exactly the list, or
    // what it held before.
    bool VerificaRegistroFaturas();
    // Fetches the document of the invoice FIdwRegFatura and saves it at FLocal, replacing
    // a file of that name; a failed save leaves no partial file. A blank FLocal becomes the
    // downloads folder + "Fatura" + the time stamp "yyyyMMddhhmmsszzz" + ".pdf", which the
    // caller gets back.
    bool BaixaDocumentoFatura(const std::string& FIdwRegFatura, std::string& FLocal);

private:
    // The mirror step: FJson must be the cloud's JSON array of invoices.
    bool GravaRegistroFaturas(const std::string& FJson);
    // A cloud client prepared on this module's connections.
    std::unique_ptr<TDataClientBrelixDW> ClienteNuvem();
};
