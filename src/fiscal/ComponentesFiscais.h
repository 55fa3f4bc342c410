#pragma once
// The settings of the fiscal-document components (NF-e/NFC-e, CT-e) and of their printers
// (DANFE/DANFCE, DACTE), as the operation module fills them from the database. They say
// where documents, schemas, layouts, logos and PDFs live, how the tax authority's web
// services are called and which certificate signs in; the document operations, the
// printouts and the downloads read them. A setting that no configuration names keeps
// the value given here.
#include <string>

#include "foundation/uAux.h"

// ---- Layout codes and their text forms ----

// Emission type (tpEmis), environment (tpAmb) and print type (tpImp) carry the layout's
// own codes.
enum TTipoEmissao { teNormal = 1, teContingencia, teSCAN, teDPEC, teFSDA, teSVCAN, teSVCRS, teSVCSP, teOffLine };
enum TTipoAmbiente { taProducao = 1, taHomologacao };
enum TTipoImpressao { tiSemGeracao = 0, tiRetrato, tiPaisagem, tiSimplificado, tiNFCe, tiMsgEletronica };
enum TModeloDF { moNFe = 55, moNFCe = 65 };
enum TVersaoDF { ve200, ve300, ve310, ve400 };
// The amount the approximate-tax line of a printout is a percentage of.
enum TPercentualTributos { ptValorProdutos, ptValorNF, ptPersonalizado };
// Where the DANFE's receipt stub goes.
enum TPosCanhoto { prCabecalho, prRodape };
// How a DANFCE shows the payments.
enum TImprimeInfPagamento { eipAdicional, eipQuadro };

// Text forms as the settings store them: the code in decimal ("1"), the version as
// "4.00". A text that names no value gives the enumeration's first value (teNormal,
// taProducao, tiSemGeracao, ve200, ptValorProdutos), as the stored settings always did.
TTipoEmissao StrToTipoEmissao(const std::string& FTexto);
TTipoAmbiente StrToTipoAmbiente(const std::string& FTexto);
TTipoImpressao StrToTipoImpressao(const std::string& FTexto);
TVersaoDF StrToVersaoDF(const std::string& FTexto);
TPercentualTributos StrToPercentualTributos(const std::string& FTexto);

// ---- Settings records ----

// The certificate that signs in at the tax authority: the PFX file's bytes (DadosPFX) or
// a PFX file (ArquivoPFX), else an installed certificate named by its serial number;
// Senha opens it. Never logged.
struct TCertificadosConf {
    std::string ArquivoPFX;
    std::string DadosPFX;
    std::string NumeroSerie;
    std::string Senha;
    void Limpa() { *this = {}; }
};

// The web services of the tax authority: environment, state, waits and retries (ms).
struct TWebServicesConf {
    TTipoAmbiente Ambiente = taHomologacao;
    std::string UF;
    int AguardarConsultaRet = 0;
    bool AjustaAguardaConsultaRet = false;
    int IntervaloTentativas = 0;
    int Tentativas = 5;
    int TimeOut = 5000;
    std::string QuebradeLinha = "|";
    bool Salvar = false;
    bool Visualizar = false;
};

// The TLS version chosen for the web services, as the ordinal the settings store.
struct TSSLConf {
    int SSLType = 0;
};

struct TDANFe;
struct TDACTe;

// The NF-e component; it serves the NFC-e (model 65) as well.
struct TNFeComponente {
    struct {
        struct {
            bool AdicionarLiteral = false;
            bool EmissaoPathNFe = false;
            struct {
                bool SepararPorNome = false;
                std::string PathDownload;
            } DownloadDFe;
            std::string PathEvento, PathInu, PathNFe, PathSalvar, PathSchemas;
            bool Salvar = false;
            bool SalvarApenasNFeProcessadas = false;
            bool SalvarEvento = false;
            bool SepararPorAno = false, SepararPorCNPJ = false, SepararPorDia = false, SepararPorIE = false,
                 SepararPorMes = false, SepararPorModelo = false;
        } Arquivos;
        struct {
            bool CamposFatObrigatorios = false;
            std::string IdCSC, CSC;  // NFC-e security code
            bool ExibirErroSchema = false;
            TForcarGeracaoTag ForcarGerarTagRejeicao938 = fgtNunca;
            TTipoEmissao FormaEmissao = teNormal;
            std::string FormatoAlerta;
            TModeloDF ModeloDF = moNFe;
            bool RetirarAcentos = false, RetirarEspacos = false;
            bool Salvar = false;
            bool ValidarDigest = false;
            TVersaoDF VersaoDF = ve400;
            // Ordinals of the security libraries the settings name.
            int SSLLib = 0, SSLCryptLib = 0, SSLHttpLib = 0, SSLXmlSignLib = 0;
        } Geral;
        TWebServicesConf WebServices;
        TCertificadosConf Certificados;
    } Configuracoes;
    TSSLConf SSL;
    const TDANFe* DANFE = nullptr;  // the printer attached by the last printer configuration
};

// The DANFE/DANFCE printer.
struct TDANFe {
    std::string ChaveTributos, Email, MarcaDaguaMSG;
    int EspessuraBorda = 1, NumCopias = 1;
    bool ExibeCampoFatura = true, ExpandirDadosAdicionaisAuto = false, FormularioContinuo = false,
         MostraPreview = false, MostraStatus = false;
    std::string FastFile, FastFileEvento;  // layouts
    std::string Logo;
    double MargemDireita = 0, MargemEsquerda = 0, MargemInferior = 0, MargemSuperior = 0;
    std::string PathPDF;
    TPosCanhoto PosCanhoto = prCabecalho;
    std::string Sistema, Site, Usuario;
    TTipoImpressao TipoDANFE = tiRetrato;
    TPercentualTributos TributosPercentual = ptValorProdutos;
    double TributosPercentualPersonalizado = 0;
    bool ImprimeNomeFantasia = true;
    // Kept as the printer was designed: two decimals for quantity and unit value, the
    // payments in a box, the logo stretched, PDFs without background or embedded fonts.
    int CasasDecimaisqCom = 2, CasasDecimaisvUnCom = 2;
    std::string MascaraqCom = ",0.00", MascaravUnCom = ",0.00";
    TImprimeInfPagamento ImprimeInfPagamento = eipQuadro;
    bool ExpandeLogoMarca = true;
    bool EmbutirFundoPDF = false, EmbutirFontesPDF = false;
};

// The CT-e component.
struct TCTeComponente {
    struct {
        struct {
            bool AdicionarLiteral = false;
            bool EmissaoPathCTe = false;
            std::string PathEvento, PathInu, PathCTe, PathSalvar, PathSchemas;
            bool Salvar = false;
        } Arquivos;
        struct {
            TTipoEmissao FormaEmissao = teNormal;
            bool Salvar = false;
        } Geral;
        TWebServicesConf WebServices;
        TCertificadosConf Certificados;
    } Configuracoes;
    const TDACTe* DACTE = nullptr;
};

// The DACTE printer. Kept as designed: A4 paper, border width 1, two decimals.
struct TDACTe {
    std::string PathPDF;
    bool ImprimirHoraSaida = false;
    std::string ImprimirHoraSaida_Hora;
    std::string Logo;
    bool MostraPreview = true;
    std::string Sistema, Site, Usuario;
    TTipoImpressao TipoDACTE = tiRetrato;
    std::string FastFile, FastFileEvento;
    std::string TamanhoPapel = "A4";
    int EspessuraBorda = 1;
    int CasasDecimais = 2;
};
