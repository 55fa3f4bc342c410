// Output actions on a prepared report: PDF and spreadsheet files, e-mail with those
// files, printing through CUPS and showing the PDF on the desktop. Nothing here asks a
// user anything: the service has none.
#include <filesystem>
#include <stdexcept>

#include "foundation/uAuxVCL.h"
#include "messaging/UnitDataEmail.h"
#include "platform/DateTime.h"
#include "platform/Desktop.h"
#include "platform/FileIO.h"
#include "platform/Paths.h"
#include "platform/Printing.h"
#include "platform/Text.h"
#include "reports/UnitDataReport.h"

namespace fs = std::filesystem;

namespace {

// The array is indexed by the action's integer value, so its names must stay in the enum's order:
// with the order shown, racGerarPDF (value 5) logs as "racGerarPDF". A new action needs its name
// at the matching index.
std::string NomeAcao(TAux::TReportAction FAction) {
    static const char* const nomes[] = {"racNenhum",         "racExibir",   "racImprimir", "racEnviarEmail",
                                        "racEnviarWhatsapp", "racGerarPDF", "racGerarXLS"};
    return nomes[static_cast<int>(FAction)];
}

// A text counts as filled only when something remains after Trim. For example, "   " counts as
// empty, and so does a blank e-mail subject.
bool Preenchido(const std::string& FTexto) { return !platform::Trim(FTexto).empty(); }

// The extension of the file name part (a dot in a folder's name is none), compared as
// it stands.
std::string Extensao(const std::string& FArquivo) {
    // Only the last path component is searched. So "/tmp/a.b/relatorio" gives "" rather than
    // ".b/relatorio", and ".bashrc" gives the whole name.
    const std::string nome = fs::path(FArquivo).filename().string();
    const std::size_t ponto = nome.rfind('.');
    return ponto == std::string::npos ? "" : nome.substr(ponto);
}

std::string TrocaExtensao(const std::string& FArquivo, const std::string& FExtensao) {
    // This cuts off the current extension and appends the new one. For example, "/x/rel.xls" with
    // ".pdf" becomes "/x/rel.pdf", and "/x/rel" becomes "/x/rel.pdf".
    return FArquivo.substr(0, FArquivo.size() - Extensao(FArquivo).size()) + FExtensao;
}

platform::PageSet Paginas(TPrintPages FPaginas) {
    // ppAll, and any value the switch does not list, fall through to PageSet::All.
    switch (FPaginas) {
        case ppOdd: return platform::PageSet::Odd;
        case ppEven: return platform::PageSet::Even;
        case ppAll: break;
    }
    return platform::PageSet::All;
}

} // namespace

// FReport is checked for null only by actions that use it. racNenhum succeeds with no report.
// Every exception thrown by an action is caught here, so the caller sees only false and the log
// line.
bool TDataReport::AcaoRelatorio(report::Report*& FReport, TAux::TReportAction FAction) {
    AdicionaLog("AcaoRelatorio:");
    bool resultado = false;
    try {
        AdicionaLog("-Identificador = " + std::to_string(FIdentificador) + ";");
        AdicionaLog("-Ação = " + NomeAcao(FAction) + ";");
        AdicionaLog("-Executa: Ação;");
        const auto preparado = [&]() -> report::Report& {
            // Throwing sends a missing report through the same catch and log as any other failure.
            if (!FReport) throw std::runtime_error("Relatório não preparado");
            return *FReport;
        };
        bool executada = false;
        switch (FAction) {
            case TAux::racNenhum: executada = true; break;
            case TAux::racExibir: executada = ExibeRelatorio(preparado()); break;
            case TAux::racImprimir: executada = ImprimeRelatorio(preparado()); break;
            case TAux::racEnviarEmail: executada = EnviaArquivoEMAIL(preparado()); break;
            case TAux::racGerarPDF: executada = GeraArquivoPDF(preparado()); break;
            case TAux::racGerarXLS: executada = GeraArquivoXLS(preparado()); break;
            case TAux::racEnviarWhatsapp:
                // Nothing sends a report by WhatsApp: a caller asking for it must not
                // take the report for sent.
                AdicionaLog("=Ação não disponível: racEnviarWhatsapp;");
                break;
        }
        // The result is true only when the chosen action itself reported success.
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

// Arquivo is rewritten in place, and later steps read it. GeraArquivoPDF exports to it, printing
// and viewing open it, and the e-mail attachments are built from it.
fs::path TDataReport::DefineArquivo(const std::string& FExtensao) {
    AdicionaLog("-Arquivo = " + Arquivo + ";");
    std::string pastaDerivada;
    if (!Preenchido(Arquivo)) {
        // With no name given, the file goes to Temp under the executable's folder and is named
        // after the corrected title.
        pastaDerivada = WithDelim(PastaExec()) + platform::NativePath("Temp\\");
        Arquivo = pastaDerivada + CorrectFileName(Titulo) + FExtensao;
        AdicionaLog("-Arquivo = " + Arquivo + ";");
    }
    // When the corrected title is empty, the name is only the extension. For example, ".pdf"
    // becomes "Arquivo.pdf".
    if (fs::path(Arquivo).filename() == FExtensao) {  // a blank title
        Arquivo = pastaDerivada + "Arquivo" + FExtensao;
        AdicionaLog("-Arquivo = " + Arquivo + ";");
    }
    // A name with another extension keeps its stem. For example, "rel.txt" becomes "rel.pdf", and
    // ".PDF" is also replaced, since the comparison is case-sensitive.
    if (Extensao(Arquivo) != FExtensao) Arquivo = TrocaExtensao(Arquivo, FExtensao);
    const fs::path pasta = fs::path(Arquivo).parent_path();
    // A name without a folder throws. GeraArquivoPDF catches the exception; GeraArquivoXLS passes
    // it to its caller.
    if (pasta.empty()) throw std::runtime_error("Arquivo sem pasta: " + Arquivo);
    return pasta;
}

bool TDataReport::CriaPasta(const fs::path& FPasta) {
    std::error_code erro;
    // The error_code overload reports failure through erro instead of throwing, so a folder that
    // cannot be created only logs and returns false.
    platform::CreateFolders(FPasta.string(), erro);
    if (erro) AdicionaLog("=Não foi possível criar a pasta " + FPasta.string() + ": " + erro.message() + ";");
    return !erro;
}

bool TDataReport::GeraArquivoPDF(report::Report& FReport) {
    AdicionaLog("GeraArquivoPDF:");
    bool resultado = false;
    try {
        // The folder is created before the export, because DefineArquivo may have chosen the Temp
        // folder.
        if (CriaPasta(DefineArquivo(".pdf"))) {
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

bool TDataReport::GeraArquivoXLS(report::Report& FReport) {
    AdicionaLog("GeraArquivoXLS:");
    bool resultado = false;
    // This has no handler of its own. Exceptions from DefineArquivo or ExportXls reach the
    // caller's catch, which in this file is in AcaoRelatorio or EnviaArquivoEMAIL.
    if (CriaPasta(DefineArquivo(".xls"))) {
        // Written under a temporary name and renamed over the old file only when whole:
        // a failed export raises, and the file of an earlier one stays as it was.
        AdicionaLog("-Executa: Exportação XLS;");
        FReport.ExportXls(Arquivo, Titulo);
        // Success is judged by the file being present after the export returns.
        resultado = fs::exists(Arquivo);
    }
    AdicionaLog("GeraArquivoXLS;");
    return resultado;
}

bool TDataReport::EnviaArquivoEMAIL(report::Report& FReport) {
    AdicionaLog("EnviaArquivoEMAIL:");
    bool resultado = false;
    try {
        AdicionaLog("-Prepara: Assunto;");
        // These defaults are written back into the members, so a later call on the same object
        // reuses them.
        if (!Preenchido(EmailAssunto)) EmailAssunto = CorrectFileName(Titulo);
        AdicionaLog("-Prepara: Texto;");
        if (!Preenchido(EmailTexto)) EmailTexto = EmailRodapeHTML;
        AdicionaLog("-Prepara: Endereço para envio;");
        if (!Preenchido(EmailEndereco)) EmailEndereco = EnderecoDestinatario();

        AdicionaLog("-Executa: Geração de arquivo(s);");
        bool enviar = true;
        if (!GerarPDF && !GerarXLS) {
            // A mail without the report would pass for the report sent.
            AdicionaLog("=Nenhum arquivo para enviar (GerarPDF e GerarXLS desligados);");
            enviar = false;
        } else if ((GerarPDF && !GeraArquivoPDF(FReport)) || (GerarXLS && !GeraArquivoXLS(FReport))) {
            enviar = false;
        }

        if (enviar) {
            AdicionaLog("-Executa: Envio do email;");
            // With EmailEnviar off, the files are generated and the call still succeeds without
            // sending anything.
            if (EmailEnviar) {
                TDataEmail email;
                enviar = email.PreparaModulo(QryDados.GetConnection(), QryXml.GetConnection(),
                                             QryDadosDB.GetConnection(), QryXmlDB.GetConnection());
                if (enviar) {
                    email.NovoEmail();
                    email.RegistraTexto(EmailTexto, true);
                    email.RegistraAssunto(EmailAssunto);
                    email.RegistraEndereco(EmailEndereco);
                    if (Preenchido(EmailEndCopia)) email.RegistraEndCopia(EmailEndCopia);
                    // Each attachment takes Arquivo's stem with its own extension, so both files
                    // share one name. For example, "rel.pdf" and "rel.xls".
                    for (const auto& [gerar, extensao] : {std::pair{GerarPDF, ".pdf"}, std::pair{GerarXLS, ".xls"}}) {
                        if (!gerar) continue;
                        const std::string anexo = TrocaExtensao(Arquivo, extensao);
                        email.RegistraAnexo(fs::path(anexo).filename().string(), anexo);
                    }
                    // A failed send turns the whole call to false, even though the files were
                    // already written.
                    enviar = email.EnviaEmail();
                }
                if (!enviar) AdicionaLog("-Email não enviado;");
            }
        }
        if (enviar) {
            AdicionaLog("EnviaArquivoEMAIL = OK;");
            resultado = true;
        }
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("=Erro: ", e));
    }
    AdicionaLog("EnviaArquivoEMAIL;");
    return resultado;
}

// Reports 33 and 34 print one operation: they go to its participant, or its issuer, or
// the own company; every other report to the own company.
std::string TDataReport::EnderecoDestinatario() {
    TDataAux& base = Base();
    std::string endereco;
    if (FIdentificador == 33 || FIdentificador == 34) {
        const std::string consulta = "SELECT ID_PARTICIPANTE,ID_EMITENTE FROM OPERACAO WHERE ID_OPERACAO = " +
                                     std::to_string(cdsViewOperPrint.FieldByName("ID_OPERACAO").AsLargeInt()) + "; ";
        int pessoa = 1;
        if (base.ConsultaAux(consulta) && !base.qryAux.IsEmpty()) {
            const int participante = base.qryAux.FieldByName("ID_PARTICIPANTE").AsInteger();
            const int emitente = base.qryAux.FieldByName("ID_EMITENTE").AsInteger();
            // The participant wins when above zero, then the issuer, then person 1. For example,
            // participant 0 and issuer 7 give 7, and 0 and 0 give 1.
            pessoa = participante > 0 ? participante : emitente > 0 ? emitente : 1;
        }
        endereco = base.EmailFromPessoa(pessoa);
    }
    // A person without an address, or any report other than 33 and 34, falls back to person 1.
    if (!Preenchido(endereco)) endereco = base.EmailFromPessoa(1);
    return endereco;
}

bool TDataReport::ImprimeRelatorio(report::Report& FReport) {
    AdicionaLog("ImprimeRelatorio:");
    bool resultado = false;
    // Both checks run before the PDF is generated, so no file is written when printing cannot
    // happen.
    if (!platform::PrintProgramsAvailable()) {
        AdicionaLog("=Impressão não realizada: programas do CUPS (lp, lpstat) não instalados;");
    } else if (!platform::PrintSchedulerRunning()) {
        AdicionaLog("=Impressão não realizada: nenhum servidor de impressão (CUPS) respondeu;");
    } else if (GeraArquivoPDF(FReport)) {
        platform::PrintJob trabalho;
        trabalho.printer = std::string(platform::Trim(PrintPrinter));
        // Counts below 1 become 1. For example, 0 prints one copy.
        trabalho.copies = PrintCopies < 1 ? 1 : PrintCopies;
        trabalho.pages = Paginas(PrintPages);
        // The pages are the paper's size: only scaling has anything to do.
        trabalho.fitToPage = PrintMode == pmScale;
        trabalho.title = Titulo;
        // An empty printer name leaves the choice to the default printer.
        AdicionaLog("-Impressora = " + (trabalho.printer.empty() ? std::string("(padrão)") : trabalho.printer) + ";");
        AdicionaLog("-Cópias = " + std::to_string(trabalho.copies) + ";");
        AdicionaLog("-Executa: Impressão;");
        try {
            // Only PrintError is caught here. Any other exception from PrintFile goes up to the
            // caller.
            AdicionaLog("-" + platform::PrintFile(Arquivo, trabalho) + ";");
            resultado = true;
        } catch (const platform::PrintError& e) {
            AdicionaLog(std::string("=Impressão não realizada: ") + e.what() + ";");
        }
    }
    AdicionaLog("ImprimeRelatorio;");
    return resultado;
}

bool TDataReport::ExibeRelatorio(report::Report& FReport) {
    AdicionaLog("ExibeRelatorio:");
    bool resultado = false;
    // Without a graphical session, no PDF is generated at all.
    if (!platform::DesktopSessionAvailable()) {
        AdicionaLog("=Visualização não disponível: nenhuma sessão gráfica;");
    } else if (GeraArquivoPDF(FReport)) {
        AdicionaLog("-Executa: Visualização;");
        // The result is whatever OpenAddress returns for the generated PDF.
        resultado = platform::OpenAddress(Arquivo);
        if (!resultado) AdicionaLog("=Não foi possível abrir o visualizador de PDF (xdg-open);");
    }
    AdicionaLog("ExibeRelatorio;");
    return resultado;
}
