// Output actions on a prepared report. Without a desktop the service writes PDF files;
// the preview, printing, spreadsheet and e-mail actions are not carried out here.
#include <filesystem>
#include <stdexcept>

#include "foundation/uAuxVCL.h"
#include "platform/DateTime.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "reports/UnitDataReport.h"

namespace {

std::string NomeAcao(TAux::TReportAction FAction) {
    static const char* const nomes[] = {"racNenhum",         "racExibir",   "racImprimir", "racEnviarEmail",
                                        "racEnviarWhatsapp", "racGerarPDF", "racGerarXLS"};
    return nomes[static_cast<int>(FAction)];
}

} // namespace

bool TDataReport::AcaoRelatorio(report::Report*& FReport, TAux::TReportAction FAction) {
    AdicionaLog("AcaoRelatorio:");
    bool resultado = false;
    try {
        AdicionaLog("-Identificador = " + std::to_string(FIdentificador) + ";");
        AdicionaLog("-Ação = " + NomeAcao(FAction) + ";");
        AdicionaLog("-Executa: Ação;");
        bool executada = false;
        switch (FAction) {
            case TAux::racGerarPDF:
                if (!FReport) throw std::runtime_error("Relatório não preparado");
                executada = GeraArquivoPDF(*FReport);
                break;
            case TAux::racNenhum:
            case TAux::racEnviarWhatsapp: executada = true; break;
            default: AdicionaLog("=Ação não disponível: " + NomeAcao(FAction) + ";"); break;
        }
        if (executada) {
            AdicionaLog("AcaoRelatorio = OK;");
            resultado = true;
        }
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("=Erro: ", e));
    }
    AdicionaLog("AcaoRelatorio;");
    return resultado;
}

bool TDataReport::GeraArquivoPDF(report::Report& FReport) {
    namespace fs = std::filesystem;
    AdicionaLog("GeraArquivoPDF:");
    bool resultado = false;
    try {
        AdicionaLog("-Arquivo = " + Arquivo + ";");
        std::string pastaDerivada;
        if (platform::Trim(Arquivo).empty()) {
            pastaDerivada = WithDelim(PastaExec()) + platform::NativePath("Temp\\");
            Arquivo = pastaDerivada + CorrectFileName(Titulo) + ".pdf";
            AdicionaLog("-Arquivo = " + Arquivo + ";");
        }
        if (fs::path(Arquivo).filename() == ".pdf") {  // a blank title
            Arquivo = pastaDerivada + "Arquivo" + ".pdf";
            AdicionaLog("-Arquivo = " + Arquivo + ";");
        }
        // The extension is that of the file name, never a dot in a folder's name.
        const std::string nome = fs::path(Arquivo).filename().string();
        const std::size_t ponto = nome.rfind('.');
        const std::string extensao = ponto == std::string::npos ? "" : nome.substr(ponto);
        if (extensao != ".pdf") Arquivo = Arquivo.substr(0, Arquivo.size() - extensao.size()) + ".pdf";

        const fs::path pasta = fs::path(Arquivo).parent_path();
        if (pasta.empty()) throw std::runtime_error("Arquivo sem pasta: " + Arquivo);
        std::error_code erro;
        fs::create_directories(pasta, erro);
        if (erro) {
            AdicionaLog("=Não foi possível criar a pasta " + pasta.string() + ": " + erro.message() + ";");
        } else {
            AdicionaLog("-Executa: Exportação PDF;");
            FReport.ExportPdf(Arquivo, {Titulo, "Brelix", Titulo, platform::ExecutableName(), platform::Now()});
            resultado = true;
        }
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("=Erro: ", e));
    }
    AdicionaLog("GeraArquivoPDF;");
    return resultado;
}
