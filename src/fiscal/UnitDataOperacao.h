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
#include <cstdint>
#include <memory>
#include <string>

#include "fiscal/ComponentesFiscais.h"
#include "fiscal/DistribuicaoDFe.h"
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
    // The documents addressed to the company: NFCOMPRA_MANIFESTO (one row per access key)
    // and NFCOMPRA_MANIFESTO_EVENTO (one row per key, event type and sequence).
    db::SQLQuery qryMDe{this, "qryMDe"};
    db::ClientDataSet cdsMDe{this, "cdsMDe"};
    db::SQLQuery qryMDeEvento{this, "qryMDeEvento"};
    db::ClientDataSet cdsMDeEvento{this, "cdsMDeEvento"};

    // The distribution service's last answer; cleared before every request.
    fiscal::TRetDistDFeInt RetornoDistribuicaoDFe;
    // Set by the keyed request only: its DFE_CONSULTA row, the answer's status and reason,
    // and the message of a request that raised.
    int FDFeRetornoId = 0;
    int FDFeRetornoCod = 0;
    std::string FDFeRetornoTxt;
    std::string FDFeRetornoErro;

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

    // A request to the tax authority as the configured NF-e component makes it: TLS 1.2
    // or later, its certificate presented for client authentication, the servers
    // verified against the fiscal CA file. False (logged with the cause) when the
    // certificate cannot be used; the password never reaches the log.
    bool PreparaRequisicaoNFe(platform::HttpRequest& FRequisicao);

    // ---- Distribution of the documents addressed to the company ----

    // How an item of the distribution was handled: stored; refused for what it holds (it
    // cannot be read, a bad key, a value the table cannot hold: logged, the item is kept
    // as received in Arquivos/DFeNaoGravados/ and the page goes on); or not stored
    // because writing failed (the page's NSU must not be recorded).
    enum class TRegistroItem { Gravado, Recusado, FalhaGravacao };

    // One request to the tax authority's distribution service as the configured NF-e
    // component makes it (environment, time-out, certificate): for the access key FchNFe
    // when given, else for the NSU FNSU when given, else for what follows the last NSU
    // FultNSU. The answer, its items unpacked, goes to RetornoDistribuicaoDFe; full NF-e
    // items are also saved in the download folder while the component saves files. False
    // (cause logged) when the request could not be made: no address for the environment,
    // a certificate that cannot be used. Raises for a request without answer (refused
    // connection, time-out, TLS), an answer other than HTTP 200, or one that cannot be read.
    bool DistribuicaoDFe(int FcUFAutor, const std::string& FCNPJCPF, const std::string& FultNSU,
                         const std::string& FNSU, const std::string& FchNFe);
    // Fetches everything addressed to the company after the last NSU recorded, page by
    // page up to MAX_CONSULTAS - 1 queries: summaries and events into the manifest tables,
    // full NF-e into the XML archive, a record of each item in Log/LogDFe.txt, each answer
    // in DFE_CONSULTA. The NSU is recorded after its page was stored, and never goes back.
    // True when nothing more is to be fetched and every item received was stored (also
    // while the service's hour of rest after an answer without new documents runs).
    bool ComandoDFeDistribuicaoConsulta();
    // One request by last NSU, by NSU or by access key, recorded in DFE_CONSULTA under
    // FDFeRetornoId; a full NF-e received is archived. True when it was.
    bool ComandoDFeDistribuicaoConsulta(TAux::TDistrDFeTipo FTipo, const std::string& FChave, const std::string& FNSU);
    // Placeholder of a status check of the service: always true.
    bool DFeDistribuicaoStatusWebService();
    // Placeholder: always false, without effect.
    bool DFeDistribuicaoVerificaManifestoConfirmacao(const std::string& FChave);
    // Whether the archived document of the key can be written out (ArquivoFromXML).
    bool DFeDistribuicaoVerificaXmlArquivado(const std::string& FChave);
    // Archives, under the key followed by "DFe", the first ".xml" file whose name holds
    // the key in the user's Downloads folder (else the folder of the parameter
    // NFCompraImportarPathXML). True when one was archived.
    bool DFeDistribuicaoArquivaXmlBaixado(const std::string& FChave);

    // ---- XML archive (table XML of the XML database) ----

    // Stores the file's bytes under the key; an archived key is kept unless FSubstituir.
    bool ArquivaXML(const std::string& FChave, const std::string& FPathXml, bool FSubstituir);
    // Writes the archived bytes to FArquivoXML (blank: the configured component's PathNFe
    // + key + "-nfe.xml", the component configured by the key's model first). The file
    // written, or empty for a key without an archived document; raises when the archive
    // cannot be read, its row holds nothing (NULL or no bytes) or an archived document
    // cannot be written.
    std::string ChaveToArquivoXML(const std::string& FChave, const std::string& FArquivoXML);
    // Checks that the text is a well-formed document and writes its bytes unchanged to
    // the one scratch file Temp/temp.xml. The scratch file, or empty.
    std::string StringToXML(const std::string& FString);
    // The archive key of an NFC-e by its situation: its access key, or the file
    // identifier of its cancellation, voiding or first event. Empty without the NFC-e;
    // raises when a lookup fails (its cause logged).
    std::string IdArquivoFromNFCe(int FIdNFCe);
    // Writes an archived document received for the company into the user's documents,
    // <company>/Terceiros/20YY/MM/[<event>/]<key>.xml. The file, or empty.
    std::string ArquivoFromXML(const std::string& FChave);
    // The archived document's text (written to PathNFe first); empty when not archived.
    std::string StringFromXML(const std::string& FChave);

    // ---- Printouts (DANFE, DANFCE) ----

    // The printout of an NF-e or NFC-e XML file, by the document's model (the DANFE, A4;
    // the DANFCE, an 80 mm roll), by the attached printer (ConfiguraDANFe or
    // ConfiguraDANFCe) into the folder of FArquivoPDF (blank: the XML's name with ".pdf"),
    // named "<key>-nfe.pdf". A PDF left there by an earlier run is removed first. The PDF
    // written, or empty with a line giving the cause (an event, a document that is not
    // authorised, a malformed file, no printer). Errors writing the PDF reach the caller.
    std::string ArquivoXMLToArquivoPDF(const std::string& FArquivoXML, const std::string& FArquivoPDF);
    // The same for an archived key: its XML written as "<key>-nfe.xml" into the folder of
    // FArquivoPDF (blank: the component's PathNFe) and printed there. The PDF, or empty.
    std::string ChaveToArquivoPDF(const std::string& FChave, const std::string& FArquivoPDF);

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
    // Prints the XML file into the folder: the PDF written, or empty (logged).
    std::string ImprimeXML(const std::string& FArquivoXML, const std::string& FPasta);
    // The archived bytes of a key into `FArquivo`; false without a row.
    bool LeArquivado(const std::string& FChave, std::string& FArquivo);

    TRegistroItem DFeDistribuicaoRegistraResumoNFe(int FItem);
    TRegistroItem DFeDistribuicaoRegistraResumoEventoNFe(int FItem);
    TRegistroItem DFeDistribuicaoRegistraProcessoNFe(int FItem);
    TRegistroItem DFeDistribuicaoRegistraProcessoEventoNFe(int FItem);
    TRegistroItem RegistraManifesto(const fiscal::TDocZipDFe& FItem, int FIdEmitente, bool FArquiva);
    TRegistroItem RegistraEvento(const fiscal::TDocZipDFe& FItem);
    // What one run of the daily download works with.
    struct TExecucaoDFe {
        int idEmpresa = 0;
        int cUF = 0;
        std::string cnpj;
        std::int64_t nsuRegistrado = 0;  // ULTIMO_NSU as it stands
        std::int64_t nsu = 0;            // where the next query starts
        int maximoConsultas = 0;         // queries allowed
        int itensGuardados = 0;          // items not stored, kept as received
    };
    // The run's starting point: the component configured, the NSU to start from, the
    // query maximum, the author, the connection. False (logged) when the run cannot start.
    bool PreparaExecucaoDFe(TExecucaoDFe& FExecucao);
    // Hands the last answer's items to their handlers and writes LogDFe.txt; an item
    // refused is kept as received and counted in FExecucao. Whether nothing failed to be
    // written.
    bool RegistraItensDFe(TExecucaoDFe& FExecucao);
    // Records the last answer: ULTIMO_NSU after a stored page only, and never lower;
    // NFTMaximoNSU; its DFE_CONSULTA row. False when the NSU could not be written.
    bool RegistraRetornoDFe(TExecucaoDFe& FExecucao, bool FPaginaGravada);
    // The folder where the component saves a downloaded document issued on FData.
    std::string PastaDownloadDFe(platform::TDateTime FData) const;
    void SalvaDocumentosBaixados();
};
