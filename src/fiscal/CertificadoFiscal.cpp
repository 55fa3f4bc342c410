#include "fiscal/CertificadoFiscal.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <vector>

#include "foundation/uAuxVCL.h"
#include "platform/FileIO.h"
#include "platform/Paths.h"
#include "platform/Text.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kSecao = "CERTIFICADO";

std::string CaminhoDoConfig(const char* chave) {
    const std::string valor = ParametroIni(kSecao, chave, "", true);
    return platform::Trim(valor).empty() ? std::string() : platform::NativePath(std::string(platform::Trim(valor)));
}

// Serial numbers as tools show them differ in case, separators and leading zeros.
std::string SerieNormalizada(const std::string& serie) {
    std::string digitos;
    for (const unsigned char c : serie)
        if (std::isxdigit(c)) digitos += static_cast<char>(std::toupper(c));
    const auto primeiro = digitos.find_first_not_of('0');
    return primeiro == std::string::npos ? std::string(digitos.empty() ? "" : "0") : digitos.substr(primeiro);
}

bool ArquivoPFX(const fs::directory_entry& entrada) {
    std::error_code erro;
    if (!entrada.is_regular_file(erro)) return false;
    std::string extensao = entrada.path().extension().string();
    std::transform(extensao.begin(), extensao.end(), extensao.begin(), [](unsigned char c) { return std::tolower(c); });
    return extensao == ".pfx" || extensao == ".p12";
}

std::shared_ptr<const platform::ClientCertificate> CertificadoPorSerie(const std::string& FNumeroSerie,
                                                                       const std::string& FSenha) {
    const std::string pasta = PastaCertificados();
    if (pasta.empty())
        throw platform::CertificateError(
            "Pasta de certificados digitais não definida (Config.ini, seção CERTIFICADO, PastaCertificados)");
    std::error_code erro;
    if (!fs::is_directory(pasta, erro))
        throw platform::CertificateError("Pasta de certificados digitais não encontrada: " + pasta);

    std::vector<fs::path> arquivos;
    for (const auto& entrada : fs::directory_iterator(pasta, erro))
        if (ArquivoPFX(entrada)) arquivos.push_back(entrada.path());
    std::sort(arquivos.begin(), arquivos.end());

    const std::string procurada = SerieNormalizada(FNumeroSerie);
    int naoAbertos = 0;
    for (const auto& arquivo : arquivos) {
        try {
            auto certificado = platform::ClientCertificate::FromPkcs12(
                platform::ReadWholeFile(arquivo.string(), platform::kMaxPkcs12Bytes), FSenha);
            if (SerieNormalizada(certificado->SerialNumber()) == procurada) return certificado;
        } catch (const std::exception&) {
            ++naoAbertos;  // another certificate, with another password, or not one at all
        }
    }
    std::string motivo = "Nenhum certificado digital com o número de série " + FNumeroSerie + " na pasta " + pasta;
    if (naoAbertos > 0) motivo += " (" + std::to_string(naoAbertos) + " arquivo(s) não abriram com a senha informada)";
    throw platform::CertificateError(motivo);
}

} // namespace

std::string PastaCertificados() { return CaminhoDoConfig("PastaCertificados"); }

std::string ArquivoCAFiscal() { return CaminhoDoConfig("ArquivoCA"); }

std::shared_ptr<const platform::ClientCertificate> CarregaCertificado(const TCertificadosConf& FCertificados) {
    if (!FCertificados.DadosPFX.empty())
        return platform::ClientCertificate::FromPkcs12(FCertificados.DadosPFX, FCertificados.Senha);
    if (!FCertificados.ArquivoPFX.empty()) {
        std::string bytes;
        try {
            bytes = platform::ReadWholeFile(FCertificados.ArquivoPFX, platform::kMaxPkcs12Bytes);
        } catch (const std::exception& e) {
            throw platform::CertificateError(e.what());
        }
        return platform::ClientCertificate::FromPkcs12(bytes, FCertificados.Senha);
    }
    if (!platform::Trim(FCertificados.NumeroSerie).empty())
        return CertificadoPorSerie(FCertificados.NumeroSerie, FCertificados.Senha);
    throw platform::CertificateError("Certificado digital não configurado");
}
