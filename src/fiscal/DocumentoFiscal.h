#pragma once
// The fields of the fiscal documents that the printouts (DANFE, DANFCE, event and voiding
// printouts) and the download of documents addressed to the company read, as records
// named after the layout's own tags. Read from an XmlDocument (fiscal/Xml.h); each reader
// takes the document whether it is the bare document or wrapped (the processed form with
// the authority's protocol, a SOAP envelope, a distribution item).
//
// Texts are UTF-8 as written; codes that are identifiers (CNPJ, CEP, NCM, CFOP, the
// state and town codes, tPag) stay texts so leading zeros survive; amounts and
// quantities are doubles; dates are the wall-clock time as written. An absent element
// gives an empty text, 0 or day 0; a malformed number or date raises fiscal::XmlError.
#include <string>
#include <vector>

#include "fiscal/Xml.h"
#include "platform/DateTime.h"

namespace fiscal {

struct NFeEndereco {  // enderEmit, enderDest, entrega, retirada
    std::string xLgr, nro, xCpl, xBairro, cMun, xMun, UF, CEP, cPais, xPais, fone;
};

struct NFeIde {
    std::string cUF, cNF, natOp, cMunFG, verProc, xJust;
    int mod = 0, serie = 0, nNF = 0;
    platform::TDateTime dhEmi, dhSaiEnt, dhCont;  // dEmi / dSaiEnt of older layouts too
    int tpNF = 0, idDest = 0, tpImp = 0, tpEmis = 0, cDV = 0, tpAmb = 0, finNFe = 0, indFinal = 0, indPres = 0,
        procEmi = 0;
};

struct NFeEmit {
    std::string CNPJCPF;  // CNPJ or CPF, whichever is present
    std::string xNome, xFant, IE, IEST, IM, CNAE;
    NFeEndereco enderEmit;
    int CRT = 0;
};

struct NFeDest {
    std::string CNPJCPF, idEstrangeiro, xNome, IE, ISUF, IM, email;
    NFeEndereco enderDest;
    int indIEDest = 0;
};

struct NFeICMS {  // the one ICMS group of an item (ICMS00 ... ICMSSN900), whichever it is
    std::string grupo;      // "ICMS00", "ICMSSN102" ...
    std::string orig, CST;  // CST, or CSOSN for the simplified regime
    double vBC = 0, pRedBC = 0, pICMS = 0, vICMS = 0, vBCST = 0, pICMSST = 0, vICMSST = 0, vICMSDeson = 0;
    double vFCP = 0, vFCPST = 0, pCredSN = 0, vCredICMSSN = 0;
};

struct NFeIPI {
    std::string CST;
    double vBC = 0, pIPI = 0, vIPI = 0;
};

struct NFeProd {
    std::string cProd, cEAN, xProd, NCM, CEST, CFOP, uCom, cEANTrib, uTrib, xPed, nItemPed;
    double qCom = 0, vUnCom = 0, vProd = 0, qTrib = 0, vUnTrib = 0, vFrete = 0, vSeg = 0, vDesc = 0, vOutro = 0;
    int indTot = 0;
};

struct NFeDet {
    int nItem = 0;
    NFeProd prod;
    NFeICMS ICMS;
    NFeIPI IPI;
    double vTotTrib = 0;
    std::string infAdProd;
};

struct NFeICMSTot {
    double vBC = 0, vICMS = 0, vICMSDeson = 0, vFCP = 0, vBCST = 0, vST = 0, vFCPST = 0, vFCPSTRet = 0, vProd = 0,
           vFrete = 0, vSeg = 0, vDesc = 0, vII = 0, vIPI = 0, vIPIDevol = 0, vPIS = 0, vCOFINS = 0, vOutro = 0,
           vNF = 0, vTotTrib = 0;
};

struct NFeVol {
    double qVol = 0, pesoL = 0, pesoB = 0;
    std::string esp, marca, nVol;
};

struct NFeTransp {
    int modFrete = 0;
    struct {
        std::string CNPJCPF, xNome, IE, xEnder, xMun, UF;
    } transporta;
    struct {
        std::string placa, UF, RNTC;
    } veicTransp;
    std::vector<NFeVol> vol;
};

struct NFeDup {
    std::string nDup;
    platform::TDateTime dVenc;
    double vDup = 0;
};

struct NFeCobr {
    struct {
        std::string nFat;
        double vOrig = 0, vDesc = 0, vLiq = 0;
    } fat;
    std::vector<NFeDup> dup;
};

struct NFeDetPag {
    int indPag = 0;
    std::string tPag, xPag;  // tPag is a two-digit code ("01" cash, "03" credit card ...)
    double vPag = 0;
    struct {
        std::string CNPJ, tBand, cAut;
    } card;
};

struct NFePag {
    std::vector<NFeDetPag> detPag;
    double vTroco = 0;
};

struct NFeObs {  // obsCont, obsFisco
    std::string xCampo, xTexto;
};

struct NFeInfAdic {
    std::string infAdFisco, infCpl;
    std::vector<NFeObs> obsCont;
};

struct NFeProt {  // the authority's protocol (protNFe/infProt)
    int tpAmb = 0, cStat = 0;
    std::string verAplic, chNFe, nProt, digVal, xMotivo;
    platform::TDateTime dhRecbto;
};

// An NF-e (model 55) or NFC-e (model 65).
struct NFe {
    std::string versao;  // of infNFe
    std::string chave;   // the 44 digits of infNFe's Id, without its "NFe" prefix
    NFeIde ide;
    NFeEmit emit;
    NFeDest dest;
    std::vector<NFeDet> det;
    NFeICMSTot total;
    NFeTransp transp;
    NFeCobr cobr;
    NFePag pag;
    NFeInfAdic infAdic;
    struct {
        std::string qrCode, urlChave;  // NFC-e only (infNFeSupl)
    } infNFeSupl;
    NFeProt protNFe;  // empty when the document carries no protocol
};

// An event on an NF-e (cancellation, correction letter, the recipient's manifestation)
// with, when present, the authority's answer (retEvento).
struct NFeEvento {
    std::string Id, cOrgao, CNPJCPF, chNFe, tpEvento, verEvento, descEvento, nProt, xJust, xCorrecao;
    int tpAmb = 0, nSeqEvento = 0;
    platform::TDateTime dhEvento;
    struct {
        int cStat = 0;
        std::string xMotivo, nProt, tpEvento, xEvento;
        platform::TDateTime dhRegEvento;
    } retEvento;
};

// The voiding of a range of numbers (inutNFe), with the authority's answer when present.
struct NFeInutilizacao {
    std::string Id, cUF, CNPJ, xServ, xJust;
    int tpAmb = 0, ano = 0, mod = 0, serie = 0, nNFIni = 0, nNFFin = 0;
    struct {
        int cStat = 0;
        std::string xMotivo, nProt;
        platform::TDateTime dhRecbto;
    } retInutNFe;
};

// Summary of an NF-e addressed to the company (resNFe of the distribution).
struct ResumoNFe {
    std::string chNFe, CNPJCPF, xNome, IE, digVal, nProt, cSitNFe;
    platform::TDateTime dhEmi, dhRecbto;
    int tpNF = 0;
    double vNF = 0;
};

// Summary of an event on such an NF-e (resEvento of the distribution).
struct ResumoEvento {
    std::string cOrgao, CNPJCPF, chNFe, tpEvento, xEvento, nProt;
    platform::TDateTime dhEvento, dhRecbto;
    int nSeqEvento = 0;
};

// One item of a distribution answer: its NSU, its schema ("resNFe_v1.01",
// "procNFe_v4.00" ...) and the document compressed with gzip, in Base64, as received.
struct DocZip {
    std::string NSU, schema, conteudo;
};

// The answer of the distribution of documents addressed to the company (retDistDFeInt).
struct RetornoDistribuicao {
    int tpAmb = 0, cStat = 0;
    std::string verAplic, xMotivo, ultNSU, maxNSU;
    platform::TDateTime dhResp;
    std::vector<DocZip> docZip;
};

// Each reader finds its document's element in the document (its first occurrence) and
// raises XmlError when the document holds none.
NFe LeNFe(const XmlDocument& documento);
NFeEvento LeEvento(const XmlDocument& documento);
NFeInutilizacao LeInutilizacao(const XmlDocument& documento);
ResumoNFe LeResumoNFe(const XmlDocument& documento);
ResumoEvento LeResumoEvento(const XmlDocument& documento);
RetornoDistribuicao LeRetornoDistribuicao(const XmlDocument& documento);

} // namespace fiscal
