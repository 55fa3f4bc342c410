// The printouts of the operation module: an NF-e or NFC-e, from its XML file or from the
// archive, as the PDF of its DANFE or DANFCE.
#include <filesystem>
#include <optional>

#include "fiscal/ImpressaoFiscal.h"
#include "fiscal/Pastas.h"
#include "fiscal/UnitDataOperacao.h"
#include "foundation/uAuxVCL.h"
#include "platform/FileIO.h"
#include "platform/Text.h"

namespace {

namespace fs = std::filesystem;

// A logo file is a small picture; anything larger is not read.
constexpr std::size_t kMaxLogo = 8 * 1024 * 1024;

// The printer's logo, decoded; without it (and with a line giving the cause) when the file
// cannot be used, so a damaged logo never stops the printout.
std::optional<report::Image> CarregaLogo(const std::string& FArquivo) {
    if (FArquivo.empty()) return std::nullopt;
    try {
        return report::Image::Decode(platform::ReadWholeFile(FArquivo, kMaxLogo));
    } catch (const std::exception& e) {
        AdicionaLog("=Logotipo " + FArquivo + " não usado: " + e.what() + ";");
        return std::nullopt;
    }
}

std::string Pasta(const std::string& FArquivo) {
    std::error_code erro;
    const fs::path caminho = fs::absolute(FArquivo, erro);
    return (erro ? fs::path(FArquivo) : caminho).parent_path().string();
}

// Removes the file a caller asked for, so that a PDF found there afterwards is this
// run's and never one an earlier run left. The source XML itself is never removed. False
// (logged) when an old file stays.
bool RemoveAnterior(const std::string& FArquivo, const std::string& FArquivoXML) {
    std::error_code erro;
    if (!fs::exists(FArquivo, erro) || fs::equivalent(FArquivo, FArquivoXML, erro)) return true;
    if (fs::remove(FArquivo, erro)) return true;
    AdicionaLog("=Não foi possível remover " + FArquivo + " (" + erro.message() + ");");
    return false;
}

} // namespace

std::string TDataOperacao::ImprimeXML(const std::string& FArquivoXML, const std::string& FPasta) {
    fiscal::DocumentoImpressao documento;
    try {
        documento = fiscal::PreparaImpressao(platform::ReadWholeFile(FArquivoXML, fiscal::kMaxXmlBytes));
    } catch (const std::exception& e) {  // refused, or the file cannot be read: the same at every retry
        AdicionaLog("=DANFE não gerado: " + std::string(e.what()) + ";");
        return {};
    }
    if (!NFe.DANFE) {
        AdicionaLog("=DANFE não gerado: impressora do DANFE não configurada;");
        return {};
    }
    DANFe.PathPDF = FPasta;
    DANFe.MostraPreview = false;
    const std::optional<report::Image> logo = CarregaLogo(DANFe.Logo);
    return fiscal::ImprimePDF(documento, DANFe, logo ? &*logo : nullptr);
}

std::string TDataOperacao::ArquivoXMLToArquivoPDF(const std::string& FArquivoXML, const std::string& FArquivoPDF) {
    if (platform::Trim(FArquivoXML).empty()) {  // nothing to print, and no name to derive the PDF's from
        AdicionaLog("=DANFE não gerado: arquivo XML não informado;");
        return {};
    }
    const std::string destino = platform::Trim(FArquivoPDF).empty()
                                    ? fs::path(FArquivoXML).replace_extension(".pdf").string()
                                    : FArquivoPDF;
    const std::string pasta = Pasta(destino);
    if (!fiscal::CriaPasta(pasta) || !RemoveAnterior(destino, FArquivoXML)) return {};
    const std::string impresso = ImprimeXML(FArquivoXML, pasta);
    const std::string resultado = fiscal::ArquivoExiste(impresso)  ? impresso
                                  : fiscal::ArquivoExiste(destino) ? destino
                                                                   : std::string();
    AdicionaLog("-Arquivo XML = " + FArquivoXML + ";");
    AdicionaLog("-Arquivo PDF = " + resultado + ";");
    return resultado;
}

std::string TDataOperacao::ChaveToArquivoPDF(const std::string& FChave, const std::string& FArquivoPDF) {
    std::string resultado;
    std::string arquivo;
    if (fiscal::ChaveRecusada(FChave)) {
    } else if (!LeArquivado(FChave, arquivo)) {
        AdicionaLog("-Registro não encontrado;");
    } else {
        const bool semNome = platform::Trim(FArquivoPDF).empty();
        const std::string pasta = semNome ? NFe.Configuracoes.Arquivos.PathNFe : Pasta(FArquivoPDF);
        if (pasta.empty()) {
            AdicionaLog("=Pasta de documentos do componente não configurada;");
        } else if (fiscal::CriaPasta(pasta)) {
            const std::string xml = WithDelim(pasta) + FChave + "-nfe.xml";
            if ((semNome || RemoveAnterior(FArquivoPDF, xml)) && fiscal::GravaArquivo(xml, arquivo)) {
                resultado = ImprimeXML(xml, pasta);
                if (!fiscal::ArquivoExiste(resultado)) resultado.clear();
            }
        }
    }
    AdicionaLog("-Chave = " + fiscal::Visivel(FChave) + ";");
    AdicionaLog("-Arquivo PDF = " + resultado + ";");
    return resultado;
}
