#include "fiscal/UnitDataOperacao.h"
#include "fiscal/Pastas.h"

#include <filesystem>

#include "fiscal/CertificadoFiscal.h"
#include "foundation/uAuxVCL.h"
#include "platform/DateTime.h"
#include "platform/FileIO.h"

namespace {

namespace fs = std::filesystem;

std::string Texto(db::DataSet& FDataSet, const char* FCampo) { return FDataSet.FieldByName(FCampo).AsString(); }
int Inteiro(db::DataSet& FDataSet, const char* FCampo) { return FDataSet.FieldByName(FCampo).AsInteger(); }
// The 0/1 columns: anything but 0 switches on.
bool Ligado(db::DataSet& FDataSet, const char* FCampo) { return Inteiro(FDataSet, FCampo) != 0; }
bool Flag(db::DataSet& FDataSet, const char* FCampo) { return IntToBool(Inteiro(FDataSet, FCampo)); }



bool MesmoConteudo(const std::string& FArquivo, const std::string& FBytes) {
    std::error_code erro;
    if (!fiscal::ArquivoExiste(FArquivo) || fs::file_size(FArquivo, erro) != FBytes.size() || erro) return false;
    try {
        return platform::ReadWholeFile(FArquivo, FBytes.size()) == FBytes;
    } catch (const std::exception&) {
        return false;
    }
}

std::string Relatorio(const std::string& FNome) { return PastaExec() + "Reports/" + FNome + ".fr3"; }

const std::string kEmitenteNFe =
    "SELECT emt.ID_PESSOA FROM EMITENTES emt WHERE emt.ID_PESSOA = COALESCE((SELECT opr.ID_EMITENTE FROM NFE      "
    "doc LEFT JOIN OPERACAO opr ON opr.ID_OPERACAO = doc.ID_OPERACAO WHERE doc.ID_NFE      = ";
const std::string kEmitenteNFCompra =
    "SELECT emt.ID_PESSOA FROM EMITENTES emt WHERE emt.ID_PESSOA = COALESCE((SELECT opr.ID_EMITENTE FROM NFCOMPRA "
    "doc LEFT JOIN OPERACAO opr ON opr.ID_OPERACAO = doc.ID_OPERACAO WHERE doc.ID_NFCOMPRA = ";
const std::string kEmitenteNFCe =
    "SELECT emt.ID_PESSOA FROM EMITENTES emt WHERE emt.ID_PESSOA = COALESCE((SELECT opr.ID_EMITENTE FROM NFCE doc "
    "LEFT JOIN OPERACAO opr ON opr.ID_OPERACAO = doc.ID_OPERACAO WHERE doc.ID_NFCE = ";

} // namespace

TDataOperacao::TDataOperacao() : TDataModulo("DataOperacao") {
    CTe.DACTE = &DACTe;
    cdsConfigNFe.SetProvider(&qryConfigNFe, {"ID_CONFIGNFE"});
    cdsConfigNFC.SetProvider(&qryConfigNFC, {"ID_CONFIGNFC"});
    cdsConfigNFCe.SetProvider(&qryConfigNFCe, {"ID_CONFIGNFCE"});
    cdsCertificado.SetProvider(&qryCertificado, {"ID_EMITENTE"});
    cdsViewOperEmitente.SetProvider(&qryViewOperEmitente, {"ID_PESSOA"});
    cdsNFe.SetProvider(&qryNFe, {"ID_NFE"});
    cdsNFCe.SetProvider(&qryNFCe, {"ID_NFCE"});
    cdsNFCeEvento.SetProvider(&qryNFCeEvento, {"ID_NFCEEVENTO"});
    cdsMDe.SetProvider(&qryMDe, {"ID_NFCMANIFESTO"});
    cdsMDeEvento.SetProvider(&qryMDeEvento, {"ID_NFCMANIFESTOEVENTO"});
}

// ---- Helpers ----

bool TDataOperacao::ParametroBool(const std::string& FParametro, bool FPadrao) {
    try {
        return FDataBase->Parametro(FParametro, FPadrao).AsBoolean();
    } catch (const db::ConversionError&) {
        return false;  // only a text that reads as true counts as true
    }
}

int TDataOperacao::ParametroInt(const std::string& FParametro, int FPadrao) {
    return FDataBase->Parametro(FParametro, FPadrao).AsInteger();
}

std::string TDataOperacao::ParametroTexto(const std::string& FParametro, const std::string& FPadrao) {
    return FDataBase->Parametro(FParametro, FPadrao).AsString();
}

std::string TDataOperacao::PastaArquivos(const std::string& FSegmento) {
    return PastaExecArquivos() + FSegmento + "/";
}

void TDataOperacao::AbreViewEmitente(int FIdPessoa) {
    Consulta(cdsViewOperEmitente, qryViewOperEmitente,
             "SELECT * FROM VIEW_DADOS_PESSOA_NF WHERE ID_PESSOA = " + std::to_string(FIdPessoa) + ";");
}

void TDataOperacao::CarregaEmitente(const std::string& FSQLEmitente) {
    AbreViewEmitente(FDataBase->Empresa().Identificador);
    if (!FDataBase->ConsultaAux(FSQLEmitente) || FDataBase->qryAux.IsEmpty()) return;
    const int emitente = FDataBase->qryAux.Fields(0).AsInteger();
    const bool carregado = cdsViewOperEmitente.Active() && !cdsViewOperEmitente.IsEmpty() &&
                           Inteiro(cdsViewOperEmitente, "ID_PESSOA") == emitente;
    if (emitente > 0 && !carregado) AbreViewEmitente(emitente);
}

bool TDataOperacao::PastaDoEmitente(std::string& FSegmento) {
    const std::string nome = cdsViewOperEmitente.Active() ? Texto(cdsViewOperEmitente, "XNOME") : std::string();
    FSegmento = NomePasta(nome);
    if (FSegmento.empty()) AdicionaLog("=Nome do emitente não serve como nome de pasta: \"" + nome + "\";");
    return !FSegmento.empty();
}

bool TDataOperacao::TemCertificado() { return cdsCertificado.Active() && !cdsCertificado.IsEmpty(); }

void TDataOperacao::AbreCertificado() {
    const int emitente = cdsViewOperEmitente.Active() ? Inteiro(cdsViewOperEmitente, "ID_PESSOA") : 0;
    Consulta(cdsCertificado, qryCertificado,
             "SELECT * FROM CONFIG_CERTIFICADO WHERE ID_EMITENTE = " + std::to_string(emitente) + ";");
}

// ---- Configuration ----

void TDataOperacao::ConfiguraNFeCertificado() {
    if (!TemCertificado()) return;
    // The row says everything about the certificate: what an earlier emitter's row set
    // (its PFX bytes, its serial number) must not outlive it.
    auto& certificados = NFe.Configuracoes.Certificados;
    certificados.Limpa();
    if (Inteiro(cdsCertificado, "TIPO") == 1)
        certificados.DadosPFX = Texto(cdsCertificado, "ARQUIVO_PFX");
    else
        certificados.NumeroSerie = Texto(cdsCertificado, "NUMERO_SERIE");
    certificados.Senha = RegistraSegredo(Texto(cdsCertificado, "SENHA"));
}

void TDataOperacao::AplicaCertificadoNFe() {
    const bool linha = TemCertificado();
    const auto ordinal = [&](const char* campo) { return linha ? Inteiro(cdsCertificado, campo) : 0; };
    NFe.SSL.SSLType = ordinal("SSLTYPE");
    auto& geral = NFe.Configuracoes.Geral;
    geral.SSLLib = ordinal("SSLLIB");
    geral.SSLCryptLib = ordinal("CRYPTLIB");
    geral.SSLHttpLib = ordinal("HTTPLIB");
    geral.SSLXmlSignLib = ordinal("SSLXMLSIGNLIB");
    if (linha)
        ConfiguraNFeCertificado();
    else
        NFe.Configuracoes.Certificados.Limpa();
}

bool TDataOperacao::ConfiguraNFe(int FID_NFE, int FTpDocto) {
    AdicionaLog("ConfiguraNFe:");
    bool resultado = false;
    try {
        AdicionaLog("-Verifica: Dados do emitente da operação;");
        const bool compra = FTpDocto == 2;
        CarregaEmitente((compra ? kEmitenteNFCompra : kEmitenteNFe) + std::to_string(FID_NFE) + "),1);");
        std::string segmento;
        if (PastaDoEmitente(segmento)) {
            const std::string pastaEmitente = PastaUsuarioDocumentos() + segmento + "/" + (compra ? "Terceiros/" : "");
            AdicionaLog("-Verifica: Dados de configuração de NFe/NFCompra;");
            if (Consulta(cdsConfigNFe, qryConfigNFe, "SELECT * FROM SYSTEM_CONFIG_NFE      WHERE ID_CONFIGNFE = 1;") &&
                Consulta(cdsConfigNFC, qryConfigNFC, "SELECT * FROM SYSTEM_CONFIG_NFCOMPRA WHERE ID_CONFIGNFC = 1;")) {
                AdicionaLog("-Verifica: Dados do certificado do emitente;");
                AbreCertificado();

                AdicionaLog("-Prepara: Configuração de arquivos;");
                auto& arquivos = NFe.Configuracoes.Arquivos;
                arquivos.AdicionarLiteral = true;
                arquivos.EmissaoPathNFe = true;
                arquivos.DownloadDFe.SepararPorNome = false;
                arquivos.DownloadDFe.PathDownload = pastaEmitente;
                arquivos.PathEvento = arquivos.PathInu = arquivos.PathNFe = arquivos.PathSalvar = pastaEmitente;
                arquivos.PathSchemas = PastaExec() + "Schemas/NFe";
                arquivos.Salvar = true;
                arquivos.SalvarApenasNFeProcessadas = ParametroBool("NFeArqSalvarApenasNFeProc", false);
                arquivos.SalvarEvento = ParametroBool("NFeArqSalvarEvento", true);
                arquivos.SepararPorAno = ParametroBool("NFeArqSepararPorAno", true);
                arquivos.SepararPorCNPJ = ParametroBool("NFeArqSepararPorCNPJ", false);
                arquivos.SepararPorDia = ParametroBool("NFeArqSepararPorDia", true);
                arquivos.SepararPorIE = ParametroBool("NFeArqSepararPorIE", false);
                arquivos.SepararPorMes = ParametroBool("NFeArqSepararPorMes", true);
                arquivos.SepararPorModelo = ParametroBool("NFeArqSepararPorModelo", false);

                AdicionaLog("-Prepara: Configuração geral;");
                auto& geral = NFe.Configuracoes.Geral;
                geral.CamposFatObrigatorios = ParametroBool("NFeCamposFatObrigatorios", true);
                geral.CSC.clear();
                geral.ExibirErroSchema = Ligado(cdsConfigNFe, "GERAL_EXIB_ERRO_SCHEMA");
                geral.ForcarGerarTagRejeicao938 =
                    StrToForcarGeracaoTag(ParametroTexto("NFeGeralForcarGerarTagRejeicao938", "0"));
                geral.FormaEmissao = StrToTipoEmissao(std::to_string(Inteiro(cdsConfigNFe, "GERAL_TIPO_EMISSAO")));
                geral.FormatoAlerta = "%DESCRICAO%\r\n%MSG%.";
                geral.ModeloDF = moNFe;
                geral.RetirarAcentos = geral.RetirarEspacos = true;
                geral.Salvar = geral.ValidarDigest = false;
                geral.VersaoDF = StrToVersaoDF(ParametroTexto("NFeVersaoDF", "4.00"));

                AdicionaLog("-Prepara: Configuração de webservices;");
                auto& ws = NFe.Configuracoes.WebServices;
                ws.AguardarConsultaRet = 100;
                ws.AjustaAguardaConsultaRet = Ligado(cdsConfigNFe, "WS_AJUSTA_AGUARDA_RET");
                ws.Ambiente = StrToTipoAmbiente(std::to_string(Inteiro(cdsConfigNFe, "WS_AMBIENTE")));
                ws.IntervaloTentativas = ParametroInt("NFeWebServIntervalo", 100);
                ws.QuebradeLinha = "|";
                ws.Salvar = false;
                ws.Tentativas = ParametroInt("NFeWebServTentativas", 3);
                ws.TimeOut = ParametroInt("NFeWebServTimeOut", 1000);
                ws.UF = "GO";
                ws.Visualizar = Ligado(cdsConfigNFe, "WS_VISUALIZAR");

                AdicionaLog("-Prepara: Configuração de SSL;");
                AdicionaLog("-Prepara: Configuração de certificado;");
                AplicaCertificadoNFe();
                resultado = true;
                AdicionaLog("=\"ConfiguraNFe\" executado com sucesso;");
            }
        }
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("=Erro: ", e));
        resultado = false;
    }
    AdicionaLog("--");
    return resultado;
}

bool TDataOperacao::ConfiguraNFCe(int FID_NFCE) {
    if (!Consulta(cdsConfigNFCe, qryConfigNFCe, "SELECT * FROM CONFIG_NFCE WHERE ID_CONFIGNFCE = 1;")) return false;
    CarregaEmitente(kEmitenteNFCe + std::to_string(FID_NFCE) + "),1);");
    AbreCertificado();
    std::string segmento;
    if (!PastaDoEmitente(segmento)) return false;
    const std::string pastaNFCe = PastaArquivos(segmento) + "NFCe/";

    auto& arquivos = NFe.Configuracoes.Arquivos;
    arquivos.AdicionarLiteral = arquivos.DownloadDFe.SepararPorNome = arquivos.EmissaoPathNFe = false;
    arquivos.PathEvento = pastaNFCe + "Event";
    arquivos.PathInu = pastaNFCe + "Inu";
    arquivos.PathNFe = pastaNFCe + "NFCe";
    arquivos.PathSalvar = pastaNFCe + "EnvResp";
    arquivos.PathSchemas = PastaExec() + "Schemas/NFe";
    arquivos.Salvar = arquivos.SalvarEvento = true;
    arquivos.SalvarApenasNFeProcessadas = arquivos.SepararPorCNPJ = arquivos.SepararPorMes =
        arquivos.SepararPorModelo = false;

    auto& geral = NFe.Configuracoes.Geral;
    geral.CamposFatObrigatorios = geral.ExibirErroSchema = geral.Salvar = geral.ValidarDigest = false;
    geral.IdCSC = Texto(cdsConfigNFCe, "IDCSC");
    geral.CSC = Texto(cdsConfigNFCe, "CSC");
    geral.FormaEmissao = StrToTipoEmissao(ParametroTexto("NFCeTpEmissao", "1"));
    geral.FormatoAlerta = "%DESCRICAO%\r\n%MSG%.";
    geral.RetirarAcentos = geral.RetirarEspacos = true;
    geral.VersaoDF = StrToVersaoDF(ParametroTexto("NFeVersaoDF", "4.00"));
    geral.ModeloDF = moNFCe;

    auto& ws = NFe.Configuracoes.WebServices;
    ws.AguardarConsultaRet = 100;
    ws.AjustaAguardaConsultaRet = ws.Salvar = ws.Visualizar = false;
    ws.Ambiente = StrToTipoAmbiente(Texto(cdsConfigNFCe, "AMBIENTE"));
    ws.IntervaloTentativas = ParametroInt("NFCeWebServIntervalo", 1000);
    ws.Tentativas = ParametroInt("NFCeWebServTentativas", 3);
    ws.TimeOut = ParametroInt("NFCeWebServTimeOut", 10000);
    ws.QuebradeLinha = "|";
    ws.UF = Texto(cdsViewOperEmitente, "UF");
    AplicaCertificadoNFe();
    return true;
}

bool TDataOperacao::ConfiguraDANFe() {
    if (!Consulta(cdsConfigNFe, qryConfigNFe, "SELECT * FROM SYSTEM_CONFIG_NFE WHERE ID_CONFIGNFE = 1;")) return false;
    std::string segmento;
    if (!PastaDoEmitente(segmento)) return false;

    DANFe.ChaveTributos = Texto(cdsConfigNFe, "DANFE_CHAVE_TRIB");
    DANFe.Email = Texto(cdsConfigNFe, "DANFE_EMAIL");
    DANFe.MarcaDaguaMSG = Texto(cdsConfigNFe, "DANFE_MARCADAGUA");
    DANFe.EspessuraBorda = Inteiro(cdsConfigNFe, "DANFE_ESPESSURA_BORDA");
    DANFe.NumCopias = Inteiro(cdsConfigNFe, "DANFE_NUM_COPIAS");
    DANFe.ExibeCampoFatura = Flag(cdsConfigNFe, "DANFE_EXIB_FATURA");
    DANFe.ExpandirDadosAdicionaisAuto = Flag(cdsConfigNFe, "DANFE_EXPAND_DADOSADD");
    DANFe.FormularioContinuo = Flag(cdsConfigNFe, "DANFE_FORM_CONTINUO");
    DANFe.MostraPreview = Flag(cdsConfigNFe, "DANFE_MOSTRAR_PREVIEW");
    DANFe.MostraStatus = Flag(cdsConfigNFe, "DANFE_MOSTRAR_STATUS");
    DANFe.FastFile = Relatorio(ParametroTexto("NFeDANFeReport", "DANFeRetratoNovo"));
    DANFe.FastFileEvento = Relatorio(ParametroTexto("NFeEventoReport", "EVENTOS"));

    // The logo is always the company's (person 1), whichever emitter names the folder.
    if (FDataBase->ConsultaAux("SELECT LOGO_NFE FROM EMITENTES WHERE ID_PESSOA = 1;") && !FDataBase->qryAux.IsEmpty() &&
        !FDataBase->qryAux.Fields(0).IsNull()) {
        const std::string pastaLogo = PastaArquivos(segmento) + "Logo/";
        if (fiscal::CriaPasta(pastaLogo)) {
            const std::string logo = pastaLogo + "LogoDANFe.bmp";
            platform::WriteWholeFile(logo, FDataBase->qryAux.Fields(0).AsString());
            DANFe.Logo = logo;
        }
    }

    DANFe.MargemDireita = Inteiro(cdsConfigNFe, "DANFE_MARG_DIREITA");
    DANFe.MargemEsquerda = Inteiro(cdsConfigNFe, "DANFE_MARG_ESQUERDA");
    DANFe.MargemInferior = Inteiro(cdsConfigNFe, "DANFE_MARG_INFERIOR");
    DANFe.MargemSuperior = Inteiro(cdsConfigNFe, "DANFE_MARG_SUPERIOR");
    DANFe.PathPDF = PastaArquivos(segmento) + "NFe/PDF";
    switch (Inteiro(cdsConfigNFe, "DANFE_POS_CANHOTO")) {
    case 0: DANFe.PosCanhoto = prCabecalho; break;
    case 1: DANFe.PosCanhoto = prRodape; break;
    default: break;  // any other value keeps the position
    }
    DANFe.Sistema = ParametroTexto("DANFeSistema", "Brelix - Gestoran");
    DANFe.Site.clear();
    DANFe.TipoDANFE = StrToTipoImpressao(std::to_string(Inteiro(cdsConfigNFe, "DANFE_TIPO")));
    DANFe.TributosPercentual = StrToPercentualTributos(std::to_string(Inteiro(cdsConfigNFe, "DANFE_TRIB_TIPO")));
    DANFe.TributosPercentualPersonalizado = cdsConfigNFe.FieldByName("DANFE_TRIB_PERCENT").AsFloat();
    DANFe.Usuario = "SERVIDOR";
    NFe.DANFE = &DANFe;
    return true;
}

bool TDataOperacao::ConfiguraDANFCe() {
    const bool resultado = ConfiguraDANFe();
    Consulta(cdsConfigNFCe, qryConfigNFCe, "SELECT * FROM CONFIG_NFCE WHERE ID_CONFIGNFCE = 1;");
    DANFe.TipoDANFE = tiNFCe;
    DANFe.FastFile = Relatorio(ParametroTexto("NFCeDANFCeReport", "DANFeNFCe"));
    std::string segmento;
    if (PastaDoEmitente(segmento)) {
        const std::string logo = PastaArquivos(segmento) + "Logo/LogoDANFCe.bmp";
        if (fiscal::ArquivoExiste(logo)) DANFe.Logo = logo;  // else the DANFE logo stays in use
    }
    DANFe.FastFileEvento = Relatorio("EVENTOS");
    DANFe.ImprimeNomeFantasia = false;
    NFe.DANFE = &DANFe;
    return resultado;
}

bool TDataOperacao::ConfiguraCTe() {
    if (!Consulta(cdsConfigNFe, qryConfigNFe, "SELECT * FROM system_config_nfe WHERE ID_CONFIGNFE = 1;")) return false;
    AbreViewEmitente(FDataBase->Empresa().Identificador);
    std::string segmento;
    if (!PastaDoEmitente(segmento)) return false;
    const std::string pastaCTe = PastaArquivos(segmento) + "CTe/";

    auto& arquivos = CTe.Configuracoes.Arquivos;
    arquivos.AdicionarLiteral = false;
    arquivos.EmissaoPathCTe = true;
    arquivos.PathEvento = pastaCTe;
    arquivos.PathInu = pastaCTe + "Inu";
    arquivos.PathCTe = pastaCTe + "CTe";
    arquivos.PathSalvar = pastaCTe + "EnvResp";
    arquivos.PathSchemas = PastaExec() + "Schemas/CTe";
    arquivos.Salvar = true;

    AbreCertificado();
    auto& certificados = CTe.Configuracoes.Certificados;
    certificados.Limpa();
    if (TemCertificado()) {
        if (Inteiro(cdsCertificado, "TIPO") == 1) {
            const std::string pasta = PastaArquivos(segmento) + "Certificado Digital/";
            const std::string arquivo = pasta + segmento + ".pfx";
            if (!cdsCertificado.FieldByName("ARQUIVO_PFX").IsNull()) {
                // Rewritten whenever the stored certificate changes (a renewal), readable
                // by the service's account only: it holds the private key.
                const std::string pfx = Texto(cdsCertificado, "ARQUIVO_PFX");
                if (!MesmoConteudo(arquivo, pfx) && fiscal::CriaPasta(pasta))
                    platform::WriteWholeFile(arquivo, pfx, platform::FileAccess::OwnerOnly);
            }
            if (fiscal::ArquivoExiste(arquivo)) certificados.ArquivoPFX = arquivo;
        }
        certificados.NumeroSerie = Texto(cdsCertificado, "NUMERO_SERIE");
        certificados.Senha = RegistraSegredo(Texto(cdsCertificado, "SENHA"));
    }

    CTe.Configuracoes.Geral.FormaEmissao = teNormal;
    CTe.Configuracoes.Geral.Salvar = true;
    auto& ws = CTe.Configuracoes.WebServices;
    ws.Ambiente = taProducao;
    ws.AguardarConsultaRet = 0;
    ws.AjustaAguardaConsultaRet = false;
    ws.IntervaloTentativas = 0;
    ws.TimeOut = 10000;
    ws.Tentativas = 5;
    ws.Visualizar = false;
    ws.UF = "GO";
    return true;
}

bool TDataOperacao::ConfiguraDACTe() {
    std::string segmento;
    if (!PastaDoEmitente(segmento)) return false;
    DACTe.PathPDF = PastaArquivos(segmento) + "CTe/PDF";
    DACTe.ImprimirHoraSaida = true;
    DACTe.ImprimirHoraSaida_Hora = platform::DateToStr(platform::Now());
    const std::string logo = PastaExec() + "logo.bmp";
    if (fiscal::ArquivoExiste(logo)) DACTe.Logo = logo;
    DACTe.MostraPreview = false;
    DACTe.Sistema = "Brelix Gestoran";
    DACTe.Site.clear();
    DACTe.Usuario.clear();
    DACTe.TipoDACTE = tiRetrato;
    DACTe.FastFile = Relatorio("DACTE");
    DACTe.FastFileEvento = Relatorio("DACTE_EVENTOS");
    return true;
}

bool TDataOperacao::PreparaRequisicaoNFe(platform::HttpRequest& FRequisicao) {
    AdicionaLog("PreparaRequisicaoNFe:");
    bool resultado = false;
    try {
        AdicionaLog("-Prepara: Certificado digital;");
        auto certificado = CarregaCertificado(NFe.Configuracoes.Certificados);
        AdicionaLog("-Certificado = " + certificado->Subject() + ";");
        AdicionaLog("-Número de série = " + certificado->SerialNumber() + ";");
        FRequisicao.clientCertificate = std::move(certificado);
        FRequisicao.requireTls12 = true;
        FRequisicao.caFile = ArquivoCAFiscal();
        if (!FRequisicao.caFile.empty()) AdicionaLog("-Autoridades certificadoras = " + FRequisicao.caFile + ";");
        resultado = true;
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("=Erro: ", e));
    }
    AdicionaLog("PreparaRequisicaoNFe;");
    return resultado;
}
