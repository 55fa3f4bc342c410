#pragma once
// The operation module of the fiscal documents: one set of fiscal components (NF-e and
// NFC-e, CT-e, their printers) whose settings it fills, at the moment of use, from the
// fiscal configuration tables, the emitter's certificate row, the emitter's registration
// and the parameter store; and the archive of document XML in the XML database.
//
// Life: create, PreparaModulo with the caller's four connections, configure the document
// component (ConfiguraNFe or ConfiguraNFCe) before its printer (ConfiguraDANFe or
// ConfiguraDANFCe: the printer's folders use the emitter the component loaded), use,
// destroy. A configuration stays in force on this module until the next one.
#include <memory>
#include <string>

#include "fiscal/ComponentesFiscais.h"
#include "fiscal/Xml.h"
#include "foundation/UnitDataAux.h"
#include "platform/ClientCertificate.h"
#include "platform/HttpClient.h"

class TDataOperacao final : public TDataModulo {
public:
    TDataOperacao();

    // The components and printers the configurations fill.
    TNFeComponente NFe;
    TDANFe DANFe;
    TCTeComponente CTe;
    TDACTe DACTe;
    // The document StringFromXML loaded last.
    fiscal::XmlDocument ArqXML;

    db::SQLQuery qryConfigNFe{this, "qryConfigNFe"};  // SYSTEM_CONFIG_NFE, row 1
    db::ClientDataSet cdsConfigNFe{this, "cdsConfigNFe"};
    db::SQLQuery qryConfigNFC{this, "qryConfigNFC"};  // SYSTEM_CONFIG_NFCOMPRA, row 1
    db::ClientDataSet cdsConfigNFC{this, "cdsConfigNFC"};
    db::SQLQuery qryConfigNFCe{this, "qryConfigNFCe"};  // CONFIG_NFCE, row 1
    db::ClientDataSet cdsConfigNFCe{this, "cdsConfigNFCe"};
    db::SQLQuery qryCertificado{this, "qryCertificado"};  // CONFIG_CERTIFICADO of the emitter
    db::ClientDataSet cdsCertificado{this, "cdsCertificado"};
    db::SQLQuery qryViewOperEmitente{this, "qryViewOperEmitente"};  // VIEW_DADOS_PESSOA_NF of the emitter
    db::ClientDataSet cdsViewOperEmitente{this, "cdsViewOperEmitente"};
    // The documents the monthly closing walks: NFE, NFCE and NFCE_EVENTO.
    db::SQLQuery qryNFe{this, "qryNFe"};
    db::ClientDataSet cdsNFe{this, "cdsNFe"};
    db::SQLQuery qryNFCe{this, "qryNFCe"};
    db::ClientDataSet cdsNFCe{this, "cdsNFCe"};
    db::SQLQuery qryNFCeEvento{this, "qryNFCeEvento"};
    db::ClientDataSet cdsNFCeEvento{this, "cdsNFCeEvento"};

    // ---- Configuration ----

    // The NF-e component for model 55: FTpDocto 1 issued documents (NFE, the emitter
    // folder in the user's documents), 2 purchase documents (NFCOMPRA, its "Terceiros"
    // sub-folder); FID_NFE names the document whose operation's emitter is used (0: the
    // company). Every exception is logged; false also when a configuration table cannot be
    // opened or the emitter's name cannot be a folder name.
    bool ConfiguraNFe(int FID_NFE, int FTpDocto);
    // The same component for the NFC-e (model 65); exceptions reach the caller.
    bool ConfiguraNFCe(int FID_NFCE);
    // The certificate settings from the emitter's certificate row, when there is one.
    void ConfiguraNFeCertificado();
    // The printer, attached to the NF-e component; exceptions reach the caller.
    bool ConfiguraDANFe();
    // The printer for the NFC-e: ConfiguraDANFe's settings and result, then the NFC-e
    // layout and logo.
    bool ConfiguraDANFCe();
    bool ConfiguraCTe();
    bool ConfiguraDACTe();

    // A request to the tax authority as the configured NF-e component makes it: its
    // certificate presented for TLS client authentication, the servers verified against
    // the fiscal CA file. False (logged with the cause) when the certificate cannot be
    // used; the password never reaches the log.
    bool PreparaRequisicaoNFe(platform::HttpRequest& FRequisicao);

    // ---- XML archive (table XML of the XML database) ----

    // Stores the file's bytes under the key; an archived key is kept unless FSubstituir.
    bool ArquivaXML(const std::string& FChave, const std::string& FPathXml, bool FSubstituir);
    // Writes the archived bytes to FArquivoXML (blank: the configured component's PathNFe
    // + key + "-nfe.xml", the component configured by the key's model first). The file
    // written, or empty.
    std::string ChaveToArquivoXML(const std::string& FChave, const std::string& FArquivoXML);
    // Checks that the text is a well-formed document and writes its bytes unchanged to
    // the one scratch file Temp/temp.xml. The scratch file, or empty.
    std::string StringToXML(const std::string& FString);
    // The archive key of an NFC-e by its situation: its access key, or the file
    // identifier of its cancellation, voiding or first event. Empty without the NFC-e.
    std::string IdArquivoFromNFCe(int FIdNFCe);
    // Writes an archived document received for the company into the user's documents,
    // <company>/Terceiros/20YY/MM/[<event>/]<key>.xml. The file, or empty.
    std::string ArquivoFromXML(const std::string& FChave);
    // The archived document's text (written to PathNFe first); empty when not archived.
    std::string StringFromXML(const std::string& FChave);

private:
    // Loads the emitter view for the company, then for the emitter the statement names
    // when that one is another.
    void CarregaEmitente(const std::string& FSQLEmitente);
    void AbreViewEmitente(int FIdPessoa);
    // The emitter's name as a folder name; false (and a log line) when it cannot be one.
    bool PastaDoEmitente(std::string& FSegmento);
    // Opens the certificate row of the emitter the view holds.
    void AbreCertificado();
    bool TemCertificado();
    // The TLS and security-library ordinals and the certificate settings of the NF-e
    // component from that row; all cleared without a row, so a module configured for
    // another emitter before never signs in with that emitter's certificate.
    void AplicaCertificadoNFe();
    // "<executable folder>/Arquivos/<emitter>/"
    static std::string PastaArquivos(const std::string& FSegmento);

    bool ParametroBool(const std::string& FParametro, bool FPadrao);
    int ParametroInt(const std::string& FParametro, int FPadrao);
    std::string ParametroTexto(const std::string& FParametro, const std::string& FPadrao);
    // The archived bytes of a key into `FArquivo`; false without a row.
    bool LeArquivado(const std::string& FChave, std::string& FArquivo);
};
